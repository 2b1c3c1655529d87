// Golden pictures of software drawing: a test draws into a memory image and compares its 0xAARRGGBB
// pixels with a PNG file in the test folder's "golden" folder; VARNWICK_UPDATE_GOLDEN=1 writes the
// file instead (look at it before committing). A difference also writes the drawn picture into
// the build folder as NAME_actual.png.
//
//     test_support::expect_golden(VARNWICK_SOURCE_DIR "/tests/framework/app/golden/quad.png",
//                                 image.GetBits(), 32, 32);
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace test_support {

// 0xAARRGGBB pixels of a PNG file; false when it cannot be read.
inline bool read_png(const std::string& path, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    return png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
}

inline bool write_png(const std::string& path, const std::uint32_t* pixels, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr) != 0;
}

// Only the bits of `compared` count (0x00FFFFFF: the colours, where the drawing's alpha is not
// exact).
inline void expect_golden(const std::string& golden, const std::uint32_t* pixels, int width, int height,
                          std::uint32_t compared = 0xFFFFFFFFu) {
    if (const char* update = std::getenv("VARNWICK_UPDATE_GOLDEN"); update && *update == '1') {
        std::filesystem::create_directories(std::filesystem::path(golden).parent_path());
        ASSERT_TRUE(write_png(golden, pixels, width, height)) << golden;
        return;
    }
    std::vector<std::uint32_t> expected;
    int ew = 0, eh = 0;
    ASSERT_TRUE(read_png(golden, expected, ew, eh))
        << golden << " is missing (VARNWICK_UPDATE_GOLDEN=1 writes it)";
    ASSERT_EQ(ew, width) << golden;
    ASSERT_EQ(eh, height) << golden;
    int different = 0;
    for (int i = 0; i < width * height; ++i)
        different += (expected[static_cast<std::size_t>(i)] & compared) != (pixels[i] & compared);
    if (different) {
        const std::string actual = std::string(VARNWICK_BINARY_DIR) + "/" +
                                   std::filesystem::path(golden).stem().string() + "_actual.png";
        write_png(actual, pixels, width, height);
        ADD_FAILURE() << different << " pixels differ from " << golden << "; drawn: " << actual;
    }
}

}  // namespace test_support
