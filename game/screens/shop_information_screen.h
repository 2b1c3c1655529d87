// The modal dialog that offers a shop for sale: its picture, description and price with a buy
// and a cancel button. The dialog changes nothing itself; its creator installs what buying and
// cancelling do, and those functions close it. The buy button is disabled when the money is
// below the price at construction. Escape acts as cancel.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/app/game_basic_screen.h"

namespace ostra::varnwick::gui {

struct GameScreensContext;

class ShopInformationScreen : public BasicModalScreen {
public:
    ShopInformationScreen(GameScreensContext& context, const std::string& shop_id);
    ~ShopInformationScreen() override;

    void set_on_buy(std::function<void()> on_buy);
    void set_on_cancel(std::function<void()> on_cancel);

    // The screen shows at once, without a loading screen.
    std::shared_ptr<ostra::lark::GrmLoadingScreen> make_loading_screen() override;
    void on_escape() override;
    void on_draw(Lark::Graphics& g) override;

    bool buy_enabled() const;
    // The price text as shown.
    std::wstring price_text() const;
    // What the two buttons do.
    void click_buy();
    void click_cancel();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<ShopInformationScreen> create_shop_information_screen(GameScreensContext& context,
                                                                      const std::string& shop_id);

}  // namespace ostra::varnwick::gui
