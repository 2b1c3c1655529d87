/*
 * Connects the desktop's logic with the trade desk, the strip of shop items, the shop's fixed
 * positions and the characters' animations. Clicks and hovers travel from the controls through
 * handlers into DesktopCore, while calls from the desktop travel the other way and change what the
 * controls show. The controls start empty and are built by create(); until then their operations
 * do nothing or give a neutral answer. A setup function at the end gathers these pieces, the
 * settings and the property managers into one bundle.
 */
#include "game/desktop/game_desk_controls.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/properties/property_manager_selecter.h"
#include "framework/gui/tooltip.h"
#include "game/controls/game_buttons.h"
#include "game/controls/items_ranger_control.h"
#include "game/controls/trade_desk.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/desktop/desktop_core.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/subject.h"
#include "game/scene/customer_additional_renderer_spot.h"
#include "game/scene/item_visual.h"
#include "game/scene/shop_positions_navigator.h"
#include "game/scene/subject_animation_actions.h"

namespace ostra::varnwick::gui {

namespace {

// Owns the trade desk and the items strip, and holds bare pointers to the desktop and its core.
// Both pointers are set by create() and must stay valid for as long as the controls are used. The
// null checks throughout cover calls made before create().
class TradeDeskControls : public DesktopControls {
public:
    TradeDeskControls(core::Session& session, RangerBounds floor, LinearRanger::VisualLookup visuals)
        : session_(session), floor_(floor), visuals_(std::move(visuals)) {}

