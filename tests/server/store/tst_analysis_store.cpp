// SPDX-License-Identifier: MIT
#include "analysis.h"
#include "analysis_store.h"
#include "blob_packing.h"
#include "pg_connection.h"
#include "pg_store.h"
#include "read_track.h"
#include "same_analysis.h"
#include "scratch_dir.h"
#include "sqlite_store.h"
#include "store_row.h"
#include "store_schema.h"
#include "throwaway_cluster.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace torvel {
namespace {

// A token no other test run uses, like those the service issues (32 hexadecimal digits).
std::string freshToken()
{
    thread_local std::mt19937_64 random {std::random_device {}()};
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return text;
}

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
    a.elevationOrigin = ElevationOrigin::Track;
    return a;
}

const std::string kVersion = std::to_string(kSchemaVersion);

// The analyses' columns of a layout.
std::string columnsOf(int version)
{
    std::size_t count = 0;
    for (const Column &c : analysisColumns())
        count += c.since <= version ? 1 : 0;
    return std::to_string(count);
}

// An analysis with every figure, from a track read as an upload would be: two segments with
// times and elevations, one without. hostile: every fifth elevation is ±1e308.
Analysis detailed(const test::ScratchDir &dir, bool hostile = false)
{
    std::string gpx = "<gpx><wpt lat=\"42.62\" lon=\"0.5502\"><ele>1300</ele><name>Fuente "
                      "del Pi</name></wpt><wpt lat=\"42.7\" lon=\"0.55\"/>"
                      "<trk><name>Dos tramos</name>";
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
    if (!read.track)
        throw std::runtime_error(read.error.message);
    return analyseTrack(*read.track);
}

// Every figure of two analyses bit for bit, the map's line too.
void expectSame(const Analysis &got, const Analysis &want)
{
    EXPECT_EQ(test::firstDifference(got, want), "");
}

// Looks into a database file as any SQLite client does.
class Peek
{
public:
    explicit Peek(const std::filesystem::path &file)
    {
        if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK)
            throw std::runtime_error("open");
    }
    ~Peek() { sqlite3_close(m_db); }
    Peek(const Peek &) = delete;
    Peek &operator=(const Peek &) = delete;
    // Each row of a query, its columns as text joined by '|'.
    std::vector<std::string> rows(const std::string &sql) const
    {
        std::vector<std::string> rows;
        sqlite3_stmt *s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            return {"error: " + std::string(sqlite3_errmsg(m_db))};
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, i));
                row += (i ? "|" : "") + std::string(text ? text : "NULL");
            }
            rows.push_back(row);
        }
        sqlite3_finalize(s);
        return rows;
    }
    void run(const std::string &sql) { sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

private:
    sqlite3 *m_db = nullptr;
};

using Rows = std::vector<std::string>;

// A database of its own for one test, thrown away after it: the store opened on it as the
// service opens it, and a plain client of the engine to look into it. A query given to rows()
// names its one column v.
class Database
{
public:
    virtual ~Database() = default;
    virtual std::unique_ptr<AnalysisStore> open() const = 0;
    virtual Rows rows(const std::string &sql) const = 0;
    virtual void run(const std::string &sql) const = 0;
    // The analyses table's number of columns, as rows() gives it.
    virtual Rows columnCount() const = 0;
    // SQL of a blob column's bytes as hex digits, and of a blob literal of hex digits.
    virtual std::string hexOf(const std::string &column) const = 0;
    virtual std::string blobOf(const std::string &hex) const = 0;
};

class SqliteDatabase final : public Database
{
public:
    std::unique_ptr<AnalysisStore> open() const override
    {
        return std::make_unique<SqliteStore>(m_file);
    }
    Rows rows(const std::string &sql) const override { return Peek(m_file).rows(sql); }
    void run(const std::string &sql) const override { Peek(m_file).run(sql); }
    Rows columnCount() const override
    {
        return rows("SELECT count(*) AS v FROM pragma_table_info('analyses')");
    }
    std::string hexOf(const std::string &column) const override { return "hex(" + column + ")"; }
    std::string blobOf(const std::string &hex) const override { return "X'" + hex + "'"; }
    const std::filesystem::path &file() const { return m_file; }

private:
    test::ScratchDir m_dir;
    std::filesystem::path m_file = m_dir.path() / "analyses.sqlite3";
};

