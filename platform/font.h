// System fonts: a face matched by name through fontconfig and rasterised by FreeType, with the
// metrics and measurements the program expects of a Windows system font. Heights follow Windows:
// a negative height is the character (em) height in pixels, a positive one the cell height
// (ascent + descent); the screen has 96 pixels per inch. Glyphs are drawn white on whatever the
// buffer holds, antialiased, into 32-bit pixels 0xAARRGGBB whose colour bytes carry the
// coverage (the alpha byte is left alone), so readers of the blue byte or of its upper four
// bits see the coverage.
//
// Faces: "Tahoma" and "Arial Unicode MS" are DejaVu Sans, "Arial" is Liberation Sans, "Courier
// New" is Liberation Mono; any other name is asked of fontconfig, and a name it does not have
// falls back to DejaVu Sans with one diagnostic per name.
//
// A FontFace may be used from any thread; its calls are serialised internally.
//
//     auto font = platform::FontFace::create("Tahoma", -MulDiv(12, GetDeviceCaps(nullptr, LOGPIXELSY), 72),
//                                            FW_NORMAL, false, false, RUSSIAN_CHARSET);
//     int w = font->text_width(L"Hello");
//     font->render(L"Hello", 0, 0, pixels, width, height, width * 4);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/types.h"

inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
// The character sets a face is asked for: 0 Western (the engine's widgets and the GUI layer's
// system fonts), 1 the system's default, 204 Cyrillic. Every face maps Unicode, so the set
// changes nothing in the drawing; the fonts keep it.
inline constexpr int ANSI_CHARSET = 0;
inline constexpr int DEFAULT_CHARSET = 1;
inline constexpr int RUSSIAN_CHARSET = 204;
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;

struct HDC__;
using HDC = HDC__*;

// a × b ÷ c with a 64-bit intermediate, rounded to the nearest integer with halves away from
// zero; −1 when c is 0 or the result does not fit in an int.
int MulDiv(int a, int b, int c);
// LOGPIXELSX and LOGPIXELSY answer 96 for any context (the program assumes a 96-dpi screen);
// other indexes answer 0.
int GetDeviceCaps(HDC context, int index);

namespace platform {

class FontFace {
public:
    // The face at the given Windows-style height (0 means 12 pixels of character height), weight (700 and
    // above is bold), italic and underline; the character set is accepted for every face (all
    // faces map Unicode). Bold and italic are synthesised when the family has no such style.
    // Null when no font file at all can be opened (no fontconfig fonts installed).
    static std::unique_ptr<FontFace> create(const std::string& face, int height, int weight, bool italic,
                                            bool underline, int charset);
    virtual ~FontFace() = default;

    // Pixels from the top of a line to the baseline, and of a whole line (ascent + descent).
    virtual int ascent() const = 0;
    virtual int height() const = 0;
    // The widest line of the text in pixels; lines end at "\r\n", "\r" or "\n". 0 for no text.
    virtual int text_width(std::wstring_view text) const = 0;
    // The advance of one character in pixels.
    virtual int char_width(wchar_t c) const = 0;
    // Draws the text on one line with the top of its line at (x, y), clipped to the buffer of
    // width × height pixels whose rows lie pitch bytes apart. Control characters draw as the
    // face's own glyphs for them, like any other character.
    virtual void render(std::wstring_view text, int x, int y, std::uint32_t* pixels, int width, int height,
                        int pitch) const = 0;
    // The family that was found and the file it came from.
    virtual const std::string& family() const = 0;
    virtual const std::string& file() const = 0;
};

}  // namespace platform