    void create(ostra::lark::Control& desktop, DesktopCore& core) override {
        desktop_ = &desktop;
        core_ = &core;
        desk_ = std::make_unique<TradeDesk>(&desktop, session_);
        desk_->create(core.game().slots_manager());
        // Each desk handler reduces the clicked slot to its index, so the core never deals with
        // the controls themselves. The handlers capture the core by reference, so it must outlive
        // the desk.
        desk_->set_open_order_handler([&core](TradeSlot& slot) { core.on_open_order_clicked(index(slot)); });
        desk_->set_slot_handler([&core](TradeSlot& slot) { core.on_trade_slot_clicked(index(slot)); });
        desk_->set_parking_handler([&core](TradeSlot& slot) { core.on_parking_clicked(index(slot)); });
        desk_->set_payment_handler(
            [&core](TradeSlot& slot, const logic::Payment&) { core.on_payment_clicked(index(slot)); });

        // Filled before the strip is built, so that the strip is constructed with the shop's
        // current items.
        refresh_items_();
        ranger_ = std::make_unique<ItemsRangerControl>(&desktop, session_, items_, visuals_);
        ranger_->set_drag_enabled(0);
        // The shop's bought upgrades give the floor's rectangle; the given one stands in when they
        // give none.
        RangerBounds floor = floor_;
        if (const auto profile = session_.profile())
            if (const auto campaign = profile->get_property<core::CampaignPlayer>()) {
                const core::BoundsRect& r =
                    campaign->bonus_effects(session_.current_shop()).items_ranger_bounds();
                // Both sides must be strictly positive. Bounds with left and right both at 100
                // have no width, so the given floor is kept.
                if (r.right > r.left && r.bottom > r.top)
                    floor = {r.left, r.top, r.right, r.bottom};
            }
        ranger_->set_position({floor.left, floor.top});
        // The bounds are edges while the control wants a size: a left of 10 and a right of 210
        // give a width of 200.
        ranger_->set_dimensions({floor.right - floor.left, floor.bottom - floor.top});
        ranger_->set_item_clicked_handler(
            [&core](const std::shared_ptr<logic::Item>& item) { core.on_item_selected(item); });
        ranger_->set_item_hover_handler([&core](const std::shared_ptr<logic::Item>& item, bool entered) {
            core.on_item_hover(item, entered);
        });
    }
    void update(float dt) override {
        if (ranger_) {
            // The list is rebuilt on every update, ahead of the strip's own step, so items that
            // joined or left the shop are taken into account in the same pass.
            refresh_items_();
            ranger_->update(dt);
        }
        if (desk_)
            desk_->update(dt);
    }
    IntPoint slot_position(unsigned slot) override {
        if (!desk_)
            return {};
        return desk_->slot_position(slot);
    }
    void start_operate(const std::shared_ptr<logic::Customer>& customer) override {
        if (desk_)
            desk_->start_operate(customer);
    }
    void finish_operate(const std::shared_ptr<logic::Customer>& customer) override {
        if (desk_)
            desk_->finish_operate(customer);
    }
    // The caller knows the slot but the desk files payments by customer, so the customer is looked
    // up in the game's slots. A slot number out of range or an empty slot shows nothing.
    void show_payment(unsigned slot, const logic::Payment& payment) override {
        if (!desk_ || !core_)
            return;
        logic::SlotsManager& slots = core_->game().slots_manager();
        if (slot < slots.slots_number())
            if (const auto customer = slots.slot(slot)->customer())
                desk_->add_payment(customer, payment);
    }
    void payment_collected(unsigned slot) override {
        if (desk_)
            desk_->payment_collected(slot);
    }
    // True says that the request reached a desk; the slot number itself is not checked here.
    bool show_order(unsigned slot) override {
        if (!desk_)
            return false;
        desk_->show_order(slot);
        return true;
    }
    void set_selected_customer(const std::shared_ptr<logic::Customer>& customer) override {
        if (desk_)
            desk_->set_selected_customer(customer);
    }
    void item_hovered(const std::shared_ptr<logic::Item>& item, bool entered) override {
        if (!desk_)
            return;
        // Leaving an item, or entering with an empty pointer, clears the highlight instead of
        // setting one.
        if (entered && item)
            desk_->set_active_item(item);
        else
            desk_->clear_active_item();
    }
    void clear_selection() override {
        if (desk_)
            desk_->clear_selection();
    }
    void reset_press() override {
        if (ranger_)
            ranger_->reset_press();
    }
    // Gives the rectangle of one part of a slot, and nothing unless that part can be used right
    // now. The slot is checked first because the lookups below are made by its number.
    std::optional<IntRect> shown_part(DeskPart part, unsigned slot) const override {
        if (!desk_ || slot >= desk_->slots_number())
            return std::nullopt;
        // Stays null for a part that no case handles, which the test after the switch turns into
        // an empty answer.
        const ostra::lark::Control* control = nullptr;
        switch (part) {
            case DeskPart::parking:
                control = desk_->parking_button(slot);
                break;
            case DeskPart::open_order:
                control = desk_->open_order_button(slot);
                break;
            case DeskPart::payment:
                control = desk_->payment_button(slot);
                break;
            case DeskPart::order_balloon:
                // For this part the whole trade slot control is measured; the balloon inside it is
                // what shown_balloons() reports.
                control = desk_->trade_slot(slot).get();
                break;
        }
        // A disabled control counts as not shown even when it is visible, because a click on it
        // would have no effect.
        if (!control || !control->is_visible() || !control->is_enabled())
            return std::nullopt;
        const IntRect rect = control_rectangle(*control);
        if (rect.empty())
            return std::nullopt;
        return rect;
    }
    std::optional<IntRect> shown_item(const logic::Item& item) const override {
        if (!ranger_ || !has_position(item))
            return std::nullopt;
        // The picture's size comes from the property that the item_visuals callback of
        // make_game_desktop_setup attaches. An item that has not been given one has no known size
        // and is reported as not shown.
        const auto* visual = item.property<ItemVisualProperty>().get();
        if (!visual)
            return std::nullopt;
        // Item positions are the pictures' corners in the desktop's coordinates.
        const ostra::lark::Point origin = desktop_->get_absolute_position();
        // The fraction is cut off before the origin is added. With an origin of (100, 50), an item
        // at (30.7, 40.2) has its corner at (130, 90), and a 64 by 48 picture then ends at (194,
        // 138).
        const int left = static_cast<int>(item.position().x) + origin.x;
        const int top = static_cast<int>(item.position().y) + origin.y;
        return IntRect{left, top, left + visual->image_width(), top + visual->image_height()};
    }
    std::vector<IntRect> shown_balloons() const override {
        std::vector<IntRect> out;
        // The desk is tested in the loop condition, so without one the result is an empty list.
        for (unsigned slot = 0; desk_ && slot < desk_->slots_number(); ++slot) {
            const std::shared_ptr<TradeSlot> trade_slot = desk_->trade_slot(slot);
            // The slot and its balloon are tested separately, since a visible slot may have its
            // balloon hidden.
            if (trade_slot && trade_slot->is_visible() && trade_slot->balloon().is_visible())
                out.push_back(control_rectangle(trade_slot->balloon()));
        }
        return out;
    }
    std::shared_ptr<logic::Item> item_at(IntPoint point) const override {
        if (!ranger_)
            return {};
        const ostra::lark::Point origin = desktop_->get_absolute_position();
        // The point comes in absolute coordinates and the strip works in the desktop's own, so the
        // origin is subtracted, the reverse of shown_item().
        return ranger_->ranger().items_at(point.x - origin.x, point.y - origin.y);
    }

private:
    static unsigned index(const TradeSlot& slot) { return static_cast<unsigned>(slot.slot_index()); }

