// The maker's buttons: controls that take their input as events. BasicButton keeps the hover and
// press state machine driven by cursor events, four visual states, an optional input mask (only
// opaque mask pixels are clickable), a hand cursor, state sounds named by a path template
// ("%state%" becomes "selected", "deselected", "activated" or "deactivated") and the click,
// double-click and hover callbacks. ImagePushButton draws one image per state, ImageCheckButton
// adds a checked flag with eight images, StringPushButton renders a text label once per state.
//
//     ostra::lark::ImagePushButton ok(&screen, "root/menu/ok", ostra::lark::kLangPropertyManagerId);
//     ok.set_on_click([] { start_game(); });
//
// A click needs a press and a release inside the button; a release outside ends the press without
// a click. Absent skin images are no errors: that state draws nothing. Main thread only.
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
class MemoryImage;
struct DrawRecordEntry;
}  // namespace Lark

namespace ostra::lark {

// Sets the application cursor (0 arrow, 1 hand) through the widget host; buttons give back the
// hand they set. cursor_kind answers the application's cursor kind, whoever set it.
void set_cursor_kind(int kind);
int cursor_kind();

class BasicButton : public Control {
public:
    enum State { kNormal = 0, kActive = 1, kSelected = 2, kDisabled = 3 };

    BasicButton();
    BasicButton(Control* parent, const std::string& skin_path, const std::string& property_manager_id);
    ~BasicButton() override;

    bool hit_test(const Point& p) override;
    // "clickable" while enabled on the top screen (a button of a screen under it is drawn but
    // takes no click).
    void describe_drawing(Lark::DrawRecordEntry& entry) override;
    // The tooltip only while the cursor is over the button.
    boost::shared_ptr<Tooltip> get_tooltip() override;
    // Every cursor event.
    EventInterest wants_event(const events::Event& event) override;
    EventHandled handle_event(const events::Event& event) override;
    void on_visibility_changed() override;
    void on_enabled_changed() override;

    virtual void on_selected();
    virtual void on_deselected();
    virtual void on_activated();
    virtual void on_deactivated();
    virtual void on_click();
    // The double click; Control's on_open(x, y) widget hook stays available beside it.
    using Control::on_open;
    virtual void on_open();

    void set_on_click(const boost::function<void()>& handler);
    void set_on_open(const boost::function<void()>& handler);
    void set_on_hover(const boost::function<void(bool)>& handler);
    // Receives the state sound's name instead of playing it.
    void set_sound_handler(const boost::function<void(const std::string&)>& handler);
    void set_sound(const std::string& sound_template);
    const std::string& sound() const noexcept;
    // A mask also switches to the button's own hand cursor.
    void set_input_mask(const boost::shared_ptr<Lark::MemoryImage>& mask);
    void use_own_hand_cursor();
    void use_widget_finger();

    bool is_selected() const noexcept;
    bool is_active() const noexcept;
    int get_state() const noexcept;
    // "normal", "active", "selected", "disabled"; empty for other numbers.
    static std::string state_name(int state);
    void set_selected(bool selected);
    void deselect();
    void play_state_sound(const std::string& word);

private:
    struct Data;
    void read_skin_(const std::string& skin_path);
    void give_back_cursor_();
    std::unique_ptr<Data> data_;
};

class ImagePushButton : public BasicButton {
public:
    ImagePushButton();
    ImagePushButton(Control* parent, const std::string& skin_path, const std::string& property_manager_id);

    bool is_visually_editable() override { return true; }
    void on_draw(Lark::Graphics* g) override;
    void on_selected() override;
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;

    // The images at skin path + "/normal", "/active", "/selected", "/disabled".
    void load_images(const std::string& skin_path);
    void set_normal_image(const boost::shared_ptr<Lark::Image>& image);
    void set_active_image(const boost::shared_ptr<Lark::Image>& image);
    void set_selected_image(const boost::shared_ptr<Lark::Image>& image);
    void set_disabled_image(const boost::shared_ptr<Lark::Image>& image);
    const boost::shared_ptr<Lark::Image>& normal_image() const noexcept { return normal_; }
    const boost::shared_ptr<Lark::Image>& active_image() const noexcept { return active_; }
    const boost::shared_ptr<Lark::Image>& selected_image() const noexcept { return selected_; }
    const boost::shared_ptr<Lark::Image>& disabled_image() const noexcept { return disabled_; }
    const boost::shared_ptr<Lark::Image>& drawn_image() const noexcept { return drawn_; }

private:
    boost::shared_ptr<Lark::Image> normal_, active_, selected_, disabled_, drawn_;
};

class ImageCheckButton : public BasicButton {
public:
    ImageCheckButton(Control* parent, const std::string& skin_path);

