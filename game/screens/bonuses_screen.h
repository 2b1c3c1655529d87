// The upgrades of the current shop: the shop picture with every bought bonus at its level, a
// button with its price for the next upgrade of each kind, a locked placeholder for an upgrade
// the player's respect does not reach yet (its tooltip, beside it, names the upgrade and the
// respect it needs: "root/bonuses/locked" with %respect%, "root/bonuses/locked-one" for one star
// where the language has it), a tooltip on each bought upgrade's picture (its
// description and, where the language has it, the line "root/bonuses/owned"), a preview and
// description on hover (hidden again when the buttons are rebuilt), and the
// purchase after a confirmation that names the upgrade and its price
// ("root/confirm-upgrade-bonus/price" with %price%). Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/app/game_basic_screen.h"

namespace ostra::lark {
class Control;
}

namespace ostra::varnwick::gui {

struct GameScreensContext;
class DummyBonusControl;

class BonusesScreen : public gui::BasicScreen {
public:
    explicit BonusesScreen(GameScreensContext& context);
    ~BonusesScreen() override;

    void on_activate() override;
    void calculate() override;
    // The screen shows at once, without a loading screen.
    std::shared_ptr<ostra::lark::GrmLoadingScreen> make_loading_screen() override;
    void on_escape() override;
    void on_draw(Lark::Graphics& g) override;

    // What an upgrade button does, for scripted runs.
    void click_upgrade(int kind);
    void hover_upgrade(int kind, bool hovered);
    // The kinds with a button and with a placeholder after the last rebuild, ascending.
    std::vector<int> button_kinds() const;
    std::vector<int> placeholder_kinds() const;
    // The locked placeholder of a kind; null when the kind has none.
    const DummyBonusControl* placeholder(int kind) const;
    // The description under the pictures; empty while it is hidden.
    std::wstring shown_description() const;
    // The control over the picture of a kind's bought upgrade, which carries its tooltip; null
    // when nothing of the kind is bought.
    const ostra::lark::Control* owned_upgrade(int kind) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

std::shared_ptr<BonusesScreen> create_bonuses_screen(GameScreensContext& context);

}  // namespace ostra::varnwick::gui
