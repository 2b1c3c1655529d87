// ostra::lark::StringButton: a text button whose whole look is held as properties, so that it is
// laid out from the skin and the property files and edited live in the developer property window.
// Its position, size, alignment, back image, back offset, angle and mask use are properties of
// its skin path; its fonts, colours, select scale and sound are properties of a style path named
// by "button_style", shared by many buttons. The label is drawn by a TextSpot with the font and
// colour of the current state, over the back image, shrunk while pressed and rotated by the angle.
//
//     ostra::lark::StringButton play(&menu, "root/menu/play", L"root/texts/play");
//     play.set_on_click([] { ... });
//
// Font names the resources lack give empty fonts and the state falls back to the normal font; a
// button without any font draws only its back image. Main thread only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/gui/buttons.h"

namespace Lark {
class Font;
class Image;
class MemoryImage;
}  // namespace Lark

namespace ostra::lark {

class StringButton;
class TextSpot;

// Loads the fonts a style names; the default resolves them as font resources of the language
// skin: normal into state 0, active into states 1 and 2, disabled into state 3.
class StringButtonFontLoader {
public:
    explicit StringButtonFontLoader(StringButton* button) : button_(button) {}
    virtual ~StringButtonFontLoader() = default;
    virtual void load_normal_font(const std::string& name) = 0;
    virtual void load_active_font(const std::string& name) = 0;
    virtual void load_disabled_font(const std::string& name) = 0;
    StringButton* button() const noexcept { return button_; }

private:
    StringButton* button_;
};

class StringButton : public BasicButton {
public:
    // An empty loader means the default one.
    StringButton(Control* parent, const std::string& skin_path, const std::string& style_path,
                 const boost::shared_ptr<StringButtonFontLoader>& loader);
    // Style path from the skin's "button_style"; label from the language text of the key.
    StringButton(Control* parent, const std::string& skin_path, const std::wstring& text_key);
    ~StringButton() override;

    // Without a back image the control's rectangle; with one, also the mask when "use_by_mask".
    bool hit_test(const Point& p) override;
    void on_draw(Lark::Graphics* g) override;
    void on_selected() override;
    void on_deselected() override;
    void on_activated() override;
    void on_deactivated() override;

    // A language text: its escapes are expanded (TextSpot::set_text).
    void set_label(const std::wstring& label);
    // A label shown as it is, such as one that holds a player's name (TextSpot::set_plain_text).
    void set_plain_label(const std::wstring& label);
    const std::wstring& label() const;
    void set_text_key(const std::string& key);
    const std::string& text_key() const noexcept { return text_key_; }
    void set_align(const std::string& align);
    const std::string& align() const noexcept { return align_; }
    void set_back_image(const boost::shared_ptr<Lark::Image>& image);
    std::pair<int, int> back_offset() const;
    void set_back_offset(int x, int y);
    void set_angle(float angle);
    float angle() const noexcept { return angle_; }
    void set_select_scale(float scale);
    float select_scale() const;
    void set_auto_resize(bool on);
    void clear_auto_resize();
    bool auto_resize() const;
    bool uses_mask() const;
    void set_font(const boost::shared_ptr<Lark::Font>& font);
    void set_active_font(const boost::shared_ptr<Lark::Font>& font);
    void set_disabled_font(const boost::shared_ptr<Lark::Font>& font);
    // Fonts and colours by state number; setting state 2 separates the pressed look.
    void set_state_font(int state, const boost::shared_ptr<Lark::Font>& font);
    void set_state_color(int state, const Lark::Color& color);
    boost::shared_ptr<Lark::Font> state_font(int state) const;
    Lark::Color state_color(int state) const;
    // The label rendered for a pressed or rotated look; null until needed.
    Lark::MemoryImage* text_cache() const;
    TextSpot& text_spot();
    // The holder of the button's own properties, shown by the property overlay.
    RectanglePropertyHolder& holder();

private:
    struct Record;
    class Holder;
    void set_up_properties_(const std::string& skin_path, const std::string& style_path,
                            const boost::shared_ptr<StringButtonFontLoader>& loader);
    void drop_cache_();
    // Runs the base class's state hook, then drops the rendered label unless the hook destroyed
    // the button.
    void change_state_(const std::function<void()>& base_hook);
    std::unique_ptr<Record> record_;
    std::unique_ptr<Holder> holder_;
    std::unique_ptr<LarkPropertyHolder> style_holder_;
    std::string align_;
    float angle_ = 0;
    std::string text_key_;
};

}  // namespace ostra::lark
