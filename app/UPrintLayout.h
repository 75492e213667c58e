// SPDX-License-Identifier: MIT
#pragma once

#include <QMarginsF>
#include <QPageLayout>
#include <QString>

#include <optional>

class QVariant;

// The page layout of a printout of the shown page. The web view prints in the layout it is
// given and takes no margins of the page's own (its CSS @page rule), so the layout joins
// both: the printer's page size and orientation, and on each side the larger margin of the
// printer's layout and the page's own.

// A script for the page that answers its own @page margins as four CSS lengths (top, right,
// bottom, left), or null when it sets none.
QString PageMarginsScript();

// The page's margins in millimetres from the script's answer; nothing when the answer holds
// none or a length other than an absolute one (mm, cm, in, pt, pc, px at 96 to the inch,
// or 0).
std::optional<QMarginsF> PageMarginsMm(const QVariant &scriptAnswer);

QPageLayout PrintLayout(const QPageLayout &printer, const std::optional<QMarginsF> &pageMarginsMm);
