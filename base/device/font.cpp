/*
 * Turns a run of single-byte characters into a glyph texture and answers where each character sits
 * in it. The work is done in one pass: the characters are packed row by row into a bitmap in
 * memory, their cells are recorded on the way, and the finished bitmap is then copied into level 0
 * of the texture. Lookups afterwards only read the recorded cells. Building the font again
 * replaces the cells and the texture of the previous run.
 */
#include "base/device/font.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/device/surface.h"
#include "base/foundation/exception.h"
#include "base/imaging/pel_format.h"
#include "platform/font.h"
#include "platform/text.h"

namespace ostra::g::d3d {
namespace {

// The failure text the application shows and logs.
constexpr const char* kNoFont = "Can't create font";
// The lock type the glyph fill asks for: a plain read-write lock.
constexpr std::int32_t kFillLock = 2;

// Static storage, because glyph() returns a reference and needs something lasting to refer to when
// a code has no cell.
const Glyph kNoGlyph{};

std::uint32_t side_for(std::int32_t point_size) {
    if (point_size <= 20)
        return 256;
    if (point_size <= 40)
        return 512;
    return 1024;
}

}  // namespace

Font::Font() = default;

// A font that was never created still has owns_texture_ set, but its pointer is null, and deleting
// null does nothing.
Font::~Font() {
    if (owns_texture_)
        delete texture_;
}

void Font::create(Device* device, const std::string& face, std::int32_t point_size, bool bold, bool italic,
                  std::uint16_t first, std::uint16_t last) {
    device_ = device;
    // The mask keeps each code a valid index into the 256 entries of table_; 0x0141, for example,
    // becomes 0x41.
    first_ = first & 0xFF;
    last_ = last & 0xFF;
    const std::uint32_t s = side_for(point_size);
    side_ = s;
    // Both stores are emptied so that codes outside the new range do not keep cells from an
    // earlier create.
    glyphs_.clear();
    std::fill(std::begin(table_), std::end(table_), Glyph{});

    if (owns_texture_)
        delete texture_;
    texture_ = new Texture(device);
    owns_texture_ = true;
    texture_->create_fitted(s, s, D3DFMT_A4R4G4B4, 1, D3DPOOL_MANAGED, 0, 1, nullptr);
    const float scale = static_cast<float>(texture_->width()) / static_cast<float>(s);

    // The glyphs are drawn white on black into an s × s bitmap first.
    std::vector<std::uint32_t> bitmap(std::size_t{s} * s, 0);
    const int dpi =
        static_cast<int>(std::floor(static_cast<float>(GetDeviceCaps(nullptr, LOGPIXELSY)) * scale));
    const int h = MulDiv(point_size, dpi, 72);
    const std::unique_ptr<platform::FontFace> font =
        platform::FontFace::create(face, -h, bold ? FW_BOLD : FW_NORMAL, italic, false, DEFAULT_CHARSET);
    // The failure is reported before it is thrown, and the report's result decides whether to stop
    // in the debugger first.
    if (!font) {
        const ostra::Exception failure(kNoFont);
        if (ostra::report_failure(OSTRA_HERE, failure))
            ostra::detail::break_into_debugger();
        throw failure;
    }

    const int side = static_cast<int>(s);
    const float fs = static_cast<float>(s);
    int x = 0;
    int y = 0;
    // An int counter can step past 255, so the loop also ends when last_ is 255.
    for (int c = first_; c <= last_; ++c) {
        const char narrow = static_cast<char>(c);
        const std::wstring text = platform::wide_from_cp1251(std::string_view(&narrow, 1));
        const int width = font->text_width(text);
        const int height = font->height();
        // A glyph needs its width plus one pixel of spacing. With a side of 256, a glyph 8 wide
        // still fits at x = 247 (256), but at x = 248 it starts the next row.
        if (x + width + 1 > side) {
            y += height + 1;
            x = 0;
        }
        // The cell is drawn over a black background: clear it, then draw.
        for (int row = std::max(0, y); row < std::min(side, y + height); ++row) {
            // Clamping to the bitmap keeps a cell that runs over an edge from indexing outside the
            // vector.
            for (int col = std::max(0, x); col < std::min(side, x + width); ++col)
                bitmap[std::size_t(row) * s + std::size_t(col)] = 0;
        }
        font->render(text, x, y, bitmap.data(), side, side, side * 4);
        // Dividing by the requested side, not the real texture width, gives 0–1 coordinates: at
        // side 256, x = 10 and width 8 give left 0.0390625 and right 0.0703125.
        const Glyph g{static_cast<float>(x) / fs, static_cast<float>(y) / fs,
                      static_cast<float>(x + width) / fs, static_cast<float>(y + height) / fs};
        glyphs_[static_cast<std::uint16_t>(c)] = g;
        table_[c] = g;
        x += width + 1;
    }
    const auto space = glyphs_.find(32);
    // Multiplying by the side turns the 0–1 width back into pixels.
    space_width_ = space != glyphs_.end() ? (space->second.right - space->second.left) * fs : 0.0f;

    // The texture may have another size or format than asked for: write what fits, through the
    // lock's row pitch, converted to the texture's format.
    std::unique_ptr<Surface> level(texture_->lock_level(0));
    ostra::g::Image::Lock lock(level.get(), kFillLock);
    level->lock(lock, nullptr, kFillLock);
    const std::int32_t id = level->format.id;
    const std::int32_t bytes = ostra::g::pixel_size(id);
    const int rows = std::min(side, static_cast<int>(level->height));
    const int cols = std::min(side, static_cast<int>(level->width));
    for (int row = 0; row < rows; ++row) {
        std::uint8_t* out = lock.pixels + std::ptrdiff_t(row) * lock.pitch;
        for (int col = 0; col < cols; ++col) {
            // Bits 4–7 of the bitmap pixel become the alpha nibble: 0x80 gives 8 and the texel
            // 0x8FFF, white at partial coverage. Zero coverage gives a texel of 0, not transparent
            // white.
            const std::uint32_t v = (bitmap[std::size_t(row) * s + std::size_t(col)] >> 4) & 0xF;
            const std::uint16_t texel = v ? static_cast<std::uint16_t>((v << 12) | 0x0FFF) : 0;
            std::uint32_t value = texel;
            if (id != ostra::g::pel_rgba4444)
                value = ostra::g::convert_pixel(ostra::g::pel_rgba4444, &texel, id);
            std::memcpy(out + std::ptrdiff_t(col) * bytes, &value, static_cast<std::size_t>(bytes));
        }
    }
    // The lock is released before the texture is marked changed and its mip levels are built, so
    // both steps come after the last pixel write.
    level->unlock(lock);
    texture_->mark_changed();
    texture_->build_mip_levels();
}

// The reference points into this font or at kNoGlyph, so a later create changes what a kept
// reference reads.
const Glyph& Font::glyph(std::uint16_t code) const {
    if (code < 256)
        return table_[code];
    const auto found = glyphs_.find(code);
    return found != glyphs_.end() ? found->second : kNoGlyph;
}

}  // namespace ostra::g::d3d
