// The errands of the seller and the assistants (an order to open, goods to fetch and hand over, a
// payment to collect, the recycle bin) and the clicks on the trade desk, the floor and the bin that
// send them.
#include "game/desktop/desktop_core_internal.h"

#include <algorithm>

#include "base/foundation/log.h"
#include "game/core/session.h"
#include "game/core/tutorial_manager.h"
#include "game/logic/customer.h"
#include "game/logic/items.h"

namespace ostra::varnwick::gui {

namespace {

using detail::AssistantPtr;
using detail::CustomerPtr;

ostra::LogChannel log_slots("Varnwick.GameDesktop_TradeSlots", ostra::kLogInfoFlag, 0);

constexpr int kDirectionRight = 3;
constexpr int kWalkingCustomerLayer = 29;
constexpr int kSeatedCustomerLayer = 30;
// How far above a character's position a message about it starts, and how far it rises: a
// character is drawn some 64 pixels tall over its position.
constexpr int kHandsFullRise = 64;

IntPoint truncated(logic::Point2f p) {
    return {static_cast<int>(p.x), static_cast<int>(p.y)};
}

}  // namespace

detail::CustomerPtr DesktopCore::Impl_::slot_customer(unsigned n) {
    if (n >= game.slots_manager().slots_number())
        return nullptr;
    return game.slots_manager().slot(n)->customer();
}

void DesktopCore::Impl_::seller_done() {
    if (seller_mover && seller_mover->targets_empty())
        seller_parking_countdown = settings.seller_parking_time;
}

void DesktopCore::Impl_::on_seller_reached_open_order(unsigned n) {
    log_slots.write(("Seller reached open order. Slot: " + std::to_string(n)).c_str());
    // A customer still on the way gives the order on arrival: the click is not lost.
    const CustomerPtr customer = slot_customer(n);
    if (customer && customer->state() == logic::kCustomerWalkingToDesk && customer->order().empty())
        awaited_orders[n] = customer;
    else
        open_order(n);
    session_.tutorial_manager().order_activated();
    seller_done();
    ++click_count;
}

// The trade desk shows the order: the customer is attended to and asks for something.
void DesktopCore::Impl_::open_order(unsigned n) {
    const CustomerPtr customer = slot_customer(n);
    if (customer && customer->state() == logic::kCustomerAtDesk && customer->order().empty()) {
        if (!view.show_order(n)) {
            game.slots_manager().slot(n)->scale_customer_waiting_time();
            customer->generate_order();
        }
        shown_orders.insert(n);
    }
}

void DesktopCore::Impl_::on_assistant_reached_order(const std::weak_ptr<logic::Assistant>& weak, unsigned n,
                                                    const std::weak_ptr<logic::Customer>& sent_to) {
    log_slots.write(("Assistant reached order. Slot: " + std::to_string(n)).c_str());
    const AssistantPtr assistant = weak.lock();
    if (!assistant)
        return;
    const CustomerPtr customer = slot_customer(n);
    if (customer && customer->state() == logic::kCustomerAtDesk) {
        const logic::ItemSystem held_before = customer->items();
        game.serve_customer(assistant, customer);
        count_sold_items(*customer, held_before);
    }
    send_assistant_to_parking(assistant);
    update_recycle_bin();
    // Both the customer found at the slot and the one the assistant was sent to are done
    // with; otherwise a customer served elsewhere would count against the assistant for the
    // rest of the level.
    if (auto* set = assigned(assistant)) {
        set->erase(customer);
        if (const auto target = sent_to.lock())
            set->erase(target);
        for (auto it = set->begin(); it != set->end();)
            it = (*it)->state() == logic::kCustomerGone ? set->erase(it) : std::next(it);
    }
    ++click_count;
}

void DesktopCore::Impl_::on_customer_reached_slot(const std::weak_ptr<logic::Customer>& weak) {
    const CustomerPtr customer = weak.lock();
    if (!customer || customer->state() != logic::kCustomerWalkingToDesk)
        return;
    customer->set_state(logic::kCustomerAtDesk);
    if (SubjectMover* mover = mover_of(customer.get()))
        mover->set_direction(kDirectionRight);
    int layer = kSeatedCustomerLayer;
    for (unsigned i = 0; i < game.slots_manager().slots_number(); ++i)
        if (const CustomerPtr seated = slot_customer(i))
            view.customer_seated(seated, layer++);
    // The order the player opened on the way.
    for (auto it = awaited_orders.begin(); it != awaited_orders.end(); ++it)
        if (it->second.lock() == customer) {
            const unsigned n = it->first;
            awaited_orders.erase(it);
            open_order(n);
            break;
        }
}

void DesktopCore::Impl_::on_seller_reached_payment(unsigned n) {
    log_slots.write(("Seller reached payment. Slot: " + std::to_string(n)).c_str());
    // A payment is collected once, however often its button was clicked.
    const auto shown = shown_payments.find(n);
    if (shown == shown_payments.end())
        return;
    const logic::Payment payment = shown->second;
    shown_payments.erase(shown);
    if (n < game.slots_manager().slots_number())
        game.slots_manager().slot(n)->clear_payment_pending();
    view.payment_collected(n);
    if (campaign())
        session_.change_money(payment.total());
    const IntPoint p = places.slot_position(n);
    // What the items fetched, and beside it the tips: the two add up to the money taken (the
    // total beside "+tips" would count the tips twice).
    view.show_text(std::to_wstring(payment.items_amount()), p, {p.x, p.y - 145});
    if (payment.extra_amount() > 0) {
        session_.tutorial_manager().tips_money_appeared();
        view.show_text(L"+" + std::to_wstring(payment.extra_amount()), {p.x, p.y + 25}, {p.x, p.y - 120});
    }
    session_.tutorial_manager().seller_reached_payment();
    view.play_sound("root/game/sounds/seller-reached-payment");
    seller_done();
    const int total = std::max(0, payment.total());
    const int coins = std::min(total, std::max(0, view.max_coins()));
    if (coins > 0)
        view.add_coins(static_cast<unsigned>(coins), p, total == coins);
    ++click_count;
}

void DesktopCore::Impl_::on_assistant_reached_item(const std::weak_ptr<logic::Assistant>& weak,
                                                   const std::weak_ptr<logic::Item>& weak_item) {
    log_slots.write("Assistant reached item");
    const AssistantPtr assistant = weak.lock();
    const auto item = weak_item.lock();
    if (!assistant || !item || !game.shop() || !game.shop()->items().contains(item))
        return;
    if (assistant->items().full()) {
        session_.tutorial_manager().assistant_cannot_take_item();
        // The good taken first goes back for this one: said over the assistant, or the player
        // who clicked two goods for an order takes both for carried.
        const IntPoint head = truncated(assistant->position());
        view.show_message_at("root/game/messages/hands-full", {head.x, head.y - kHandsFullRise},
                             {head.x, head.y - 2 * kHandsFullRise});
    }
    game.give_item(item, assistant);
    session_.tutorial_manager().assistant_reached_item();
    update_recycle_bin();
    view.play_sound("root/game/sounds/assistant-reached-item");
    ++click_count;
}

void DesktopCore::on_open_order_clicked(unsigned slot) {
    Impl_& d = *impl_;
    if (d.seller_mover)
        d.seller_mover->move_to(d.places.right_slot_position(slot), true,
                                [&d, slot] { d.on_seller_reached_open_order(slot); });
}

void DesktopCore::on_trade_slot_clicked(unsigned slot) {
    if (const auto customer = impl_->slot_customer(slot))
        send_assistant_to_customer(customer);
}

void DesktopCore::send_assistant_to_customer(const std::shared_ptr<logic::Customer>& customer) {
    Impl_& d = *impl_;
    const AssistantPtr assistant = d.active_assistant;
    if (!assistant || !customer || customer->order().unsatisfied_number() == 0 || !customer->slot())
        return;
    SubjectMover* mover = d.mover_of(assistant.get());
    if (!mover || (assistant->items().empty() && mover->targets_empty()))
        return;
    const unsigned n = static_cast<unsigned>(customer->slot()->index());
    const std::weak_ptr<logic::Assistant> weak = assistant;
    const std::weak_ptr<logic::Customer> target = customer;
    mover->move_to(d.places.right_slot_position(n), false,
                   [&d, weak, n, target] { d.on_assistant_reached_order(weak, n, target); });
    if (auto* set = d.assigned(assistant))
        set->insert(customer);
    d.select_least_busy(true);
}

void DesktopCore::on_parking_clicked(unsigned slot) {
    Impl_& d = *impl_;
    const CustomerPtr customer = d.active_customer;
    SubjectMover* mover = customer ? d.mover_of(customer.get()) : nullptr;
    if (!mover || customer->state() != logic::kCustomerWaiting ||
        slot >= d.game.slots_manager().slots_number())
        return;
    const auto logic_slot = d.game.slots_manager().slot(slot);
    // A slot still taken by a customer or a payment is not given to another customer; one who
    // walks out (served and paid, or out of patience) no longer takes it, though the slot knows
    // it until it is gone.
    const CustomerPtr holder = logic_slot->customer();
    if (logic_slot->payment_pending() || (holder && holder->state() < logic::kCustomerLeaving))
        return;
    d.free_customer_place(customer);
    d.game.slots_manager().assign(logic_slot, customer);
    const std::weak_ptr<logic::Customer> weak = customer;
    mover->move_to(d.places.left_slot_position(slot), false,
                   [&d, weak] { d.on_customer_reached_slot(weak); });
    d.view.customer_seated(customer, kWalkingCustomerLayer);
    customer->set_walking_to_desk();
    d.set_active_customer(d.next_waiting_customer(customer));
}

void DesktopCore::on_payment_clicked(unsigned slot) {
    Impl_& d = *impl_;
    if (!d.seller_mover || !d.shown_payments.count(slot))
        return;
    d.seller_mover->move_to(d.places.right_slot_position(slot), true,
                            [&d, slot] { d.on_seller_reached_payment(slot); });
}

void DesktopCore::on_recycle_bin_clicked() {
    Impl_& d = *impl_;
    const AssistantPtr assistant = d.active_assistant;
    SubjectMover* mover = assistant ? d.mover_of(assistant.get()) : nullptr;
    if (!mover)
        return;
    const std::weak_ptr<logic::Assistant> weak = assistant;
    mover->move_to(d.places.recycle_bin_position(), false, [&d, weak] {
        log_slots.write("Assistant reached recycle bin");
        const AssistantPtr a = weak.lock();
        if (!a)
            return;
        a->clear_items();
        d.send_assistant_to_parking(a);
        d.update_recycle_bin();
        d.view.play_sound("root/game/sounds/assistant-reached-recycle-bin");
        d.on_click_combination();
    });
}

void DesktopCore::on_item_selected(const std::shared_ptr<logic::Item>& item) {
    Impl_& d = *impl_;
    if (!d.active_assistant || !item)
        return;
    d.select_least_busy(false);
    const AssistantPtr assistant = d.active_assistant;
    SubjectMover* mover = d.mover_of(assistant.get());
    if (!mover)
        return;
    const std::weak_ptr<logic::Assistant> weak = assistant;
    const std::weak_ptr<logic::Item> weak_item = item;
    mover->move_to(truncated(item->position()), true,
                   [&d, weak, weak_item] { d.on_assistant_reached_item(weak, weak_item); });
    d.view.play_sound("root/game/sounds/item-selected");
    // Goods no open order asks for are still fetched (for an order still to come), but the
    // player hears and reads that the customers at the counter did not ask for them.
    if (d.fits_no_open_order(*item)) {
        d.view.item_not_ordered(item);
        d.view.play_sound("root/game/sounds/goods-not-ordered");
    }
}

void DesktopCore::on_item_hover(const std::shared_ptr<logic::Item>& item, bool entered) {
    if (item)
        impl_->view.item_hovered(item, entered);
}
}  // namespace ostra::varnwick::gui
