// The formatted-text operations of Lark::Graphics: one line with ^RRGGBB^ colour codes and
// justification, word-wrapped text in a rectangle and its measurement. They live with the fonts
// because they lay text out through the font interface.
#include <string>

#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"

namespace Lark {

namespace {

// A colour code is '^', six characters and a closing character.
constexpr int kCodeLength = 8;
// Six characters long, so it fills the place of RRGGBB in a code: "^oldclr^" goes back to the
// colour passed in as oldColor.
constexpr const wchar_t* kOldColor = L"oldclr";

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    return 0;  // anything else counts as 0
}

}  // namespace

// Returns the advance of the written part, not an end position. Justification 0 centres and 1
// aligns right; other values leave x as given. When drawing, the colour codes change mColor and it
// stays changed on return, so a colour runs on into the next call; DrawWrappedString relies on
// this between lines and restores the colour itself.
int Graphics::DrawCodedString(const std::wstring& text, int x, int y, int width, int justification, bool draw,
                              int offset, int length, int oldColor) {
    Font* font = GetFont();
    if (!font)
        return 0;
    // The line must be measured before its start is known, so the function calls itself once with
    // draw off. With width 100 and a measured 40, centring moves x by 30 and right alignment by
    // 60.
    if (draw && (justification == 0 || justification == 1)) {
        const int measured = DrawCodedString(text, x, y, width, -1, false, offset, length, oldColor);
        x += justification == 0 ? (width - measured) / 2 : width - measured;
    }
    const int size = static_cast<int>(text.size());
    const int begin = offset < 0 ? 0 : (offset > size ? size : offset);
    // Comparing with size - begin avoids adding a huge length to begin, which could overflow. A
    // negative length means up to the end of the text.
    const int end = (length < 0 || length > size - begin) ? size : begin + length;
    if (oldColor == -1)
        oldColor = mColor.ToInt();

    std::wstring piece;
    int advance = 0;
    for (int i = begin; i < end;) {
        const wchar_t c = text[i];
        if (c == L'^' && mWriteColoredString) {
            // The doubled caret is tested before the length check below, so "^^" at the very end
            // of the text still writes one '^'.
            if (i + 1 < end && text[i + 1] == L'^') {
                piece.push_back(L'^');
                i += 2;
                continue;
            }
            if (end - i < kCodeLength)
                break;  // a code cut short ends the writing
            // The pending piece goes out before the colour changes, because it belongs to the
            // previous colour. The closing character of a code is skipped without being looked at.
            if (draw) {
                font->DrawString(this, x + advance, y, piece, mColor, mClipRect);
                Color code;
                // 'o' is no hex digit, so it can mark the named code. Another word starting with
                // 'o' gives black.
                if (text[i + 1] == L'o') {
                    if (text.compare(i + 1, 6, kOldColor) == 0)
                        code = Color(static_cast<uint32_t>(oldColor));
                    else
                        code = Color(0, 0, 0);
                } else {
                    const int r = HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]);
                    const int g = HexDigit(text[i + 3]) * 16 + HexDigit(text[i + 4]);
                    const int b = HexDigit(text[i + 5]) * 16 + HexDigit(text[i + 6]);
                    code = Color(r, g, b);
                }
                // Alpha is left alone, so translucent text stays translucent through its colour
                // codes.
                mColor.mRed = code.mRed;
                mColor.mGreen = code.mGreen;
                mColor.mBlue = code.mBlue;
            }
            // Pieces are measured separately, so the characters on either side of a colour code
            // are not kerned against each other.
            advance += font->StringWidth(piece);
            piece.clear();
            i += kCodeLength;
            continue;
        }
        piece.push_back(c);
        ++i;
    }
    if (draw && !piece.empty())
        font->DrawString(this, x + advance, y, piece, mColor, mClipRect);
    return advance + font->StringWidth(piece);
}

