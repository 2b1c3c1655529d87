// The desktop's controls: the trade desk and the shop floor's items as the level's desktop sees
// them, whichever kind it was given (the game's own, game_desk_controls.h, or the plain stand-ins
// of simple_desktop_controls.h). The desktop makes them once per level and tells them what the
// simulation shows; their clicks go to the desktop's core. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "game/scene/geometry.h"

namespace ostra::lark {
class Control;
}
namespace ostra::varnwick::logic {
class Customer;
class Item;
class Payment;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::gui {

class DesktopCore;

// The parts of the trade desk a player clicks, one of each per slot: the free place (seats the
// chosen waiting customer), the open-order button (sends the seller for the order), the coins of
// a payment (send the seller to collect them) and the order's balloon (hands the active
// assistant's items over).
enum class DeskPart { parking, open_order, payment, order_balloon };

// A control's rectangle on the screen.
IntRect control_rectangle(const ostra::lark::Control& control);

// The trade desk and the items of the shop floor as the desktop sees them: child controls of the
// desktop whose clicks go to the desktop's handlers (DesktopCore's on_parking_clicked,
// on_open_order_clicked, on_trade_slot_clicked, on_payment_clicked, on_item_selected,
// on_item_hover) and which show what the simulation tells the desktop.
class DesktopControls {
public:
    virtual ~DesktopControls();
    // Once per level, after the level was built: the controls are made as children of the
    // desktop's control, their clicks going to the desktop's core.
    virtual void create(ostra::lark::Control& desktop, DesktopCore& core) = 0;
    virtual void update(float dt) = 0;
    // Where the payment of slot n is shown (floating texts and coins start there).
    virtual IntPoint slot_position(unsigned slot) = 0;
    virtual void start_operate(const std::shared_ptr<logic::Customer>& customer);
    virtual void finish_operate(const std::shared_ptr<logic::Customer>& customer);
    virtual void show_payment(unsigned slot, const logic::Payment& payment);
    virtual void payment_collected(unsigned slot);
    // The seller reached the slot's open order: true when the controls opened it (see
    // DesktopView::show_order).
    virtual bool show_order(unsigned slot);
    virtual void set_selected_customer(const std::shared_ptr<logic::Customer>& customer);
    virtual void item_hovered(const std::shared_ptr<logic::Item>& item, bool entered);
    virtual void clear_selection();
    // A screen covers the level: a press or drag in progress is forgotten.
    virtual void reset_press();
    // What a player sees, in screen coordinates (nothing by default): the rectangle of the slot's
    // part of the desk while it is shown and takes clicks, and of a floor item's picture (none
    // while it is not shown); the floor item a click at the point takes (null for none).
    virtual std::optional<IntRect> shown_part(DeskPart part, unsigned slot) const;
    virtual std::optional<IntRect> shown_item(const logic::Item& item) const;
    // The order balloons shown, in screen coordinates (none by default).
    virtual std::vector<IntRect> shown_balloons() const;
    virtual std::shared_ptr<logic::Item> item_at(IntPoint point) const;
};

}  // namespace ostra::varnwick::gui
