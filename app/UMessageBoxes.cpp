// SPDX-License-Identifier: MIT
#include "UMessageBoxes.h"

#include <QMessageBox>
#include <QPushButton>

namespace {

// Qt breaks lines at "\n" only; the program's texts use the Windows "\r\n".
QString QtLineBreaks(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// No parent: the box is application modal and Qt centres a parentless box on the screen.
void ShowOk(QMessageBox::Icon icon, const QString &caption, const QString &text)
{
    QMessageBox box(icon, caption, QtLineBreaks(text), QMessageBox::NoButton);
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    ok->setText(QStringLiteral("OK"));
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
}

} // namespace

void ShowWarning(const QString &text)
{
    ShowOk(QMessageBox::Warning, QStringLiteral("Warning"), text);
}

void ShowError(const QString &text)
{
    ShowOk(QMessageBox::Critical, QStringLiteral("Error"), text);
}

void ShowErrorReport(const QString &caption, const QString &text)
{
    ShowOk(QMessageBox::Critical, caption, text);
}

bool ConfirmYesNo(const QString &text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), QtLineBreaks(text),
                    QMessageBox::NoButton);
    QPushButton *yes = box.addButton(QMessageBox::Yes);
    yes->setText(QStringLiteral("&Yes"));
    QPushButton *no = box.addButton(QMessageBox::No);
    no->setText(QStringLiteral("&No"));
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}