// A database made in the test program's throwaway cluster, dropped at the end.
class PgDatabase final : public Database
{
public:
    PgDatabase()
        : m_name("store_" + freshToken().substr(0, 16)),
          m_uri(test::cluster().createDatabase(m_name))
    { }
    ~PgDatabase() override
    {
        try {
            admin("DROP DATABASE " + m_name + " WITH (FORCE)");
        } catch (const std::exception &) {
            // The cluster goes with the test program.
        }
    }
    PgSettings settings() const
    {
        PgSettings s;
        s.uri = m_uri;
        return s;
    }
    std::unique_ptr<AnalysisStore> open() const override
    {
        return std::make_unique<PgStore>(settings(), 4);
    }
    std::string hexOf(const std::string &column) const override
    {
        return "encode(" + column + ", 'hex')";
    }
    std::string blobOf(const std::string &hex) const override { return "'\\x" + hex + "'::bytea"; }
    Rows rows(const std::string &sql) const override
    {
        PgConnection connection(settings());
        const PgResult result = connection.execute({"peek", sql, {}});
        Rows rows;
        for (std::size_t i = 0; i < result.rows(); ++i)
            rows.push_back(result.row(i).isNull("v") ? "NULL" : result.row(i).text("v"));
        return rows;
    }
    void run(const std::string &sql) const override
    {
        PgConnection(settings()).execute({"run", sql, {}});
    }
    Rows columnCount() const override
    {
        return rows("SELECT count(*) AS v FROM information_schema.columns "
                    "WHERE table_schema = current_schema() AND table_name = 'analyses'");
    }

private:
    static void admin(const std::string &sql)
    {
        PgSettings s;
        s.uri = test::cluster().uri();
        PgConnection(s).execute({"admin", sql, {}});
    }

    std::string m_name;
    std::string m_uri;
};

enum class Engine { Sqlite, Postgresql };

// Every behaviour of the store, once on each engine.
class StoreTest : public testing::TestWithParam<Engine>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Engine::Sqlite)
            m_database = std::make_unique<SqliteDatabase>();
        else
            m_database = std::make_unique<PgDatabase>();
    }
    const Database &db() const { return *m_database; }

    test::ScratchDir m_dir;

private:
    std::unique_ptr<Database> m_database;
};

TEST_P(StoreTest, KeepsAnalysesAndErrorsAcrossReopening)
{
    const Analysis a = sample("Ruta ñ \"1\"");
    Analysis noElevation = sample("");
    noElevation.profile.reset();
    noElevation.gradeBands.clear();
    ReadError error {ReadError::Kind::MalformedXml, "XML mal formado en la línea 3.", 3};
    const Analysis full = detailed(m_dir);
    ASSERT_TRUE(full.details && !full.details->places.empty() && !full.details->climbs.empty()
                && full.details->map.segments.size() == 3);
    {
        const auto store = db().open();
        store->putAnalysis("a1", "s1", a);
        store->putAnalysis("a2", "s2", noElevation);
        store->putError("e1", "s3", error);
        store->putAnalysis("d1", "s4", full);
    }
    const auto store = db().open();
    const auto got = store->find("a1");
    ASSERT_TRUE(got && got->analysis);
    EXPECT_EQ(got->session, "s1");
    expectSame(*got->analysis, a); // every figure bit for bit
    const auto withDetails = store->find("d1");
    ASSERT_TRUE(withDetails && withDetails->analysis);
    expectSame(*withDetails->analysis, full);
    const auto bare = store->find("a2");
    ASSERT_TRUE(bare && bare->analysis);
    expectSame(*bare->analysis, noElevation);
    EXPECT_FALSE(bare->analysis->profile);
    const auto failed = store->find("e1");
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->analysis);
    EXPECT_EQ(failed->error.kind, ReadError::Kind::MalformedXml);
    EXPECT_EQ(failed->error.message, error.message);
    EXPECT_EQ(failed->error.line, 3);
    EXPECT_FALSE(store->find("nope"));
}

TEST_P(StoreTest, AnIdIsNeverOverwritten)
{
    const auto store = db().open();
    store->putAnalysis("same", "s1", sample("first"));
    EXPECT_THROW(store->putAnalysis("same", "s2", sample("second")), std::runtime_error);
    EXPECT_EQ(store->find("same")->analysis->name, "first");
}

TEST_P(StoreTest, TakesWritesAndReadsFromManyThreads)
{
    const auto store = db().open();
    std::vector<std::thread> threads;
    threads.reserve(8);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 25; ++i) {
                const std::string id = std::to_string(t) + "-" + std::to_string(i);
                store->putAnalysis(id, "s", sample(id));
                const auto got = store->find(id);
                if (!got || !got->analysis || got->analysis->name != id)
                    ADD_FAILURE() << id;
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (int t = 0; t < 8; ++t)
        EXPECT_TRUE(store->find(std::to_string(t) + "-24"));
}

