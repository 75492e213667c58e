// SPDX-License-Identifier: MIT
// The main() of a fuzz target built without libFuzzer: every file named on the command line,
// and every file directly inside a folder named there, goes once through
// LLVMFuzzerTestOneInput, in name order. A folder that does not exist counts as empty (a
// target that has found nothing yet has no folder of findings). A fault aborts as it does
// under libFuzzer; the exit code is 0 when every input ran, 1 when there was none or one could
// not be read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

namespace {

std::vector<std::filesystem::path> inputsOf(const std::filesystem::path &argument)
{
    std::vector<std::filesystem::path> inputs;
    std::error_code ec;
    if (std::filesystem::is_directory(argument, ec)) {
        for (const auto &entry : std::filesystem::directory_iterator(argument))
            if (entry.is_regular_file())
                inputs.push_back(entry.path());
        std::sort(inputs.begin(), inputs.end());
    } else if (std::filesystem::exists(argument, ec)) {
        inputs.push_back(argument);
    }
    return inputs;
}

} // namespace

int main(int argc, char **argv)
{
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto &path : inputsOf(argv[i])) {
            std::ifstream file(path, std::ios::binary);
            std::vector<char> bytes;
            char block[64 * 1024];
            while (file.read(block, sizeof block) || file.gcount() > 0)
                bytes.insert(bytes.end(), block, block + file.gcount());
            if (!file.eof() || file.bad()) {
                std::fprintf(stderr, "cannot read %s\n", path.c_str());
                return 1;
            }
            std::fprintf(stderr, "%s (%zu bytes)\n", path.c_str(), bytes.size());
            LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t *>(bytes.data()),
                                   bytes.size());
            ++count;
        }
    }
    std::fprintf(stderr, "%zu inputs ran\n", count);
    // No input at all: the seeds were not found, and nothing was tested.
    return count > 0 ? 0 : 1;
}
