// SPDX-License-Identifier: MIT
#include "UrlRecorder.h"

#include <QDesktopServices>

#include <utility>

namespace AppTest {

// Each given scheme's URLs passed to QDesktopServices::openUrl now reach the slot open, which is
// named by string, so it must stay a slot.
TUrlRecorder::TUrlRecorder(QStringList schemes) : FSchemes(std::move(schemes))
{
    for (const QString &scheme : FSchemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

// Unregisters every scheme registered at construction.
TUrlRecorder::~TUrlRecorder()
{
    for (const QString &scheme : FSchemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

// Keeps each URL in call order, repeats included.
void TUrlRecorder::open(const QUrl &url)
{
    FOpened.append(url);
}

} // namespace AppTest