// Uploads committed together from many threads: each kept with its own session, and one that
// cannot be kept (its id taken) fails alone, its new session not kept either.
TEST_P(StoreTest, KeepsEachOfManyUploadsInSessionsOnItsOwn)
{
    const auto store = db().open();
    store->putAnalysis("taken", "s0", sample("first"));
    constexpr std::size_t kThreads = 8, kEach = 12;
    std::vector<std::string> tokens(kThreads * kEach);
    for (std::string &token : tokens)
        token = freshToken();
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (std::size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t i = 0; i < kEach; ++i) {
                const std::size_t n = t * kEach + i;
                const bool collides = n % 5 == 0;
                const std::string id = collides ? "taken" : "u" + std::to_string(n);
                try {
                    const std::string kept
                        = store->putAnalysis(id, SessionChoice {"", tokens[n]}, sample(id));
                    if (collides || kept != tokens[n])
                        ADD_FAILURE() << n << " kept as " << kept;
                } catch (const std::runtime_error &) {
                    if (!collides)
                        ADD_FAILURE() << n << " not kept";
                }
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    for (std::size_t n = 0; n < kThreads * kEach; ++n) {
        const bool collides = n % 5 == 0;
        EXPECT_EQ(store->hasSession(tokens[n]), !collides) << n;
        if (!collides) {
            EXPECT_EQ(store->find("u" + std::to_string(n))->session, tokens[n]) << n;
        }
    }
    EXPECT_EQ(store->find("taken")->analysis->name, "first");
}

TEST_P(StoreTest, KeepsKindsByNameAndSaysItsVersion)
{
    {
        const auto store = db().open();
        store->putAnalysis("a1", "s1", sample("x"));
        store->putError("e1", "s1", {ReadError::Kind::OtherDatum, "otro datum", 0});
        store->putError("e2", "s1", {ReadError::Kind::TooLong, "demasiado larga", 0});
    }
    EXPECT_EQ(db().open()->find("e2")->error.kind, ReadError::Kind::TooLong);
    EXPECT_EQ(db().rows("SELECT version AS v FROM schema_version"), Rows {kVersion});
    EXPECT_EQ(db().rows("SELECT id || '|' || error_kind AS v FROM analyses ORDER BY id"),
              (Rows {"a1|none", "e1|other_datum", "e2|too_long"}));
    EXPECT_EQ(db().columnCount(), Rows {columnsOf(kSchemaVersion)});
}

// The bytes as hex digits, two a byte.
std::string hexDigits(const void *data, std::size_t size)
{
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<const unsigned char *>(data)[i]);
        hex += two;
    }
    return hex;
}

// Each row's map moved from map_vertices to map_path, in the five doubles a vertex that the
// layouts before 8 kept there.
void keepMapsAsBeforeLayout8(const Database &db)
{
    for (const std::string &row : db.rows("SELECT id || ' ' || " + db.hexOf("map_vertices")
                                          + " AS v FROM analyses WHERE map_vertices IS NOT NULL")) {
        const std::string id = row.substr(0, row.find(' '));
        const std::string hex = row.substr(row.find(' ') + 1);
        Blob bytes;
        for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        std::vector<double> packed;
        const auto segments = unpackMapVertices(bytes);
        for (std::size_t s = 0; s < segments.size(); ++s)
            for (const MapVertex &v : segments[s])
                packed.insert(packed.end(),
                              {double(s), v.latitude, v.longitude, v.routeM, double(v.band)});
        db.run("UPDATE analyses SET map_vertices = NULL, map_path = "
               + db.blobOf(hexDigits(packed.data(), packed.size() * sizeof(double)))
               + " WHERE id = '" + id + "'");
    }
}

// A database that this store made, cut back to an older layout: its maps as they were kept
// below version 8, without where the heights came from below version 7, without the splits' list
// and the places below version 6, without the sessions' last use and the indexes below version 5,
// without the route's details below version 4, without the sessions table below version 3.
void cutBackToLayout(const Database &db, int version)
{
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
    if (version < 8) {
        if (version >= 4)
            keepMapsAsBeforeLayout8(db);
        db.run("ALTER TABLE analyses DROP COLUMN map_vertices");
    }
    if (version < 7)
        for (const char *column : {"elevation_source", "terrain_arc_seconds"})
            db.run(std::string("ALTER TABLE analyses DROP COLUMN ") + column);
    if (version < 6)
        for (const char *column : {"split_list", "places", "place_names"})
            db.run(std::string("ALTER TABLE analyses DROP COLUMN ") + column);
    if (version < 5) {
        for (const Index &index : indexes())
            db.run(std::string("DROP INDEX ") + index.name);
        db.run("ALTER TABLE sessions DROP COLUMN last_used_unix");
    }
    if (version < 4)
        for (const char *column : details)
            db.run(std::string("ALTER TABLE analyses DROP COLUMN ") + column);
    if (version < 3)
        db.run("DROP TABLE sessions");
    db.run("UPDATE schema_version SET version = " + std::to_string(version));
    ASSERT_EQ(db.columnCount(), Rows {columnsOf(version)});
}

