// The heads-up display of a level ("root/game/interface", language skin): money, the clock
// animation running once over the level time (then the "clock closed" text), the hovered item's
// description and price, and the menu button. It holds no game state: the desktop pushes values
// into it every frame. It takes no input itself; the menu button is its child.
//
//     Interface hud(&desktop, session);
//     hud.set_menu_handler([&] { desktop.show_break_menu(); });
//     hud.set_game_settings(settings);           // once, when the level is prepared
//     hud.update(dt); hud.set_elapsed_time(t);   // every frame
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "framework/gui/control.h"
#include "game/logic/game_creation.h"

namespace Lark {
class Graphics;
}
namespace ostra::varnwick::core {
class Session;
}
namespace ostra::varnwick::logic {
class Item;
}

namespace ostra::varnwick::gui {

class RespectSpot;

// Minutes modulo 60 and seconds of a time in milliseconds, two digits each: "mm:ss".
std::wstring format_time(unsigned long long milliseconds);

class Interface : public ostra::lark::Control {
public:
    // The parent may be null. The session must outlive the interface.
    Interface(ostra::lark::Control* parent, core::Session& session);
    ~Interface() override;

    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event& event) override;
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event& event) override;
    void on_draw(Lark::Graphics* g) override;

    // Advances the clock; once a started clock has run out, shows the "clock closed" text.
    void update(float dt);
    // Restarts the clock over the level time.
    void set_game_settings(const logic::GameSettings& settings);
    // The remaining time, never below 0, as "mm:ss".
    void set_elapsed_time(float seconds);
    void set_money(int money);
    // The respect's text and its stars.
    void set_respect(float respect);
    // The language text "root/item-descriptions/<id>/@text", else the tags joined by ", ";
    // the price of the item's descriptor.
    void set_active_item(const logic::Item& item);
    void clear_active_item();
    void set_menu_handler(std::function<void()> handler);
    // Runs the menu handler when one is set (the menu button's click).
    void menu_clicked();

    // The texts kept.
    std::wstring money_text() const;
    std::wstring level_time_text() const;
    std::wstring respect_text() const;
    std::wstring item_info_text() const;
    std::wstring item_price_text() const;
    // The respect as stars ("/respect-spot").
    const RespectSpot& respect_stars() const;
    bool clock_closed_visible() const;
    bool clock_playing() const;
    int clock_frame() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
