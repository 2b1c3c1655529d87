/*
 * Draws images and text into rectangles and keeps costly results between draws. The base holds the
 * rectangle, tells its subclass about moves and resizes through hooks, and passes a draw on only
 * while the spot is visible. Single-line text keeps a rendered image, which a new text, font or
 * colour drops. Wrapped text keeps its laid-out lines, where an empty list means that layout must
 * run before the next use. Rendering and wrapping thus wait until a draw or a query needs them.
 * Text shows only once it has a font.
 */
#include "framework/gui/spots.h"

#include <algorithm>
#include <utility>

#include "base/foundation/profiler.h"
#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

namespace ostra::lark {

namespace {

const Lark::Color kOpaqueWhite(255, 255, 255, 255);
const Lark::Color kOpaqueBlack(0, 0, 0, 255);

// Alpha counts too: white at alpha 128 differs from kOpaqueWhite, so an image with that colour is
// drawn tinted.
bool same_color(const Lark::Color& a, const Lark::Color& b) {
    return a.mRed == b.mRed && a.mGreen == b.mGreen && a.mBlue == b.mBlue && a.mAlpha == b.mAlpha;
}

// Replaces every occurrence, searching again from the start after each replacement.
void replace_all(std::wstring& text, const std::wstring& from, const std::wstring& to) {
    // Ends because no replacement used here contains its own search string; a new pair must keep
    // to that, and `from` must not be empty.
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from))
        text.replace(at, from.size(), to);
}

}  // namespace

std::wstring expand_text_escapes(std::wstring text) {
    replace_all(text, L"\\n", L"\n");
    replace_all(text, L"&quot;", L"\"");
    replace_all(text, L"\\t", L"    ");
    return text;
}

// ---- BasicSpot -----------------------------------------------------------------------------------

BasicSpot::BasicSpot() : rect_(std::make_unique<SpotRect>()) {}
BasicSpot::~BasicSpot() = default;

void BasicSpot::draw(Lark::Graphics* g) {
    if (rect_->visible)
        on_draw(g);
}

void BasicSpot::set_position(const Point& p) {
    SpotRect& r = *rect_;
    if (p.x != r.left || p.y != r.top) {
        const int dx = p.x - r.left, dy = p.y - r.top;
        // Shifting opposite edges by the same amount keeps the size: a spot from 10 to 50 moved to
        // x 30 gets dx 20 and ends at 70.
        r.left += dx, r.right += dx;
        r.top += dy, r.bottom += dy;
    }
    on_moved();
}

void BasicSpot::set_dimensions(const Size& d) {
    SpotRect& r = *rect_;
    if (d.width == r.right - r.left && d.height == r.bottom - r.top)
        return;
    r.right = r.left + d.width;
    r.bottom = r.top + d.height;
    on_resized();
}

// Takes over the four edges but not n.visible, so a hidden spot stays hidden.
void BasicSpot::set_rect(const SpotRect& n) {
    SpotRect& r = *rect_;
    if (n.left == r.left && n.top == r.top && n.right == r.right && n.bottom == r.bottom)
        return;
    // Both flags compare with the old edges, so they must be worked out before those are
    // overwritten.
    const bool moved = n.left != r.left || n.top != r.top;
    const bool resized = n.right - n.left != r.right - r.left || n.bottom - n.top != r.bottom - r.top;
    r.left = n.left, r.top = n.top, r.right = n.right, r.bottom = n.bottom;
    if (moved)
        on_moved();
    if (resized)
        on_resized();
}

// ---- ImageSpot -----------------------------------------------------------------------------------

struct ImageSpot::Data {
    boost::shared_ptr<Lark::Image> image;
    bool centered = false;
    Lark::Color color = kOpaqueWhite;
    float scale = 1.0f;
    bool mirror = false;
};

ImageSpot::ImageSpot() : data_(std::make_unique<Data>()) {}
ImageSpot::~ImageSpot() = default;

void ImageSpot::set_image(const boost::shared_ptr<Lark::Image>& image) {
    data_->image = image;
}
const boost::shared_ptr<Lark::Image>& ImageSpot::image() const noexcept {
    return data_->image;
}
Size ImageSpot::get_image_dimensions() const {
    return data_->image ? Size{data_->image->GetWidth(), data_->image->GetHeight()} : Size{0, 0};
}
void ImageSpot::set_centered(bool centered) {
    data_->centered = centered;
}
void ImageSpot::set_color(const Lark::Color& color) {
    data_->color = color;
}
const Lark::Color& ImageSpot::color() const noexcept {
    return data_->color;
}
void ImageSpot::set_scale(float scale) {
    data_->scale = scale;
}
float ImageSpot::scale() const noexcept {
    return data_->scale;
}
void ImageSpot::set_mirror(bool mirror) {
    data_->mirror = mirror;
}
bool ImageSpot::is_mirrored() const noexcept {
    return data_->mirror;
}