    // The shop's items as the ranger sees them; the list object stays the same.
    void refresh_items_() {
        // Cleared and refilled in place. Without a core or a shop it stays empty, so no items of
        // an earlier shop remain.
        items_.clear();
        if (core_)
            if (const auto shop = core_->game().shop())
                for (const auto& item : shop->items())
                    items_.push_back(item);
    }

    core::Session& session_;
    RangerBounds floor_;
    LinearRanger::VisualLookup visuals_;
    ostra::lark::Control* desktop_ = nullptr;
    DesktopCore* core_ = nullptr;
    ItemsRangerControl::Items items_;
    std::unique_ptr<TradeDesk> desk_;
    std::unique_ptr<ItemsRangerControl> ranger_;
};

// Answers the walking and parking positions from the navigator built for one shop id. Another shop
// needs a new object, because the navigator is not exchanged later.
class NavigatorPlaces : public ShopPlaces {
public:
    explicit NavigatorPlaces(const std::string& shop_id) : navigator_(shop_id) {}
    IntPoint right_slot_position(unsigned n) override { return navigator_.right_slot_position(n); }
    IntPoint left_slot_position(unsigned n) override { return navigator_.left_slot_position(n); }
    IntPoint recycle_bin_position() override { return navigator_.recycle_bin_position(); }
    IntPoint seller_parking_position() override { return navigator_.seller_parking_position(); }
    IntPoint assistant_parking_position(unsigned i) override {
        return navigator_.assistant_parking_position(i);
    }
    // The trade desk gives the payments' points.
    IntPoint slot_position(unsigned) override { return {}; }

private:
    ShopPositionsNavigator navigator_;
};

}  // namespace

std::unique_ptr<DesktopControls> make_trade_desk_controls(core::Session& session, RangerBounds floor,
                                                          LinearRanger::VisualLookup visuals) {
    return std::make_unique<TradeDeskControls>(session, floor, std::move(visuals));
}

std::unique_ptr<ShopPlaces> make_navigator_places(const std::string& shop_id) {
    return std::make_unique<NavigatorPlaces>(shop_id);
}

// Returns a factory that picks the animation by the subject's real type. A missing subject or
// movement controller gives an empty drawing.
AnimationFactory make_strip_animations() {
    return [](const std::shared_ptr<logic::Subject>& subject,
              const std::shared_ptr<SubjectAnimationControllerBase>& movement,
              unsigned index) -> SubjectDrawing {
        if (!subject || !movement)
            return {};
        if (const auto customer = std::dynamic_pointer_cast<logic::Customer>(subject)) {
            auto animation = std::make_shared<CustomerAnimationActionController>(movement, customer);
            // The smile is built from the customer's animation, so it has to be created before
            // that pointer is moved into the result.
            auto smile = std::make_shared<CustomerAdditionalRendererSpot>(customer, animation);
            return {std::move(animation), std::move(smile)};
        }
        if (dynamic_cast<const logic::Seller*>(subject.get()))
            return {std::make_shared<SellerAnimationActionController>(movement), nullptr};
        // Whatever is neither a customer nor a seller is drawn as an assistant. The index selects
        // the strip, so index 1 uses "assistant-1".
        return {std::make_shared<AssistantAnimationActionController>(movement,
                                                                     "assistant-" + std::to_string(index)),
                nullptr};
    };
}

GameDesktopSetup make_game_desktop_setup(core::Session& session) {
    GameDesktopSetup setup;
    // Throws when a required configuration value is missing, so in that case no setup is returned.
    setup.settings = DesktopSettings::from_configuration();
    setup.places = make_navigator_places(session.current_shop());
    setup.obstacle_maps = true;
    setup.animations = make_strip_animations();
    // The floor is copied into the controls here, so changing setup.floor on the returned object
    // does not reach them.
    setup.controls = make_trade_desk_controls(session, setup.floor);
    setup.common_properties = ostra::lark::common_property_manager();
    setup.language_properties = ostra::lark::lang_property_manager();
    // The item callback keeps this bare pointer and may run long after this function returns, so
    // the session must outlive the setup and whatever takes the callback over.
    core::Session* game_session = &session;
    setup.item_visuals = [game_session](logic::Item& item) {
        // Loads the visual by the item's id and stores it on the item, where shown_item() later
        // finds its width and height.
        item.set_property(load_item_visual(game_session->item_descriptor(item.id())));
    };
    return setup;
}

}  // namespace ostra::varnwick::gui
