// Helpers of the font tests: a font host that hands out images (blank ones of a given size, or
// PNG files) and records what it was asked and shown, PNG reading and writing, and a fixed-width
// fake font for layout tests that do not depend on a rasteriser.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/font/FontHost.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "tests/support/golden_png.h"

namespace font_test {

// PNG reading and writing are the shared test helpers'.
inline bool ReadPng(const std::string& path, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    return test_support::read_png(path, pixels, width, height);
}

inline bool WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height) {
    return test_support::write_png(path, pixels, width, height);
}

// Images by path: a size registered with AddBlank gives a cleared image of that size; any other
// path is read as a PNG file; what cannot be read gives none.
class FakeHost : public Lark::FontHost {
public:
    // Images of one colour: registered with AddSolid.
    void AddSolid(const std::string& path, int width, int height, std::uint32_t color) {
        solids[path] = {width, height, color};
    }
    struct Solid {
        int width, height;
        std::uint32_t color;
    };
    std::map<std::string, Solid> solids;

    boost::shared_ptr<Lark::MemoryImage> GetImage(const std::string& path) override {
        ++loads[path];
        auto image = boost::make_shared<Lark::MemoryImage>();
        if (auto it = solids.find(path); it != solids.end()) {
            std::vector<std::uint32_t> fill(static_cast<std::size_t>(it->second.width) * it->second.height,
                                            it->second.color);
            image->SetBits(fill.data(), it->second.width, it->second.height);
            return image;
        }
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

// One blit that reached a RecordingImage.
struct Blit {
    Lark::Image* source;
    int x, y;
    Lark::Rect sourceRect;
    Lark::Color color;
    int drawMode;
};

// A destination that records every blit and composes it into its own pixels (0xAARRGGBB, cleared
// to `background`): the source pixel's channels modulated by the colour, then blended over the
// destination by the modulated alpha (additive when the draw mode is 1). Font tests use it so that
// they see exactly what the font asked for, whatever the software blitters do.
class RecordingImage : public Lark::Image {
public:
    RecordingImage(int width, int height, std::uint32_t background = 0xFF000000)
        : pixels(static_cast<std::size_t>(width) * height, background) {
        mWidth = width;
        mHeight = height;
    }
    void Blt(Lark::Image* src, int x, int y, const Lark::Rect& srcRect, const Lark::Color& color,
             int drawMode) override {
        blits.push_back({src, x, y, srcRect, color, drawMode});
        for (int row = 0; row < srcRect.mHeight; ++row) {
            for (int col = 0; col < srcRect.mWidth; ++col) {
                const int dx = x + col, dy = y + row;
                if (dx < 0 || dy < 0 || dx >= mWidth || dy >= mHeight)
                    continue;
                const Lark::Color s = src->GetPixel(srcRect.mX + col, srcRect.mY + row);
                const int a = s.mAlpha * color.mAlpha / 255;
                std::uint32_t& d = pixels[static_cast<std::size_t>(dy) * mWidth + dx];
                const int channels[3] = {s.mRed * color.mRed / 255, s.mGreen * color.mGreen / 255,
                                         s.mBlue * color.mBlue / 255};
                std::uint32_t out = d & 0xFF000000;
                for (int c = 0; c < 3; ++c) {
                    const int shift = 16 - 8 * c;
                    const int old = static_cast<int>((d >> shift) & 0xFF);
                    int value =
                        drawMode == 1 ? old + channels[c] * a / 255 : old + (channels[c] - old) * a / 255;
                    value = value < 0 ? 0 : (value > 255 ? 255 : value);
                    out |= static_cast<std::uint32_t>(value) << shift;
                }
                d = out;
            }
        }
    }
    std::uint32_t Pixel(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * mWidth + x] & 0xFFFFFF;
    }

    std::vector<Blit> blits;
    std::vector<std::uint32_t> pixels;
};

}  // namespace font_test
