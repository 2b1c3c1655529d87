/*
 * Lays plain child controls over the desktop: one rectangle for each trade slot and one layer for
 * the shop's items. A press reaches a control, which reads the game's present state through the
 * desktop core and calls the matching click handler; news of payments comes back through
 * show_payment and payment_collected. create has to run first, since until then the queries return
 * empty results and the notifications do nothing. The floor layer copies the shop's item list
 * again on each update, so it needs no word of items that come or go.
 */
#include "game/desktop/simple_desktop_controls.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/graphics/Graphics.h"
#include "framework/gui/control.h"
#include "framework/gui/events.h"
#include "game/desktop/desktop_core.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/order.h"

namespace ostra::varnwick::gui {

namespace {

constexpr int kSlotWidth = 60;
constexpr int kSlotHeight = 40;
// Side of an item's square. Drawing, the ranger's hit test and shown_item all take it from here,
// so they stay in step when it changes.
constexpr int kItemSize = 24;

// One trade slot: the area between the customer's place and the seller's.
class SlotArea : public ostra::lark::Control {
public:
    SlotArea(ostra::lark::Control& desktop, DesktopCore& core, unsigned slot, IntPoint centre)
        : Control(&desktop, "", ostra::lark::kLangPropertyManagerId), core_(core), slot_(slot) {
        set_dimensions({kSlotWidth, kSlotHeight});
        // The given point is the middle of the area: a centre of (100, 50) puts the corner at (70,
        // 30).
        set_position({centre.x - kSlotWidth / 2, centre.y - kSlotHeight / 2});
    }

    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event& event) override {
        return dynamic_cast<const ostra::lark::SelectPressEvent*>(&event) != nullptr;
    }
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event& event) override {
        const auto* press = dynamic_cast<const ostra::lark::SelectPressEvent*>(&event);
        // A press that another control has already handled is left alone, as is one made while the
        // game is paused or not yet prepared.
        if (!press || event.handled_by() || core_.is_game_paused() || !core_.is_prepared())
            return false;
        const ostra::lark::Point p = press->position();
        const ostra::lark::Point origin = get_absolute_position();
        // The right and bottom edges are outside the area: with the origin at (70, 30), a press at
        // x 129 is in and one at x 130 is not.
        if (p.x < origin.x || p.y < origin.y || p.x >= origin.x + kSlotWidth || p.y >= origin.y + kSlotHeight)
            return false;
        click_();
        // The press counts as handled even when click_ finds nothing to do, as at an empty slot
        // whose payment is pending but not shown.
        return true;
    }
    void on_draw(Lark::Graphics* g) override {
        if (!g || !core_.is_prepared())
            return;
        // The colour is put back after drawing because the same graphics object goes on to draw
        // other things.
        const Lark::Color before = g->GetColor();
        g->SetColor(Lark::Color(payment_ ? 0xFFE0C040u : 0xFF806040u));
        g->DrawRect(0, 0, kSlotWidth - 1, kSlotHeight - 1);
        g->SetColor(before);
    }

    void set_payment(bool shown) {
        payment_ = shown;
        // Showing and collecting both clear the flag, so the next payment at this slot is reported
        // by shows() again.
        collecting_ = false;
    }

    // Whether a click on the area does the part's work now: the payment waits (until its
    // collection was asked for), the customer there waits for the seller (until sent), the
    // customer's order is open, or the place is free.
    bool shows(DeskPart part) {
        DesktopCore& core = core_;
        logic::SlotsManager& slots = core.game().slots_manager();
        // The areas are made once, in create, so the slot is checked against the manager's present
        // count before it is used.
        if (slot_ >= slots.slots_number())
            return false;
        const auto customer = slots.slot(slot_)->customer();
        const bool at_desk = customer && customer->state() == logic::kCustomerAtDesk;
        switch (part) {
            case DeskPart::payment:
                return core.shown_payment(slot_) && !collecting_;
            case DeskPart::open_order:
                // sent_for_ hides the part after the first click until another customer stands
                // here. An expired pointer locks to null, which never equals the customer tested
                // here, so a newcomer is not taken for the one before.
                return !core.shown_payment(slot_) && at_desk && customer->order().empty() &&
                       sent_for_.lock() != customer;
            case DeskPart::order_balloon:
                return !core.shown_payment(slot_) && at_desk && !customer->order().empty();
            case DeskPart::parking:
                // A slot can have no customer and still be taken, while the payment left there is
                // pending.
                return !customer && !slots.slot(slot_)->payment_pending();
        }
        return false;
    }

private:
    // The order of the tests decides what a click means: a shown payment comes before any
    // customer, a customer at the desk without an order before other customers, and seating only
    // when nobody is there. collecting_ and sent_for_ change only what shows() answers; a repeated
    // click still reaches the core.
    void click_() {
        DesktopCore& core = core_;
        logic::SlotsManager& slots = core.game().slots_manager();
        if (slot_ >= slots.slots_number())
            return;
        const auto customer = slots.slot(slot_)->customer();
        if (core.shown_payment(slot_)) {
            // Set before the call, because the core may report the payment collected from inside
            // it; setting the flag afterwards would undo the clearing done by set_payment.
            collecting_ = true;
            core.on_payment_clicked(slot_);
        } else if (customer && customer->state() == logic::kCustomerAtDesk && customer->order().empty()) {
            sent_for_ = customer;
            core.on_open_order_clicked(slot_);
        } else if (customer) {
            core.on_trade_slot_clicked(slot_);
        } else if (!slots.slot(slot_)->payment_pending()) {
            core.on_parking_clicked(slot_);
        }
    }

