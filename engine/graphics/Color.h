// Lark::Color: the colour value every drawing call takes. Four signed ints, red, green, blue and
// alpha, each meant to hold 0-255; the packed form is 0xAARRGGBB. Plain value, no threads.
//
//     g.SetColor(Lark::Color(255, 0, 0, 128));       // half-transparent red
//     Lark::Color c(0xFF00FF00);                     // packed: opaque green
#pragma once

#include <cstdint>

namespace Lark {

class Color {
public:
    int mRed;
    int mGreen;
    int mBlue;
    int mAlpha;

    // Opaque black.
    Color() : mRed(0), mGreen(0), mBlue(0), mAlpha(255) {}
    // From a packed 0xAARRGGBB value; alpha is the top byte, so a value without alpha bits is
    // fully transparent.
    explicit Color(uint32_t packed)
        : mRed((packed >> 16) & 0xFF),
          mGreen((packed >> 8) & 0xFF),
          mBlue(packed & 0xFF),
          mAlpha(packed >> 24) {}
    explicit Color(int packed) : Color(static_cast<uint32_t>(packed)) {}
    // From a packed 0xRRGGBB value (the top byte ignored) and a separate alpha.
    Color(uint32_t rgb, int alpha)
        : mRed((rgb >> 16) & 0xFF), mGreen((rgb >> 8) & 0xFF), mBlue(rgb & 0xFF), mAlpha(alpha) {}
    Color(int rgb, int alpha) : Color(static_cast<uint32_t>(rgb), alpha) {}
    Color(int red, int green, int blue) : mRed(red), mGreen(green), mBlue(blue), mAlpha(255) {}
    Color(int red, int green, int blue, int alpha) : mRed(red), mGreen(green), mBlue(blue), mAlpha(alpha) {}

    // Red, green and blue of another colour with alpha 255.
    static Color Opaque(const Color& other) { return Color(other.mRed, other.mGreen, other.mBlue); }

    int GetRed() const { return mRed; }
    int GetGreen() const { return mGreen; }
    int GetBlue() const { return mBlue; }
    int GetAlpha() const { return mAlpha; }

    // alpha << 24 | red << 16 | green << 8 | blue; the channels are not masked, so a channel
    // outside 0-255 spills into its neighbour.
    int ToInt() const {
        return static_cast<int>((static_cast<uint32_t>(mAlpha) << 24) | (static_cast<uint32_t>(mRed) << 16) |
                                (static_cast<uint32_t>(mGreen) << 8) | static_cast<uint32_t>(mBlue));
    }
    uint32_t ToUInt() const { return static_cast<uint32_t>(ToInt()); }

    // Opaque white: as a drawing colour it means "no modulation".
    bool IsWhite() const { return mRed == 255 && mGreen == 255 && mBlue == 255 && mAlpha == 255; }

    static const Color White;
    static const Color Black;
};

// All four channels.
inline bool operator==(const Color& a, const Color& b) {
    return a.mRed == b.mRed && a.mGreen == b.mGreen && a.mBlue == b.mBlue && a.mAlpha == b.mAlpha;
}
inline bool operator!=(const Color& a, const Color& b) {
    return !(a == b);
}

}  // namespace Lark