    bool is_visually_editable() override { return true; }
    void on_draw(Lark::Graphics* g) override;
    void on_selected() override;
    // Toggles the checked flag when the cursor is over the button.
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;

    bool is_checked() const noexcept { return checked_; }
    void set_checked(bool checked);
    void set_on_checked_changed(const boost::function<void(bool)>& handler);

    void set_normal_image(const boost::shared_ptr<Lark::Image>& image);
    void set_active_image(const boost::shared_ptr<Lark::Image>& image);
    void set_selected_image(const boost::shared_ptr<Lark::Image>& image);
    void set_disabled_image(const boost::shared_ptr<Lark::Image>& image);
    void set_checked_normal_image(const boost::shared_ptr<Lark::Image>& image);
    void set_checked_active_image(const boost::shared_ptr<Lark::Image>& image);
    void set_checked_selected_image(const boost::shared_ptr<Lark::Image>& image);
    void set_checked_disabled_image(const boost::shared_ptr<Lark::Image>& image);
    const boost::shared_ptr<Lark::Image>& drawn_image() const noexcept { return drawn_; }

private:
    void show_checked_state_();
    boost::shared_ptr<Lark::Image> normal_, active_, selected_, disabled_;
    boost::shared_ptr<Lark::Image> checked_normal_, checked_active_, checked_selected_, checked_disabled_;
    boost::shared_ptr<Lark::Image> drawn_;
    bool checked_ = false;
    boost::function<void(bool)> on_checked_changed_;
};

class StringPushButton : public BasicButton {
public:
    explicit StringPushButton(Control* parent);
    // Style and label from the skin path; throws "Font resource not found: ..." without "/font".
    StringPushButton(Control* parent, const std::string& skin_path);
    // Placed at the skin path's position. When the skin path gives "dimensions", the button is a
    // plate of that size (drawn with the style's "plate" image, stretched, when it names one)
    // with the label centred on it, and the whole plate takes clicks; otherwise it is as large
    // as its label.
    StringPushButton(Control* parent, const std::string& skin_path, const std::string& style_path);
    StringPushButton(Control* parent, const std::string& skin_path, const std::string& style_path,
                     const std::string& text_path);
    ~StringPushButton() override;

    bool is_visually_editable() override { return true; }
    void on_draw(Lark::Graphics* g) override;
    // The button's entry and its label.
    void describe_drawing(Lark::DrawRecordEntry& entry) override;
    void on_selected() override;
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;

    // Each setter renders the four state images again.
    void set_font(const boost::shared_ptr<Lark::Font>& font);
    void set_active_font(const boost::shared_ptr<Lark::Font>& font);
    void set_selected_font(const boost::shared_ptr<Lark::Font>& font);
    void set_disabled_font(const boost::shared_ptr<Lark::Font>& font);
    void set_normal_color(const Lark::Color& color);
    void set_active_color(const Lark::Color& color);
    void set_selected_color(const Lark::Color& color);
    void set_disabled_color(const Lark::Color& color);
    void set_select_scale(float scale);
    void set_label(const std::wstring& label);
    const std::wstring& label() const noexcept { return label_; }
    // The image drawn now (one of the four rendered), null before a font is set.
    Lark::MemoryImage* drawn_image() const noexcept { return drawn_; }
    Lark::MemoryImage* state_image(int state) const noexcept;

    void render_images();

private:
    void load_style_(const std::string& skin_path);
    void read_style_(const std::string& style_path);
    void read_plate_(const std::string& skin_path, const std::string& style_path);
    // Where the label image stands on the control: centred on a plate, else at (0, 0).
    Point label_offset_() const;
    std::unique_ptr<Lark::MemoryImage> normal_image_, active_image_, selected_image_, disabled_image_;
    Lark::MemoryImage* drawn_ = nullptr;
    boost::shared_ptr<Lark::Font> normal_font_, active_font_, selected_font_, disabled_font_;
    Lark::Color normal_color_{255, 255, 255, 255}, active_color_{255, 255, 255, 255},
        selected_color_{255, 255, 255, 255}, disabled_color_{255, 255, 255, 255};
    float select_scale_ = 0.95f;
    std::wstring label_;
    bool rendering_enabled_ = true;
    Size plate_size_{0, 0};
    boost::shared_ptr<Lark::Image> plate_image_;
};

}  // namespace ostra::lark