// The splits as the fourth layout packed them (their elapsed time the running total), as an
// SQL literal of the engine.
std::string layout4Splits(const Database &db, const std::vector<Split> &splits)
{
    std::string hex;
    for (const Split &s : splits) {
        const double values[]
            = {s.endM,       s.gainM.value_or(0),         s.lossM.value_or(0),
               s.estimatedS, s.elapsedAtEndS ? 1.0 : 0.0, s.elapsedAtEndS.value_or(0)};
        hex += hexDigits(values, sizeof values);
    }
    return db.blobOf(hex);
}

// A row of the fourth layout keeps its figures: its splits' running totals as they were,
// each split's own time the difference of two, and no places.
TEST_P(StoreTest, UpgradesTheFourthLayout)
{
    const Analysis full = detailed(m_dir);
    ASSERT_FALSE(full.details->places.empty());
    std::vector<Split> kept; // the splits of the segments with elevation, as then
    for (const Split &s : full.details->splits)
        if (s.gainM)
            kept.push_back(s);
    ASSERT_GE(kept.size(), 3u);
    db().open()->putAnalysis("a1", "s1", full);
    cutBackToLayout(db(), 4);
    db().run("UPDATE analyses SET splits = " + layout4Splits(db(), kept));
    const auto store = db().open();
    const auto got = store->find("a1");
    ASSERT_TRUE(got && got->analysis && got->analysis->details);
    const std::vector<Split> &splits = got->analysis->details->splits;
    ASSERT_EQ(splits.size(), kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        EXPECT_EQ(splits[k].endM, kept[k].endM) << k;
        EXPECT_EQ(splits[k].gainM, kept[k].gainM) << k;
        EXPECT_EQ(splits[k].elapsedAtEndS, kept[k].elapsedAtEndS) << k;
        ASSERT_TRUE(splits[k].elapsedS) << k;
        EXPECT_NEAR(*splits[k].elapsedS, *kept[k].elapsedS, 1e-6) << k;
        EXPECT_NEAR(splits[k].startM, kept[k].startM, 1e-6) << k;
    }
    EXPECT_TRUE(got->analysis->details->places.empty());
    store->putAnalysis("d1", "s2", full);
    expectSame(*store->find("d1")->analysis, full);
    EXPECT_EQ(db().rows("SELECT version AS v FROM schema_version"), Rows {kVersion});
}

// A row of the seventh layout reads its map, every figure, from where that layout kept it.
TEST_P(StoreTest, UpgradesTheSeventhLayout)
{
    const Analysis full = detailed(m_dir);
    ASSERT_GE(full.details->map.segments.size(), 2u);
    db().open()->putAnalysis("a1", "s1", full);
    cutBackToLayout(db(), 7);
    const auto store = db().open();
    expectSame(*store->find("a1")->analysis, full);
    EXPECT_EQ(db().rows("SELECT count(*) AS v FROM analyses WHERE map_path IS NOT NULL"),
              Rows {"1"});
    store->putAnalysis("a2", "s1", full);
    expectSame(*store->find("a2")->analysis, full);
    EXPECT_EQ(db().rows("SELECT count(*) AS v FROM analyses WHERE map_path IS NULL"), Rows {"1"});
}

// A row of the eighth layout reads its map as that layout packed it, without the digits:
// {{1, 2, 3, band 1}, {1, 2, 4, band 2}}, {{-1, -2, 40, no band}}.
TEST_P(StoreTest, UpgradesTheEighthLayout)
{
    const Analysis full = detailed(m_dir);
    db().open()->putAnalysis("a1", "s1", full);
    cutBackToLayout(db(), 8);
    db().run("UPDATE analyses SET map_vertices = "
             + db().blobOf("0200020000000000"
                           "00F03F0000000000"
                           "0000400000000000"
                           "0008408813000000"
                           "0000001801001000"
                           "0000000000008000"
                           "0000000000008000"
                           "000000000054"));
    const auto store = db().open();
    const auto got = store->find("a1");
    ASSERT_TRUE(got && got->analysis && got->analysis->details);
    const auto &segments = got->analysis->details->map.segments;
    ASSERT_EQ(segments.size(), 2u);
    ASSERT_EQ(segments[0].size(), 2u);
    ASSERT_EQ(segments[1].size(), 1u);
    EXPECT_EQ(segments[0][1].routeM, 4);
    EXPECT_EQ(segments[0][1].band, 2);
    EXPECT_EQ(segments[1][0].latitude, -1);
    EXPECT_EQ(segments[1][0].routeM, 40);
    EXPECT_EQ(segments[1][0].band, kNoGradeBand);
    EXPECT_EQ(db().rows("SELECT version AS v FROM schema_version"), Rows {kVersion});
    store->putAnalysis("a2", "s1", full);
    expectSame(*store->find("a2")->analysis, full);
}

