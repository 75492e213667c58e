// SPDX-License-Identifier: MIT
#include "analysis_json.h"
#include "analysis_store.h"
#include "random_token.h"
#include "web_test_support.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace torvel {
namespace {

Analysis sample(const std::string &name)
{
    Analysis a;
    a.name = name;
    a.format = TrackFormat::Tcx;
    a.points = 77;
    a.segments = 3;
    a.distanceM = 1.0 / 3;
    a.ascentM = 123.456789012345678;
    a.indexIsLowerBound = true;
    a.index = 0.1 + 0.7;
    a.category = "Moderada";
    a.movingS = 12.5;
    a.gradeBands = {{GradeBand::Direction::Down, -4, -2.0, 10.5},
                    {GradeBand::Direction::Up, 8, std::nullopt, 89.5}};
    a.profile = std::vector<std::pair<double, double>> {{100, 1.0 / 7}, {150.5, -2}};
    return a;
}

TEST(AnalysisStore, KeepsAnalysesAndErrorsAcrossReopening)
{
    test::ScratchDir dir;
    const auto file = dir.path() / "a.sqlite3";
    const Analysis a = sample("Ruta ñ \"1\"");
    Analysis noElevation = sample("");
    noElevation.profile.reset();
    noElevation.gradeBands.clear();
    ReadError error {ReadError::Kind::MalformedXml, "XML mal formado en la línea 3.", 3};
    {
        AnalysisStore store(file);
        store.putAnalysis("a1", "s1", a);
        store.putAnalysis("a2", "s2", noElevation);
        store.putError("e1", "s3", error);
    }
    AnalysisStore store(file);
    const auto got = store.find("a1");
    ASSERT_TRUE(got && got->analysis);
    EXPECT_EQ(got->session, "s1");
    EXPECT_EQ(analysisJson(*got->analysis), analysisJson(a)); // every figure bit for bit
    const auto bare = store.find("a2");
    ASSERT_TRUE(bare && bare->analysis);
    EXPECT_EQ(analysisJson(*bare->analysis), analysisJson(noElevation));
    const auto failed = store.find("e1");
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->analysis);
    EXPECT_EQ(failed->error.kind, ReadError::Kind::MalformedXml);
    EXPECT_EQ(failed->error.message, error.message);
    EXPECT_EQ(failed->error.line, 3);
    EXPECT_FALSE(store.find("nope"));
}

TEST(AnalysisStore, AnIdIsNeverOverwritten)
{
    test::ScratchDir dir;
    AnalysisStore store(dir.path() / "a.sqlite3");
    store.putAnalysis("same", "s1", sample("first"));
    EXPECT_THROW(store.putAnalysis("same", "s2", sample("second")), std::runtime_error);
    EXPECT_EQ(store.find("same")->analysis->name, "first");
}

TEST(AnalysisStore, TakesWritesAndReadsFromManyThreads)
{
    test::ScratchDir dir;
    AnalysisStore store(dir.path() / "a.sqlite3");
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i) {
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                store.putAnalysis(id, "s", sample(id));
                const auto got = store.find(id);
                if (!got || !got->analysis || got->analysis->name != id)
                    ADD_FAILURE() << id;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE(store.find(std::to_string(t) + "-24"));
}

TEST(AnalysisStore, RefusesAFolderItCannotWrite)
{
    EXPECT_THROW(AnalysisStore("/nonexistent-folder/x/a.sqlite3"), std::runtime_error);
}

TEST(RandomToken, Gives128BitHexTokens)
{
    const std::string a = newToken(), b = newToken();
    EXPECT_TRUE(isToken(a));
    EXPECT_NE(a, b);
    EXPECT_FALSE(isToken("0123456789ABCDEF0123456789abcdef"));
    EXPECT_FALSE(isToken(a.substr(1)));
    EXPECT_TRUE(constantTimeEqual(a, a));
    EXPECT_FALSE(constantTimeEqual(a, b));
    EXPECT_FALSE(constantTimeEqual(a, ""));
}

} // namespace
} // namespace torvel
