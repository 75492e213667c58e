// SPDX-License-Identifier: MIT
#pragma once

#include <QFrame>

// A panel framed by a raised outer and a lowered inner bevel, each two pixels wide; its
// children lie in the area inside both (contentsRect()).
class TBevelPanel : public QFrame
{
    Q_OBJECT
public:
    static constexpr int kBevelWidth = 2;

    explicit TBevelPanel(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
