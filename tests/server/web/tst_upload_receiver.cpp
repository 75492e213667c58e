// SPDX-License-Identifier: MIT
#include "running_service.h"
#include "scratch_dir.h"
#include "tracks.h"
#include "upload_receiver.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace torvel {
namespace {

FormRead wholeForm()
{
    FormRead form;
    form.found = true;
    form.fileName = "C:\\rutas\\a.gpx";
    return form;
}

// The kept file is gone once the upload is read, whatever the outcome: the answer is sent
// after finish() and before the receiver goes, and a full disk must not keep a file longer.
TEST(UploadReceiver, RemovesItsFileWhenFinished)
{
    test::ScratchDir dir;
    for (const std::string &bytes : {test::hillGpx(50), std::string("no es un track")}) {
        UploadReceiver receiver(dir.path());
        receiver.write(bytes.data(), bytes.size());
        EXPECT_FALSE(std::filesystem::is_empty(dir.path()));
        const ReadResult read = receiver.finish(wholeForm());
        EXPECT_EQ(bool(read.track),
                  bytes.rfind("<?xml", 0) == 0 || bytes.find("<gpx") != std::string::npos);
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    }
}

} // namespace
} // namespace torvel
