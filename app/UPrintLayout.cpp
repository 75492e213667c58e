// SPDX-License-Identifier: MIT
#include "UPrintLayout.h"

#include <QRectF>
#include <QRegularExpression>
#include <QSizeF>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace {

// Accepts one non-negative number with an optional unit, spaces around it allowed. "12pt" gives
// about 4.23 mm, while "2em", "-1mm" or "10%" give nothing.
std::optional<double> LengthMm(const QString &css)
{
    static const QRegularExpression length(
        QStringLiteral("^\\s*([0-9]+(?:\\.[0-9]+)?|\\.[0-9]+)\\s*(mm|cm|in|pt|pc|px)?\\s*$"));
    const QRegularExpressionMatch match = length.match(css);
    if (!match.hasMatch())
        return std::nullopt;
    const double value = match.captured(1).toDouble();
    const QString unit = match.captured(2);
    if (unit.isEmpty())
        return value == 0 ? std::optional<double>(0) : std::nullopt; // only 0 needs no unit
    if (unit == QLatin1String("mm"))
        return value;
    if (unit == QLatin1String("cm"))
        return value * 10;
    if (unit == QLatin1String("in"))
        return value * 25.4;
    if (unit == QLatin1String("pt"))
        return value * 25.4 / 72;
    if (unit == QLatin1String("pc"))
        return value * 25.4 / 6;
    // The regex's unit group leaves only px here, taken at 96 to the inch: "96px" gives 25.4 mm.
    return value * 25.4 / 96; // px
}

} // namespace

// The script is a single expression whose value is the array of four CSS strings, or null when no
// @page rule sets a margin.
QString PageMarginsScript()
{
    // The last @page rule wins, as in the page's own cascade; rules inside @media print
    // count, since a printout is what they are for.
    return QStringLiteral(
        "(() => {"
        "  let margins = null;"
        "  const visit = rules => {"
        "    for (const rule of rules) {"
        "      if (rule instanceof CSSPageRule) {"
        "        const s = rule.style;"
        "        if (s.marginTop || s.marginRight || s.marginBottom || s.marginLeft)"
        "          margins = [s.marginTop, s.marginRight, s.marginBottom, s.marginLeft];"
        "      } else if (rule.cssRules) {"
        "        visit(rule.cssRules);"
        "      }"
        "    }"
        "  };"
        "  for (const sheet of document.styleSheets) {"
        "    try { visit(sheet.cssRules); } catch (e) { }"
        "  }"
        "  return margins;"
        "})()");
}

std::optional<QMarginsF> PageMarginsMm(const QVariant &scriptAnswer)
{
    // Anything that is not exactly four strings, a null answer included, yields nothing.
    const QStringList sides = scriptAnswer.toStringList();
    if (sides.size() != 4)
        return std::nullopt;
    double mm[4] = {};
    for (int i = 0; i < 4; ++i) {
        const std::optional<double> side = LengthMm(sides.at(i));
        if (!side)
            return std::nullopt;
        mm[i] = *side;
    }
    // The script lists top, right, bottom, left as CSS does, while QMarginsF takes left, top,
    // right, bottom, hence indices 3, 0, 1, 2.
    return QMarginsF(mm[3], mm[0], mm[1], mm[2]); // left, top, right, bottom
}

QPageLayout PrintLayout(const QPageLayout &printer, const std::optional<QMarginsF> &pageMarginsMm)
{
    QPageLayout layout = printer;
    if (!pageMarginsMm)
        return layout;
    // The units switch to millimetres first, so that margins() and setMargins speak the same unit
    // as the page's values.
    layout.setUnits(QPageLayout::Millimeter);
    const QMarginsF own = layout.margins();
    // Each side keeps the larger margin: printer 5 mm all round with a page top of 20 mm gives top
    // 20 and the other sides 5.
    const QMarginsF joined(std::max(own.left(), pageMarginsMm->left()),
                           std::max(own.top(), pageMarginsMm->top()),
                           std::max(own.right(), pageMarginsMm->right()),
                           std::max(own.bottom(), pageMarginsMm->bottom()));
    // Margins too wide for the paper are the page's mistake: the printer's then stand.
    const QSizeF paper = layout.fullRect(QPageLayout::Millimeter).size();
    // On A4 (210 mm wide), left 110 plus right 100 reaches 210, so the printer's layout is
    // returned untouched, in its own units.
    if (joined.left() + joined.right() >= paper.width()
        || joined.top() + joined.bottom() >= paper.height())
        return printer;
    // With the minimum margins cleared, the margins are checked against the paper only. If
    // setMargins still refuses them, the printer's layout stands.
    layout.setMinimumMargins(QMarginsF());
    if (!layout.setMargins(joined))
        return printer;
    return layout;
}
