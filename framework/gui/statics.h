// Static controls: they draw and take no input of their own. BasicStatic is the base of static
// controls, with the switch that lets the cursor pass through to what lies below; StaticString
// shows one line of text through a StringSpot; FakeDrawingControl draws whatever its callback
// draws, at its place in the widget tree.
//
//     ostra::lark::FakeDrawingControl overlay(&screen);
//     overlay.set_draw_handler([&](Lark::Graphics* g) { particles.draw(*g); });
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include <boost/function.hpp>

#include "framework/gui/control.h"
#include "framework/gui/spots.h"

namespace ostra::lark {

class BasicStatic : public Control {
public:
    BasicStatic();
    BasicStatic(Control* parent, const std::string& skin_path, const std::string& property_manager_id);
    BasicStatic(const std::string& skin_path, const std::string& property_manager_id);
    ~BasicStatic() override;

    // True: the widget never takes the cursor; false: it does again. Both overwrite the widget's
    // flag masks whole.
    void set_cursor_transparent(bool transparent);
};

class StaticString : public BasicStatic {
public:
    StaticString();
    explicit StaticString(Control* parent);
    // Text, font and colour from the skin path (a missing font is no error).
    StaticString(Control* parent, const std::string& skin_path);
    explicit StaticString(const std::string& skin_path);
    ~StaticString() override;

    bool is_visually_editable() override { return true; }
    void on_draw(Lark::Graphics* g) override;
    // The spot takes its text size; the control's requested size is kept.
    void on_resizing(Size& size) override;
    void on_resized() override {}

    void set_text(const std::wstring& text);
    void set_font(const boost::shared_ptr<Lark::Font>& font);
    void set_color(const Lark::Color& color);
    const std::wstring& text() const;
    Size text_size() const;
    // Centres the text on the middle of the control.
    void set_centered();
    StringSpot& spot() noexcept { return *spot_; }

private:
    void read_skin_(const std::string& skin_path);
    std::unique_ptr<StringSpot> spot_;
};

class FakeDrawingControl : public BasicStatic {
public:
    using DrawHandler = boost::function<void(Lark::Graphics*)>;

    FakeDrawingControl();
    explicit FakeDrawingControl(Control* parent);
    ~FakeDrawingControl() override;

    void on_draw(Lark::Graphics* g) override;
    void set_draw_handler(const DrawHandler& handler);

private:
    DrawHandler handler_;
};

}  // namespace ostra::lark
