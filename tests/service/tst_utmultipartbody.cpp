// SPDX-License-Identifier: MIT
#include "TTempDir.h"
#include "TTestSystem.h"
#include "UTMultipartBody.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The body's delimiter lines are "--" followed by this boundary, which is why the expected text
// below starts with ten dashes; its 23 characters have the same shape as a clock-made boundary.
const std::string kBoundary = "--------121626001500123";

// A file name beyond ASCII, sent as its bytes: the file system's own (Latin-1 here), or
// UTF-8 on Windows, where every path is UTF-8 inside the program.
#if defined(_WIN32)
const char kEightBitName[] = "ruta\xc3\xa9\xc3\xb1.tcx";
#else
const char kEightBitName[] = "ruta\xe9\xf1.tcx";
#endif

// Reads the whole body by calling Read at growing offsets until it returns 0, and checks that no
// call hands back more than kPieceSize bytes, however large the buffer.
std::string produceAll(const TMultipartBody &body, std::size_t capacity)
{
    std::string all;
    std::vector<char> buffer(capacity);
    std::uint64_t offset = 0;
    // Read takes the offset from the caller on each call, so calling this again on the same body
    // starts over from byte 0.
    while (std::size_t n = body.Read(offset, buffer.data(), buffer.size())) {
        EXPECT_LE(n, TMultipartBody::kPieceSize);
        all.append(buffer.data(), n);
        offset += n;
    }
    return all;
}

struct BodyCase
{
    const char *name;
    std::string fileName; // inside the temporary folder
    std::string content;
};

class MultipartBody : public testing::TestWithParam<BodyCase>
{
};

TEST_P(MultipartBody, ProducesTheExactFormBody)
{
    const BodyCase c = GetParam();
    TTempDir dir;
    const std::string path = dir.Write(c.fileName, c.content);
    TMultipartBody body(kBoundary);
    body.AddFile("fichero", path, "file");

    // Expected layout: delimiter line, part headers, a blank line, the file bytes, then CR LF and
    // the closing delimiter with its trailing "--".
    const std::string expected = "----------121626001500123\r\n"
                                 "Content-Disposition: form-data; name=\"fichero\"; filename=\""
        + TMultipartBody::EscapeFileName(path)
        + "\"\r\n"
          "Content-Type: file\r\n"
          "Content-Transfer-Encoding: binary\r\n"
          "\r\n"
        + c.content + "\r\n----------121626001500123--\r\n";
    const std::string produced = produceAll(body, 1 << 20);
    EXPECT_EQ(produced, expected);
    EXPECT_EQ(body.Size(), produced.size());
    // The 176 fixed bytes are the 27-byte opening delimiter line, 61 bytes of disposition text
    // around the escaped name, 20 for Content-Type, 35 for the transfer encoding, 2 for the blank
    // line and 31 for the closing CR LF and delimiter.
    EXPECT_EQ(body.Size(), 176 + TMultipartBody::EscapeFileName(path).size() + c.content.size());
    // Produced again, in other piece sizes: the same bytes.
    EXPECT_EQ(produceAll(body, 7), produced);
    EXPECT_EQ(produceAll(body, 32768), produced);
    EXPECT_EQ(body.ContentType(), "multipart/form-data; boundary=" + kBoundary);
}

// BinaryBytes holds NUL, 0xFF, CR LF and a "--" that looks like a delimiter, all of which must be
// copied unchanged; SeveralPieces has 100003 bytes of content.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultipartBody,
    testing::Values(BodyCase {"Empty", "empty.gpx", ""},
                    BodyCase {"Small", "ruta.gpx", "<gpx>\r\n</gpx>\n"},
                    BodyCase {"BinaryBytes", "b.plt", std::string("\0\xff\r\n--x\0", 8)},
                    BodyCase {"SeveralPieces", "big.trk", std::string(100000, 'x') + "end"},
                    BodyCase {"ExactlyOnePiece", "one.crs", std::string(32768, 'y')},
                    BodyCase {"EightBitName", kEightBitName, "t"}),
    [](const auto &info) { return info.param.name; });

TEST(MultipartBody, EscapesOnlyQuoteCrAndLfInTheFileName)
{
    // Spaces, tabs, high bytes and an already written "%22" pass through untouched; only a quote,
    // CR and LF become %22, %0D and %0A.
    EXPECT_EQ(TMultipartBody::EscapeFileName("/a/b c\t%22\xe9.gpx"), "/a/b c\t%22\xe9.gpx");
    EXPECT_EQ(TMultipartBody::EscapeFileName("/a/\"x\"\r\nContent-Type: evil\n.gpx"),
              "/a/%22x%22%0D%0AContent-Type: evil%0A.gpx");
}

