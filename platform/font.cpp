// System fonts over fontconfig (finding a face by name) and FreeType (metrics and glyphs).

#include "platform/font.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include "platform/internal.h"

// This code finds, measures and draws system fonts, next to two small helpers for scaled integers
// and a fixed 96 dots per inch. FontFace::create maps the wanted name to an installed family, lets
// fontconfig choose a file, opens it with FreeType and hands the face to a FreeTypeFace, which
// owns it. Measuring and drawing both go through glyph(), which renders a character on first use
// and caches it. One non-recursive mutex guards the libraries and the caches: public methods that
// need it take it, and the helpers below them rely on it being held.
int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    std::int64_t product = static_cast<std::int64_t>(a) * b;
    std::int64_t divisor = c;
    if (divisor < 0) {
        divisor = -divisor;
        product = -product;
    }
    // Round half away from zero.
    const std::int64_t half = divisor / 2;
    // Division truncates toward zero, so half the divisor is added away from zero first: 7/2
    // becomes (7+1)/2 = 4 and -7/2 becomes (-7-1)/2 = -4.
    const std::int64_t result = product >= 0 ? (product + half) / divisor : (product - half) / divisor;
    // The accepted range is symmetric, so the lowest int value counts as overflow too.
    if (result > std::numeric_limits<int>::max() || result < -std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(result);
}

int GetDeviceCaps(HDC, int index) {
    return index == LOGPIXELSX || index == LOGPIXELSY ? 96 : 0;
}

namespace {

// The one FreeType library and fontconfig; every call into either is made under this lock.
std::mutex& font_mutex() {
    static std::mutex m;
    return m;
}

// Set-up runs once, on the first call. If FreeType fails to start, the null is kept and later
// calls to create keep answering null.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0)
            l = nullptr;
        // Fontconfig's configuration is process-wide; giving it back at exit keeps leak checkers
        // quiet about it (faces already open do not depend on it).
        if (FcInit())
            std::atexit([] { FcFini(); });
        return l;
    }();
    return lib;
}

// Folds ASCII letters only and leaves other bytes alone, so the result does not depend on the
// locale.
std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    }
    return text;
}

// The faces the program names that Debian does not ship, mapped to metric-alike or
// coverage-alike families that it does.
std::string substitute(const std::string& face) {
    // Only the lookup key is folded; a name without a substitute goes back in the caller's
    // spelling.
    const std::string key = lower(face);
    if (key == "tahoma" || key == "arial unicode ms")
        return "DejaVu Sans";
    if (key == "arial")
        return "Liberation Sans";
    if (key == "courier new")
        return "Liberation Mono";
    return face;
}

constexpr const char* kFallbackFamily = "DejaVu Sans";

struct FontMatch {
    std::string file;
    int index = 0;
    std::string family;
    bool bold = false;    // the file itself is bold
    bool italic = false;  // the file itself is italic or oblique
    bool exact = false;   // the family is the one asked for
};

