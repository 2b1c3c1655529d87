// Memory images for the tests of the engine's software drawing: made from 0xAARRGGBB pixels in
// rows, filled with one value or painted by a function of the position, and the pixel at a
// point. The images have no owner.
//
//     auto image = test_support::FilledImage(3, 3, 0xFF000000);
//     image->FillRect(Lark::Rect(1, 1, 1, 1), Lark::Color(255, 0, 0), 0);
//     EXPECT_EQ(test_support::PixelAt(*image, 1, 1), 0xFFFF0000u);
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/graphics/MemoryImage.h"

namespace test_support {

// An image of w x h pixels, row by row.
inline std::unique_ptr<Lark::MemoryImage> MakeImage(int w, int h, const std::vector<std::uint32_t>& pixels) {
    auto image = std::make_unique<Lark::MemoryImage>(nullptr);
    image->SetBits(pixels.data(), w, h, true);
    return image;
}

// An image of w x h pixels of one value.
inline std::unique_ptr<Lark::MemoryImage> FilledImage(int w, int h, std::uint32_t pixel) {
    return MakeImage(w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, pixel));
}

// An image of w x h pixels, each pixel(x, y).
template <class Pixel>
std::unique_ptr<Lark::MemoryImage> PaintedImage(int w, int h, Pixel pixel) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            pixels[static_cast<std::size_t>(y) * w + x] = pixel(x, y);
    }
    return MakeImage(w, h, pixels);
}

// The pixel at (x, y) of the image's bits.
inline std::uint32_t PixelAt(Lark::MemoryImage& image, int x, int y) {
    return image.GetBits()[y * image.GetWidth() + x];
}

}  // namespace test_support