void ImageSpot::on_draw(Lark::Graphics* g) {
    Lark::Image* image = data_->image.get();
    if (!image)
        return;
    const SpotRect& r = get_position();
    const Size size = get_dimensions();
    const int iw = image->GetWidth(), ih = image->GetHeight();
    int x = r.left, y = r.top;
    if (data_->centered) {
        x = r.left + (size.width - iw) / 2;
        y = r.top + (size.height - ih) / 2;
    }
    const bool tint = !same_color(data_->color, kOpaqueWhite);
    // The colour and the colorize flag belong to the caller's Graphics, so they are saved here and
    // put back below; otherwise later draws would inherit the tint.
    const Lark::Color saved_color = g->GetColor();
    const bool saved_colorize = g->GetColorizeImages();
    if (tint) {
        g->SetColor(data_->color);
        g->SetColorizeImages(true);
    }
    const float s = data_->scale;
    if (s == 1.0f) {
        // At scale 1 the source is cut to the spot: a smaller spot uses only the image's top-left
        // part, and one of size 0 leaves nothing to draw.
        const Lark::Rect src(0, 0, std::min(size.width, iw), std::min(size.height, ih));
        g->DrawImageMirror(image, x, y, src, data_->mirror);
    } else {
        // Scaled drawing takes the whole image whatever the spot's size. The corner moves by half
        // the change in size, which keeps the centre in place: an image 100 wide at scale 0.5
        // starts 25 further right and is 50 wide.
        const Lark::Rect dest(x + static_cast<int>((1.0 - s) * iw * 0.5 + 0.5),
                              y + static_cast<int>((1.0 - s) * ih * 0.5 + 0.5),
                              static_cast<int>(iw * s + 0.5), static_cast<int>(ih * s + 0.5));
        g->DrawImageMirror(image, dest, Lark::Rect(0, 0, iw, ih), data_->mirror);
    }
    if (tint) {
        g->SetColor(saved_color);
        g->SetColorizeImages(saved_colorize);
    }
}

// ---- StringSpot ----------------------------------------------------------------------------------

struct StringSpot::Data {
    std::wstring text;
    boost::shared_ptr<Lark::Font> font;
    Lark::Color color = kOpaqueBlack;
    bool centered = false;
    float angle = 0;
    // Null until a draw needs it. Text, font and colour are baked in, so a change of any of them
    // must reset it.
    std::unique_ptr<Lark::MemoryImage> image;
    Size text_size{0, 0};

    // Runs on each change of text or font, so get_text_size is current before the first draw. The
    // extra 20 leave room around the text, which on_draw starts at x 10: a text 80 wide gets an
    // image 100 wide.
    void measure() {
        if (!font || text.empty())
            text_size = Size{0, 0};
        else
            text_size = Size{font->StringWidth(text) + 20, font->GetHeight()};
    }
};

StringSpot::StringSpot() : data_(std::make_unique<Data>()) {}
StringSpot::~StringSpot() = default;

void StringSpot::set_text(const std::wstring& text) {
    if (text == data_->text)
        return;
    data_->text = text;
    data_->measure();
    data_->image.reset();
}

const std::wstring& StringSpot::text() const noexcept {
    return data_->text;
}

void StringSpot::set_font(const boost::shared_ptr<Lark::Font>& font) {
    if (font == data_->font)
        return;
    data_->font = font;
    data_->measure();
    data_->image.reset();
}

const boost::shared_ptr<Lark::Font>& StringSpot::font() const noexcept {
    return data_->font;
}

void StringSpot::set_color(const Lark::Color& color) {
    if (!same_color(color, data_->color))
        data_->image.reset();
    data_->color = color;
}

const Lark::Color& StringSpot::color() const noexcept {
    return data_->color;
}
void StringSpot::set_centered() {
    data_->centered = true;
}
bool StringSpot::is_centered() const noexcept {
    return data_->centered;
}
void StringSpot::set_angle(float angle) {
    data_->angle = angle;
}
float StringSpot::angle() const noexcept {
    return data_->angle;
}
Size StringSpot::get_text_size() const noexcept {
    return data_->text_size;
}

