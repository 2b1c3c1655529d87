// Spots: lightweight drawables with a rectangle that a control or renderer owns, moves and draws
// from its own draw hook into the Graphics it draws with. They get no input and update only when
// the owner asks. ImageSpot draws an image tinted, scaled about its centre or mirrored;
// StringSpot draws one line of text rendered once into a cached image, optionally rotated;
// TextSpot lays text out in word-wrapped lines with alignment and a typewriter reveal.
//
//     ostra::lark::TextSpot text;
//     text.set_font(font);
//     text.set_dimensions({200, 0});
//     text.set_text(L"Hello\\nworld");   // "\n", "&quot;" and "\t" are expanded
//     text.fit_to_text();
//     text.draw(g);
//     name.set_plain_text(typed);           // a player's text is shown as it is
//
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/graphics/Color.h"
#include "framework/gui/lark_property_holder.h"

namespace Lark {
class Font;
class Graphics;
class Image;
class MemoryImage;
}  // namespace Lark

namespace ostra::lark {

// The spot's rectangle as left, top, right, bottom, with its visible flag.
struct SpotRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool visible = true;
};

class BasicSpot {
public:
    BasicSpot();
    BasicSpot(const BasicSpot&) = delete;
    BasicSpot& operator=(const BasicSpot&) = delete;
    virtual ~BasicSpot();

    virtual void on_draw(Lark::Graphics* g) { (void)g; }
    // True when the spot changed and wants a redraw.
    virtual bool update(float dt) {
        (void)dt;
        return false;
    }
    virtual void on_moved() {}
    virtual void on_resized() {}

    // on_draw when visible.
    void draw(Lark::Graphics* g);
    void set_visible(bool visible) noexcept { rect_->visible = visible; }
    void hide() noexcept { set_visible(false); }
    bool is_visible() const noexcept { return rect_->visible; }
    const SpotRect& get_position() const noexcept { return *rect_; }
    Point position() const noexcept { return Point{rect_->left, rect_->top}; }
    Size get_dimensions() const noexcept {
        return Size{rect_->right - rect_->left, rect_->bottom - rect_->top};
    }
    // Moves keeping the size; on_moved is called also when the position did not change.
    void set_position(const Point& p);
    // on_resized only when the size changes.
    void set_dimensions(const Size& d);
    // on_moved when the top-left changed, then on_resized when the size changed.
    void set_rect(const SpotRect& r);

private:
    std::unique_ptr<SpotRect> rect_;
};

class ImageSpot : public BasicSpot {
public:
    ImageSpot();
    ~ImageSpot() override;

    void on_draw(Lark::Graphics* g) override;

    void set_image(const boost::shared_ptr<Lark::Image>& image);
    const boost::shared_ptr<Lark::Image>& image() const noexcept;
    // (0, 0) without an image.
    Size get_image_dimensions() const;
    void set_centered(bool centered);
    void set_color(const Lark::Color& color);
    const Lark::Color& color() const noexcept;
    void set_scale(float scale);
    float scale() const noexcept;
    void set_mirror(bool mirror);
    bool is_mirrored() const noexcept;

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

class StringSpot : public BasicSpot {
public:
    StringSpot();
    ~StringSpot() override;

    void on_draw(Lark::Graphics* g) override;

    void set_text(const std::wstring& text);
    const std::wstring& text() const noexcept;
    void set_font(const boost::shared_ptr<Lark::Font>& font);
    const boost::shared_ptr<Lark::Font>& font() const noexcept;
    void set_color(const Lark::Color& color);
    const Lark::Color& color() const noexcept;
    // Centres the text on the spot's left edge; there is no way back.
    void set_centered();
    bool is_centered() const noexcept;
    // Radians; 0 draws upright.
    void set_angle(float angle);
    float angle() const noexcept;
    // (font width of the text + 20, font height); (0, 0) without font or text.
    Size get_text_size() const noexcept;

private:
    struct Data;
    std::unique_ptr<Data> data_;
};

// Notes in the frame's draw record (while it is on) that the spot, drawn with g, is a counter of
// its screen named `name` (the player's money): the number drawn there is what it counts and
// needs no item beside it. Nothing while the record is off.
void note_counter(Lark::Graphics* g, const StringSpot& spot, const std::string& name);

// A skin text with its escapes expanded, as TextSpot::set_text shows it: the two characters
// backslash and "n" become a line break, "&quot;" a double quote, backslash and "t" four spaces,
// in that order, each searched again from the start after every replacement.
std::wstring expand_text_escapes(std::wstring text);

// One laid-out line of a TextSpot.
struct TextLine {
    std::wstring text;
    int x_offset = 0;
    int extra_space = 0;
};

class TextSpot : public BasicSpot {
public:
    TextSpot();
    ~TextSpot() override;

    void on_draw(Lark::Graphics* g) override;
    // Drops the lines, so the next use lays out for the new width.
    void on_resized() override;

    // A text of the skins and the language: expands its escapes (expand_text_escapes), shows the
    // whole text and calls the text-changed handler; nothing when the text equals the one a
    // set_text stored.
    void set_text(const std::wstring& text);
    // A text shown as it is, escapes and all: what a player typed (a name), or a text made
    // from skin texts already expanded. Shows the whole text and calls the text-changed
    // handler; nothing when the text equals the one a set_plain_text stored.
    void set_plain_text(const std::wstring& text);
    const std::wstring& text() const noexcept;
    void set_font(const boost::shared_ptr<Lark::Font>& font);
    const boost::shared_ptr<Lark::Font>& font() const noexcept;
    void set_color(const Lark::Color& color);
    const Lark::Color& color() const noexcept;
    // Text alignment: 0 left, 1 centre, 2 right.
    void set_align(int align);
    int align() const noexcept;
    // Placement of the text block: horizontal 0 none, 1 centre, 2 right; vertical 0 top, 1 centre,
    // 2 bottom.
    void set_rect_alignment_hor(int align);
    void set_rect_alignment_ver(int align);
    // The typewriter reveal: the first `length` characters in the colour, then `count`
    // characters in the colour with its alpha times `alpha_factor`.
    void set_shown_length(int length);
    int shown_length() const noexcept;
    void set_fading_char(int count, float alpha_factor);
    void set_break_long_words(bool on);
    // x indents the first line of every paragraph; y is extra space above each later paragraph.
    void set_indent(const Point& indent);
    void set_text_changed_handler(const boost::function<void()>& handler);

    // Sizes the spot to the laid-out block.
    void fit_to_text();
    Size text_size();
    int line_count();
    // Empty out of range.
    std::wstring line_text(int index);
    // (x offset, extra space above); (0, 0) out of range.
    Point line_offset(int index);

private:
    struct Data;
    void store_text_(std::wstring text, bool plain);
    void layout_();
    int line_x_(const std::wstring& line) const;
    std::unique_ptr<Data> data_;
};

}  // namespace ostra::lark
