// SPDX-License-Identifier: MIT
// A raw form body read down to one field: the outcomes, and the limit on the bytes that come
// out of a Content-Encoding, at the limit and one past it.

#include "form_body.h"

#include <gtest/gtest.h>

#include <string>

namespace torvel {
namespace {

// The multipart type that every form in these tests uses, with the boundary xyz.
const std::string kType = "multipart/form-data; boundary=xyz";

// Wraps `file` as the content of the part named "fichero". Its filename keeps backslashes, which
// must come back unchanged.
std::string form(const std::string &file)
{
    return "--xyz\r\nContent-Disposition: form-data; name=\"fichero\"; "
           "filename=\"C:\\r\\a.gpx\"\r\n"
           "\r\n"
        + file + "\r\n--xyz--\r\n";
}

// What one read produced: the final FormRead, the bytes passed to the field's sink, and whether
// feed asked to stop.
struct Fed
{
    FormRead read;
    std::string received;
    bool stopped = false; // feed() asked to stop reading
};

// Feeds the body five bytes at a time and stops at the first refusal. finish is told the body
// ended only when `ended` is set and nothing was refused.
Fed feedWhole(const std::string &contentType, const std::string &body, std::size_t maxBytes,
              bool ended = true)
{
    Fed fed;
    // Only the content of the "fichero" part reaches this sink.
    FormBody reader(contentType, "fichero", maxBytes, [&fed](const char *data, std::size_t size) {
        fed.received.append(data, size);
    });
    for (std::size_t at = 0; at < body.size() && !fed.stopped; at += 5)
        fed.stopped = !reader.feed(body.data() + at, std::min<std::size_t>(5, body.size() - at));
    fed.read = reader.finish(ended && !fed.stopped);
    return fed;
}

TEST(FormBody, HandsOnTheFieldWithItsFileName)
{
    const Fed fed = feedWhole(kType, form("<gpx/>"), 1000);
    EXPECT_EQ(fed.read.outcome, FormOutcome::Complete);
    EXPECT_TRUE(fed.read.found);
    EXPECT_EQ(fed.read.fileName, "C:\\r\\a.gpx");
    EXPECT_EQ(fed.received, "<gpx/>");
}

TEST(FormBody, GivesTheSmallFieldsItWasAskedFor)
{
    const std::string body = "--xyz\r\nContent-Disposition: form-data; name=\"casilla\"\r\n\r\n1"
                             "\r\n"
        + form("<gpx/>");
    std::string received;
    FormBody reader(
        kType, "fichero", 1000,
        [&received](const char *data, std::size_t size) { received.append(data, size); },
        {"casilla", "otra"});
    reader.feed(body.data(), body.size());
    const FormRead read = reader.finish(true);
    EXPECT_EQ(read.outcome, FormOutcome::Complete);
    EXPECT_EQ(received, "<gpx/>");
    EXPECT_EQ(read.smallField("casilla"), "1");
    EXPECT_EQ(read.smallField("otra"), "");
    EXPECT_EQ(read.smallFields.size(), 1u);
}

TEST(FormBody, TakesABodyOfExactlyTheLimit)
{
    const std::string body = form("12345");
    // maxBytes is compared with the raw body: a limit of exactly body.size() passes, and the next
    // test shows that one less stops the read.
    const Fed fed = feedWhole(kType, body, body.size());
    EXPECT_FALSE(fed.stopped);
    EXPECT_EQ(fed.read.outcome, FormOutcome::Complete);
}

TEST(FormBody, StopsOneBytePastTheLimit)
{
    const std::string body = form("12345");
    const Fed fed = feedWhole(kType, body, body.size() - 1);
    EXPECT_TRUE(fed.stopped);
    EXPECT_EQ(fed.read.outcome, FormOutcome::TooLarge);
}

TEST(FormBody, ReadsAMalformedBodyToItsEnd)
{
    // A header line without a colon does not stop the reading. The body is read to its end, and
    // the outcome and problem are reported only by finish.
    const Fed fed = feedWhole(kType, "--xyz\r\nno colon here\r\n\r\nx\r\n--xyz--\r\n", 1000);
    EXPECT_FALSE(fed.stopped);
    EXPECT_EQ(fed.read.outcome, FormOutcome::Malformed);
    EXPECT_FALSE(fed.read.problem.empty());
}

TEST(FormBody, TellsTheOtherOutcomesApart)
{
    // A type that is not multipart gives NotAForm. A body without its closing boundary gives
    // Incomplete, and a body that was not finished by the connection gives Lost.
    EXPECT_EQ(feedWhole("application/x-www-form-urlencoded", "a=b", 1000).read.outcome,
              FormOutcome::NotAForm);
    EXPECT_EQ(
        feedWhole(kType, "--xyz\r\nContent-Disposition: form-data; name=\"fichero\"\r\n\r\nx", 1000)
            .read.outcome,
        FormOutcome::Incomplete);
    EXPECT_EQ(feedWhole(kType, form("x"), 1000, false).read.outcome, FormOutcome::Lost);
    // A form without the requested field still completes, but found stays false and the sink gets
    // nothing.
    const Fed other = feedWhole(kType,
                                "--xyz\r\nContent-Disposition: form-data; name=\"otro\"\r\n"
                                "\r\nx\r\n--xyz--\r\n",
                                1000);
    EXPECT_EQ(other.read.outcome, FormOutcome::Complete);
    EXPECT_FALSE(other.read.found);
    EXPECT_EQ(other.received, "");
}

} // namespace
} // namespace torvel
