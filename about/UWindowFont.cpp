// SPDX-License-Identifier: MIT
#include "UWindowFont.h"

#include <QFontDatabase>
#include <QString>

namespace {

// A Qt stretch factor, where 100 is the face's normal width.
const int kMsSansSerifStretch = 80;

} // namespace

QFont WindowFont(const char *family, int pixelHeight, TFontWidth width, bool italic)
{
    const QString name = QString::fromLatin1(family);
    QFont font(name);
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelHeight);
    font.setItalic(italic);
    // Changed only when the named family is missing: Narrow gives SemiCondensed and MsSansSerif
    // gives 80.
    if (width != TFontWidth::Normal && !QFontDatabase::hasFamily(name))
        font.setStretch(width == TFontWidth::Narrow ? QFont::SemiCondensed : kMsSansSerifStretch);
    return font;
}
