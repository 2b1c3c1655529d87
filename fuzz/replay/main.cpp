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

// Each target's LLVMFuzzerTestOneInput is compiled under the name varnwick_fuzz_<name>; the list of
// targets comes from the build (replay_targets.inc, one VARNWICK_FUZZ_TARGET(name) a line).
#define VARNWICK_FUZZ_TARGET(name) extern "C" int varnwick_fuzz_##name(const uint8_t* data, size_t size);
#include "replay_targets.inc"
#undef VARNWICK_FUZZ_TARGET

namespace {

using Target = int (*)(const uint8_t* data, size_t size);

struct NamedTarget {
    const char* name;
    Target run;
};

#define VARNWICK_FUZZ_TARGET(name) {#name, varnwick_fuzz_##name},
constexpr NamedTarget kTargets[] = {
#include "replay_targets.inc"
};
#undef VARNWICK_FUZZ_TARGET

void run_file(Target feed, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    feed(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    Target feed = nullptr;
    for (const NamedTarget& target : kTargets) {
        if (argc > 1 && std::strcmp(argv[1], target.name) == 0)
            feed = target.run;
    }
    if (!feed) {
        std::fprintf(stderr, "usage: %s TARGET [FILE|FOLDER]...; the targets:", argv[0]);
        for (const NamedTarget& target : kTargets)
            std::fprintf(stderr, " %s", target.name);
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
