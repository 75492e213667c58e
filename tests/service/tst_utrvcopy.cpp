// SPDX-License-Identifier: MIT
#include "TTempDir.h"
#include "UTrvCopy.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

struct CopyCase
{
    const char *name;
    std::string answer;
    std::string expected;
};

class TrvCopy : public testing::TestWithParam<CopyCase>
{
};

// Writes through both overloads, to a stream and to a named file, and expects the same text from
// each.
TEST_P(TrvCopy, RewritesLineEndsAndStopsAtNul)
{
    const CopyCase c = GetParam();
    std::ostringstream text;
    WriteTrvCopy(c.answer, text);
    EXPECT_EQ(text.str(), c.expected);
    TTempDir dir;
    // The file starts with other text, so the check shows that writing replaces the content
    // instead of appending to it.
    const std::string path = dir.Write("trv.html", "old content that must go away");
    WriteTrvCopy(c.answer, path);
    EXPECT_EQ(ReadWholeFile(path), c.expected);
}

// A CR LF, a lone LF or a lone CR each becomes one CR LF; LF then CR counts as two line ends; a
// last line without an end gets one; everything from the first NUL on is dropped; bytes above 0x7F
// are copied as they are.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrvCopy,
    testing::Values(CopyCase {"Empty", "", ""}, CopyCase {"NoLineEnd", "abc", "abc\r\n"},
                    CopyCase {"CrLf", "a\r\nb\r\n", "a\r\nb\r\n"},
                    CopyCase {"LfOnly", "a\nb\n\nc", "a\r\nb\r\n\r\nc\r\n"},
                    CopyCase {"LoneCr", "a\rb\r", "a\r\nb\r\n"},
                    CopyCase {"LfCrIsTwoEnds", "a\n\rb", "a\r\n\r\nb\r\n"},
                    CopyCase {"CrCrLf", "a\r\r\nb", "a\r\n\r\nb\r\n"},
                    CopyCase {"OnlyLineEnd", "\n", "\r\n"},
                    CopyCase {"NulEndsCopy", std::string("a\nb\0c\nd", 7), "a\r\nb\r\n"},
                    CopyCase {"NulFirst", std::string("\0abc", 4), ""},
                    CopyCase {"NulAfterLineEnd", std::string("a\r\n\0b", 5), "a\r\n"},
                    CopyCase {"HighBytesKept", "\xe9\xf1\x80\n", "\xe9\xf1\x80\r\n"}),
    [](const auto &info) { return info.param.name; });

TEST(TrvCopy, UnwritableFileFailsNamingIt)
{
    TTempDir dir;
    // The folder does not exist, so the file cannot be opened, and the error text must contain the
    // full path.
    const std::string path = dir.Path() + "/missing-folder/trv.html";
    try {
        WriteTrvCopy("x", path);
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos);
    }
}

} // namespace
