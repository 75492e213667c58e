// SPDX-License-Identifier: MIT
#pragma once

#include <QFont>

// The windows' fonts ("MS Sans Serif", "Tahoma", "Broadway") are seldom installed here;
// fontconfig then gives the desktop's sans-serif, kept at the character height in pixels
// that the windows' layouts were made for, and at a width that keeps fixed-width text boxes
// from wrapping or cutting their lines. The width applies only to a stand-in.
enum class TFontWidth {
    Normal, // the stand-in's own width
    Narrow, // semi-condensed (DejaVu Sans Condensed)
    // Narrower still (80 %, Qt stretches the condensed face): the classic bitmap
    // "MS Sans Serif" 8's own width, for a box sized to hold its lines exactly.
    MsSansSerif,
};

// 8 points at 96 dots per inch, the windows' small fonts ("MS Sans Serif" 8, "Tahoma" 8).
inline constexpr int kSmallFontPixels = 11;

QFont WindowFont(const char *family, int pixelHeight, TFontWidth width, bool italic = false);