    DesktopCore& core_;
    unsigned slot_;
    // Selects the frame colour only; shows() and click_ ask the core whether a payment is shown.
    bool payment_ = false;
    bool collecting_ = false;
    // Weak, so remembering the customer does not keep him alive after the game lets him go.
    std::weak_ptr<logic::Customer> sent_for_;
};

// The shop's items on the floor, each a square picture at its position.
class FloorArea : public ostra::lark::Control {
public:
    FloorArea(ostra::lark::Control& desktop, DesktopCore& core, RangerBounds bounds)
        : Control(&desktop, "", ostra::lark::kLangPropertyManagerId),
          core_(core),
          ranger_(items_, [this](const logic::Item& item) { return visual_(item); }) {
        ranger_.set_bounds(bounds);
        set_position({0, 0});
        // The layer spans the whole desktop, and hit_test narrows it to the items.
        set_dimensions(desktop.get_dimensions());
    }

    // Refills the vector the ranger was built on and only then arranges it, so the ranger works on
    // the current items. Without a shop the list is simply empty.
    void refresh() {
        items_.clear();
        if (const auto shop = core_.game().shop())
            for (const auto& item : shop->items())
                items_.push_back(item);
        ranger_.arrange();
    }

    // Only points on an item belong to this layer; elsewhere the pointer is free for the controls
    // that share the desktop.
    bool hit_test(const ostra::lark::Point& p) override {
        return static_cast<bool>(ranger_.items_at(p.x, p.y));
    }
    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event& event) override {
        return dynamic_cast<const ostra::lark::SelectPressEvent*>(&event) ||
               dynamic_cast<const ostra::lark::PositionEvent*>(&event);
    }
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event& event) override {
        if (!core_.is_prepared())
            return false;
        const auto* cursor = dynamic_cast<const ostra::lark::CursorEvent*>(&event);
        if (!cursor)
            return false;
        const ostra::lark::Point p = cursor->position();
        const auto item = ranger_.items_at(p.x, p.y);
        if (dynamic_cast<const ostra::lark::PositionEvent*>(&event)) {
            // Handlers run only when the item under the pointer changes: going straight from item
            // A to item B sends false for A and then true for B, while moving about inside A sends
            // nothing.
            if (item != hovered_) {
                if (hovered_)
                    core_.on_item_hover(hovered_, false);
                hovered_ = item;
                if (hovered_)
                    core_.on_item_hover(hovered_, true);
            }
            // Moves are never claimed, so other controls can follow the pointer too.
            return false;
        }
        // The pause is tested only here, after the hover code, so hovering goes on in a paused
        // game while selecting does not.
        if (!item || event.handled_by() || core_.is_game_paused())
            return false;
        core_.on_item_selected(item);
        return true;
    }
    void on_draw(Lark::Graphics* g) override {
        if (!g || !core_.is_prepared())
            return;
        const Lark::Color before = g->GetColor();
        for (const auto& item : items_) {
            if (!has_position(*item))
                continue;
            const unsigned hash = static_cast<unsigned>(std::hash<std::string>()(item->id()));
            // The colour comes from the item's id, so equal ids look alike within a run. The last
            // mask keeps each channel at 0x40 or more: low hash bits 0x102030 give 0xFF506070.
            g->SetColor(Lark::Color(0xFF000000u | (hash & 0x00FFFFFFu) | 0x00404040u));
            g->FillRect(static_cast<int>(item->position().x), static_cast<int>(item->position().y), kItemSize,
                        kItemSize);
        }
        g->SetColor(before);
    }
    // Forgets the hovered item without sending a hover end; the next move over an item reports it
    // as newly entered.
    void reset_press() { hovered_.reset(); }
    std::shared_ptr<logic::Item> item_at(int x, int y) const { return ranger_.items_at(x, y); }

