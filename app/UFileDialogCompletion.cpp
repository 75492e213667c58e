// SPDX-License-Identifier: MIT
#include "UFileDialogCompletion.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>

void CloseCompletionWithDialog(QFileDialog *dialog)
{
    // The dialog is the connection's context, so the handler lives and dies with it. finished
    // fires on accept and on reject, so every name field's popup is hidden however the dialog
    // closes.
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
        for (const QLineEdit *field : dialog->findChildren<QLineEdit *>()) {
            if (const QCompleter *completer = field->completer())
                completer->popup()->hide();
        }
    });
}
