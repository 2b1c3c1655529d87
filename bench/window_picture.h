// What a program's window shows, against the pictures of the same screens its headless run took,
// for benchmarks that drive the real program in a window and must see which screen is up before
// they click, whatever pace a loaded machine gives the program. Included last: it brings the X
// headers (tests/support/x_windows.h).
//
//     xwindows::Picture menu;
//     bench::read_picture(folder + "menu.png", menu);
//     if (bench::share_alike(xwindows::window_picture(window), menu) > 0.98) ...
#pragma once

#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/support/x_windows.h"

namespace bench {

// A PNG file's picture (the program's screenshots), 0xRRGGBB; false when it cannot be read.
inline bool read_picture(const std::string& path, xwindows::Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_BGRA;  // little-endian words 0xAARRGGBB
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height),
                          0);
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        picture.pixels.clear();
        return false;
    }
    for (std::uint32_t& pixel : picture.pixels)
        pixel &= 0xFFFFFFu;
    return true;
}

// Whether two pixels look alike: each channel within `tolerance`.
inline bool pixels_alike(std::uint32_t a, std::uint32_t b, int tolerance = 8) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int difference =
            static_cast<int>((a >> shift) & 0xFFu) - static_cast<int>((b >> shift) & 0xFFu);
        if (std::abs(difference) > tolerance)
            return false;
    }
    return true;
}

// The share of the pixels of two pictures of one size that look alike; 0 for pictures of
// different sizes, or none.
inline double share_alike(const xwindows::Picture& a, const xwindows::Picture& b) {
    if (a.empty() || a.width != b.width || a.height != b.height)
        return 0;
    std::size_t alike = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        alike += pixels_alike(a.pixels[i], b.pixels[i]);
    return static_cast<double>(alike) / static_cast<double>(a.pixels.size());
}

}  // namespace bench