// Wraps greedily in one pass: widths add up until a character overflows the rectangle, then the
// line is written up to the last space or newline, or cut before that character when there was
// none. Returns the height from the rectangle's top to the descent of the last line. lastWidth is
// read as the first line's indent and receives the width of the last line written through the
// unbroken or final path. Without a font it returns 0 and leaves both outputs untouched.
int Graphics::DrawWrappedString(const Rect& rect, const std::wstring& text, int lineSpacing,
                                int justification, int* widest, int charLimit, int* lastWidth) {
    Font* font = GetFont();
    if (!font)
        return 0;
    const DrawRecord::TextBox box(Rect(rect.mX + static_cast<int>(mTransX),
                                       rect.mY + static_cast<int>(mTransY), rect.mWidth, rect.mHeight));
    const Color saved = mColor;
    // Taken once at entry, so "^oldclr^" on a later line still means the colour the text began
    // with. Without the mask a packed value of all ones would equal -1, which DrawCodedString
    // reads as "use the current colour".
    int oldColor = saved.ToInt();
    if (saved.mAlpha == 255)
        oldColor &= 0xFFFFFF;
    const int length = static_cast<int>(text.size());
    if (charLimit < 0)
        charLimit = length;
    int baseline = font->GetAscent() - font->GetAscentPadding();
    if (lineSpacing == -1)
        lineSpacing = font->GetLineSpacing();

    int lineStart = 0;
    int lineWidth = 0;
    wchar_t previous = 0;
    int lastBreak = -1;
    int widestValue = 0;
    int indent = 0;
    if (lastWidth) {
        indent = *lastWidth;
        lineWidth = *lastWidth;
    }
    // Writes text[from, to) cut to the character limit; false when the cut leaves nothing.
    auto write = [&](int from, int to, int& written) {
        // The limit is an index into the whole text, not a count per line. With a limit of 10, a
        // line covering 8 to 15 writes two characters and the next line none.
        const int cut = (to < charLimit ? to : charLimit) - from;
        if (cut <= 0)
            return false;
        written = DrawCodedString(text, rect.mX + indent, rect.mY + baseline, rect.mWidth, justification,
                                  true, from, cut, oldColor);
        return true;
    };

    wchar_t lastRead = 0;
    int i = 0;
    while (i < length) {
        wchar_t ch = text[i];
        lastRead = ch;
        // A colour code adds no width and is no place to break. The jump may pass the end of the
        // text, which simply ends the loop.
        if (mWriteColoredString && ch == L'^' && i + 1 < length) {
            if (text[i + 1] != L'^') {
                i += kCodeLength;
                continue;
            }
            ++i;  // "^^" is one '^'
        }
        if (ch == L' ') {
            lastBreak = i;
        } else if (ch == L'\n') {
            // A newline is handled as a forced overflow: the width is pushed past the rectangle so
            // that the wrapping branch below ends the line here.
            lastBreak = i;
            lineWidth = rect.mWidth + 1;
            ++i;
        }
        lineWidth += font->CharWidthKern(ch, previous);
        previous = ch;
        if (lineWidth <= rect.mWidth) {
            if (ch != L'\n')
                ++i;
            continue;
        }

        if (lastBreak >= 0) {
            // Lines outside the clip are not written but still move the baseline, so the height
            // does not depend on clipping. The extra lineSpacing at the bottom admits a line whose
            // baseline is below the clip while its upper part may still show.
            const int physical = static_cast<int>(rect.mY + baseline + mTransY);
            if (physical >= mClipRect.mY && physical < mClipRect.mY + mClipRect.mHeight + lineSpacing) {
                int written = 0;
                write(lineStart, lastBreak, written);
            }
            const long long sum = static_cast<long long>(indent) + lineWidth;
            if (sum < 0)
                break;
            if (sum > widestValue)
                widestValue = static_cast<int>(sum);
            lineStart = lastBreak + 1;
            // After a soft wrap the spaces at the break are dropped; after a newline they are kept
            // as the next line's indentation. The scan then restarts at lineStart, so characters
            // read past the break are measured again.
            if (ch != L'\n') {
                while (lineStart < length && text[lineStart] == L' ')
                    ++lineStart;
            }
            i = lineStart;
        } else {
            // At least one character is taken, or a rectangle narrower than a glyph would loop
            // forever. With glyphs 10 wide and a width of 25, "abcde" becomes "ab", "cd" and "e".
            if (i == lineStart)
                ++i;
            int written = 0;
            if (!write(lineStart, i, written) || written < 0)
                break;
            if (lastWidth)
                *lastWidth = written;
            if (written > widestValue)
                widestValue = written;
            lineStart = i;
        }
        baseline += lineSpacing;
        lineWidth = 0;
        previous = 0;
        lastBreak = -1;
        indent = 0;
    }

    if (lineStart < length) {
        int written = 0;
        if (write(lineStart, length, written)) {
            if (lastWidth)
                *lastWidth = written;
            if (written > widestValue)
                widestValue = written;
            baseline += lineSpacing;
        }
    } else if (lastRead == L'\n') {
        baseline += lineSpacing;
        if (lastWidth)
            *lastWidth = 0;
    }

    mColor = saved;
    if (widest)
        *widest = widestValue;
    return baseline - lineSpacing + font->GetDescent();
}

// Measures by running the drawing code itself, so both wrap at the same places. The height of 0
// does no harm, since wrapping looks at the width alone.
int Graphics::MeasureWrappedString(int width, const std::wstring& text, int lineSpacing, int* widest) {
    // Laid out on a context without a destination image: nothing becomes visible. The colour-code
    // switch is carried over so the measure matches what this context would write.
    Graphics scratch;
    scratch.SetFont(mFont);
    scratch.SetWriteColoredString(mWriteColoredString);
    return scratch.DrawWrappedString(Rect(0, 0, width, 0), text, lineSpacing, -1, widest);
}

}  // namespace Lark
