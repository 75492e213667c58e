// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

namespace AppTest {

// Stands in for the desktop's browser (and mail program) for the URL schemes it is given, from
// its construction to its end: keeps what QDesktopServices hands it.
class TUrlRecorder : public QObject
{
    Q_OBJECT
public:
    explicit TUrlRecorder(QStringList schemes = {QStringLiteral("http"), QStringLiteral("https")});
    ~TUrlRecorder() override;
    TUrlRecorder(const TUrlRecorder &) = delete;
    TUrlRecorder &operator=(const TUrlRecorder &) = delete;

    QList<QUrl> FOpened;

public slots:
    void open(const QUrl &url);

private:
    QStringList FSchemes;
};

} // namespace AppTest
