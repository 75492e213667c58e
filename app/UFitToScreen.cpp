// SPDX-License-Identifier: MIT
#include "UFitToScreen.h"

#include <algorithm>

QRect FitToArea(const QRect &wanted, const QRect &area)
{
    if (area.isEmpty() || area.contains(wanted))
        return wanted;
    // The size is bounded before the clamps, so each clamp's upper limit is never below its lower
    // one. Example: wanted 1200x900 at (100,50) in a 1024x768 area at (0,0) gives 1024x768 at
    // (0,0).
    const QSize size = wanted.size().boundedTo(area.size());
    const int left = std::clamp(wanted.x(), area.x(), area.x() + area.width() - size.width());
    const int top = std::clamp(wanted.y(), area.y(), area.y() + area.height() - size.height());
    return QRect(QPoint(left, top), size);
}

QSize MinimumWithin(const QSize &minimum, const QRect &area)
{
    // boundedTo takes the smaller of each dimension on its own, so only the too-large side
    // shrinks.
    return area.isEmpty() ? minimum : minimum.boundedTo(area.size());
}
