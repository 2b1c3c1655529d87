// Runs the fuzz targets without libFuzzer, one program for all of them: the first argument names
// the target (fuzz/<name>.cpp), then every file named on the command line (folders are walked) is
// fed to it, then a fixed series of generated inputs, so that a plain build exercises it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "targets.h"

namespace {

using fuzz_replay::Target;

void run_file(Target feed, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    feed(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    Target feed = nullptr;
    const fuzz_replay::NamedTarget* const targets = fuzz_replay::kTargets;
    for (std::size_t i = 0; i < fuzz_replay::kTargetCount; ++i) {
        if (argc > 1 && std::strcmp(argv[1], targets[i].name) == 0)
            feed = targets[i].run;
    }
    if (!feed) {
        std::fprintf(stderr, "usage: %s TARGET [FILE|FOLDER]...; the targets:", argv[0]);
        for (std::size_t i = 0; i < fuzz_replay::kTargetCount; ++i)
            std::fprintf(stderr, " %s", targets[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::size_t files = 0;
    for (int i = 2; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
                if (entry.is_regular_file()) {
                    run_file(feed, entry.path());
                    ++files;
                }
            }
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            run_file(feed, arg);
            ++files;
        }
    }

    // Generated inputs: empty, then lengths 1..4096 of a fixed pseudo-random byte stream.
    feed(nullptr, 0);
    uint32_t state = 12345;
    std::vector<uint8_t> buffer;
    for (std::size_t round = 0; round < 300; ++round) {
        const std::size_t size = 1 + (round * round * 7) % 4096;
        buffer.resize(size);
        for (auto& b : buffer) {
            state = state * 1103515245u + 12345u;
            b = static_cast<uint8_t>(state >> 16);
        }
        feed(buffer.data(), buffer.size());
    }
    std::printf("replayed %zu corpus files and 301 generated inputs\n", files);
    return 0;
}
