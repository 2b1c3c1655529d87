// The heads-up display of a level ("root/game/interface", language skin): money, the clock
// animation running once over the level time (then the "clock closed" text), the respect, the
// hovered item's description and price, and the menu button. It holds no game state: the desktop
// pushes values into it every frame.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "logic/game_creation.h"

namespace Lark {
class Graphics;
}
namespace ostra::lark {
class Control;
}
namespace ostra::varnwick::core {
class Session;
}
namespace ostra::varnwick::logic {
class Item;
}

namespace ostra::varnwick::gui {

class Interface {
public:
    Interface(ostra::lark::Control* parent, core::Session& session);
    ~Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    void update(float dt);
    // Restarts the clock over the level time.
    void set_game_settings(const logic::GameSettings& settings);
    // The remaining time, never below 0, as "mm:ss".
    void set_elapsed_time(float seconds);
    void set_money(int money);
    void set_respect(float respect);
    // The language text "root/item-descriptions/<id>/@text", else the tags joined by ", ".
    void set_active_item(const logic::Item& item);
    void clear_active_item();
    void set_menu_handler(std::function<void()> handler);

    void draw(Lark::Graphics& g);

    // The texts shown.
    std::wstring money_text() const;
    std::wstring level_time_text() const;
    std::wstring respect_text() const;
    std::wstring item_info_text() const;
    std::wstring item_price_text() const;
    bool clock_closed_visible() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
