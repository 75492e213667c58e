// SPDX-License-Identifier: MIT
#include "analysis.h"
#include "analysis_json.h"
#include "analysis_store.h"
#include "random_token.h"
#include "read_track.h"
#include "web_test_support.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace torvel {
namespace {

// The values test the store's round trip. 1/3, 1/7 and 0.1 + 0.7 are not exact in binary, the
// ascent has more digits than a double keeps, and the name holds ñ and quotes. One grade band has
// no bound, and the JSON comparisons then check all of these bit for bit.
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

// An analysis with every figure, from a track read as an upload would be: two segments with
// times and elevations, one without. hostile: every fifth elevation is ±1e308.
Analysis detailed(const test::ScratchDir &dir, bool hostile = false)
{
    // There are three segments of 400 points, latitude stepping 0.0001 degrees, each segment 0.05
    // degrees north of the last. Only segments 0 and 1 get <ele>. Hostile points alternate by
    // parity: i = 0 gives 1e308 and i = 5 gives -1e308.
    std::string gpx = "<gpx><trk><name>Dos tramos</name>";
    for (int segment = 0; segment < 3; ++segment) {
        gpx += "<trkseg>";
        for (int i = 0; i < 400; ++i) {
            const double lat = 42.6 + segment * 0.05 + i * 0.0001;
            const double ele = 1200 + 150 * std::sin(i / 40.0) + segment * 10;
            gpx += "<trkpt lat=\"" + std::to_string(lat) + "\" lon=\"0.55\">";
            if (segment < 2)
                gpx += "<ele>"
                    + (hostile && i % 5 == 0 ? std::string(i % 2 ? "-1e308" : "1e308")
                                             : std::to_string(ele))
                    + "</ele>";
            // Hours are 07 to 09, one per segment. Minutes run 10 + i/60 and seconds 10 +
            // (i%60)/2, so every field keeps two digits. For example i = 59 gives 07:10:39 and i =
            // 60 gives 07:11:10.
            gpx += "<time>2026-06-14T0" + std::to_string(7 + segment) + ":"
                + std::to_string(10 + i / 60) + ":" + std::to_string(10 + i % 60 / 2)
                + "Z</time></trkpt>";
        }
        gpx += "</trkseg>";
    }
    gpx += "</trk></gpx>";
    const auto file = dir.path() / "dos_tramos.gpx";
    std::ofstream(file) << gpx;
    const ReadResult read = readTrack(file.string());
    // A track that fails to read throws with the reader's message, so the test stops with the
    // reason shown.
    if (!read.track)
        throw std::runtime_error(read.error.message);
    return analyseTrack(*read.track);
}

// Every figure of two analyses bit for bit, the map's line too (the JSON leaves it out).
void expectSame(const Analysis &got, const Analysis &want)
{
    // The JSON covers every figure but the map. The map is then compared with memcmp, which checks
    // the stored bits rather than numeric equality.
    EXPECT_EQ(analysisJson(got), analysisJson(want));
    ASSERT_EQ(got.details.has_value(), want.details.has_value());
    if (!want.details)
        return;
    const MapPath &a = got.details->map, &b = want.details->map;
    EXPECT_EQ(std::memcmp(&a.meanLatitude, &b.meanLatitude, sizeof(double)), 0);
    ASSERT_EQ(a.segments.size(), b.segments.size());
    for (std::size_t s = 0; s < a.segments.size(); ++s) {
        ASSERT_EQ(a.segments[s].size(), b.segments[s].size()) << s;
        for (std::size_t i = 0; i < a.segments[s].size(); ++i) {
            const MapVertex &v = a.segments[s][i], &w = b.segments[s][i];
            EXPECT_TRUE(std::memcmp(&v.latitude, &w.latitude, sizeof(double)) == 0
                        && std::memcmp(&v.longitude, &w.longitude, sizeof(double)) == 0
                        && std::memcmp(&v.routeM, &w.routeM, sizeof(double)) == 0
                        && v.band == w.band)
                << s << " " << i;
        }
    }
}

// Looks into a database file as any SQLite client does.
class Peek
{
public:
    // Peek holds a connection of its own, separate from AnalysisStore's, so it sees what is in the
    // file itself.
    explicit Peek(const std::filesystem::path &file)
    {
        if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK)
            throw std::runtime_error("open");
    }
    ~Peek() { sqlite3_close(m_db); }
    // Each row of a query, its columns as text joined by '|'.
    std::vector<std::string> rows(const std::string &sql) const
    {
        std::vector<std::string> rows;
        sqlite3_stmt *s = nullptr;
        // A query that fails to prepare comes back as one "error: ..." row instead of throwing, so
        // an EXPECT_EQ on it fails and shows SQLite's message.
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            return {"error: " + std::string(sqlite3_errmsg(m_db))};
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
                // A NULL column reads as the text "NULL", so typeof checks and counts stay
                // comparable as strings.
                row += (i ? "|" : "") + std::string(text ? text : "NULL");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(s);
        return rows;
    }
    // Errors are ignored here. Each use is followed by a query that checks its result.
    void run(const std::string &sql) { sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

private:
    sqlite3 *m_db = nullptr;
};

using Rows = std::vector<std::string>;

// The first store is closed at the end of the inner block, so everything read afterwards comes
// from the reopened file.
TEST(AnalysisStore, KeepsAnalysesAndErrorsAcrossReopening)
{
    test::ScratchDir dir;
    const auto file = dir.path() / "a.sqlite3";
    const Analysis a = sample("Ruta ñ \"1\"");
    Analysis noElevation = sample("");
    noElevation.profile.reset();
    noElevation.gradeBands.clear();
    ReadError error {ReadError::Kind::MalformedXml, "XML mal formado en la línea 3.", 3};
    const Analysis full = detailed(dir);
    // This guards that the detailed analysis really has a pace, climbs and three map segments, so
    // expectSame has them to compare.
    ASSERT_TRUE(full.details && full.details->paceVsEstimate && !full.details->climbs.empty()
                && full.details->map.segments.size() == 3);
    {
        AnalysisStore store(file);
        store.putAnalysis("a1", "s1", a);
        store.putAnalysis("a2", "s2", noElevation);
        store.putError("e1", "s3", error);
        store.putAnalysis("d1", "s4", full);
    }
    AnalysisStore store(file);
    const auto got = store.find("a1");
    ASSERT_TRUE(got && got->analysis);
    EXPECT_EQ(got->session, "s1");
    EXPECT_EQ(analysisJson(*got->analysis), analysisJson(a)); // every figure bit for bit
    const auto withDetails = store.find("d1");
    ASSERT_TRUE(withDetails && withDetails->analysis);
    expectSame(*withDetails->analysis, full);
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

// A second put with an existing id throws, and the first row stays as written.
TEST(AnalysisStore, AnIdIsNeverOverwritten)
{
    test::ScratchDir dir;
    AnalysisStore store(dir.path() / "a.sqlite3");
    store.putAnalysis("same", "s1", sample("first"));
    EXPECT_THROW(store.putAnalysis("same", "s2", sample("second")), std::runtime_error);
    EXPECT_EQ(store.find("same")->analysis->name, "first");
}

// Eight threads each write 25 ids and read back each one right away. Afterwards each thread's last
// id, "t-24", must still be found.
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

// Error kinds are stored as text names, not integers, and "none" is stored for an analysis.
TEST(AnalysisStore, KeepsKindsByNameAndSaysItsVersion)
{
    test::ScratchDir dir;
    const auto file = dir.path() / "a.sqlite3";
    {
        AnalysisStore store(file);
        store.putAnalysis("a1", "s1", sample("x"));
        store.putError("e1", "s1", {ReadError::Kind::OtherDatum, "otro datum", 0});
        store.putError("e2", "s1", {ReadError::Kind::TooLong, "demasiado larga", 0});
    }
    EXPECT_EQ(AnalysisStore(file).find("e2")->error.kind, ReadError::Kind::TooLong);
    Peek peek(file);
    EXPECT_EQ(peek.rows("SELECT version FROM schema_version"), Rows {"4"});
    EXPECT_EQ(peek.rows("SELECT id, error_kind, typeof(error_kind) FROM analyses ORDER BY id"),
              (Rows {"a1|none|text", "e1|other_datum|text", "e2|too_long|text"}));
}

// tests/server/web/fixtures/analyses_version1.sqlite3 was written by the store of the first
// layout (error kinds as the enum's integers, no version table), in WAL mode and closed:
// two analyses (those of sample() below, one without elevation) and one error of each kind
// then known, e1 to e7 in the enum's order of the time.
TEST(AnalysisStore, UpgradesAFileOfTheFirstLayout)
{
    // The fixture is copied, so the upgrade changes only the copy.
    test::ScratchDir dir;
    const auto file = dir.path() / "analyses.sqlite3";
    std::filesystem::copy_file(TORVEL_WEB_FIXTURES "/analyses_version1.sqlite3", file);
    Analysis noElevation = sample("");
    noElevation.profile.reset();
    noElevation.gradeBands.clear();
    const std::pair<const char *, ReadError> errors[]
        = {{"e1", {ReadError::Kind::UnknownFormat, "formato desconocido", 0}},
           {"e2", {ReadError::Kind::MalformedXml, "XML mal formado en la línea 3.", 3}},
           {"e3", {ReadError::Kind::NoPoints, "sin puntos", 0}},
           {"e4", {ReadError::Kind::TooManyPoints, "demasiados puntos", 0}},
           {"e5", {ReadError::Kind::OtherDatum, "otro datum", 0}},
           {"e6", {ReadError::Kind::Io, "no se puede leer", 0}},
           {"e7", {ReadError::Kind::MalformedText, "línea 7 ilegible", 7}}};
    // The first opening upgrades the file, and the second must read the same rows from the
    // upgraded layout.
    for (int opening = 0; opening < 2; ++opening) { // the second finds it upgraded already
        AnalysisStore store(file);
        const auto a1 = store.find("a1");
        ASSERT_TRUE(a1 && a1->analysis);
        EXPECT_EQ(a1->session, "s1");
        EXPECT_EQ(analysisJson(*a1->analysis), analysisJson(sample("Ruta ñ \"1\"")));
        const auto a2 = store.find("a2");
        ASSERT_TRUE(a2 && a2->analysis);
        EXPECT_EQ(analysisJson(*a2->analysis), analysisJson(noElevation));
        for (const auto &[id, error] : errors) {
            const auto got = store.find(id);
            ASSERT_TRUE(got) << id;
            EXPECT_FALSE(got->analysis) << id;
            EXPECT_EQ(got->session, "s3");
            EXPECT_EQ(got->error.kind, error.kind) << id;
            EXPECT_EQ(got->error.message, error.message) << id;
            EXPECT_EQ(got->error.line, error.line) << id;
        }
        // The error written after the upgrade in the first opening must still be found in the
        // second.
        if (opening == 0)
            store.putError("new", "s4", {ReadError::Kind::NoPoints, "sin puntos", 0});
        EXPECT_EQ(store.find("new")->error.kind, ReadError::Kind::NoPoints);
    }
    Peek peek(file);
    EXPECT_EQ(peek.rows("SELECT version FROM schema_version"), Rows {"4"});
    EXPECT_EQ(
        peek.rows("SELECT error_kind FROM analyses WHERE id IN ('a1', 'e2', 'e7') ORDER BY id"),
        (Rows {"none", "malformed_xml", "malformed_text"}));
    // After the upgrade the file holds exactly these three tables, with the version table and
    // sessions added.
    EXPECT_EQ(peek.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (Rows {"analyses", "schema_version", "sessions"}));
    // Sessions of the old rows are not taken for issued ones: they may be a client's choice.
    EXPECT_EQ(peek.rows("SELECT count(*) FROM sessions"), Rows {"0"});
}

// A file that this store made, cut back to an older layout: without the route's details
// below version 4, without the sessions table below version 3.
void cutBackToLayout(const std::filesystem::path &file, int version)
{
    // These are the 17 detail columns of version 4: 39 columns less these 17 leaves the 22 of
    // version 3.
    const char *details[] = {"estimated_time_s",
                             "estimated_time_is_lower_bound",
                             "effort_level",
                             "climbs",
                             "splits",
                             "min_latitude",
                             "min_longitude",
                             "max_latitude",
                             "max_longitude",
                             "map_mean_latitude",
                             "map_path",
                             "reverse_index",
                             "reverse_ascent_m",
                             "reverse_descent_m",
                             "reverse_estimated_time_s",
                             "reverse_effort_level",
                             "pace_vs_estimate"};
    Peek peek(file);
    // Columns are dropped for any version below 4, and the sessions table too below 3. The version
    // row is then set to match, so the store takes the file for the older layout.
    if (version < 4)
        for (const char *column : details)
            peek.run(std::string("ALTER TABLE analyses DROP COLUMN ") + column);
    if (version < 3)
        peek.run("DROP TABLE sessions");
    peek.run("UPDATE schema_version SET version = " + std::to_string(version));
    // The column count checks that every drop took effect, since run() ignores failures.
    ASSERT_EQ(peek.rows("SELECT count(*) FROM pragma_table_info('analyses')"),
              Rows {version < 4 ? "22" : "39"});
}

// A file of the third layout, as the service kept it before it computed the route's details.
// Its analyses read back whole, without details (shown as absent, never as zeros), and new
// ones get them.
TEST(AnalysisStore, UpgradesAFileOfTheThirdLayout)
{
    test::ScratchDir dir;
    const auto file = dir.path() / "analyses.sqlite3";
    const Analysis kept = sample("Ruta de antes");
    const Analysis full = detailed(dir);
    // The row is written by the current store and then cut back, so it holds exactly the columns
    // of version 3.
    AnalysisStore(file).putAnalysis("a1", "s1", kept);
    cutBackToLayout(file, 3);
    for (int opening = 0; opening < 2; ++opening) { // the second finds it upgraded already
        AnalysisStore store(file);
        const auto before = store.find("a1");
        ASSERT_TRUE(before && before->analysis);
        // An old row has no detail columns, so its details must be absent rather than filled with
        // zeros.
        EXPECT_FALSE(before->analysis->details);
        EXPECT_EQ(analysisJson(*before->analysis), analysisJson(kept));
        if (opening == 0)
            store.putAnalysis("d1", "s2", full);
        expectSame(*store.find("d1")->analysis, full);
    }
    Peek peek(file);
    EXPECT_EQ(peek.rows("SELECT version FROM schema_version"), Rows {"4"});
    EXPECT_EQ(peek.rows("SELECT count(*) FROM pragma_table_info('analyses')"), Rows {"39"});
}

// Elevations of ±1e308 once made the index NaN, which SQLite keeps as NULL and reads back as
// 0. The readers keep them as missing: every figure of such a track is a number, also in the
// file.
TEST(AnalysisStore, KeepsNoFigureThatIsNotANumber)
{
    // With ±1e308 elevations the index must still come out finite.
    test::ScratchDir dir;
    const Analysis a = detailed(dir, true);
    EXPECT_TRUE(std::isfinite(a.index));
    const auto file = dir.path() / "a.sqlite3";
    AnalysisStore(file).putAnalysis("n1", "s1", a);
    // Each column is checked to hold a real, not NULL, as SQLite would keep a NaN.
    EXPECT_EQ(Peek(file).rows("SELECT typeof(torvel_index), typeof(distance_m), "
                              "typeof(estimated_time_s), typeof(reverse_index), "
                              "typeof(reverse_estimated_time_s), typeof(map_mean_latitude) "
                              "FROM analyses"),
              Rows {"real|real|real|real|real|real"});
    expectSame(*AnalysisStore(file).find("n1")->analysis, a);
}

// The upgrade is one transaction: when a step fails, the file stays as it was.
TEST(AnalysisStore, LeavesAFileItCannotUpgradeAsItWas)
{
    test::ScratchDir dir;
    const auto file = dir.path() / "analyses.sqlite3";
    std::filesystem::copy_file(TORVEL_WEB_FIXTURES "/analyses_version1.sqlite3", file);
    Peek(file).run("CREATE TABLE analyses_version1 (x)"); // in the way of the upgrade
    EXPECT_THROW(AnalysisStore {file}, std::runtime_error);
    Peek peek(file);
    EXPECT_EQ(peek.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (Rows {"analyses", "analyses_version1"}));
    // The error kind is still the old integer, and there is no version table: the failed upgrade
    // left nothing behind.
    EXPECT_EQ(peek.rows("SELECT error_kind FROM analyses WHERE id = 'e2'"), Rows {"2"});
}

// A version newer than the store knows is refused, and the file keeps version 5.
TEST(AnalysisStore, RefusesAFileOfANewerLayout)
{
    test::ScratchDir dir;
    const auto file = dir.path() / "a.sqlite3";
    AnalysisStore(file).putError("e1", "s1", {ReadError::Kind::Io, "x", 0});
    Peek(file).run("UPDATE schema_version SET version = 5");
    EXPECT_THROW(AnalysisStore {file}, std::runtime_error);
    EXPECT_EQ(Peek(file).rows("SELECT version FROM schema_version"), Rows {"5"});
}

// Only the tokens the service issued are known, across a reopening, and a file of version 2
// (before the sessions table and the details) gets both and keeps its analyses.
TEST(AnalysisStore, KnowsTheSessionsItIssued)
{
    test::ScratchDir dir;
    const auto file = dir.path() / "a.sqlite3";
    const std::string issued = newToken();
    {
        AnalysisStore store(file);
        EXPECT_FALSE(store.hasSession(issued));
        store.putSession(issued);
        store.putAnalysis("a1", issued, sample("x"));
        EXPECT_TRUE(store.hasSession(issued));
        EXPECT_FALSE(store.hasSession(newToken()));
        // The empty string is never a known session.
        EXPECT_FALSE(store.hasSession(""));
    }
    EXPECT_TRUE(AnalysisStore(file).hasSession(issued));
    EXPECT_EQ(Peek(file).rows("SELECT count(*) FROM sessions WHERE created_unix > 1700000000"),
              Rows {"1"});

    // Cutting back to version 2 drops the sessions table. After the upgrade the table is empty, so
    // the issued token is unknown until it is put again, while the analysis is kept.
    cutBackToLayout(file, 2);
    AnalysisStore upgraded(file);
    EXPECT_FALSE(upgraded.hasSession(issued));
    EXPECT_TRUE(upgraded.find("a1"));
    upgraded.putSession(issued);
    EXPECT_TRUE(upgraded.hasSession(issued));
    EXPECT_EQ(Peek(file).rows("SELECT version FROM schema_version"), Rows {"4"});
}

TEST(AnalysisStore, RefusesAFolderItCannotWrite)
{
    // The parent folders do not exist, so the file cannot be created.
    EXPECT_THROW(AnalysisStore("/nonexistent-folder/x/a.sqlite3"), std::runtime_error);
}

// A token is 32 lowercase hex digits. The uppercase string of that length and a token one digit
// short are both rejected. constantTimeEqual is false for strings of different lengths.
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
