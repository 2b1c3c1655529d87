// A player of a level that acts only through the desktop's click handlers, one click a frame at
// the most: collects every payment shown (once), opens the order of a customer standing at the
// desk (again after a while: the seller may have been busy), both only while the seller has no
// errand left, seats the chosen waiting customer at a free place, and has the chosen assistant
// fetch the best matching floor item for the first open request, hand it over, or empty its
// hands at the recycle bin when they are full.
//
//     DeskPlayer player(desktop);
//     player.act();                    // before every update step
#pragma once

#include <map>
#include <memory>
#include <set>

#include "game/desktop/desktop_core.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/order.h"
#include "game/logic/subject.h"

namespace test_support {

// The first request still open of a customer standing at the desk; null for anyone else.
inline const ostra::varnwick::logic::CustomerRequest* open_request_at_desk(
    const ostra::varnwick::logic::Customer* customer) {
    namespace logic = ostra::varnwick::logic;
    if (!customer || customer->state() != logic::kCustomerAtDesk)
        return nullptr;
    for (auto it = customer->order().requests_begin(); it != customer->order().requests_end(); ++it)
        if (!it->satisfied())
            return &*it;
    return nullptr;
}

class DeskPlayer {
public:
    explicit DeskPlayer(ostra::varnwick::gui::DesktopCore& desktop) : d_(desktop) {}

    void act() {
        namespace logic = ostra::varnwick::logic;
        ++frame_;
        logic::SlotsManager& slots = d_.game().slots_manager();
        // The seller's errands wait until the last one is done, as a player waits for her: clicks
        // made while she walks would queue faster than she walks them.
        const ostra::varnwick::gui::SubjectMover* seller = d_.seller_controller();
        const bool seller_free = !seller || seller->targets_empty();
        for (unsigned i = 0; i < slots.slots_number(); ++i) {
            const auto customer = slots.slot(i)->customer();
            if (d_.shown_payment(i)) {
                if (seller_free && paying_.insert(i).second)
                    return d_.on_payment_clicked(i);
            } else {
                paying_.erase(i);
            }
            if (seller_free && customer && customer->state() == logic::kCustomerAtDesk &&
                customer->order().empty() && frame_ >= opened_[customer.get()]) {
                opened_[customer.get()] = frame_ + kAskAgainFrames;
                return d_.on_open_order_clicked(i);
            }
        }
        if (const auto waiting = d_.active_customer(); waiting && waiting->state() == logic::kCustomerWaiting)
            for (unsigned i = 0; i < slots.slots_number(); ++i)
                if (!slots.slot(i)->customer() && !slots.slot(i)->payment_pending())
                    return d_.on_parking_clicked(i);
        serve(slots);
    }

private:
    static constexpr unsigned kAskAgainFrames = 30;

    void serve(ostra::varnwick::logic::SlotsManager& slots) {
        namespace logic = ostra::varnwick::logic;
        const auto assistant = d_.active_assistant();
        ostra::varnwick::gui::SubjectMover* mover = assistant ? d_.mover_of(*assistant) : nullptr;
        if (!mover || !mover->targets_empty())
            return;
        // The first customer at the desk with an open request, and a shop item for it.
        for (unsigned i = 0; i < slots.slots_number(); ++i) {
            const logic::CustomerRequest* open = open_request_at_desk(slots.slot(i)->customer().get());
            if (!open)
                continue;
            if (logic::best_matching_item(assistant->items(), open->tags()))
                return d_.on_trade_slot_clicked(i);
            if (!assistant->items().empty() && assistant->items().full())
                return d_.on_recycle_bin_clicked();
            if (const auto item = logic::best_matching_item(d_.game().shop()->items(), open->tags()))
                return d_.on_item_selected(item);
        }
    }

    ostra::varnwick::gui::DesktopCore& d_;
    std::map<const ostra::varnwick::logic::Customer*, unsigned> opened_;
    std::set<unsigned> paying_;
    unsigned frame_ = 0;
};

}  // namespace test_support