void StringSpot::on_draw(Lark::Graphics* g) {
    Data& d = *data_;
    if (d.text.empty() || !d.font)
        return;
    if (!d.image) {
        // Rendered once: later draws only blit, rotated or not.
        d.image = std::make_unique<Lark::MemoryImage>();
        d.image->Create(d.text_size.width, d.text_size.height);
        Lark::Graphics ig(d.image.get());
        d.font->DrawString(&ig, 10, d.font->GetAscent(), d.text, d.color,
                           Lark::Rect(0, 0, d.font->StringWidth(d.text), d.font->GetHeight()));
    }
    const SpotRect& r = get_position();
    const int iw = d.image->GetWidth(), ih = d.image->GetHeight();
    const Lark::Rect src(0, 0, std::min(r.right - r.left, iw), ih);
    // Centring uses the cut width: with left at 200 and 60 of a 100 wide image showing, drawing
    // starts at 170.
    const int x = d.centered ? r.left - src.mWidth / 2 : r.left;
    const int y = r.top;
    // A rotated draw takes the whole image and turns it about its own centre, without the cut to
    // the spot's width.
    if (d.angle != 0)
        g->DrawImageRotated(d.image.get(), x, y, static_cast<double>(d.angle), iw / 2, ih / 2);
    else
        g->DrawImage(d.image.get(), x, y, src);
}

void note_counter(Lark::Graphics* g, const StringSpot& spot, const std::string& name) {
    if (!g || !Lark::DrawRecord::Enabled() || spot.text().empty())
        return;
    const SpotRect& r = spot.get_position();
    const Size size = spot.get_dimensions();
    // Centred as in on_draw, but by the spot's width, so the noted box is as exact as the spot's
    // size.
    const int left = spot.is_centered() ? r.left - size.width / 2 : r.left;
    Lark::DrawRecordEntry entry;
    entry.mKind = "counter";
    entry.mName = name;
    entry.mText = Lark::DrawRecord::Utf8(spot.text());
    entry.mInk = Lark::Rect(static_cast<int>(g->GetTransX()) + left, static_cast<int>(g->GetTransY()) + r.top,
                            size.width, size.height);
    entry.mBox = entry.mInk;
    entry.mClip = g->GetClipRect();
    Lark::DrawRecord::Add(g, std::move(entry));
}

// ---- TextSpot ------------------------------------------------------------------------------------

struct TextSpot::Data {
    std::wstring text;
    // Set by set_plain_text: the text is shown as it was given, and a set_text of the same
    // characters still expands them.
    bool plain = false;
    boost::shared_ptr<Lark::Font> font;
    Lark::Color color = kOpaqueBlack;
    int align = 0;
    int block_hor = 0;
    int block_ver = 0;
    int shown = 0;
    int fading = 0;
    float fading_factor = 0.5f;
    Size block{0, 0};
    bool break_long_words = true;
    Point indent{0, 0};
    boost::function<void()> on_changed;
    // Empty means not laid out. A text that gives no lines, being empty or without a font, stays
    // in that state even after layout_.
    std::vector<TextLine> lines;
};

TextSpot::TextSpot() : data_(std::make_unique<Data>()) {}
TextSpot::~TextSpot() = default;

void TextSpot::set_text(const std::wstring& text) {
    Data& d = *data_;
    // Compares with the expanded text. One holding a backslash and "n" never equals its stored
    // form, so passing it again stores it and calls the handler again.
    if (!d.plain && text == d.text)
        return;
    store_text_(expand_text_escapes(text), false);
}

void TextSpot::set_plain_text(const std::wstring& text) {
    Data& d = *data_;
    if (d.plain && text == d.text)
        return;
    store_text_(text, true);
}

void TextSpot::store_text_(std::wstring text, bool plain) {
    Data& d = *data_;
    d.text = std::move(text);
    d.plain = plain;
    d.lines.clear();
    // Ends a reveal in progress: the whole text shows until the owner sets a shown length again,
    // as StaticText::set_text does.
    d.shown = static_cast<int>(d.text.size());
    if (d.on_changed) {
        // The copy keeps the function alive if the handler installs another one on this spot. It
        // runs last, so it sees the new text with the old lines dropped.
        boost::function<void()> handler = d.on_changed;
        handler();
    }
}

