// Lark::Font: the abstract font through which all text is measured and drawn. The concrete fonts
// are the system font and the image font; fonts are held through shared pointers by Graphics, the
// resource manager, widgets and controls. Used from the main thread.
//
// Metrics are pixels: the ascent from the top of a line to the baseline, the height of one line of
// glyphs, and a line-spacing offset added to the height to get the distance between baselines.
#pragma once

#include <string>

#include "engine/graphics/Color.h"
#include "engine/graphics/Rect.h"

namespace Lark {

class Graphics;

class Font {
public:
    Font() = default;
    Font(const Font&) = default;
    Font& operator=(const Font&) = default;
    virtual ~Font() = default;

    // Approximate bytes held by the font.
    virtual int GetMemorySize() { return 20; }
    virtual int GetAscent() { return mAscent; }
    // Subtracted from the ascent where word-wrapped text places its first baseline.
    virtual int GetAscentPadding() { return mAscentPadding; }
    virtual int GetDescent() { return mHeight - mAscent; }
    virtual int GetHeight() { return mHeight; }
    virtual int GetLineSpacingOffset() { return mLineSpacingOffset; }
    virtual int GetLineSpacing() { return mHeight + mLineSpacingOffset; }
    // Width of the text in pixels.
    virtual int StringWidth(const std::wstring& text) {
        (void)text;
        return 0;
    }
    virtual int CharWidth(wchar_t c) { return StringWidth(std::wstring(1, c)); }
    // Whether the font draws this very character, not another one in its place (a font may draw
    // a character it lacks as one it has); the base: whether it has a width.
    virtual bool HasChar(wchar_t c) { return CharWidth(c) > 0; }
    // Advance of c when it follows previous (0 = none); the base ignores previous.
    virtual int CharWidthKern(wchar_t c, wchar_t previous) {
        (void)previous;
        return CharWidth(c);
    }
    // Draws the text with its left edge at x and its baseline at y, in the colour, cut to the clip
    // rectangle. The font adds the context's translation.
    virtual void DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                            const Rect& clip) {
        (void)g, (void)x, (void)y, (void)text, (void)color, (void)clip;
    }
    // A new font of the same kind and settings, owned by the caller.
    virtual Font* Duplicate() = 0;

    int mAscent = 0;
    int mAscentPadding = 0;
    int mHeight = 0;
    int mLineSpacingOffset = 0;
};

}  // namespace Lark
