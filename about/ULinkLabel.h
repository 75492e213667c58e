// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>

class QMouseEvent;

// A label that acts as a link: it emits clicked() when the left button is pressed and
// released over it, as a click on a control does. Looks are set by its owner. Assistive
// technology reads it as a link (UAccessibility) and follows it through Click().
class TLinkLabel : public QLabel
{
    Q_OBJECT
public:
    explicit TLinkLabel(const QString &text, QWidget *parent);

    // Follows the link as a click on it does.
    void Click();

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool FPressed = false;
};
