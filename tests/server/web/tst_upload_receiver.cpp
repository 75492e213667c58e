// SPDX-License-Identifier: MIT
// The upload receiver and the space it keeps uploads in: what is held in memory and what is
// written, the budget of bytes held, and the files that dead instances leave.
#include "eventually.h"
#include "scratch_dir.h"
#include "spill_writer.h"
#include "tracks.h"
#include "upload_receiver.h"
#include "upload_space.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace torvel {
namespace {

FormRead wholeForm()
{
    FormRead form;
    form.found = true;
    form.fileName = "C:\\rutas\\a.gpx";
    return form;
}

std::size_t filesIn(const std::filesystem::path &folder)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                  std::filesystem::directory_iterator()));
}

struct KeptCase
{
    const char *label;
    std::string bytes;
    bool written; // beyond what memory holds
    bool track;
};

class KeptUploads : public testing::TestWithParam<KeptCase>
{
};

// A small upload is never written; a large one is, and its file is gone once the upload is
// read, whatever the outcome: the answer is sent after finish() and before the receiver goes.
TEST_P(KeptUploads, AreReadAndLeaveNoFile)
{
    const KeptCase &c = GetParam();
    test::ScratchDir dir;
    UploadSpace space(dir.path(), std::size_t {64} << 20);
    SpillWriter writer(1);
    UploadReceiver receiver(space, writer);
    for (std::size_t at = 0; at < c.bytes.size(); at += 10'000)
        receiver.write(c.bytes.data() + at, std::min<std::size_t>(10'000, c.bytes.size() - at));
    EXPECT_EQ(space.held(), c.bytes.size());
    if (c.written) {
        EXPECT_TRUE(test::eventually([&] { return filesIn(space.folder()) == 1; }));
    } else {
        EXPECT_EQ(filesIn(space.folder()), 0u);
    }
    const ReadResult read = receiver.finish(wholeForm());
    EXPECT_EQ(bool(read.track), c.track) << read.error.message;
    EXPECT_EQ(receiver.failure(), UploadReceiver::Failure::None);
    EXPECT_EQ(filesIn(space.folder()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, KeptUploads,
    testing::Values(KeptCase {"small_track", test::hillGpx(50), false, true},
                    KeptCase {"small_garbage", "no es un track", false, false},
                    KeptCase {"at_the_memory_bound", std::string(UploadReceiver::kMemoryBytes, 'x'),
                              false, false},
                    KeptCase {"large_track", test::hillGpx(15'000), true, true}),
    [](const auto &info) { return std::string(info.param.label); });

// While a large upload is received its file is there, named after this instance.
TEST(UploadReceiver, WritesALargeUploadToAFileOfItsInstance)
{
    test::ScratchDir dir;
    UploadSpace space(dir.path(), std::size_t {64} << 20);
    SpillWriter writer(1);
    const std::string bytes = test::hillGpx(15'000);
    ASSERT_GT(bytes.size(), UploadReceiver::kMemoryBytes);
    {
        UploadReceiver receiver(space, writer);
        receiver.write(bytes.data(), bytes.size());
        ASSERT_TRUE(test::eventually([&] { return filesIn(space.folder()) == 1; }));
        const auto file = std::filesystem::directory_iterator(space.folder())->path();
        EXPECT_EQ(file.filename().string().rfind(space.filePrefix(), 0), 0u) << file;
    }
    // Let go unread: the writer removes it.
    EXPECT_TRUE(test::eventually([&] { return filesIn(space.folder()) == 0; }));
    EXPECT_EQ(space.held(), 0u);
}

// Uploads hold at most the budget in all: one beyond it fails as the service's own failure,
// and the bytes held come back when the receivers go.
TEST(UploadReceiver, HoldsNoMoreThanTheSpacesBudget)
{
    test::ScratchDir dir;
    UploadSpace space(dir.path(), 1'000'000);
    SpillWriter writer(1);
    const std::string half(500'000, 'x');
    {
        UploadReceiver first(space, writer);
        UploadReceiver second(space, writer);
        first.write(half.data(), half.size());
        second.write(half.data(), half.size());
        EXPECT_EQ(space.held(), 1'000'000u);
        EXPECT_FALSE(space.hasRoomFor(1));
        UploadReceiver third(space, writer);
        third.write("x", 1);
        EXPECT_EQ(third.failure(), UploadReceiver::Failure::NotKept);
        EXPECT_FALSE(third.finish(wholeForm()).track);
        EXPECT_EQ(space.held(), 1'000'000u);
    }
    EXPECT_EQ(space.held(), 0u);
}

// Instances sharing a data folder: one starting removes what dead instances left (a crash
// leaves its lock unheld) and files of the older unnamed kind once they are a day old, and
// keeps what a running instance holds.
TEST(UploadSpace, RemovesWhatDeadInstancesLeftOnly)
{
    test::ScratchDir dir;
    UploadSpace running(dir.path(), 1);
    const auto &uploads = running.folder();
    const auto instances = dir.path() / "instances";
    const auto make = [](const std::filesystem::path &file) { std::ofstream(file) << "x"; };
    make(uploads / (running.filePrefix() + "aaaaaa"));
    make(instances / "0badcafe.lock"); // a lock file that no process holds
    make(uploads / "upload-0badcafe-bbbbbb");
    make(uploads / "upload-deadbeef-cccccc"); // no lock file at all
    make(uploads / "upload-dddddd"); // the older kind, recent
    make(uploads / "upload-eeeeee"); // the older kind, two days old
    std::filesystem::last_write_time(uploads / "upload-eeeeee",
                                     std::filesystem::file_time_type::clock::now()
                                         - std::chrono::hours(48));
    make(uploads / "otro"); // not an upload's

    const UploadSpace starting(dir.path(), 1);
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(uploads))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> kept {"otro", running.filePrefix() + "aaaaaa", "upload-dddddd"};
    std::sort(kept.begin(), kept.end()); // the running instance's id is random
    EXPECT_EQ(left, kept);
    EXPECT_FALSE(std::filesystem::exists(instances / "0badcafe.lock"));
    EXPECT_EQ(filesIn(instances), 2u); // the two running
}

// The health check's part: an upload's file can be made, or not (the folder taken by a
// file), and a folder removed by hand is made again.
TEST(UploadSpace, SaysWhenNoFileCanBeMade)
{
    test::ScratchDir dir;
    UploadSpace space(dir.path(), 1);
    EXPECT_FALSE(space.problem());
    std::filesystem::remove_all(space.folder());
    EXPECT_FALSE(space.problem());
    EXPECT_TRUE(std::filesystem::is_directory(space.folder()));
    std::filesystem::remove_all(space.folder());
    std::ofstream(space.folder()) << "no soy una carpeta";
    const auto problem = space.problem();
    ASSERT_TRUE(problem);
    EXPECT_NE(problem->find("uploads"), std::string::npos) << *problem;
}

} // namespace
} // namespace torvel