// Fontconfig answers with the nearest font it has instead of failing on an unknown name, so the
// result records whether the family really is the one asked for. An empty file means there was no
// usable match.
FontMatch match_family(const std::string& family, bool bold, bool italic) {
    FontMatch result;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // FcFontMatch expects both substitutions to have been applied to the pattern: the configured
    // rules first, then defaults for whatever is still unset.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult status = FcResultNoMatch;
    FcPattern* found = FcFontMatch(nullptr, pattern, &status);
    FcPatternDestroy(pattern);
    if (!found)
        return result;
    FcChar8* text = nullptr;
    // The text belongs to the found pattern, so it is copied before that pattern is destroyed.
    if (FcPatternGetString(found, FC_FILE, 0, &text) == FcResultMatch) {
        result.file = reinterpret_cast<const char*>(text);
    }
    FcPatternGetInteger(found, FC_INDEX, 0, &result.index);
    // A font can list several family names, and a match on any of them counts as exact. The first
    // serves as the name when none matches.
    for (int i = 0; FcPatternGetString(found, FC_FAMILY, i, &text) == FcResultMatch; ++i) {
        const std::string name = reinterpret_cast<const char*>(text);
        if (i == 0)
            result.family = name;
        if (lower(name) == lower(family)) {
            result.family = name;
            result.exact = true;
        }
    }
    // These values stand if the pattern lacks the property. A demibold file already counts as bold
    // and is not thickened again.
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(found, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(found, FC_SLANT, 0, &slant);
    result.bold = weight >= FC_WEIGHT_DEMIBOLD;
    result.italic = slant != FC_SLANT_ROMAN;
    FcPatternDestroy(found);
    return result;
}

// A space has an advance but no coverage; a glyph that failed to load is zero throughout and takes
// no room.
struct Glyph {
    int left = 0;  // from the pen to the first column
    int top = 0;   // from the baseline up to the first row
    int width = 0;
    int rows = 0;
    int advance = 0;
    std::vector<std::uint8_t> coverage;  // rows × width
};

// Metrics are settled in the constructor and do not change later. The constructor makes FreeType
// calls without locking, so it must run with the font lock held, as it does in create. The
// destructor takes the lock itself, so a face must not be destroyed by code holding it.
class FreeTypeFace final : public platform::FontFace {
public:
    FreeTypeFace(FT_Face face, FontMatch match, int height, bool bold, bool italic, bool underline)
        : face_(face), family_(std::move(match.family)), file_(std::move(match.file)), underline_(underline) {
        // Bold and slant are imitated only when the chosen file lacks them; otherwise they would
        // be applied twice.
        embolden_ = bold && !match.bold;
        slant_ = italic && !match.italic;

        // Windows measures a cell by the OS/2 table's ascent and descent for Windows.
        double up = face->ascender;
        // FreeType gives the descender as a negative number below the baseline; the sign is turned
        // to get a distance.
        double down = -face->descender;
        if (auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2))) {
            if (os2->usWinAscent + os2->usWinDescent > 0) {
                up = os2->usWinAscent;
                down = os2->usWinDescent;
            }
        }
        const double units = face->units_per_EM > 0 ? face->units_per_EM : 2048.0;
        if (up + down <= 0) {
            up = units * 0.8;
            down = units * 0.2;
        }
        double em = 0;
        // A negative height is the em size in pixels, a positive one the whole cell. With 1000
        // units per em, 900 up and 300 down, a height of 24 gives em = 24 * 1000 / 1200 = 20,
        // hence scale 0.02, ascent 18 and cell height 18 + 6 = 24.
        if (height < 0) {
            em = -static_cast<double>(height);
        } else if (height > 0) {
            em = height * units / (up + down);
        } else {
            em = 12;
        }
        em = std::clamp(em, 1.0, 2048.0);
        scale_ = em / units;
        // Ascent and descent are rounded separately to keep the baseline on a whole row, so the
        // cell can differ slightly from the height asked for.
        ascent_ = static_cast<int>(std::lround(up * scale_));
        height_ = ascent_ + static_cast<int>(std::lround(down * scale_));
        if (height > 0)
            height_ = std::max(height_, 1);
        // Sizes are in 1/64 point, and at 72 dots per inch a point is one pixel, so an em of 20 is
        // passed as 1280.
        FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(em * 64)), 72, 72);
        // Font units count upward and pixel rows downward, hence the sign change: -100 at scale
        // 0.02 is 2 rows below the baseline. A thin line still gets one row.
        underline_top_ = -static_cast<int>(std::lround(face->underline_position * scale_));
        underline_rows_ = std::max(1, static_cast<int>(std::lround(face->underline_thickness * scale_)));
    }
    ~FreeTypeFace() override {
        std::lock_guard lock(font_mutex());
        FT_Done_Face(face_);
    }

    int ascent() const override { return ascent_; }
    int height() const override { return height_; }
    const std::string& family() const override { return family_; }
    const std::string& file() const override { return file_; }

    int char_width(wchar_t c) const override {
        // Even measuring needs the lock, since glyph() may load a character and add it to the
        // cache.
        std::lock_guard lock(font_mutex());
        return glyph(c).advance;
    }

    // Answers the width of the widest line. CR, LF and CR LF each end one line, and the final line
    // is counted after the loop.
    int text_width(std::wstring_view text) const override {
        std::lock_guard lock(font_mutex());
        int widest = 0;
        int line = 0;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const wchar_t c = text[i];
            if (c == L'\r' || c == L'\n') {
                widest = std::max(widest, line);
                line = 0;
                if (c == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n')
                    ++i;
                continue;
            }
            line += glyph(c).advance;
        }
        return std::max(widest, line);
    }

    // The point x, y is the top left of the text cell, and pitch is in bytes. All characters go on
    // one baseline; line breaks are not treated specially as they are in text_width.
    void render(std::wstring_view text, int x, int y, std::uint32_t* pixels, int width, int height,
                int pitch) const override {
        if (!pixels || width <= 0 || height <= 0 || pitch < width * 4)
            return;
        std::lock_guard lock(font_mutex());
        const int baseline = y + ascent_;
        std::int64_t pen = x;
        for (wchar_t c : text) {
            const Glyph& g = glyph(c);
            for (int row = 0; row < g.rows; ++row) {
                // The glyph's top is counted up from the baseline: with y 10, ascent 18 and top
                // 14, the first row lands on 10 + 18 - 14 = 14. Rows and columns outside the
                // buffer are skipped one by one, so text may start or end beyond its edges.
                const std::int64_t py = static_cast<std::int64_t>(baseline) - g.top + row;
                if (py < 0 || py >= height)
                    continue;
                auto* line =
                    reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) + py * pitch);
                for (int col = 0; col < g.width; ++col) {
                    const std::int64_t px = pen + g.left + col;
                    if (px < 0 || px >= width)
                        continue;
                    line[px] = lighten(line[px], g.coverage[static_cast<std::size_t>(row) * g.width + col]);
                }
            }
            pen += g.advance;
        }
        // The pen now stands after the last advance, so the line spans the full text width, spaces
        // included.
        if (underline_) {
            for (int row = 0; row < underline_rows_; ++row) {
                const std::int64_t py = static_cast<std::int64_t>(baseline) + underline_top_ + row;
                if (py < 0 || py >= height)
                    continue;
                auto* line =
                    reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) + py * pitch);
                for (std::int64_t px = std::max<std::int64_t>(x, 0); px < std::min<std::int64_t>(pen, width);
                     ++px) {
                    line[px] = lighten(line[px], 255);
                }
            }
        }
    }

