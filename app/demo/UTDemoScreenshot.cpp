// SPDX-License-Identifier: MIT
#include "UTDemoScreenshot.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include <cstdio>

void InstallDemoScreenshot(QWidget *window, const QString &path)
{
    // Without a child view named "wbTorvel" nothing is connected and the window runs as usual.
    auto *view = window->findChild<QWebEngineView *>(QStringLiteral("wbTorvel"));
    if (!view)
        return;
    QPointer<QWidget> shown(window);
    // The window is the context of this connection and of the timer below, so neither fires after
    // the window is destroyed; the QPointer lets the timer take it as its context by value.
    QObject::connect(view, &QWebEngineView::loadFinished, window, [view, shown, path](bool ok) {
        const QString scheme = view->url().scheme();
        // Failed loads and pages of any other scheme are passed over, so the picture waits for the
        // first http or https page that loads successfully.
        if (!ok || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return;
        // loadFinished comes before the page's first paint: give it a moment on screen.
        QTimer::singleShot(1000, shown, [shown, path] {
            if (!shown->grab().save(path, "PNG"))
                std::fprintf(stderr, "torvelcalc-demo: cannot save the screenshot\n");
            // Ends the event loop with status 0 even when the picture could not be saved; the line
            // on standard error is then the only sign.
            QCoreApplication::exit(0);
        });
    });
}
