// SPDX-License-Identifier: MIT
#include "multipart_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace torvel {
namespace {

// The boundary as the Content-Type parameter gives it. Each delimiter in the bodies below puts
// "--" before it, so on the wire the line carries two more dashes than this string.
const std::string kBoundary = "--------121626001530123";

// Builds one part in this order: the delimiter line, Content-Disposition, any extra header lines
// (each already ending in CRLF), the blank line that ends the headers, the bytes, and a CRLF. That
// final CRLF belongs to the next delimiter, not to the file, so the sink must never receive it.
std::string part(const std::string &disposition, const std::string &bytes,
                 const std::string &extraHeaders = "")
{
    return "--" + kBoundary + "\r\nContent-Disposition: " + disposition + "\r\n" + extraHeaders
        + "\r\n" + bytes + "\r\n";
}
// A boundary followed by "--" ends the multipart body, and anything after it is epilogue that the
// reader skips.
std::string closing()
{
    return "--" + kBoundary + "--\r\n";
}

// One body to read. The outcome and foundField are checked for every case, but file and fileName
// only when the outcome is Complete.
struct BodyCase
{
    const char *label;
    std::string body;
    MultipartReader::Outcome outcome;
    bool found;
    std::string file; // bytes the sink must receive
    std::string fileName; // as sent
};

// Bytes that look like the start of a delimiter inside the file must reach the sink.
using namespace std::string_literals;
// The s suffix keeps the embedded NUL and the "end" after it, where a plain literal would stop at
// the NUL. The CRLF-and-dashes runs begin like a delimiter and then diverge, so the reader must
// hold them back only until it can tell them apart, then pass them on.
const std::string kTricky = "line\r\n--------12162600153012 not quite\r\n-- \r\n\r\n\0end"s;

std::vector<BodyCase> bodyCases()
{
    // Header lines an upload program adds to a part. The reader must skip every part header other
    // than Content-Disposition.
    const std::string program = "Content-Type: file\r\nContent-Transfer-Encoding: binary\r\n";
    // The no_closing_delimiter row expects foundField false once the body ends before the closing
    // delimiter. The endless_part_header row expects Malformed, so the reader gives up on an
    // unending part header rather than buffering it.
    return {
        {"program_upload",
         part("form-data; name=\"fichero\"; filename=\"C:\\Rutas\\Pirineo\\ruta 1.gpx\"", "<gpx/>",
              program)
             + closing(),
         MultipartReader::Outcome::Complete, true, "<gpx/>", "C:\\Rutas\\Pirineo\\ruta 1.gpx"},
        {"browser_upload_with_other_fields",
         "preamble\r\n" + part("form-data; name=\"nota\"", "hola")
             + part("form-data; name=\"fichero\"; filename=\"ruta.plt\"", "abc",
                    "Content-Type: application/octet-stream\r\n")
             + closing() + "epilogue",
         MultipartReader::Outcome::Complete, true, "abc", "ruta.plt"},
        {"header_names_in_any_case",
         "--" + kBoundary
             + "\r\ncontent-disposition: FORM-DATA; NAME=\"fichero\"; FILENAME=\"x.trk\"\r\n\r\n"
               "xyz\r\n"
             + closing(),
         MultipartReader::Outcome::Complete, true, "xyz", "x.trk"},
        {"delimiter_lookalikes_inside_file",
         part("form-data; name=\"fichero\"; filename=\"a\"", kTricky) + closing(),
         MultipartReader::Outcome::Complete, true, kTricky, "a"},
        {"empty_file", part("form-data; name=\"fichero\"; filename=\"vacio.gpx\"", "") + closing(),
         MultipartReader::Outcome::Complete, true, "", "vacio.gpx"},
        {"only_first_fichero_kept",
         part("form-data; name=\"fichero\"; filename=\"1\"", "first")
             + part("form-data; name=\"fichero\"; filename=\"2\"", "second") + closing(),
         MultipartReader::Outcome::Complete, true, "first", "1"},
        {"field_missing", part("form-data; name=\"otro\"; filename=\"x\"", "data") + closing(),
         MultipartReader::Outcome::Complete, false, "", ""},
        {"no_closing_delimiter", part("form-data; name=\"fichero\"; filename=\"x\"", "data"),
         MultipartReader::Outcome::Incomplete, false, "data", "x"},
        {"no_delimiter_at_all", "just some bytes that are not a form",
         MultipartReader::Outcome::Incomplete, false, "", ""},
        {"part_without_disposition",
         "--" + kBoundary + "\r\nContent-Type: file\r\n\r\nx\r\n" + closing(),
         MultipartReader::Outcome::Malformed, false, "", ""},
        {"header_without_colon", "--" + kBoundary + "\r\nnonsense\r\n\r\nx\r\n" + closing(),
         MultipartReader::Outcome::Malformed, false, "", ""},
        {"garbage_after_boundary", "--" + kBoundary + "XYZ\r\n" + closing(),
         MultipartReader::Outcome::Malformed, false, "", ""},
        {"endless_part_header",
         "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + std::string(20000, 'a'),
         MultipartReader::Outcome::Malformed, false, "", ""},
    };
}

// Each body fed whole, byte by byte and in pieces of 7 and 4096 bytes: the result must not
// depend on where the pieces split.
class MultipartBodies : public testing::TestWithParam<std::tuple<BodyCase, std::size_t>>
{
};

TEST_P(MultipartBodies, ReadsTheSameWhateverThePieces)
{
    // A piece of 0 stands for the whole body in a single feed.
    const auto &[c, piece] = GetParam();
    std::string received;
    MultipartReader reader(kBoundary, "fichero", [&](const char *data, std::size_t size) {
        received.append(data, size);
        return true;
    });
    // Example: a 20-byte body with step 7 is fed as 7, 7 and 6 bytes starting at offsets 0, 7 and
    // 14.
    const std::size_t step = piece == 0 ? c.body.size() : piece;
    // The result of feed is not checked here; only the state after the last byte is compared.
    for (std::size_t at = 0; at < c.body.size(); at += step)
        reader.feed(c.body.data() + at, std::min(step, c.body.size() - at));
    EXPECT_EQ(reader.outcome(), c.outcome);
    EXPECT_EQ(reader.foundField(), c.found);
    // For an Incomplete body only the outcome and foundField are compared, since the file may be
    // partly delivered.
    if (c.outcome == MultipartReader::Outcome::Complete) {
        EXPECT_EQ(received, c.file);
        EXPECT_EQ(reader.fileName(), c.fileName);
    } else if (c.outcome == MultipartReader::Outcome::Malformed) {
        // A Malformed outcome must always come with a non-empty problem text.
        EXPECT_FALSE(reader.problem().empty());
    }
}

// Combine pairs each of the 13 bodies with each of the 4 piece sizes, giving 52 tests named like
// "empty_file_7".
INSTANTIATE_TEST_SUITE_P(Pieces, MultipartBodies,
                         testing::Combine(testing::ValuesIn(bodyCases()),
                                          testing::Values(std::size_t(0), std::size_t(1),
                                                          std::size_t(7), std::size_t(4096))),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).label) + "_"
                                 + std::to_string(std::get<1>(info.param));
                         });