// A database of the third layout, as the service kept it before it computed the route's
// details. Its analyses read back whole, without details (shown as absent, never as zeros),
// and new ones get them.
TEST_P(StoreTest, UpgradesTheThirdLayout)
{
    const Analysis kept = sample("Ruta de antes");
    const Analysis full = detailed(m_dir);
    db().open()->putAnalysis("a1", "s1", kept);
    cutBackToLayout(db(), 3);
    for (int opening = 0; opening < 2; ++opening) { // the second finds it upgraded already
        const auto store = db().open();
        const auto before = store->find("a1");
        ASSERT_TRUE(before && before->analysis);
        EXPECT_FALSE(before->analysis->details);
        expectSame(*before->analysis, kept);
        if (opening == 0)
            store->putAnalysis("d1", "s2", full);
        expectSame(*store->find("d1")->analysis, full);
    }
    EXPECT_EQ(db().rows("SELECT version AS v FROM schema_version"), Rows {kVersion});
    EXPECT_EQ(db().columnCount(), Rows {columnsOf(kSchemaVersion)});
}

TEST_P(StoreTest, RefusesANewerLayout)
{
    db().open()->putError("e1", "s1", {ReadError::Kind::Io, "x", 0});
    const std::string newer = std::to_string(kSchemaVersion + 1);
    db().run("UPDATE schema_version SET version = " + newer);
    EXPECT_THROW(db().open(), std::runtime_error);
    EXPECT_EQ(db().rows("SELECT version AS v FROM schema_version"), Rows {newer});
}

// The terrain model's heights are said as such after a reopening; a row kept before the
// store knew where heights came from reads back with the track's (or none, without any).
TEST_P(StoreTest, KeepsWhereTheHeightsCameFrom)
{
    Analysis fromModel = sample("Del modelo");
    fromModel.elevationOrigin = ElevationOrigin::Mixed;
    fromModel.terrainArcSeconds = 3;
    Analysis flat = sample("Sin altitudes");
    flat.ascentM.reset();
    flat.elevationOrigin = ElevationOrigin::None;
    db().open()->putAnalysis("m1", "s1", fromModel);
    db().open()->putAnalysis("n1", "s1", flat);
    const auto kept = db().open()->find("m1");
    ASSERT_TRUE(kept && kept->analysis);
    expectSame(*kept->analysis, fromModel);
    EXPECT_EQ(db().rows("SELECT elevation_source AS v FROM analyses ORDER BY id"),
              (Rows {"mixed", "none"}));

    cutBackToLayout(db(), 6);
    const auto store = db().open();
    EXPECT_EQ(store->find("m1")->analysis->elevationOrigin, ElevationOrigin::Track);
    EXPECT_EQ(store->find("m1")->analysis->terrainArcSeconds, 0);
    EXPECT_EQ(store->find("n1")->analysis->elevationOrigin, ElevationOrigin::None);
    EXPECT_EQ(db().columnCount(), Rows {columnsOf(kSchemaVersion)});
}

// Only the tokens the service issued are known, across a reopening, and a database of
// version 2 (before the sessions table and the details) gets both and keeps its analyses.
TEST_P(StoreTest, KnowsTheSessionsItIssued)
{
    const std::string issued = freshToken();
    {
        const auto store = db().open();
        EXPECT_FALSE(store->hasSession(issued));
        store->putSession(issued);
        store->putAnalysis("a1", issued, sample("x"));
        EXPECT_TRUE(store->hasSession(issued));
        EXPECT_FALSE(store->hasSession(freshToken()));
        EXPECT_FALSE(store->hasSession(""));
    }
    EXPECT_TRUE(db().open()->hasSession(issued));
    EXPECT_EQ(db().rows("SELECT count(*) AS v FROM sessions WHERE created_unix > 1700000000"),
              Rows {"1"});

    cutBackToLayout(db(), 2);
    const auto upgraded = db().open();
    EXPECT_FALSE(upgraded->hasSession(issued));
    EXPECT_TRUE(upgraded->find("a1"));
    upgraded->putSession(issued);
    EXPECT_TRUE(upgraded->hasSession(issued));
    EXPECT_EQ(db().rows("SELECT version AS v FROM schema_version"), Rows {kVersion});
}