TEST(MultipartBody, NameWithQuoteAndNewlineCannotWriteHeaders)
{
    const std::string name = "a\"b\r\nX-Evil: 1\nc.gpx";
    // Some file systems refuse quotes or line breaks in names, and then there is nothing to test.
    if (!FileSystemTakesName(name))
        GTEST_SKIP() << "no such file name here";
    TTempDir dir;
    const std::string path = dir.Write(name, "data");
    TMultipartBody body(kBoundary);
    body.AddFile("fichero", path, "file");
    const std::string produced = produceAll(body, 4096);
    // The part headers run up to the first blank line, so a header injected through the name would
    // show up there as CR LF followed by X-Evil.
    const std::string head = produced.substr(0, produced.find("\r\n\r\n"));
    EXPECT_EQ(head.find("\r\nX-Evil"), std::string::npos);
    EXPECT_NE(head.find("filename=\"" + dir.Path() + "/a%22b%0D%0AX-Evil: 1%0Ac.gpx\"\r\n"),
              std::string::npos);
    EXPECT_EQ(body.Size(), produced.size());
}

TEST(MultipartBody, BoundaryComesFromTheLocalClock)
{
    // The default constructor takes the boundary from the clock; the pause puts the two readings
    // at least 3 ms apart.
    const TMultipartBody first;
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    const TMultipartBody second;
    // After eight dashes come two digits checked to lie in 1 to 12, four more digits, an hour from
    // 00 to 23, minutes and seconds from 00 to 59, and three final digits.
    const std::regex shape("--------(\\d\\d)(\\d\\d)\\d\\d([01]\\d|2[0-3])[0-5]\\d[0-5]\\d\\d{3}");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(first.Boundary(), m, shape)) << first.Boundary();
    EXPECT_GE(std::stoi(m[1]), 1);
    EXPECT_LE(std::stoi(m[1]), 12);
    EXPECT_EQ(first.Boundary().size(), 23u);
    EXPECT_NE(first.Boundary(), second.Boundary());
}

TEST(MultipartBody, MissingOrIrregularFileFailsNamingIt)
{
    TTempDir dir;
    // A missing file, a folder, a device, and a FIFO where the file system has them.
#if defined(_WIN32)
    std::vector<std::string> paths {dir.Path() + "/missing.gpx", dir.Path(), "NUL"};
#else
    std::vector<std::string> paths {dir.Path() + "/missing.gpx", dir.Path(), "/dev/zero"};
#endif
    const std::string fifo = dir.Path() + "/fifo.gpx";
    // Where no FIFO can be made, only the other three paths are checked.
    if (MakeFifo(fifo))
        paths.push_back(fifo);
    for (const std::string &path : paths) {
        TMultipartBody body;
        try {
            body.AddFile("fichero", path, "file");
            // Reached only when AddFile accepted the path without throwing.
            ADD_FAILURE() << "no exception for " << path;
        } catch (const std::runtime_error &e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        }
    }
}

TEST(MultipartBody, FileKeptOpenFromAddingOn)
{
    TTempDir dir;
    const std::string path = dir.Write("t.gpx", "track bytes");
    TMultipartBody body(kBoundary);
    body.AddFile("fichero", path, "file");
    // The body reads from the descriptor it opened, so removing the name changes nothing. On
    // Windows the open file cannot be removed at all while the body holds it.
    std::error_code notRemoved;
    // The error_code overload reports failure instead of throwing; u8path reads the UTF-8 path
    // correctly on every platform.
    std::filesystem::remove(std::filesystem::u8path(path), notRemoved);
#if defined(_WIN32)
    EXPECT_TRUE(notRemoved);
#else
    EXPECT_FALSE(notRemoved);
#endif
    EXPECT_NE(produceAll(body, 4096).find("\r\n\r\ntrack bytes\r\n"), std::string::npos);
}

TEST(MultipartBody, FileThatShrankFailsInsteadOfShortBody)
{
    TTempDir dir;
    const std::string path = dir.Write("t.gpx", std::string(1000, 'z'));
    TMultipartBody body(kBoundary);
    body.AddFile("fichero", path, "file");
    // Size was fixed from the 1000 bytes seen by AddFile, so reading only 10 must throw instead of
    // producing a body shorter than its stated size.
    std::filesystem::resize_file(path, 10);
    EXPECT_THROW(produceAll(body, 4096), std::runtime_error);
}

} // namespace
