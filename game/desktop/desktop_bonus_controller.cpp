/*
 * Drives each bought device through its cycle: click, walk, effect, disabled button, recharge,
 * enabled button. A click only starts the seller's walk, and a callback applies the effect on
 * arrival. Disabling and recharging follow from the game's actions, not from the click, and update
 * counts the recharge down. The devices map, filled by prepare, decides which kinds take part, so
 * prepare must run before clicks or actions have any effect. Button and movement callbacks hold a
 * raw pointer to Impl, which has to outlive them.
 */
#include "game/desktop/desktop_bonus_controller.h"

#include <map>
#include <string>

#include "base/foundation/log.h"
#include "base/foundation/text.h"
#include "framework/gui/skin.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/item_descriptor.h"
#include "game/core/names.h"
#include "game/core/session.h"
#include "game/desktop/desktop_core.h"
#include "game/logic/bonus.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/game_action.h"
#include "game/logic/items.h"
#include "game/logic/subject.h"
#include "game/logic/waves.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel log_bonus("Varnwick.DesktopBonusController", ostra::kLogInfoFlag, 0);

constexpr int kCoffee = logic::bonus::kCoffeeDevice;
constexpr int kAdrenalin = logic::bonus::kAdrenalinDevice;

std::string kind_name(int kind) {
    return core::bonus_kind_name(kind);
}

}  // namespace

DeviceButtons::~DeviceButtons() = default;

DeviceButtonLook device_button_look(ostra::lark::Skin& skin, int kind, unsigned upgrade,
                                    const std::string& shop) {
    const std::string path = "root/bonuses/bonus-images/" + kind_name(kind);
    ostra::Substitutions subs;
    subs.set("%bonus-kind%", kind_name(kind));
    subs.set("%upgrade-number%", upgrade);
    subs.set("%shop-id%", shop);
    DeviceButtonLook look;
    look.normal = skin.image_from_path_attribute(path, subs);
    look.disabled = skin.image_from_path_attribute(path + "/disable-image", subs);
    // A skin without a disabled picture falls back to the normal one, so disabled is null only
    // when normal is null too.
    if (!look.disabled)
        look.disabled = look.normal;
    look.centre = skin.position(path + "/" + shop);
    return look;
}

// Holds the state behind the controller. The references are not owned and must outlive it. The
// constructor fills the fields by position, so their order here and in its braces must agree.
struct DesktopBonusController::Impl {
    DesktopCore& desktop;
    DesktopView& view;
    ShopPlaces& places;
    DeviceButtons& buttons;
    std::map<int, core::BonusSettings> devices;
    // One item object for each kind that grants one, built by create_device and handed over again
    // on every arrival.
    std::map<int, std::shared_ptr<logic::Item>> device_items;
    // Recharge time left by kind; an entry exists only while that device is recharging.
    std::map<int, float> recharging;

    std::shared_ptr<core::CampaignPlayer> campaign() const {
        const auto profile = desktop.session().profile();
        return profile ? profile->get_property<core::CampaignPlayer>() : nullptr;
    }

    void create_device(int kind) {
        core::Session& session = desktop.session();
        const auto c = campaign();
        // Without a campaign player the level is -1, the same as not bought. Level 0 is a valid
        // first upgrade and gets a button.
        const int upgrade = c ? c->bonus_level(session.current_shop(), kind) : -1;
        if (upgrade < 0)
            return;
        // The early return above keeps -1 out of this cast, which would turn it into a huge
        // upgrade number.
        const core::BonusSettings& settings =
            session.bonuses_settings().bonus(kind, static_cast<unsigned>(upgrade));
        devices.emplace(kind, settings);
        buttons.make_button(kind, static_cast<unsigned>(upgrade), [this, kind] { activate(kind); });
        if (!settings.obtain_item().empty()) {
            const core::ItemDescriptor& descriptor = session.item_descriptor(settings.obtain_item());
            auto item =
                std::make_shared<logic::Item>(descriptor.descriptor_id(), descriptor.price(),
                                              descriptor.selling_price(), logic::Tags(descriptor.tags()));
            // The item carries the waiting time factor as a property tagged with the device's
            // kind.
            auto effect = std::make_shared<logic::ItemBonusProperty>(kind);
            effect->set_factor(settings.effects().waiting_time_k());
            item->set_property(effect);
            device_items[kind] = item;
        }
    }

    // Checks only that the device was bought and that the seller can be moved. A running recharge
    // is not tested here; is_recharging tells a caller about it.
    void activate(int kind) {
        const auto device = devices.find(kind);
        SubjectMover* seller = desktop.game().seller() ? desktop.mover_of(*desktop.game().seller()) : nullptr;
        if (device == devices.end() || !seller)
            return;
        // Copied so that the arrival callback keeps valid settings even if prepare clears the
        // devices map during the walk.
        const core::BonusSettings settings = device->second;
        seller->move_to(buttons.device_position(kind), true, [this, settings] { arrived(settings); });
        view.play_sound("root/game/sounds/" + kind_name(kind) + "-activated");
    }