private:
    // White over the pixel by the coverage; the alpha byte stays.
    static std::uint32_t lighten(std::uint32_t pixel, unsigned coverage) {
        if (coverage == 0)
            return pixel;
        std::uint32_t out = pixel & 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const unsigned c = (pixel >> shift) & 0xFF;
            // Adding 127 rounds the division to nearest: a channel of 100 at coverage 128 gains
            // (155 * 128 + 127) / 255 = 78 and becomes 178. Coverage 255 gives exactly 255.
            const unsigned v = c + ((255 - c) * coverage + 127) / 255;
            out |= static_cast<std::uint32_t>(v) << shift;
        }
        return out;
    }

    // Called under the font lock.
    const Glyph& glyph(wchar_t c) const {
        const auto code = static_cast<std::uint32_t>(c);
        // The returned reference stays valid as the cache grows, because unordered_map does not
        // move its elements.
        if (auto it = glyphs_.find(code); it != glyphs_.end())
            return it->second;
        Glyph g;
        // Embedded bitmaps are refused so that there is an outline to thicken or slant. A failed
        // load is cached as an empty glyph and not tried again.
        if (FT_Load_Char(face_, code, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) == 0) {
            FT_GlyphSlot slot = face_->glyph;
            if (embolden_)
                FT_GlyphSlot_Embolden(slot);
            if (slant_)
                FT_GlyphSlot_Oblique(slot);
            // Read after emboldening, which can widen the advance. It is in 1/64 pixel and rounded
            // to nearest: 544, or 8.5 pixels, becomes (544 + 32) >> 6 = 9.
            g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
            // If rendering fails, the glyph keeps its advance and leaves a gap instead of shifting
            // the text.
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 &&
                slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                const FT_Bitmap& bitmap = slot->bitmap;
                g.left = slot->bitmap_left;
                g.top = slot->bitmap_top;
                g.width = static_cast<int>(bitmap.width);
                g.rows = static_cast<int>(bitmap.rows);
                g.coverage.resize(static_cast<std::size_t>(g.width) * g.rows);
                for (int row = 0; row < g.rows; ++row) {
                    // FreeType rows may be padded to the pitch; copying row by row packs them to
                    // exactly the width, as render indexes them.
                    const unsigned char* source =
                        bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
                    std::copy(source, source + g.width,
                              g.coverage.begin() + static_cast<std::ptrdiff_t>(row) * g.width);
                }
            }
        }
        return glyphs_.emplace(code, std::move(g)).first->second;
    }

    FT_Face face_;
    std::string family_;
    std::string file_;
    bool underline_;
    bool embolden_ = false;
    bool slant_ = false;
    double scale_ = 1;
    int ascent_ = 0;
    int height_ = 0;
    int underline_top_ = 0;
    int underline_rows_ = 1;
    // Mutable because the const measuring and drawing methods fill it. Entries stay until the face
    // is destroyed.
    mutable std::unordered_map<std::uint32_t, Glyph> glyphs_;
};

}  // namespace

namespace platform {

std::unique_ptr<FontFace> FontFace::create(const std::string& face, int height, int weight, bool italic,
                                           bool underline, int /*charset*/) {
    const bool bold = weight >= 600;
    // Held until the return, so it also covers the FreeType calls in the constructor of the new
    // face.
    std::lock_guard lock(font_mutex());
    FT_Library lib = library();
    if (!lib)
        return nullptr;
    const std::string wanted = substitute(face);
    FontMatch match = match_family(wanted, bold, italic);
    // The fallback's own match is not tested for exactness: whatever file fontconfig offers for it
    // is used. The diagnostic key is folded, so "Verdana" and "VERDANA" share one message.
    if (!match.exact) {
        detail::diagnostic_once(
            "font:" + lower(face),
            "platform: no font \"" + face + "\" on this system; using " + kFallbackFamily + " in its place");
        match = match_family(kFallbackFamily, bold, italic);
    }
    if (match.file.empty())
        return nullptr;
    FT_Face ft_face = nullptr;
    if (FT_New_Face(lib, match.file.c_str(), match.index, &ft_face) != 0)
        return nullptr;
    if (!FT_IS_SCALABLE(ft_face)) {
        // No FreeTypeFace owns the face yet, so it is released by hand here.
        FT_Done_Face(ft_face);
        return nullptr;
    }
    return std::make_unique<FreeTypeFace>(ft_face, std::move(match), height, bold, italic, underline);
}

}  // namespace platform