private:
    // The picture of one item: a square that takes every point of it.
    struct Square : RangerItemVisual {
        int depth_ = 0;
        bool highlight_ = false;
        int depth() const override { return depth_; }
        void set_depth(int depth) override { depth_ = depth; }
        bool highlighted() const override { return highlight_; }
        void set_highlight(bool on) override { highlight_ = on; }
        int image_width() const override { return kItemSize; }
        int image_height() const override { return kItemSize; }
        bool accepts(int, int) const override { return true; }
    };
    RangerItemVisual* visual_(const logic::Item& item) {
        // Made at the first request and returned again later, so depth and highlight survive a
        // refresh. The unique_ptr keeps the address fixed while the map grows.
        auto& square = squares_[&item];
        if (!square)
            square = std::make_unique<Square>();
        return square.get();
    }

    DesktopCore& core_;
    // items_ and squares_ are declared before ranger_, which uses both, so they are built before
    // it and destroyed after it.
    LinearRanger::Items items_;
    std::map<const logic::Item*, std::unique_ptr<Square>> squares_;
    LinearRanger ranger_;
    std::shared_ptr<logic::Item> hovered_;
};

class SimpleDesktopControls : public DesktopControls {
public:
    explicit SimpleDesktopControls(RangerBounds floor) : floor_(floor) {}

    void create(ostra::lark::Control& desktop, DesktopCore& core) override {
        desktop_ = &desktop;
        // slot_position, called in the loop below, reads core_ and would return an empty point if
        // this came later.
        core_ = &core;
        slots_.clear();
        floor_area_ = std::make_unique<FloorArea>(desktop, core, floor_);
        floor_area_->refresh();
        const unsigned n = core.game().slots_manager().slots_number();
        for (unsigned i = 0; i < n; ++i)
            slots_.push_back(std::make_unique<SlotArea>(desktop, core, i, slot_position(i)));
    }
    void update(float) override {
        if (floor_area_)
            floor_area_->refresh();
    }
    IntPoint slot_position(unsigned slot) override {
        if (!core_)
            return {};
        ShopPlaces& places = core_->places();
        const IntPoint left = places.left_slot_position(slot);
        const IntPoint right = places.right_slot_position(slot);
        // The midpoint in whole pixels: (100, 200) and (141, 210) give (120, 205).
        return {(left.x + right.x) / 2, (left.y + right.y) / 2};
    }
    void show_payment(unsigned slot, const logic::Payment&) override {
        if (slot < slots_.size())
            slots_[slot]->set_payment(true);
    }
    void payment_collected(unsigned slot) override {
        if (slot < slots_.size())
            slots_[slot]->set_payment(false);
    }
    void reset_press() override {
        if (floor_area_)
            floor_area_->reset_press();
    }
    std::optional<IntRect> shown_part(DeskPart part, unsigned slot) const override {
        if (slot >= slots_.size() || !slots_[slot]->shows(part))
            return std::nullopt;
        return control_rectangle(*slots_[slot]);
    }
    std::optional<IntRect> shown_item(const logic::Item& item) const override {
        if (!desktop_ || !floor_area_ || !has_position(item))
            return std::nullopt;
        // Item positions are relative to the desktop and the result is absolute: an item at (10,
        // 20) on a desktop at (5, 5) gives the rectangle 15, 25, 39, 49.
        const ostra::lark::Point origin = desktop_->get_absolute_position();
        const int left = static_cast<int>(item.position().x) + origin.x;
        const int top = static_cast<int>(item.position().y) + origin.y;
        return IntRect{left, top, left + kItemSize, top + kItemSize};
    }
    std::shared_ptr<logic::Item> item_at(IntPoint point) const override {
        if (!desktop_ || !floor_area_)
            return {};
        // The reverse of shown_item: the absolute point is brought back to desktop coordinates
        // before the ranger is asked.
        const ostra::lark::Point origin = desktop_->get_absolute_position();
        return floor_area_->item_at(point.x - origin.x, point.y - origin.y);
    }

private:
    RangerBounds floor_;
    ostra::lark::Control* desktop_ = nullptr;
    DesktopCore* core_ = nullptr;
    std::vector<std::unique_ptr<SlotArea>> slots_;
    std::unique_ptr<FloorArea> floor_area_;
};

}  // namespace

std::unique_ptr<DesktopControls> make_simple_desktop_controls(RangerBounds floor) {
    return std::make_unique<SimpleDesktopControls>(floor);
}

}  // namespace ostra::varnwick::gui
