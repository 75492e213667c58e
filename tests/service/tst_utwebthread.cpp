// SPDX-License-Identifier: MIT
// The upload worker as a thread: its completion call on the main thread while it waits,
// its count of running workers, freeing itself, and the settings it hands the analysis
// (what the analysis does is tst_uanalysis's). No request is made: the track is missing.
#include "TTempDir.h"
#include "UConstantes.h"
#include "UTWebThread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

struct TOutcome
{
    bool Ran = false;
    bool OnMainThread = false;
    bool WorkerWaiting = false;
    int RunningInHandler = 0;
    std::string Pagina, Error;
};

class WebThreadTest : public testing::Test
{
protected:
    std::string MissingTrack() const { return FDir.Path() + "/no-existe.gpx"; }
    static std::string TrvPath() { return GetTempDir() + "trv.html"; }

    TTempDir FDir;
};

TEST_F(WebThreadTest, CompletionRunsOnTheMainThreadWhileTheWorkerWaits)
{
    TWebThread worker(MissingTrack());
    TOutcome outcome;
    QEventLoop loop;
    worker.OnTerminate = [&](TWebThread *w) {
        outcome.Ran = true;
        outcome.OnMainThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        outcome.WorkerWaiting = w == &worker && w->isRunning() && !w->isFinished();
        outcome.RunningInHandler = TWebThread::RunningCount();
        outcome.Error = w->MensajeError();
        loop.quit();
    };
    worker.Resume();
    loop.exec();
    worker.wait();
    EXPECT_TRUE(outcome.Ran);
    EXPECT_TRUE(outcome.OnMainThread);
    EXPECT_TRUE(outcome.WorkerWaiting);
    EXPECT_EQ(outcome.RunningInHandler, 1);
    EXPECT_EQ(outcome.Error, "");
    EXPECT_EQ(TWebThread::RunningCount(), 0);
}

TEST_F(WebThreadTest, CountedFromResumeOnAndOnceWhenItEnds)
{
    // The completion cannot run before the main loop does, so both stay running here;
    // they count already, whether or not their threads have begun.
    TWebThread first(MissingTrack());
    TWebThread second(MissingTrack());
    int completions = 0;
    QEventLoop loop;
    const auto done = [&](TWebThread *) {
        if (++completions == 2)
            loop.quit();
    };
    first.OnTerminate = done;
    second.OnTerminate = done;
    first.Resume();
    EXPECT_EQ(TWebThread::RunningCount(), 1);
    second.Resume();
    EXPECT_EQ(TWebThread::RunningCount(), 2);
    loop.exec();
    first.wait();
    second.wait();
    EXPECT_EQ(TWebThread::RunningCount(), 0);
}

TEST_F(WebThreadTest, WithoutACompletionHandlerTheBodyStillRunsAndEnds)
{
    TWebThread worker(MissingTrack());
    worker.Resume();
    ASSERT_TRUE(worker.wait(60000));
    EXPECT_EQ(worker.Pagina(), "");
    EXPECT_EQ(worker.MensajeError(), "");
    EXPECT_EQ(TWebThread::RunningCount(), 0);
}

TEST_F(WebThreadTest, CopyGoesToTheProgramsTemporaryFolder)
{
    std::ofstream(TrvPath(), std::ios::binary) << "previous answer";
    TWebThread worker(MissingTrack());
    worker.Resume();
    ASSERT_TRUE(worker.wait(60000));
    ASSERT_TRUE(std::filesystem::exists(TrvPath()));
    EXPECT_EQ(std::filesystem::file_size(TrvPath()), 0u); // no request: an empty copy
}

TEST_F(WebThreadTest, FreeOnTerminateDeletesTheWorkerAfterItsCompletion)
{
    // Owned by itself from Resume on: it deletes itself once its completion has run.
    QPointer<TWebThread> worker = new TWebThread(MissingTrack());
    bool ran = false;
    worker->OnTerminate = [&](TWebThread *w) { ran = w->UrlResultado().empty(); };
    worker->SetFreeOnTerminate(true);
    QEventLoop loop;
    QObject::connect(worker.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    worker->Resume();
    loop.exec();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(worker.isNull());
}

} // namespace
