// SPDX-License-Identifier: MIT
#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <string>

// torvel-analyze run as a child process pointed at serviceUrl. ExitCode is -1 when it did
// not end normally within two minutes.
struct TRun
{
    int ExitCode = -1;
    std::string Out, Err;
};

inline TRun runAnalyze(const QStringList &arguments, const std::string &serviceUrl)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TORVEL_SERVICE_URL", QString::fromStdString(serviceUrl));
    process.setProcessEnvironment(env);
    process.start(TORVEL_ANALYZE_PATH, arguments);
    TRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput().toStdString();
    run.Err = process.readAllStandardError().toStdString();
    return run;
}