// An upload's session goes with its row: the one sent, when the store issued it, marked used
// now; else a new one, made in the same transaction.
TEST_P(StoreTest, KeepsAnUploadWithItsSession)
{
    const auto store = db().open();
    const std::string first = freshToken();
    EXPECT_EQ(store->putAnalysis("a1", SessionChoice {"", first}, sample("x")), first);
    EXPECT_TRUE(store->hasSession(first));
    db().run("UPDATE sessions SET last_used_unix = 100");
    EXPECT_EQ(
        store->putError("e1", SessionChoice {first, freshToken()}, {ReadError::Kind::Io, "x", 0}),
        first);
    EXPECT_EQ(db().rows("SELECT count(*) AS v FROM sessions"), Rows {"1"});
    EXPECT_EQ(db().rows("SELECT count(*) AS v FROM sessions WHERE last_used_unix > 1700000000"),
              Rows {"1"});
    const std::string unknown = freshToken(), fresh = freshToken();
    EXPECT_EQ(store->putAnalysis("a2", SessionChoice {unknown, fresh}, sample("y")), fresh);
    EXPECT_FALSE(store->hasSession(unknown));
    EXPECT_EQ(store->find("a2")->session, fresh);
    EXPECT_EQ(store->find("e1")->session, first);
    // A row that cannot be kept (its id taken) keeps no new session either.
    const std::string lost = freshToken();
    EXPECT_THROW(store->putAnalysis("a1", SessionChoice {"", lost}, sample("z")),
                 std::runtime_error);
    EXPECT_FALSE(store->hasSession(lost));
}

// Expired sessions and old analyses go, a batch at a time, and nothing younger.
TEST_P(StoreTest, RemovesExpiredSessionsAndOldAnalyses)
{
    const auto store = db().open();
    const int sessions = AnalysisStore::kExpiredBatch + 5; // more than one batch
    for (int i = 0; i < sessions; ++i)
        store->putSession(freshToken());
    store->putAnalysis("a1", "s1", sample("x"));
    db().run("UPDATE sessions SET last_used_unix = 1000");
    const std::string recent = freshToken();
    store->putSession(recent);
    const long long now = nowUnix();
    EXPECT_EQ(store->removeExpired(1000, std::nullopt).sessions, 0u);
    const Expired expired = store->removeExpired(now - 60, std::nullopt);
    EXPECT_EQ(expired.sessions, std::size_t(sessions));
    EXPECT_EQ(expired.analyses, 0u);
    EXPECT_TRUE(store->hasSession(recent));
    EXPECT_EQ(store->removeExpired(0, now - 60).analyses, 0u);
    EXPECT_TRUE(store->find("a1"));
    EXPECT_EQ(store->removeExpired(0, now + 60).analyses, 1u);
    EXPECT_FALSE(store->find("a1"));
}

// A database of the fourth layout: its sessions' last use is their creation.
TEST_P(StoreTest, GivesTheFourthLayoutsSessionsTheirLastUse)
{
    const std::string issued = freshToken();
    db().open()->putSession(issued);
    db().run("UPDATE sessions SET created_unix = 1234");
    cutBackToLayout(db(), 4);
    const auto store = db().open();
    EXPECT_TRUE(store->hasSession(issued));
    EXPECT_EQ(db().rows("SELECT last_used_unix AS v FROM sessions"), Rows {"1234"});
    EXPECT_EQ(store->removeExpired(1235, std::nullopt).sessions, 1u);
    EXPECT_EQ(db().rows("SELECT version AS v FROM schema_version"), Rows {kVersion});
}

TEST_P(StoreTest, AnswersItsHealthCheck)
{
    const StoreHealth health = db().open()->check(std::chrono::seconds(1));
    EXPECT_TRUE(health.ok) << health.detail;
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, testing::Values(Engine::Sqlite, Engine::Postgresql),
                         [](const testing::TestParamInfo<Engine> &info) {
                             return info.param == Engine::Sqlite ? "Sqlite" : "Postgresql";
                         });

