// The campaign map between levels: a button per shop the player owns or may buy, the button of
// the current levelset's expedition, the day, money and respect, decorative animations and the
// particles over what waits to be bought or started. It rebuilds its offers every time it
// becomes visible, so it always follows the saved campaign. Main thread only.
#pragma once

#include <memory>

#include "game/app/game_basic_screen.h"

namespace ostra::varnwick::gui {

struct GameScreensContext;

class CampaignScreen : public gui::BasicScreen {
public:
    explicit CampaignScreen(GameScreensContext& context);
    ~CampaignScreen() override;

    void on_show() override;
    void calculate() override;
    // The screen shows at once, without a loading screen.
    std::shared_ptr<ostra::lark::GrmLoadingScreen> make_loading_screen() override;
    void on_escape() override;
    void on_draw(Lark::Graphics& g) override;

    // The shop button handler and the shop information's buy handler, reachable for the
    // program's scripted tests as the buttons reach them.
    void click_shop(const std::string& shop_id);
    void click_expedition();
    // The number of shop buttons and for-sale effects of the last rebuild, and whether an
    // expedition button and the particle overlay exist.
    unsigned shop_button_count() const;
    unsigned running_effect_count() const;
    bool has_expedition_button() const;
    bool has_particle_overlay() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<CampaignScreen> create_campaign_screen(GameScreensContext& context);

}  // namespace ostra::varnwick::gui
