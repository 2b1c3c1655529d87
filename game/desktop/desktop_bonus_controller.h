// The devices of the level's desktop: the coffee device (bonus kind 2) and the adrenalin device
// (kind 7) that the player bought for the shop. Each gets a button; a click sends the seller to
// the device, who takes its item and its effect (coffee for the queue of customers, adrenalin
// for the seller's own speed). While the device's bonus lives the button is disabled; after it
// ends the device recharges for the time its settings give and the button comes back. The
// desktop forwards every frame's game actions and time to it. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "game/desktop/simple_game_creator.h"

namespace Lark {
class Image;
}
namespace ostra::lark {
class Skin;
}
namespace ostra::varnwick::logic {
struct GameAction;
}

namespace ostra::varnwick::gui {

class DesktopCore;
class DesktopView;
class ShopPlaces;

// The devices' buttons on the desktop.
class DeviceButtons {
public:
    virtual ~DeviceButtons();
    // A button for the kind at its upgrade number; the click runs on_click.
    virtual void make_button(int kind, unsigned upgrade, std::function<void()> on_click) = 0;
    virtual void set_enabled(int kind, bool enabled) = 0;
    // Where the device stands ("root/bonuses/bonus-images/<kind name>/<shop id>").
    virtual IntPoint device_position(int kind) = 0;
};

// What a device's button shows and where the device stands, from the common skin's
// "root/bonuses/bonus-images/<kind name>": its "path" with "%upgrade-number%" and "%shop-id%"
// filled, and "%bonus-kind%" as well (the bonuses screen's button paths name the kind that way,
// and a device picture named by the same pattern would otherwise never be found); the disabled
// picture at ".../disable-image" (the normal one when there is none); the place at
// ".../<shop id>".
struct DeviceButtonLook {
    boost::shared_ptr<Lark::Image> normal;
    boost::shared_ptr<Lark::Image> disabled;
    IntPoint centre{};
};
DeviceButtonLook device_button_look(ostra::lark::Skin& skin, int kind, unsigned upgrade,
                                    const std::string& shop);

class DesktopBonusController {
public:
    DesktopBonusController(DesktopCore& desktop, DesktopView& view, ShopPlaces& places,
                           DeviceButtons& buttons);
    ~DesktopBonusController();
    DesktopBonusController(const DesktopBonusController&) = delete;
    DesktopBonusController& operator=(const DesktopBonusController&) = delete;

    // Once the level is prepared: a button for each bought device, coffee first.
    void prepare();
    void on_game_actions(const logic::GameAction* actions, unsigned count);
    // Recharge timers in ascending kind order.
    void update(float dt);
    // A click on the device's button.
    void activate(int kind);
    bool has_device(int kind) const;
    bool is_recharging(int kind) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