const std::wstring& TextSpot::text() const noexcept {
    return data_->text;
}

void TextSpot::set_font(const boost::shared_ptr<Lark::Font>& font) {
    // The same font again (a button sets its state's font before each drawing) keeps the lines.
    if (font == data_->font)
        return;
    data_->font = font;
    data_->lines.clear();
}

const boost::shared_ptr<Lark::Font>& TextSpot::font() const noexcept {
    return data_->font;
}

void TextSpot::set_color(const Lark::Color& color) {
    ostra::ProfileScope scope("TextSpotProp::set_color");
    data_->color = color;
}

const Lark::Color& TextSpot::color() const noexcept {
    return data_->color;
}
void TextSpot::set_align(int align) {
    data_->align = align;
}
int TextSpot::align() const noexcept {
    return data_->align;
}
void TextSpot::set_rect_alignment_hor(int align) {
    data_->block_hor = align;
}
void TextSpot::set_rect_alignment_ver(int align) {
    data_->block_ver = align;
}
void TextSpot::set_shown_length(int length) {
    data_->shown = length;
}
int TextSpot::shown_length() const noexcept {
    return data_->shown;
}
void TextSpot::set_fading_char(int count, float alpha_factor) {
    data_->fading = count;
    data_->fading_factor = alpha_factor;
}
// Takes effect at the next layout, which a new text, font or size brings about; the same holds for
// set_indent.
void TextSpot::set_break_long_words(bool on) {
    data_->break_long_words = on;
}
void TextSpot::set_indent(const Point& indent) {
    data_->indent = indent;
}
void TextSpot::set_text_changed_handler(const boost::function<void()>& handler) {
    boost::function<void()> copy(handler);
    data_->on_changed.swap(copy);
}

void TextSpot::on_resized() {
    data_->lines.clear();
}

// Fills each line until a character no longer fits, then breaks at the last space, and measures
// the resulting block. Only the spot's width is read, so its height may be 0. With characters 10
// wide and a spot 50 wide, "abc def" overflows at "e", breaks at the space at index 3 and gives
// "abc" and "def".
void TextSpot::layout_() {
    Data& d = *data_;
    d.lines.clear();
    d.block = Size{0, 0};
    if (!d.font)
        return;
    Lark::Font& font = *d.font;
    const std::wstring& text = d.text;
    const int width = get_dimensions().width;
    const int n = static_cast<int>(text.size());
    int x0 = d.indent.x, extra = 0;
    int start = 0, space = -1;
    auto add_line = [&](int from, int to, bool paragraph_end) {
        d.lines.push_back(TextLine{text.substr(from, to - from), x0, extra});
        // Prepares the next line: after a line break it opens a paragraph, with indent and extra
        // space; after a wrap it starts at the left edge.
        if (paragraph_end) {
            x0 = d.indent.x;
            extra = d.indent.y;
        } else {
            x0 = 0;
            extra = 0;
        }
    };
    for (int i = 0; i < n; ++i) {
        const wchar_t c = text[i];
        if (c == L'\n') {
            add_line(start, i, true);
            start = i + 1;
            space = -1;
            continue;
        }
        // Noted before the width check, so a space that itself overflows becomes the break and is
        // dropped from both lines.
        if (c == L' ')
            space = i;
        const bool fits = font.StringWidth(text.substr(start, i - start + 1)) + x0 <= width;
        if (!fits) {
            if (space >= 0) {
                add_line(start, space, false);
                start = space + 1;
                space = -1;
            } else if (d.break_long_words && i > start) {
                // Breaks inside the word, before the character that overflowed. The test i > start
                // leaves at least one character on each such line, even in a very narrow spot.
                add_line(start, i, false);
                start = i;
            }
        } else if (i == n - 1) {
            add_line(start, n, false);
            start = n;
        }
    }
    if (start < n)
        add_line(start, n, false);
    int widest = 0, height = 0;
    for (const TextLine& line : d.lines) {
        widest = std::max(widest, line.x_offset + font.StringWidth(line.text));
        // Spacing belongs between lines only, so one is taken off below: three lines of height 20
        // with spacing 2 make 64.
        height += font.GetHeight() + font.GetLineSpacingOffset() + line.extra_space;
    }
    if (!d.lines.empty())
        height -= font.GetLineSpacingOffset();
    d.block = Size{widest, height};
}

