/*
 * Measures text through a platform font face and draws it through an image font rendered from that
 * face. The constructors settle the face and take its ascent and height, and a failed face makes
 * StringWidth return 0. The first draw calls ToImageFont, which renders the characters as a single
 * row of cells and then describes the same cells in a font layer. Both passes index one character
 * list, so its order fixes where a glyph is found.
 */
#include "engine/font/SysFont.h"

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/font/FontData.h"
#include "engine/font/ImageFont.h"
#include "engine/graphics/MemoryImage.h"
#include "platform/font.h"

namespace Lark {

namespace {

// The rendered ranges: U+001F-U+00FF, then U+0400-U+04FF.
constexpr wchar_t kFirstRangeStart = 0x1F, kFirstRangeEnd = 0xFF;
constexpr wchar_t kSecondRangeStart = 0x400, kSecondRangeEnd = 0x4FF;
// Cells of twice the width of 'W' side by side; the image is this many widths of 'W' wide.
constexpr int kImageWidthInW = 1028;

std::atomic<int> gMeasureCount{0};

// The position in this list is the glyph's cell number in the image: U+001F is 0, U+00FF is 224,
// U+0400 is 225 and U+04FF is 480.
std::vector<wchar_t> RenderedCharacters() {
    std::vector<wchar_t> chars;
    for (wchar_t c = kFirstRangeStart; c <= kFirstRangeEnd; ++c)
        chars.push_back(c);
    for (wchar_t c = kSecondRangeStart; c <= kSecondRangeEnd; ++c)
        chars.push_back(c);
    return chars;
}

}  // namespace

SysFont::SysFont(const std::string& face, int pointSize, bool bold, bool italic, bool underline)
    : SysFont(nullptr, face, pointSize, RUSSIAN_CHARSET, bold, italic, underline) {}

// The height is negated to ask for a character height rather than a cell height. MulDiv rounds to
// nearest: 10 points at 96 dots per inch give 960 / 72 = 13.33, so -13.
SysFont::SysFont(FontHost* host, const std::string& face, int pointSize, int charset, bool bold, bool italic,
                 bool underline)
    : mHost(host),
      mFace(face),
      mHeightRequest(-MulDiv(pointSize, GetDeviceCaps(nullptr, LOGPIXELSY), 72)),
      mWeight(bold ? FW_BOLD : FW_NORMAL),
      mItalic(italic),
      mUnderline(underline),
      mCharset(charset) {
    mFontFace = platform::FontFace::create(mFace, mHeightRequest, mWeight, mItalic, mUnderline, mCharset);
    if (mFontFace) {
        mAscent = mFontFace->ascent();
        mHeight = mFontFace->height();
    }
}

SysFont::SysFont(std::unique_ptr<platform::FontFace> face, int heightRequest)
    : mHeightRequest(heightRequest), mFontFace(std::move(face)) {
    if (mFontFace) {
        mFace = mFontFace->family();
        mAscent = mFontFace->ascent();
        mHeight = mFontFace->height();
    }
}

// The unnamed int only tells this constructor from the deleted copy constructor. mImageFont is
// left null because a unique_ptr cannot be shared.
SysFont::SysFont(const SysFont& other, int)
    : Font(other),
      mHost(other.mHost),
      mFace(other.mFace),
      mHeightRequest(other.mHeightRequest),
      mWeight(other.mWeight),
      mItalic(other.mItalic),
      mUnderline(other.mUnderline),
      mCharset(other.mCharset),
      mFontFace(other.mFontFace) {}

// Defined here, where ImageFont is a complete type, because the header only declares it and the
// unique_ptr has to delete it.
SysFont::~SysFont() = default;

int SysFont::GetMeasureCount() {
    return gMeasureCount.load();
}

int SysFont::StringWidth(const std::wstring& text) {
    if (text.empty() || !mFontFace)
        return 0;
    ++gMeasureCount;
    return mFontFace->text_width(text);
}

bool SysFont::HasChar(wchar_t c) {
    const bool rendered =
        (c >= kFirstRangeStart && c <= kFirstRangeEnd) || (c >= kSecondRangeStart && c <= kSecondRangeEnd);
    // The range test comes first, so a character outside the ranges costs no platform measurement.
    return rendered && StringWidth(std::wstring(1, c)) > 0;
}

void SysFont::DrawString(Graphics* g, int x, int y, const std::wstring& text, const Color& color,
                         const Rect& clip) {
    if (!mImageFont)
        mImageFont.reset(ToImageFont());
    mImageFont->DrawString(g, x, y, text, color, clip);
}

Font* SysFont::Duplicate() {
    // The face is shared: it is immutable and safe to use from any thread, so the copy measures and
    // renders exactly as a face made again from the same settings would.
    return new SysFont(*this, 0);
}

ImageFont* SysFont::ToImageFont() {
    const int w = std::max(0, CharWidth(L'W'));
    const int h = std::max(0, mHeight);
    const int cell = 2 * w;
    // The 481 cells need 962 widths of 'W', so the row fits within the 1028.
    const int width = kImageWidthInW * w;
    const int height = 2 * h;
    const std::vector<wchar_t> chars = RenderedCharacters();

    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0);
    if (mFontFace && width > 0 && height > 0) {
        // The pen starts a quarter cell in and half a line down, which leaves a margin around the
        // glyph. With w = 10 and h = 16 the cell is 20, and U+0021 (k = 2) is drawn at x = 5 + 40
        // = 45, y = 8.
        for (std::size_t k = 0; k < chars.size(); ++k)
            mFontFace->render(std::wstring(1, chars[k]), cell / 4 + static_cast<int>(k) * cell, h / 2,
                              pixels.data(), width, height, width * 4);
    }
    // White, with the coverage the renderer left in the low byte as alpha.
    for (std::uint32_t& p : pixels)
        p = ((p & 0xFF) << 24) | 0xFFFFFF;
    auto* image = new MemoryImage();
    if (width > 0 && height > 0)
        image->SetBits(pixels.data(), width, height);

    auto* font = new ImageFont(image);
    FontLayer& layer = font->mFontData->mLayers.front();
    // The image constructor took these from the image, which is twice the line height, so the
    // face's own metrics replace them.
    layer.mAscent = mAscent;
    layer.mHeight = mHeight;
    layer.MakeChar(0);
    layer.MakeChar(kSecondRangeStart);
    for (std::size_t k = 0; k < chars.size(); ++k) {
        CharData* data = layer.MakeChar(chars[k]);
        data->mImageX = static_cast<int>(k) * cell;
        data->mImageY = 0;
        data->mImageWidth = cell;
        data->mImageHeight = height;
        // The offsets take back the margins left when rendering (-5 and -8 for w = 10, h = 16),
        // while mWidth advances the pen by the character's width, not the cell's.
        data->mOffsetX = -(cell / 4);
        data->mOffsetY = -(h / 2);
        data->mWidth = CharWidth(chars[k]);
    }
    // This must follow the loop, because the active layers copy the glyph rectangles. The flag
    // then keeps the next use from rebuilding them.
    font->GenerateActiveFontLayers();
    font->mActiveLayersValid = true;
    return font;
}

}  // namespace Lark
