// Runs the fuzz targets without libFuzzer, one program for all of them: the first argument names
// the target (fuzz/<name>.cpp), then every file named on the command line (folders are walked) is
// fed to it, then a fixed series of generated inputs, so that a plain build exercises it.
//
// It fails (status 1, with what went wrong on the standard error) when the target leaves the
// process in another working folder than it started in: libFuzzer reads the corpus and writes new
// inputs and crash reports by the paths it was given, which are often relative, so a target that
// moves the process makes it read and write nothing.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "targets.h"

namespace {

using fuzz_replay::Target;

// Feeds the bytes; ends the program when the target moved the process to another folder.
void feed_checked(Target feed, const char* name, const uint8_t* data, std::size_t size) {
    static const std::filesystem::path start = std::filesystem::current_path();
    feed(data, size);
    std::error_code ec;
    const std::filesystem::path now = std::filesystem::current_path(ec);
    if (ec || now != start) {
        std::fprintf(stderr,
                     "the target %s changed the working folder from %s to %s: libFuzzer would no longer "
                     "find the corpus and the outputs by the relative paths it was given\n",
                     name, start.c_str(), ec ? ec.message().c_str() : now.c_str());
        std::exit(1);
    }
}

void run_file(Target feed, const char* name, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    feed_checked(feed, name, bytes.data(), bytes.size());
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
                    run_file(feed, argv[1], entry.path());
                    ++files;
                }
            }
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            run_file(feed, argv[1], arg);
            ++files;
        }
    }

    // Generated inputs: empty, then lengths 1..4096 of a fixed pseudo-random byte stream.
    feed_checked(feed, argv[1], nullptr, 0);
    uint32_t state = 12345;
    std::vector<uint8_t> buffer;
    for (std::size_t round = 0; round < 300; ++round) {
        const std::size_t size = 1 + (round * round * 7) % 4096;
        buffer.resize(size);
        for (auto& b : buffer) {
            state = state * 1103515245u + 12345u;
            b = static_cast<uint8_t>(state >> 16);
        }
        feed_checked(feed, argv[1], buffer.data(), buffer.size());
    }
    std::printf("replayed %zu corpus files and 301 generated inputs\n", files);
    return 0;
}
