// SPDX-License-Identifier: MIT
// The file name part of a path, as the status line and the proposed PDF name take it.
#include "UFileNamePart.h"

#include <gtest/gtest.h>

namespace {

// name only labels the test instance.
struct NameCase
{
    const char *name;
    std::string path;
    std::string part;
};

class FileNamePartOf : public testing::TestWithParam<NameCase>
{
};

TEST_P(FileNamePartOf, IsWhatFollowsTheLastSeparator)
{
    const NameCase c = GetParam();
    EXPECT_EQ(FileNamePart(c.path), c.part);
    // FileNamePartStart must give the offset at which FileNamePart's result begins in the path.
    EXPECT_EQ(c.path.substr(FileNamePartStart(c.path)), c.part);
}

// Backslash, slash and the colon after a drive letter all end a folder, and the last one wins. A
// path ending in a separator and an empty path both give "". Bytes above 127 and control bytes
// pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNamePartOf,
    testing::Values(NameCase {"WindowsPath", "C:\\Rutas\\vuelta.gpx", "vuelta.gpx"},
                    NameCase {"DriveOnly", "C:vuelta.gpx", "vuelta.gpx"},
                    NameCase {"LinuxPath", "/home/u/rutas.2011/vuelta", "vuelta"},
                    NameCase {"MixedSeparatorsLastWins", "/home/u\\a:b/ida.trk", "ida.trk"},
                    NameCase {"BareName", "vuelta.plt", "vuelta.plt"},
                    NameCase {"FolderWithTrailingSeparator", "/home/u/", ""},
                    NameCase {"Empty", "", ""},
                    NameCase {"BytesKept", "/r/ru\xe9ta\x01.gpx", "ru\xe9ta\x01.gpx"}),
    [](const auto &info) { return info.param.name; });

} // namespace
