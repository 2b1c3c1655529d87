// The trade desk: the row of places where customers are served. For every slot of the
// simulation's slots manager it keeps a TradeSlot (an invisible button carrying the customer's
// order balloon) and up to three animated buttons on the slot's payment position: parking (the
// place is free: send the selected waiting customer here), open order (the customer arrived: send
// the seller) and payment (the customer paid: send the seller to collect). The desk decides
// nothing about the game: the desktop reports customer events, the desk shows and hides its
// elements and reports clicks back through the handlers the desktop installs.
//
//     TradeDesk desk(&desktop, session);
//     desk.create(game.slots_manager());
//     desk.set_parking_handler([&](TradeSlot& slot) { ... });
//     desk.update(dt);   // every update step
//
// Per slot: parking -> open order -> order balloon -> payment -> parking. Positions are the
// properties "balloon-position-N" and "payment-position-N" (N = 0 .. max - 1) of the holder
// "root/game/slots/<shop id>" (common property manager); the buttons' skins lie under
// "root/game/trade-desk" ("/slot-N", "/parking", "/open-order", "/payment", language skin).
// "game/@max_slots_number" (application configuration) bounds the slots. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/gui/buttons.h"

namespace Lark {
class Graphics;
}
namespace ostra::lark {
class Tooltip;
}
namespace ostra::varnwick::core {
class Session;
}
namespace ostra::varnwick::logic {
class Customer;
class Item;
class Payment;
class Slot;
class SlotsManager;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::gui {

class AnimationImagePushButton;
class CustomerOrderTooltipControl;

class TradeSlot : public ostra::lark::BasicButton {
public:
    // The balloon ("root/customer-request-balloon", common properties) is a hidden child placed
    // at (0, 0), mirrored vertically and horizontally.
    TradeSlot(ostra::lark::Control* parent, const std::string& skin_path, std::shared_ptr<logic::Slot> slot);
    ~TradeSlot() override;

    // The balloon draws; the button itself draws nothing.
    void on_draw(Lark::Graphics* g) override;

    const std::shared_ptr<logic::Slot>& logic_slot() const;
    int slot_index() const;
    // Shows the order of the slot's customer in the balloon and tells the customer its order was
    // opened (its waiting time is scaled). Rebuild failures of the order content pass through.
    void show_order();
    ostra::lark::Tooltip& balloon() const;
    // Null before show_order.
    CustomerOrderTooltipControl* order_content() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

class TradeDesk {
public:
    using SlotHandler = std::function<void(TradeSlot&)>;
    using PaymentHandler = std::function<void(TradeSlot&, const logic::Payment&)>;

    // The session gives the current shop, whose positions the desk reads.
    TradeDesk(ostra::lark::Control* parent, core::Session& session);
    ~TradeDesk();
    TradeDesk(const TradeDesk&) = delete;
    TradeDesk& operator=(const TradeDesk&) = delete;

    // Builds a trade slot (hidden until its order shows) and a visible parking button per slot.
    // More slots than max_slots_number: "Attempt to create slots more than available one",
    // nothing built.
    void create(const logic::SlotsManager& slots);
    // The balloons' order contents, then the payment, open-order and parking animations.
    void update(float dt);
    void start_operate(const std::shared_ptr<logic::Customer>& customer);
    void finish_operate(const std::shared_ptr<logic::Customer>& customer);
    void add_payment(const std::shared_ptr<logic::Customer>& customer, const logic::Payment& payment);
    // Only for a customer being served: hides the open-order button, regenerates the order and,
    // when it has requests, shows the balloon.
    void show_order(unsigned slot);
    void payment_collected(unsigned slot);
    void clear_selection();
    void set_selected_customer(std::shared_ptr<logic::Customer> customer);
    void set_active_item(const std::shared_ptr<logic::Item>& item);
    void clear_active_item();

    // Beyond the count: "Attempt to take non-existent trade slot".
    std::shared_ptr<TradeSlot> trade_slot(unsigned slot) const;
    unsigned slots_number() const;
    // The centre of the slot's buttons. At or beyond max_slots_number: "Attempt to take
    // non-existent slot position".
    ostra::lark::Point slot_position(unsigned slot) const;
    ostra::lark::Point balloon_position(unsigned slot) const;
    unsigned max_slots_number() const;

    void set_open_order_handler(SlotHandler handler);
    void set_slot_handler(SlotHandler handler);
    void set_parking_handler(SlotHandler handler);
    void set_payment_handler(PaymentHandler handler);

    // The slot's buttons; null when none was made (yet). Out of range: null.
    AnimationImagePushButton* parking_button(unsigned slot) const;
    AnimationImagePushButton* open_order_button(unsigned slot) const;
    AnimationImagePushButton* payment_button(unsigned slot) const;
    // Set while a payment click waits for the collection.
    bool payment_clicked(unsigned slot) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
