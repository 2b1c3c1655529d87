// The preparation of the current expedition: its active items for sale, the riddles that the
// riddle items solve, the bought items' icons, money and respect, and the expedition button that
// is enabled once every riddle item is bought. Opened from the campaign map or a shop; the end
// of the expedition it starts closes it (and the shop below it). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/app/game_basic_screen.h"

namespace ostra::varnwick::gui {

struct GameScreensContext;

class ActiveItemsScreen : public gui::BasicScreen {
public:
    explicit ActiveItemsScreen(GameScreensContext& context);
    ~ActiveItemsScreen() override;

    void on_show() override;
    void on_activate() override;
    void calculate() override;
    // The screen shows at once, without a loading screen.
    std::shared_ptr<ostra::lark::GrmLoadingScreen> make_loading_screen() override;
    void on_escape() override;
    void on_draw(Lark::Graphics& g) override;

    // What the buttons do, for scripted runs.
    void buy_item(const std::string& item_id);
    void click_expedition();
    // The expedition's end: closes this screen's expedition, itself and a shop below it.
    void on_expedition_over();
    bool expedition_enabled() const;
    // Riddle item ids in slot order, the items on sale, and the icons' item ids in slot order.
    std::vector<std::string> riddle_items() const;
    std::vector<std::string> items_on_sale() const;
    std::vector<std::string> icon_items() const;
    // The riddle texts as shown, in slot order.
    std::vector<std::wstring> riddle_texts() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<ActiveItemsScreen> create_active_items_screen(GameScreensContext& context);

}  // namespace ostra::varnwick::gui