    // Runs when the seller gets to the device. Seller and mover are looked up again because time
    // has passed since the click. Adrenalin takes effect on the spot, while coffee needs a second
    // walk to the customers.
    void arrived(const core::BonusSettings& settings) {
        logic::Game& game = desktop.game();
        const auto seller = game.seller();
        SubjectMover* mover = seller ? desktop.mover_of(*seller) : nullptr;
        if (!seller || !mover)
            return;
        const int kind = settings.kind();
        if (const auto item = device_items.find(kind); item != device_items.end())
            game.give_item_if_room(item->second, seller);
        if (kind == kCoffee) {
            seller->set_property(std::make_shared<logic::CoffeeDeviceBonusProperty>(settings.lifetime()));
            view.play_sound("root/game/sounds/seller-reached-coffee-device");
            unsigned target = 0;
            // Scans from the highest slot down; testing i before the decrement lets the unsigned
            // counter stop at 0. With four slots and customers in 0 and 2, slot 3 is passed over
            // and target becomes 2. With no customers target stays 0.
            for (unsigned i = game.slots_manager().slots_number(); i-- > 0;)
                if (game.slots_manager().slot(i)->customer()) {
                    target = i;
                    break;
                }
            mover->move_to(places.right_slot_position(target), false, [this] { coffee_served(); });
        } else if (kind == kAdrenalin) {
            seller->set_property(std::make_shared<logic::AdrenalinDeviceBonusProperty>(
                settings.lifetime(), settings.effects().speed_k()));
            view.play_sound("root/game/sounds/seller-reached-adrenalin-device");
        }
    }

    // Ends the coffee walk: the bonus goes to all customers present at this moment, not those
    // present at the click, and the seller then drops every item held, not just the device's.
    void coffee_served() {
        logic::Game& game = desktop.game();
        const auto seller = game.seller();
        if (!seller)
            return;
        const auto queue = game.waves_manager().present_customers();
        game.customer_took_bonus(seller, queue.data(), static_cast<unsigned>(queue.size()));
        seller->clear_items();
        SubjectMover* mover = desktop.mover_of(*seller);
        // Parking is ordered only when no other target is waiting, so a move already queued for
        // the seller goes ahead instead.
        if (mover && mover->targets_empty())
            mover->move_to(places.seller_parking_position(), false, {});
    }

    void on_action(const logic::GameAction& action) {
        // May be null, and may be of a kind that is no device; the devices lookups below filter
        // out both cases and also guard the at() call.
        const auto bonus = logic::action_bonus(action);
        switch (action.kind) {
            case logic::kActionBonusAppeared:
                if (bonus && devices.count(bonus->kind()))
                    buttons.set_enabled(bonus->kind(), false);
                break;
            case logic::kActionBonusDisappeared:
                // Assignment restarts the countdown at its full length if one is already running
                // for this kind.
                if (bonus && devices.count(bonus->kind()))
                    recharging[bonus->kind()] = devices.at(bonus->kind()).recharge_time();
                break;
            case logic::kActionCustomerTookBonus:
                // The cast relies on the action kind to tell the data's type, and on
                // on_game_actions having dropped actions without data.
                if (static_cast<const logic::GameActionCustomerTookBonus&>(*action.data).bonus_kind ==
                    kCoffee)
                    view.play_sound("root/game/sounds/customer-took-coffee");
                break;
            default:
                break;
        }
    }
};

DesktopBonusController::DesktopBonusController(DesktopCore& desktop, DesktopView& view, ShopPlaces& places,
                                               DeviceButtons& buttons)
    : impl_(std::make_unique<Impl>(Impl{desktop, view, places, buttons, {}, {}, {}})) {}

DesktopBonusController::~DesktopBonusController() = default;

// Clearing comes first because create_device uses emplace, which would keep an old entry and so
// the settings of an earlier upgrade.
void DesktopBonusController::prepare() {
    impl_->devices.clear();
    impl_->device_items.clear();
    impl_->recharging.clear();
    impl_->create_device(kCoffee);
    impl_->create_device(kAdrenalin);
}

void DesktopBonusController::on_game_actions(const logic::GameAction* actions, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        if (actions[i].data)
            impl_->on_action(actions[i]);
}

// The iterator advances by hand because finished entries are erased during the walk. With 5.0 left
// and steps of 2.0, the timer goes to 3.0, 1.0 and then -1.0, so the third call enables the
// button; the overshoot is dropped. A recharge time of 0 ends at the next update.
void DesktopBonusController::update(float dt) {
    for (auto it = impl_->recharging.begin(); it != impl_->recharging.end();) {
        it->second -= dt;
        if (it->second > 0.0f) {
            ++it;
            continue;
        }
        const int kind = it->first;
        impl_->buttons.set_enabled(kind, true);
        impl_->view.start_effect("root/particles/bonus-" + kind_name(kind) + "-recharged");
        impl_->view.play_sound("root/game/sounds/" + kind_name(kind) + "-recharged");
        it = impl_->recharging.erase(it);
    }
}

void DesktopBonusController::activate(int kind) {
    impl_->activate(kind);
}

bool DesktopBonusController::has_device(int kind) const {
    return impl_->devices.count(kind) != 0;
}

// False while the device's bonus is still alive, although the button is already disabled then; the
// entry appears only when the bonus disappears.
bool DesktopBonusController::is_recharging(int kind) const {
    return impl_->recharging.count(kind) != 0;
}

}  // namespace ostra::varnwick::gui
