// SPDX-License-Identifier: MIT
// An upload's form as the service reads it once its head has been taken: the body fed to
// FormBody in pieces of any size (derived from the input), the "fichero" field's bytes kept
// by an UploadReceiver (in memory at these sizes) and read as a track. The input is the
// Content-Type header's value, a LF, the body. Checked: the field's bytes and the small fields are
// the same however the body is cut (against one MultipartReader fed the body whole), the field's
// bytes are bytes of the body in one run that holds no delimiter, no small field is longer than its
// limit; the form stops past its limit (32 KiB here) with TooLarge; the upload's result keeps
// readTrack's promises (read_check.h), and its file is gone once it has been read, or else with the
// receiver.
#include "form_body.h"
#include "fuzz_support.h"
#include "multipart_reader.h"
#include "read_check.h"
#include "spill_writer.h"
#include "upload_receiver.h"
#include "upload_space.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

// Below -max_len, so that the limit is reached (the service's is 64 MiB).
constexpr std::size_t kMaxFormBytes = std::size_t {32} * 1024;

using torvel::FormOutcome;
using torvel::MultipartReader;

bool sameOutcome(FormOutcome form, MultipartReader::Outcome reader)
{
    switch (reader) {
    case MultipartReader::Outcome::Complete:
        return form == FormOutcome::Complete;
    case MultipartReader::Outcome::Incomplete:
        return form == FormOutcome::Incomplete;
    case MultipartReader::Outcome::Malformed:
    case MultipartReader::Outcome::SinkFailed:
        break;
    }
    return form == FormOutcome::Malformed;
}

bool emptyFolder(const std::filesystem::path &folder)
{
    return std::filesystem::directory_iterator(folder) == std::filesystem::directory_iterator();
}

// The home page's tick box, and a name for a second small field.
const std::vector<std::string> kSmallFields = {"altitud_terreno", "nota"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    fuzz::InputReader reader(fuzz::bytesOf(data, size));
    std::string contentType(reader.line());
    if (!contentType.empty() && contentType.back() == '\r')
        contentType.pop_back();
    const std::string_view body = reader.rest();

    static torvel::UploadSpace space(fuzz::scratchDir(), std::size_t {1} << 20);
    static torvel::SpillWriter writer(1);
    const std::filesystem::path &folder = space.folder();
    std::string field;
    torvel::FormRead form;
    std::optional<torvel::ReadResult> result;
    {
        torvel::UploadReceiver upload(space, writer);
        torvel::FormBody formBody(
            contentType, "fichero", kMaxFormBytes,
            [&](const char *bytes, std::size_t n) {
                field.append(bytes, n);
                upload.write(bytes, n);
            },
            kSmallFields);
        bool stopped = false;
        std::size_t at = 0;
        for (std::size_t piece : fuzz::pieceSizes(body.size(), 4096, fuzz::seedOf(body))) {
            if (!formBody.feed(body.data() + at, piece)) {
                stopped = true;
                break;
            }
            at += piece;
        }
        form = formBody.finish(!stopped);
        FUZZ_CHECK(stopped == (body.size() > kMaxFormBytes));
        FUZZ_CHECK(!stopped || form.outcome == FormOutcome::TooLarge);
        if (!stopped) {
            result = upload.finish(form);
            FUZZ_CHECK(emptyFolder(folder)); // gone before the answer is made
        }
    }
    FUZZ_CHECK(emptyFolder(folder));

    const auto boundary = torvel::formDataBoundary(contentType);
    FUZZ_CHECK(boundary.has_value() == (form.outcome != FormOutcome::NotAForm));
    if (boundary) {
        if (form.outcome == FormOutcome::TooLarge)
            return 0; // the field was cut short
        std::string once;
        MultipartReader whole(
            *boundary, "fichero",
            [&](const char *bytes, std::size_t n) {
                once.append(bytes, n);
                return true;
            },
            kSmallFields);
        whole.feed(body.data(), body.size());
        FUZZ_CHECK(whole.smallFields() == form.smallFields);
        for (const auto &[name, value] : form.smallFields)
            FUZZ_CHECK(value.size() <= torvel::kMaxSmallFieldBytes);
        FUZZ_CHECK(once == field);
        FUZZ_CHECK(whole.foundField() == form.found);
        FUZZ_CHECK(whole.fileName() == form.fileName);
        FUZZ_CHECK(sameOutcome(form.outcome, whole.outcome()));
        FUZZ_CHECK(body.find(field) != std::string_view::npos);
        FUZZ_CHECK(field.find("\r\n--" + *boundary) == std::string::npos);
    } else {
        FUZZ_CHECK(field.empty());
    }
    if (result)
        torvel::fuzzing::checkReadResult(*result, torvel::ReadLimits {}, true);
    return 0;
}
