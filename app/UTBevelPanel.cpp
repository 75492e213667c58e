// SPDX-License-Identifier: MIT
#include "UTBevelPanel.h"

#include <QPainter>
#include <qdrawutil.h>

TBevelPanel::TBevelPanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    // Margins of twice the bevel width, 4 px on each side, keep the children clear of both bevels.
    setContentsMargins(2 * kBevelWidth, 2 * kBevelWidth, 2 * kBevelWidth, 2 * kBevelWidth);
    // The palette's background is filled first, and paintEvent then draws the bevels over it.
    setAutoFillBackground(true);
}

void TBevelPanel::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect outer = rect();
    // The outer bevel is drawn raised on the full rect. The inner one, inset by one bevel width,
    // is drawn sunken, so the two bands lie side by side without overlap.
    qDrawShadePanel(&painter, outer, palette(), false, kBevelWidth);
    const QRect inner = outer.adjusted(kBevelWidth, kBevelWidth, -kBevelWidth, -kBevelWidth);
    qDrawShadePanel(&painter, inner, palette(), true, kBevelWidth);
}
