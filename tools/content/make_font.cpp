// varnwick-content-font: makes an image font from a TrueType font: the glyphs of some character
// ranges rendered by FreeType at one pixel size, packed into one layer image (white, coverage in
// alpha, a PNG file) and described by a font descriptor that the engine's image fonts read.
//
//     varnwick-content-font --ttf FILE --size PIXELS --name NAME --out FOLDER
//                           [--ranges 0x20-0x7E,0x410-0x44F] [--shadow]
//
// Writes FOLDER/NAME.txt and FOLDER/NAME.png. The descriptor is 8-bit text when every character
// lies below U+0100 and UTF-16 (little-endian, with its byte-order prefix) otherwise. With
// --shadow a second layer draws every glyph once more, black and one pixel down and right, before
// the first. Kerning pairs of the font's kerning table between the characters are kept. The
// output depends only on the inputs and the FreeType version, so running it again gives the same
// files.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

// Glyphs are packed left to right into rows no wider than this, one pixel apart.
constexpr int kImageWidth = 512;

struct Options {
    std::string ttf, name, out;
    int size = 16;
    std::vector<std::pair<unsigned, unsigned>> ranges{{0x20, 0x7E}};
    // Characters drawn with another character's glyph (a smile under a digit, for fonts whose
    // texts pick a picture by number).
    std::vector<std::pair<unsigned, unsigned>> drawn_as;
    bool shadow = false;
};

struct Glyph {
    unsigned code;
    int x = 0, y = 0, w = 0, h = 0;  // in the image
    int offsetX = 0, offsetY = 0;
    int advance = 0;
    std::vector<std::uint8_t> coverage;  // w × h
};

[[noreturn]] void Fail(const std::string& text) {
    std::fprintf(stderr, "varnwick-content-font: %s\n", text.c_str());
    std::exit(1);
}

bool ParseRanges(const std::string& text, std::vector<std::pair<unsigned, unsigned>>& ranges) {
    ranges.clear();
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = item.find('-');
        if (dash == std::string::npos)
            return false;
        const std::string low = item.substr(0, dash), high = item.substr(dash + 1);
        char* end = nullptr;
        const unsigned long first = std::strtoul(low.c_str(), &end, 0);
        if (low.empty() || *end)
            return false;
        const unsigned long last = std::strtoul(high.c_str(), &end, 0);
        if (high.empty() || *end || first > last || last > 0xFFFF)
            return false;
        ranges.emplace_back(static_cast<unsigned>(first), static_cast<unsigned>(last));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return !ranges.empty();
}

Options ParseOptions(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Fail(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--ttf")
            o.ttf = value();
        else if (arg == "--size")
            o.size = std::atoi(value().c_str());
        else if (arg == "--name")
            o.name = value();
        else if (arg == "--out")
            o.out = value();
        else if (arg == "--ranges") {
            if (!ParseRanges(value(), o.ranges))
                Fail("ranges are written FIRST-LAST[,FIRST-LAST...] with codes up to 0xFFFF");
        } else if (arg == "--as") {
            const std::string text = value();
            const std::size_t equals = text.find('=');
            const std::string target = text.substr(0, equals);
            const std::string source = equals == std::string::npos ? std::string() : text.substr(equals + 1);
            char* end_target = nullptr;
            char* end_source = nullptr;
            const unsigned long code = std::strtoul(target.c_str(), &end_target, 0);
            const unsigned long glyph = std::strtoul(source.c_str(), &end_source, 0);
            if (target.empty() || source.empty() || *end_target || *end_source || code > 0xFFFF ||
                glyph > 0xFFFF)
                Fail("--as is written CODE=GLYPH, both codes up to 0xFFFF");
            o.drawn_as.emplace_back(static_cast<unsigned>(code), static_cast<unsigned>(glyph));
        } else if (arg == "--shadow")
            o.shadow = true;
        else
            Fail("unknown argument " + arg);
    }
    if (o.ttf.empty() || o.name.empty() || o.out.empty() || o.size < 4 || o.size > 256)
        Fail(
            "usage: --ttf FILE --size PIXELS(4-256) --name NAME --out FOLDER [--ranges A-B,...] "
            "[--as CODE=GLYPH ...] [--shadow]");
    return o;
}