// A changed size drops the lines through on_resized but leaves `block`, so the next use wraps
// again at the fitted width.
void TextSpot::fit_to_text() {
    if (data_->lines.empty())
        layout_();
    set_dimensions(data_->block);
}

Size TextSpot::text_size() {
    if (data_->lines.empty())
        layout_();
    return data_->block;
}

int TextSpot::line_count() {
    if (data_->lines.empty() && !data_->text.empty())
        layout_();
    return static_cast<int>(data_->lines.size());
}

std::wstring TextSpot::line_text(int index) {
    if (data_->lines.empty() && !data_->text.empty())
        layout_();
    if (index < 0 || index >= static_cast<int>(data_->lines.size()))
        return std::wstring();
    return data_->lines[index].text;
}

Point TextSpot::line_offset(int index) {
    if (data_->lines.empty() && !data_->text.empty())
        layout_();
    if (index < 0 || index >= static_cast<int>(data_->lines.size()))
        return Point{0, 0};
    return Point{data_->lines[index].x_offset, data_->lines[index].extra_space};
}

int TextSpot::line_x_(const std::wstring& line) const {
    const Data& d = *data_;
    const SpotRect& r = get_position();
    const int width = r.right - r.left;
    const int lw = d.font->StringWidth(line);
    if (d.align == 1)
        return r.left + (width - lw) / 2;
    if (d.align != 0)
        return r.left + width - lw;
    int x = r.left;
    if (d.block_hor == 1)
        x += (width - d.block.width) / 2;
    else if (d.block_hor == 2)
        x += width - d.block.width;
    return x;
}

void TextSpot::on_draw(Lark::Graphics* g) {
    ostra::ProfileScope scope("TextSpot::on_draw");
    Data& d = *data_;
    if (d.text.empty() || !d.font)
        return;
    if (d.lines.empty())
        layout_();
    Lark::Font& font = *d.font;
    const SpotRect& r = get_position();
    const Size size = get_dimensions();
    int y = r.top + font.GetAscent();
    if (d.block_ver == 1)
        y += (size.height - d.block.height) / 2;
    else if (d.block_ver == 2)
        y += size.height - d.block.height;
    const Lark::Color main = d.color;
    const Lark::Color fade(main.mRed, main.mGreen, main.mBlue,
                           static_cast<int>(d.fading_factor * main.mAlpha));
    const Lark::Rect clip(static_cast<int>(g->GetTransX() + r.left), static_cast<int>(g->GetTransY() + r.top),
                          size.width + 1, size.height + 1);
    const Lark::DrawRecord::TextBox box(clip);
    // Local budgets, used up line by line. With the lines "Hello" and "world", shown 7 and fading
    // 1, the first line takes 5, then the second draws "wo" in full colour and "r" faded. Spaces
    // and breaks dropped by layout_ use up nothing, so a shown length of the whole text is enough
    // for every line.
    int shown = d.shown, fading = d.fading;
    for (const TextLine& line : d.lines) {
        if (shown == 0 && fading == 0)
            break;
        std::wstring text = line.text;
        text.erase(std::remove(text.begin(), text.end(), L'\n'), text.end());
        int x = line_x_(line.text) + line.x_offset;
        y += line.extra_space;
        const int length = static_cast<int>(text.size());
        std::wstring rest;
        const bool shown_at_start = shown != 0;
        if (shown >= 1 && shown < length) {
            const std::wstring part = text.substr(0, shown);
            font.DrawString(g, x, y, part, main, clip);
            const wchar_t next = text[shown], last = text[shown - 1];
            // Adds just the kerning difference between the two characters to the drawn width, so
            // the faded part begins where it would in the undivided text.
            x += font.StringWidth(part) + font.CharWidthKern(next, last) - font.CharWidth(next);
            rest = text.substr(shown);
            shown = 0;
        } else if (shown >= length) {
            font.DrawString(g, x, y, text, main, clip);
            shown -= length;
        } else {
            rest = text;
        }
        // Fading starts only where the full colour has run out. A line that uses up `shown`
        // exactly leaves the fade to the next line.
        if (shown == 0 && (!rest.empty() || !shown_at_start) && fading > 0) {
            const int count = std::min(fading, static_cast<int>(rest.size()));
            if (count > 0)
                font.DrawString(g, x, y, rest.substr(0, count), fade, clip);
            fading -= count;
        }
        y += font.GetHeight() + font.GetLineSpacingOffset();
    }
}

}  // namespace ostra::lark
