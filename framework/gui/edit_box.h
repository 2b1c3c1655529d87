// The maker's skin-built wrappers of the engine's edit, slider and list widgets. Unlike controls
// they are engine widgets themselves; each adds itself to a parent container, reads its
// rectangle, font, images and colours from a skin path and registers with the one process-wide
// listener of its kind, which finds it again by its id and turns the engine's numeric callbacks
// into function objects.
//
//     ostra::lark::EditBox name(screen_widget, "root/new_player/name");
//     name.set_on_change([&] { ok.set_enabled(!name.text().empty()); });
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/widgets/EditWidget.h"

namespace Lark {
class Font;
class Image;
class WidgetContainer;
}  // namespace Lark

namespace ostra::lark {

class EditBox : public Lark::EditWidget {
public:
    using TextHandler = boost::function<void(const std::wstring&)>;
    using ChangeHandler = boost::function<void()>;
    using CharFilter = boost::function<bool(wchar_t)>;

    EditBox(Lark::WidgetContainer* parent, const std::string& skin_path);
    explicit EditBox(Lark::WidgetContainer* parent);
    ~EditBox() override;

    virtual bool allow_key(int key);
    virtual bool allow_char(wchar_t c);
    virtual bool allow_text(const std::wstring& text);
    // The engine update, then the change handler once when the text differs from the last seen.
    void Update() override;
    void Draw(Lark::Graphics* g) override;
    void KeyChar(wchar_t c) override;

    void set_text(const std::wstring& text);
    const std::wstring& text() const;
    void set_max_chars(int count);
    void set_max_pixels(int pixels);
    void set_font(const boost::shared_ptr<Lark::Font>& font);
    void set_background(const boost::shared_ptr<Lark::Image>& image);
    void set_background_color(const Lark::Color& color);
    void set_border_color(const Lark::Color& color);
    void set_text_color(const Lark::Color& color);
    void set_hilite_color(const Lark::Color& color);
    void set_hilite_text_color(const Lark::Color& color);
    // Called with the text when the engine reports it (Enter).
    void set_on_text(const TextHandler& handler);
    void set_on_change(const ChangeHandler& handler);
    void set_char_filter(const CharFilter& filter);
    void fire_text_changed();
    int id() const noexcept { return mId; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::lark