// A character as a quoted descriptor value: quotes and backslashes are written so that the
// descriptor's file reader and tokenizer give the character back.
std::u16string Quoted(unsigned code) {
    if (code == '\'')
        return u"\"'\"";
    if (code == '\\')
        return u"'\\\\'";
    return std::u16string(u"'") + static_cast<char16_t>(code) + u"'";
}

std::u16string Number(long value) {
    const std::string s = std::to_string(value);
    return std::u16string(s.begin(), s.end());
}

std::u16string Ascii(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

// "(a, b, ...)" over several lines, each item written by `item`.
template <typename Item>
std::u16string List(std::size_t count, Item item) {
    std::u16string text = u"(";
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            text += (i % 8 == 0) ? u",\n    " : u", ";
        text += item(i);
    }
    return text + u")";
}

void WriteDescriptor(const std::string& path, const std::u16string& text, bool wide) {
    std::ofstream out(path, std::ios::binary);
    if (wide) {
        out.put(static_cast<char>(0xFF)).put(static_cast<char>(0xFE));
        for (char16_t c : text)
            out.put(static_cast<char>(c & 0xFF)).put(static_cast<char>(c >> 8));
    } else {
        for (char16_t c : text)
            out.put(static_cast<char>(c));
    }
    if (!out)
        Fail("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = ParseOptions(argc, argv);

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        Fail("FreeType does not start");
    if (FT_New_Face(library, o.ttf.c_str(), 0, &face) != 0)
        Fail("cannot open " + o.ttf);
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(o.size)) != 0)
        Fail("the face has no size " + std::to_string(o.size));
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);

    // Render and pack.
    std::vector<Glyph> glyphs;
    int penX = 0, rowY = 0, rowHeight = 0;
    for (const auto& [first, last] : o.ranges) {
        for (unsigned code = first; code <= last; ++code) {
            unsigned glyph = code;
            for (const auto& [target, source] : o.drawn_as)
                if (target == code)
                    glyph = source;
            if (FT_Get_Char_Index(face, glyph) == 0)
                continue;  // the face does not have it
            if (FT_Load_Char(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
                continue;
            const FT_GlyphSlot slot = face->glyph;
            Glyph g;
            g.code = code;
            g.w = static_cast<int>(slot->bitmap.width);
            g.h = static_cast<int>(slot->bitmap.rows);
            g.offsetX = slot->bitmap_left;
            g.offsetY = ascent - slot->bitmap_top;
            g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
            for (int row = 0; row < g.h; ++row)
                for (int col = 0; col < g.w; ++col)
                    g.coverage.push_back(slot->bitmap.buffer[row * slot->bitmap.pitch + col]);
            if (penX + g.w > kImageWidth) {
                penX = 0;
                rowY += rowHeight + 1;
                rowHeight = 0;
            }
            g.x = penX;
            g.y = rowY;
            penX += g.w + 1;
            rowHeight = std::max(rowHeight, g.h);
            glyphs.push_back(std::move(g));
        }
    }
    if (glyphs.empty())
        Fail("the face has none of the characters asked for");
    const int imageHeight = std::max(1, rowY + rowHeight);

    // The layer image: white, the coverage as alpha.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kImageWidth) * imageHeight, 0x00FFFFFF);
    for (const Glyph& g : glyphs)
        for (int row = 0; row < g.h; ++row)
            for (int col = 0; col < g.w; ++col)
                pixels[(g.y + row) * kImageWidth + g.x + col] =
                    (static_cast<std::uint32_t>(g.coverage[row * g.w + col]) << 24) | 0xFFFFFF;
    const std::string imageName = o.name + ".png";
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = kImageWidth;
    png.height = static_cast<png_uint_32>(imageHeight);
    png.format = PNG_FORMAT_BGRA;
    if (!png_image_write_to_file(&png, (o.out + "/" + imageName).c_str(), 0, pixels.data(), 0, nullptr))
        Fail("cannot write " + o.out + "/" + imageName);

    // Kerning pairs between the characters, as the descriptor's signed bytes hold them.
    std::vector<std::pair<std::u16string, int>> kerning;
    if (FT_HAS_KERNING(face)) {
        for (const Glyph& a : glyphs) {
            for (const Glyph& b : glyphs) {
                FT_Vector k{};
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a.code), FT_Get_Char_Index(face, b.code),
                                   FT_KERNING_DEFAULT, &k) != 0)
                    continue;
                const int pixels = static_cast<int>(k.x >= 0 ? (k.x + 32) >> 6 : -((-k.x + 32) >> 6));
                if (pixels != 0 && a.code != '\'' && a.code != '\\' && b.code != '\'' && b.code != '\\')
                    kerning.push_back({std::u16string{u'\'', static_cast<char16_t>(a.code),
                                                      static_cast<char16_t>(b.code), u'\''},
                                       std::clamp(pixels, -128, 127)});
            }
        }
    }

    bool wide = false;
    for (const Glyph& g : glyphs)
        wide = wide || g.code > 0xFF;

    std::u16string d;
    d += u"# Image font \"" + Ascii(o.name) + u"\": " + Ascii(face->family_name ? face->family_name : "?") +
         u" " + Ascii(face->style_name ? face->style_name : "") + u" at " + Number(o.size) +
         u" pixels, made by varnwick-content-font.\n";
    d += u"SetDefaultPointSize " + Number(o.size) + u";\n\n";
    d += u"Define Chars " + List(glyphs.size(), [&](std::size_t i) { return Quoted(glyphs[i].code); }) +
         u";\n\n";
    d += u"CreateLayer Main;\n";
    d += u"LayerSetImage Main '" + Ascii(imageName) + u"';\n";
    d += u"LayerSetPointSize Main " + Number(o.size) + u";\n";
    d += u"LayerSetAscent Main " + Number(ascent) + u";\n";
    d += u"LayerSetCharOffsets Main Chars " +
         List(glyphs.size(),
              [&](std::size_t i) {
                  // Started from a string of its own: a literal joined to a temporary string draws a
                  // false overlap warning from the optimiser.
                  std::u16string pair = u"(";
                  pair += Number(glyphs[i].offsetX) + u", " + Number(glyphs[i].offsetY) + u")";
                  return pair;
              }) +
         u";\n";
    d += u"LayerSetImageMap Main Chars " +
         List(glyphs.size(),
              [&](std::size_t i) {
                  const Glyph& g = glyphs[i];
                  std::u16string box = u"(";
                  box += Number(g.x) + u", " + Number(g.y) + u", " + Number(g.w) + u", " + Number(g.h) + u")";
                  return box;
              }) +
         u";\n";
    d += u"LayerSetCharWidths Main Chars " +
         List(glyphs.size(), [&](std::size_t i) { return Number(glyphs[i].advance); }) + u";\n";
    if (!kerning.empty()) {
        d += u"LayerSetKerningPairs Main " +
             List(kerning.size(), [&](std::size_t i) { return kerning[i].first; }) + u"\n    " +
             List(kerning.size(), [&](std::size_t i) { return Number(kerning[i].second); }) + u";\n";
    }
    if (o.shadow) {
        d += u"\n# The shadow: the same glyphs, black, one pixel down and right, drawn first.\n";
        d += u"CreateLayerFrom Shadow Main;\n";
        d += u"LayerSetOffset Shadow (1, 1);\n";
        d += u"LayerSetColorMult Shadow (0, 0, 0, 0.75);\n";
        d += u"LayerSetBaseOrder Shadow -1;\n";
    }
    WriteDescriptor(o.out + "/" + o.name + ".txt", d, wide);

    std::printf("%s/%s.txt: %zu characters, %zu kerning pairs, image %d x %d\n", o.out.c_str(),
                o.name.c_str(), glyphs.size(), kerning.size(), kImageWidth, imageHeight);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return 0;
}