// tests/server/store/fixtures/analyses_version1.sqlite3 was written by the store of the first
// layout (error kinds as the enum's integers, no version table), in WAL mode and closed:
// two analyses (those of sample() below, one without elevation) and one error of each kind
// then known, e1 to e7 in the enum's order of the time.
TEST(SqliteStore, UpgradesAFileOfTheFirstLayout)
{
    test::ScratchDir dir;
    const auto file = dir.path() / "analyses.sqlite3";
    std::filesystem::copy_file(TORVEL_STORE_FIXTURES "/analyses_version1.sqlite3", file);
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
    for (int opening = 0; opening < 2; ++opening) { // the second finds it upgraded already
        SqliteStore store(file);
        const auto a1 = store.find("a1");
        ASSERT_TRUE(a1 && a1->analysis);
        EXPECT_EQ(a1->session, "s1");
        expectSame(*a1->analysis, sample("Ruta ñ \"1\""));
        const auto a2 = store.find("a2");
        ASSERT_TRUE(a2 && a2->analysis);
        expectSame(*a2->analysis, noElevation);
        for (const auto &[id, error] : errors) {
            const auto got = store.find(id);
            ASSERT_TRUE(got) << id;
            EXPECT_FALSE(got->analysis) << id;
            EXPECT_EQ(got->session, "s3");
            EXPECT_EQ(got->error.kind, error.kind) << id;
            EXPECT_EQ(got->error.message, error.message) << id;
            EXPECT_EQ(got->error.line, error.line) << id;
        }
        if (opening == 0)
            store.putError("new", "s4", {ReadError::Kind::NoPoints, "sin puntos", 0});
        EXPECT_EQ(store.find("new")->error.kind, ReadError::Kind::NoPoints);
    }
    Peek peek(file);
    EXPECT_EQ(peek.rows("SELECT version FROM schema_version"), Rows {kVersion});
    EXPECT_EQ(
        peek.rows("SELECT error_kind FROM analyses WHERE id IN ('a1', 'e2', 'e7') ORDER BY id"),
        (Rows {"none", "malformed_xml", "malformed_text"}));
    EXPECT_EQ(peek.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (Rows {"analyses", "schema_version", "sessions"}));
    // Sessions of the old rows are not taken for issued ones: they may be a client's choice.
    EXPECT_EQ(peek.rows("SELECT count(*) FROM sessions"), Rows {"0"});
}

// Writes that never stop still let the WAL start over: the checkpoints catch up with them,
// and the file stays at the few thousand pages a checkpoint lets it grow to (some 25 MB, more
// on a busy machine) where without them it would hold every write since the start.
TEST(SqliteStore, KeepsItsWalBoundedUnderWritesThatNeverStop)
{
    SqliteDatabase db;
    const auto store = db.open();
    const std::string message(std::size_t(8) * 1024, 'm'); // two pages a row, with its indexes more
    std::vector<std::thread> writers;
    writers.reserve(4);
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&store, &message, w] {
            for (int i = 0; i < 1500; ++i)
                store->putError(std::to_string(w) + "-" + std::to_string(i), "s",
                                {ReadError::Kind::Io, message, 0});
        });
    }
    for (auto &writer : writers)
        writer.join();
    // 6 000 rows of more than 8 KB: some 60 MB were written through the WAL.
    const auto wal = std::filesystem::file_size(db.file().string() + "-wal");
    EXPECT_LT(wal, std::uintmax_t {40} << 20) << wal;
}

// The kinds are kept as their names' text, not as numbers that SQLite would take as well.
TEST(SqliteStore, KeepsKindsAsText)
{
    test::ScratchDir dir;
    const auto file = dir.path() / "a.sqlite3";
    SqliteStore(file).putError("e1", "s1", {ReadError::Kind::OtherDatum, "otro datum", 0});
    EXPECT_EQ(Peek(file).rows("SELECT typeof(error_kind) FROM analyses"), Rows {"text"});
}

// Elevations of ±1e308 once made the index NaN, which SQLite keeps as NULL and reads back as
// 0. The readers keep them as missing: every figure of such a track is a number, also in the
// file.
TEST(SqliteStore, KeepsNoFigureThatIsNotANumber)
{
    test::ScratchDir dir;
    const Analysis a = detailed(dir, true);
    EXPECT_TRUE(std::isfinite(a.index));
    const auto file = dir.path() / "a.sqlite3";
    SqliteStore(file).putAnalysis("n1", "s1", a);
    EXPECT_EQ(Peek(file).rows("SELECT typeof(torvel_index), typeof(distance_m), "
                              "typeof(estimated_time_s), typeof(reverse_index), "
                              "typeof(reverse_estimated_time_s), typeof(map_mean_latitude) "
                              "FROM analyses"),
              Rows {"real|real|real|real|real|real"});
    expectSame(*SqliteStore(file).find("n1")->analysis, a);
}

// The upgrade is one transaction: when a step fails, the file stays as it was.
TEST(SqliteStore, LeavesAFileItCannotUpgradeAsItWas)
{
    test::ScratchDir dir;
    const auto file = dir.path() / "analyses.sqlite3";
    std::filesystem::copy_file(TORVEL_STORE_FIXTURES "/analyses_version1.sqlite3", file);
    Peek(file).run("CREATE TABLE analyses_version1 (x)"); // in the way of the upgrade
    EXPECT_THROW(SqliteStore {file}, std::runtime_error);
    Peek peek(file);
    EXPECT_EQ(peek.rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (Rows {"analyses", "analyses_version1"}));
    EXPECT_EQ(peek.rows("SELECT error_kind FROM analyses WHERE id = 'e2'"), Rows {"2"});
}

