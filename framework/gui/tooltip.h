// Tooltips: a control that shows another control (its content) inside a frame cut from one skin
// image into nine pieces by four border widths and drawn stretched around the content, mirrored
// horizontally and vertically on request so that a pointer in one corner of the image can point
// in any direction. TextTooltip's content is a text laid out to a maximum width, with margins and
// a click handler.
//
//     auto tip = ostra::lark::TextTooltip::create("root/tooltips/item", L"A bag of coins");
//     button.set_tooltip(tip);        // the screen's input processor shows it on hover
//     tip->place_at({300, 200}, 20);  // or placed by game code
//
// Border and padding are properties of the skin path + "/border" and "/padding"; all layout is
// lazy (at the next draw). A skin path without an image gives a tooltip without frame that still
// sizes itself and shows its content. Main thread only.
#pragma once

#include <memory>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/graphics/Color.h"
#include "framework/gui/control.h"

namespace Lark {
class Font;
class Image;
}  // namespace Lark

namespace ostra::lark {

namespace a3d {
class Animation;
}

class Tooltip : public Control {
public:
    Tooltip(const std::string& skin_path, const std::string& property_manager_id);
    Tooltip(const std::string& skin_path, const boost::shared_ptr<Control>& content,
            const std::string& property_manager_id);
    // Removes the manager's popup when attached.
    ~Tooltip() override;

    void on_draw(Lark::Graphics* g) override;
    // Called just before the input processor removes the tooltip popup.
    virtual void on_dismissed() {}

    void set_content(const boost::shared_ptr<Control>& content);
    Control* content() const noexcept;
    void set_frame_image(const boost::shared_ptr<Lark::Image>& image);
    void mirror_horizontally();
    void mirror_vertically();
    bool is_mirrored_horizontally() const noexcept;
    bool is_mirrored_vertically() const noexcept;
    int padding_left() const noexcept;
    int padding_top() const noexcept;
    int padding_right() const noexcept;
    int padding_bottom() const noexcept;
    float border_left() const noexcept;
    float border_top() const noexcept;
    float border_right() const noexcept;
    float border_bottom() const noexcept;
    // Content size plus the padding sums.
    Size padded_content_size() const;
    void set_anchor_offset(const Point& offset) noexcept { anchor_offset_ = offset; }
    const Point& anchor_offset() const noexcept { return anchor_offset_; }
    // The point touches the corner the mirror flags choose, moved by offset.
    void place_at(const Point& point, int offset);
    bool is_popup() const;
    void close();
    // The frame drawn as nine textured piece objects, null without a frame image; for checks.
    const std::shared_ptr<a3d::Animation>& frame_animation_() const noexcept;

protected:
    // Lays the frame out around the content now.
    void layout();
    // Runs when the content moved or resized or a padding changed; lays out by default.
    virtual void on_layout_needed() { layout(); }
    // Takes the content's current place as laid out.
    void remember_content_();
    void set_padding_(int left, int top, int right, int bottom);

private:
    struct Impl;
    friend struct Impl;
    std::unique_ptr<Impl> impl_;
    Point anchor_offset_{0, 0};
    Point content_position_{0, 0};
    Size content_size_{0, 0};
};

class TextTooltip : public Tooltip {
public:
    TextTooltip(const std::string& skin_path, const std::wstring& text);
    TextTooltip(const std::string& skin_path, const boost::shared_ptr<Lark::Font>& font,
                const std::wstring& text);
    ~TextTooltip() override;
    static boost::shared_ptr<TextTooltip> create(const std::string& skin_path, const std::wstring& text);
    static boost::shared_ptr<TextTooltip> create(const std::string& skin_path,
                                                 const boost::shared_ptr<Lark::Font>& font,
                                                 const std::wstring& text);

    // A left press not yet handled by another control, inside, with a click handler.
    EventInterest wants_event(const events::Event& event) override;
    EventHandled handle_event(const events::Event& event) override;
    void on_layout_needed() override { layout_text_(); }

    void set_text(const std::wstring& text);
    std::wstring text() const;
    void set_margins(int left, int top, int right, int bottom);
    // 0: a third of the application's width.
    void set_max_width(int width);
    void set_click_handler(const boost::function<void()>& handler);

private:
    struct Record;
    void construct_(const std::string& skin_path, const boost::shared_ptr<Lark::Font>* font,
                    const std::wstring& text);
    void layout_text_();
    std::unique_ptr<Record> record_;
};

}  // namespace ostra::lark