TEST(MultipartReader, StopsWhenTheSinkFails)
{
    // A sink that returns false must stop the reading at once.
    MultipartReader reader(kBoundary, "fichero", [](const char *, std::size_t) { return false; });
    const std::string body
        = part("form-data; name=\"fichero\"; filename=\"x\"", "data") + closing();
    // feed reports the sink's failure through its return value and through the SinkFailed outcome.
    EXPECT_FALSE(reader.feed(body.data(), body.size()));
    EXPECT_EQ(reader.outcome(), MultipartReader::Outcome::SinkFailed);
}

TEST(MultipartReader, MemoryStaysBoundedForALargePart)
{
    // 64 MiB of file in 64 KiB pieces; the sink sees it all, and the reader must not keep
    // more than a piece and a delimiter (checked through the byte count only: the buffer is
    // private, but a reader that kept everything would still pass, so also check it streams).
    std::size_t received = 0, calls = 0;
    // Counts the bytes instead of keeping them, so the test itself holds no 64 MiB copy.
    MultipartReader reader(kBoundary, "fichero", [&](const char *, std::size_t size) {
        received += size;
        ++calls;
        return true;
    });
    const std::string head = "--" + kBoundary
        + "\r\nContent-Disposition: form-data; name=\"fichero\"; filename=\"big\"\r\n\r\n";
    // The head goes in alone, so the file's bytes begin exactly at the start of a piece.
    reader.feed(head.data(), head.size());
    const std::string piece(65536, 'x');
    for (int i = 0; i < 1024; ++i)
        reader.feed(piece.data(), piece.size());
    // The CRLF before the closing delimiter is part of the delimiter. The byte count below proves
    // it is not forwarded.
    const std::string tail = "\r\n" + closing();
    reader.feed(tail.data(), tail.size());
    EXPECT_EQ(reader.outcome(), MultipartReader::Outcome::Complete);
    // 1024 × 65536 = 67108864 bytes, which is exactly the x bytes and nothing from the delimiters.
    EXPECT_EQ(received, 1024u * 65536u);
    // With 1024 large feeds, at least 1000 sink calls means nearly every piece was handed on
    // during its own feed.
    EXPECT_GE(calls, 1000u); // handed on piece by piece, not at the end
}

// One row for the small-field test: fields is the expected smallFields() list, in the order the
// fields appear in the body.
struct SmallFieldCase
{
    const char *label;
    std::string body;
    MultipartReader::Outcome outcome;
    std::vector<std::pair<std::string, std::string>> fields;
};

