// One shop of the campaign between levels: the items the player owns laid out as they will
// stand (the player drags them about the floor; the arrangement is kept in the campaign), the
// items for sale on buttons with their prices, the value and the description of an item under
// the mouse (the description framed as the game's tooltips are, beside the item), day, money and
// respect, and the ways to the bonuses screen, the expedition's active items and the next level.
// Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/app/game_basic_screen.h"
#include "game/scene/bonuses_renderer.h"

namespace ostra::lark {
class TextTooltip;
}
namespace ostra::varnwick::logic {
class ItemSystem;
}

namespace ostra::varnwick::gui {

struct GameScreensContext;
class ItemsRangerControl;
class RespectSpot;

class ShopScreen : public gui::BasicScreen {
public:
    explicit ShopScreen(GameScreensContext& context);
    ~ShopScreen() override;

    void on_show() override;
    void on_activate() override;
    void calculate() override;
    // The screen shows at once, without a loading screen.
    std::shared_ptr<ostra::lark::GrmLoadingScreen> make_loading_screen() override;
    void on_escape() override;
    void on_draw(Lark::Graphics& g) override;

    // What the buttons do, for scripted runs.
    void click_item(const std::string& item_id);
    void start_game();
    // The items offered on buttons, in slot order, and the shop's item system.
    std::vector<std::string> offered_items() const;
    const std::shared_ptr<logic::ItemSystem>& item_system() const;
    bool start_game_enabled() const;
    unsigned sparkle_count() const;
    // The stars of the player's respect.
    const RespectSpot& respect_spot() const;
    // The control over the shop floor that places the owned items and lets the player drag them.
    ItemsRangerControl& items_ranger() const;
    // The screen's value spot: the value of the item whose information shows, where its tooltip
    // does not name it; empty otherwise.
    const std::wstring& shown_item_value() const;
    // The bought upgrades drawn on the shop, in drawing order, each with its picture's top-left.
    std::vector<BonusesRenderer::Entry> bought_upgrades() const;
    // The item's description beside it; hidden when none shows.
    const ostra::lark::TextTooltip& item_tooltip() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<ShopScreen> create_shop_screen(GameScreensContext& context);

}  // namespace ostra::varnwick::gui
