// Shared set-up of the media tests: the headless back-end on its virtual clock, a temporary data
// folder that is the working folder while a test runs, and sound files made in memory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "tests/platform/music_samples.h"
#include "tests/support/temp_folder.h"

namespace media_test {

using Bytes = std::vector<std::uint8_t>;

inline std::string as_string(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A WAV file of 16-bit PCM holding one constant level.
inline Bytes wav16(std::size_t frames, std::uint32_t rate = 22050, std::int16_t level = 1000) {
    using namespace music_samples;
    return riff({{"fmt ", fmt_body(1, 1, rate, 16)}, {"data", level16(frames, level)}});
}

// A Sun audio file of 8-bit mu-law samples.
inline Bytes au_mulaw(const Bytes& samples, std::uint32_t rate = 8000) {
    Bytes b{'.', 's', 'n', 'd'};
    for (std::uint32_t v : {24u, static_cast<std::uint32_t>(samples.size()), 1u, rate, 1u}) {
        for (int i = 3; i >= 0; --i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    b.insert(b.end(), samples.begin(), samples.end());
    return b;
}

inline HWND fake_window() {
    return reinterpret_cast<HWND>(0x1234);
}

class MediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        platform::headless::use_virtual_clock(true, 5000);
        folder_ = std::make_unique<test_support::TempFolder>("varnwick-media");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_->root());
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        folder_.reset();
        platform::headless::reset();
    }

    // Writes a file below the data folder (folders made as needed); answers its path.
    std::string put(const std::string& relative, const Bytes& bytes) {
        folder_->file(relative, as_string(bytes));
        return folder_->path(relative);
    }
    std::string path(const std::string& relative) const { return folder_->path(relative); }
    bool exists(const std::string& relative) const {
        return std::filesystem::exists(folder_->path(relative));
    }

    std::unique_ptr<test_support::TempFolder> folder_;
    std::filesystem::path previous_;
};

}  // namespace media_test
