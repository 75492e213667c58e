// SPDX-License-Identifier: MIT
#pragma once

class QFileDialog;

// Qt's own file dialog leaves its name field's completion list open when the dialog closes
// while the list is shown (a whole path typed, then Enter): the list floats over the window
// and takes the next keys. From this call on, the list is closed with the dialog.
void CloseCompletionWithDialog(QFileDialog *dialog);