std::vector<SmallFieldCase> smallFieldCases()
{
    const std::string file = part("form-data; name=\"fichero\"; filename=\"r.gpx\"", "<gpx/>");
    // A value of exactly kMaxSmallFieldBytes is accepted, while one byte more makes the whole body
    // Malformed.
    const std::string atLimit(kMaxSmallFieldBytes, 'v');
    auto field = [](const std::string &name, const std::string &value) {
        return part("form-data; name=\"" + name + "\"", value);
    };
    // "nota" is not among the names asked for, so it is dropped. The empty "modo" is still kept,
    // with "" as its value.
    return {
        {"after_the_file",
         file + field("altitud", "1") + closing(),
         MultipartReader::Outcome::Complete,
         {{"altitud", "1"}}},
        {"before_the_file",
         field("modo", "x") + file + closing(),
         MultipartReader::Outcome::Complete,
         {{"modo", "x"}}},
        {"both_and_others",
         field("nota", "no") + field("modo", "") + file + field("altitud", "1") + closing(),
         MultipartReader::Outcome::Complete,
         {{"modo", ""}, {"altitud", "1"}}},
        {"first_of_a_name_kept",
         file + field("altitud", "1") + field("altitud", "2") + closing(),
         MultipartReader::Outcome::Complete,
         {{"altitud", "1"}}},
        {"at_the_limit",
         file + field("altitud", atLimit) + closing(),
         MultipartReader::Outcome::Complete,
         {{"altitud", atLimit}}},
        {"one_past_the_limit",
         file + field("altitud", atLimit + "v") + closing(),
         MultipartReader::Outcome::Malformed,
         {}},
        {"program_upload_has_none", file + closing(), MultipartReader::Outcome::Complete, {}},
    };
}

class SmallFields : public testing::TestWithParam<std::tuple<SmallFieldCase, std::size_t>>
{
};

// The small fields asked for are kept beside the file, which reaches the sink unchanged.
TEST_P(SmallFields, AreKeptBesideTheFileUpToTheirLimit)
{
    const auto &[c, piece] = GetParam();
    std::string received;
    MultipartReader reader(kBoundary, "fichero",
                           [&](const char *data, std::size_t size) {
                               received.append(data, size);
                               return true;
                           },
                           {"altitud", "modo"});
    const std::size_t step = piece == 0 ? c.body.size() : piece;
    for (std::size_t at = 0; at < c.body.size(); at += step)
        reader.feed(c.body.data() + at, std::min(step, c.body.size() - at));
    EXPECT_EQ(reader.outcome(), c.outcome);
    // The file and the fields are compared only for Complete bodies.
    if (c.outcome != MultipartReader::Outcome::Complete)
        return;
    EXPECT_EQ(received, "<gpx/>");
    EXPECT_EQ(reader.smallFields(), c.fields);
}

// Each case is fed whole, byte by byte and in 7-byte pieces, so a value can straddle any split
// point.
INSTANTIATE_TEST_SUITE_P(Pieces, SmallFields,
                         testing::Combine(testing::ValuesIn(smallFieldCases()),
                                          testing::Values(std::size_t(0), std::size_t(1),
                                                          std::size_t(7))),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).label) + "_"
                                 + std::to_string(std::get<1>(info.param));
                         });

// boundary holds the expected boundary, or nullopt when none should be found.
struct ContentTypeCase
{
    const char *contentType;
    std::optional<std::string> boundary;
};

class ContentTypes : public testing::TestWithParam<ContentTypeCase>
{
};

TEST_P(ContentTypes, FindsTheBoundary)
{
    // From the table: the media type and parameter names match in any case, quotes around the
    // value are removed, and no space is needed after ';'. A missing or empty boundary, or another
    // media type, gives nullopt.
    EXPECT_EQ(formDataBoundary(GetParam().contentType), GetParam().boundary);
}

INSTANTIATE_TEST_SUITE_P(
    Headers, ContentTypes,
    testing::Values(ContentTypeCase {"multipart/form-data; boundary=--------121626001530123",
                                     "--------121626001530123"},
                    ContentTypeCase {"Multipart/Form-Data; charset=utf-8; BOUNDARY=\"a b\"", "a b"},
                    ContentTypeCase {"multipart/form-data;boundary=----WebKitFormBoundaryX",
                                     "----WebKitFormBoundaryX"},
                    ContentTypeCase {"multipart/form-data", std::nullopt},
                    ContentTypeCase {"multipart/form-data; boundary=", std::nullopt},
                    ContentTypeCase {"application/x-www-form-urlencoded", std::nullopt},
                    ContentTypeCase {"", std::nullopt},
                    ContentTypeCase {"multipart/mixed; boundary=abc", std::nullopt}));

} // namespace
} // namespace torvel