TEST(SqliteStore, RefusesAFolderItCannotWrite)
{
    EXPECT_THROW(SqliteStore("/nonexistent-folder/x/a.sqlite3"), std::runtime_error);
}

// The column list's types in PostgreSQL's words.
TEST(PgStore, TypesTheColumnsAsPostgresql)
{
    PgDatabase db;
    db.open();
    EXPECT_EQ(db.rows("SELECT column_name || ' ' || data_type AS v FROM information_schema.columns "
                      "WHERE table_name = 'analyses' AND column_name IN ('id', 'points', "
                      "'distance_m', 'map_path') ORDER BY column_name"),
              (Rows {"distance_m double precision", "id text", "map_path bytea", "points bigint"}));
}

// A NUL byte, which PostgreSQL's text cannot hold, is kept as U+FFFD: the upload is stored.
TEST(PgStore, KeepsATextWithANulByte)
{
    PgDatabase db;
    const auto store = db.open();
    store->putAnalysis("a1", "s1", sample(std::string("Ruta\0de antes", 13)));
    store->putError("e1", "s1", {ReadError::Kind::MalformedText, std::string("l\0nea", 5), 2});
    EXPECT_EQ(store->find("a1")->analysis->name,
              "Ruta\xEF\xBF\xBD"
              "de antes");
    EXPECT_EQ(store->find("e1")->error.message,
              "l\xEF\xBF\xBD"
              "nea");
}

// The upgrade is one transaction: a column in the way of the fourth layout's leaves the
// database at the third, none of its other columns added.
TEST(PgStore, LeavesADatabaseItCannotUpgradeAsItWas)
{
    PgDatabase db;
    db.open()->putAnalysis("a1", "s1", sample("x"));
    cutBackToLayout(db, 3);
    db.run("ALTER TABLE analyses ADD COLUMN map_path text");
    EXPECT_THROW(db.open()->find("a1"), std::runtime_error);
    EXPECT_EQ(db.rows("SELECT version AS v FROM schema_version"), Rows {"3"});
    EXPECT_EQ(db.columnCount(), Rows {"23"});
}

TEST(PgStore, RefusesATableOfNoKnownLayout)
{
    PgDatabase db;
    db.run("CREATE TABLE analyses (id text)");
    EXPECT_THROW(db.open(), std::runtime_error);
}

// Instances that start together on a new database: the advisory lock lets one of them make
// the schema, the others find it made.
TEST(PgStore, InstancesStartingTogetherUpgradeOnce)
{
    PgDatabase db;
    std::atomic<int> failures {0};
    std::vector<std::thread> instances;
    instances.reserve(6);
    for (int i = 0; i < 6; ++i) {
        instances.emplace_back([&db, &failures] {
            try {
                db.open()->putSession(freshToken());
            } catch (const std::exception &e) {
                ++failures;
                ADD_FAILURE() << e.what();
            }
        });
    }
    for (auto &instance : instances)
        instance.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(db.rows("SELECT count(*) AS v FROM sessions"), Rows {"6"});
    EXPECT_EQ(db.rows("SELECT version AS v FROM schema_version"), Rows {kVersion});
}

// While the server is down every call says the store is unavailable and the health check
// says so within its time; once it is back the same store serves again, nothing lost. A
// store opened while the server is down makes its schema on its first call after.
TEST(PgStore, IsUnavailableWhileTheServerIsDownAndRecovers)
{
    PgDatabase db, later;
    const auto store = db.open();
    const Analysis full = detailed(test::ScratchDir());
    store->putAnalysis("a1", "s1", full);
    test::cluster().halt();
    const auto begun = std::chrono::steady_clock::now();
    const StoreHealth down = store->check(std::chrono::seconds(1));
    EXPECT_FALSE(down.ok);
    EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(10));
    EXPECT_THROW(store->find("a1"), StoreUnavailable);
    EXPECT_THROW(store->putSession(freshToken()), StoreUnavailable);
    EXPECT_THROW(store->putAnalysis("a2", "s1", full), StoreUnavailable);
    const auto openedWhileDown = later.open();
    EXPECT_THROW(openedWhileDown->hasSession("x"), StoreUnavailable);
    test::cluster().start();
    EXPECT_TRUE(store->check(std::chrono::seconds(30)).ok);
    expectSame(*store->find("a1")->analysis, full);
    EXPECT_FALSE(store->find("a2"));
    store->putAnalysis("a2", "s1", full);
    EXPECT_TRUE(store->find("a2"));
    EXPECT_FALSE(openedWhileDown->hasSession("x"));
    EXPECT_EQ(later.rows("SELECT version AS v FROM schema_version"), Rows {kVersion});
}

} // namespace
} // namespace torvel
