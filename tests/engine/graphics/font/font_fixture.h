// Helpers of the font tests: a font host that hands out images (blank ones of a given size, or
// PNG files) and records what it was asked and shown, PNG reading and writing, and a fixed-width
// fake font for layout tests that do not depend on a rasteriser.
#pragma once

#include <png.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/font/FontHost.h"

namespace font_test {

// 0xAARRGGBB pixels of a PNG file; false when it cannot be read.
inline bool ReadPng(const std::string& path, std::vector<std::uint32_t>& pixels, int& width, int& height) {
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

inline bool WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_BGRA;
    return png_image_write_to_file(&image, path.c_str(), 0, pixels, 0, nullptr) != 0;
}

// Images by path: a size registered with AddBlank gives a cleared image of that size; any other
// path is read as a PNG file; what cannot be read gives none.
class FakeHost : public Lark::FontHost {
public:
    boost::shared_ptr<Lark::MemoryImage> GetImage(const std::string& path) override {
        ++loads[path];
        auto image = boost::make_shared<Lark::MemoryImage>();
        if (auto it = blanks.find(path); it != blanks.end()) {
            image->Create(it->second.first, it->second.second);
            return image;
        }
        std::vector<std::uint32_t> pixels;
        int w = 0, h = 0;
        if (!ReadPng(path, pixels, w, h))
            return {};
        image->SetBits(pixels.data(), w, h);
        return image;
    }
    void ShowErrorMessage(const std::string& text) override { shown.push_back(text); }

    void AddBlank(const std::string& path, int width, int height) { blanks[path] = {width, height}; }

    std::map<std::string, std::pair<int, int>> blanks;
    std::map<std::string, int> loads;
    std::vector<std::string> shown;
};

// One DrawString call of the fake font.
struct DrawnPiece {
    int x, y;
    std::wstring text;
    Lark::Color color;
};

// Every character is `advance` pixels wide; ascent 8, height 10, no kerning. Drawing records the
// call instead of drawing.
class FixedFont : public Lark::Font {
public:
    explicit FixedFont(int advanceWidth = 10) : advance(advanceWidth) {
        mAscent = 8;
        mHeight = 10;
    }
    int StringWidth(const std::wstring& text) override { return advance * static_cast<int>(text.size()); }
    void DrawString(Lark::Graphics*, int x, int y, const std::wstring& text, const Lark::Color& color,
                    const Lark::Rect&) override {
        drawn.push_back({x, y, text, color});
    }
    Lark::Font* Duplicate() override { return new FixedFont(*this); }

    int advance;
    std::vector<DrawnPiece> drawn;
};

}  // namespace font_test
