// Runs a fuzz target without libFuzzer: every file named on the command line (folders are
// walked), then a fixed series of generated inputs, so that a plain build exercises it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void run_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t files = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path arg(argv[i]);
        std::error_code ec;
        if (std::filesystem::is_directory(arg, ec)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(arg)) {
                if (entry.is_regular_file()) {
                    run_file(entry.path());
                    ++files;
                }
            }
        } else if (std::filesystem::is_regular_file(arg, ec)) {
            run_file(arg);
            ++files;
        }
    }

    // Generated inputs: empty, then lengths 1..4096 of a fixed pseudo-random byte stream.
    LLVMFuzzerTestOneInput(nullptr, 0);
    uint32_t state = 12345;
    std::vector<uint8_t> buffer;
    for (std::size_t round = 0; round < 300; ++round) {
        const std::size_t size = 1 + (round * round * 7) % 4096;
        buffer.resize(size);
        for (auto& b : buffer) {
            state = state * 1103515245u + 12345u;
            b = static_cast<uint8_t>(state >> 16);
        }
        LLVMFuzzerTestOneInput(buffer.data(), buffer.size());
    }
    std::printf("replayed %zu corpus files and 301 generated inputs\n", files);
    return 0;
}
