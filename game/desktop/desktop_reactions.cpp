// The desktop's reactions to the game's actions about customers (their places at the counter, their
// arrival and leaving, their payments, the day's end) and bonuses, and the choice of the assistant
// and the customer the player's clicks apply to.
#include "game/desktop/desktop_core_internal.h"

#include <algorithm>
#include <cmath>

#include "base/foundation/log.h"
#include "game/core/session.h"
#include "game/core/shop_descriptor.h"
#include "game/core/tutorial_manager.h"
#include "game/logic/bonus.h"
#include "game/logic/customer.h"
#include "game/logic/items.h"
#include "game/logic/waves.h"
#include "platform/crt.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel log_warning("Varnwick.GameDesktop", ostra::kLogWarningFlag, 0);

constexpr int kDirectionUp = 0;

// Dividing by 32767 makes a draw of 32767 come out as exactly 1.0, so the top of the range can be
// reached. Callers that scale the result clamp it for that reason.
float random_fraction() {
    return static_cast<float>(platform::rand()) / 32767.0f;
}

}  // namespace

// ---- Customers ----------------------------------------------------------------------------------

void DesktopCore::Impl_::on_customer_appeared(const CustomerPtr& customer) {
    // The lowest free index wins, so with places 0 and 2 taken the customer goes to place 1.
    for (unsigned i = 0; i < kCustomerPlaces; ++i) {
        if (!customer_places[i]) {
            place_customer(customer, i);
            return;
        }
    }
    // Every place is taken: the customer waits unseen for the first place that frees.
    held.push_back(customer);
}

// Puts the customer in the place, gives it a fresh mover and starts its walk in from outside the
// scene. The caller must have checked that the place is free, because whatever stood there is
// overwritten.
void DesktopCore::Impl_::place_customer(const CustomerPtr& customer, unsigned place) {
    customer_places[place] = customer;
    // Places are stacked 80 pixels apart: with a start of 100, place 2 is at y 260. The customer
    // starts at this same y, so the walk in is horizontal.
    const int y = settings.customers_start_y + 80 * static_cast<int>(place);
    customer->set_position({static_cast<float>(kCustomerOffSceneX), static_cast<float>(y)});
    // The map is keyed by the bare pointer, and the entry stores the customer next to its mover.
    // Later lookups through mover_of depend on this entry, and a customer without one counts as
    // never seen.
    MoverEntry& entry = movers[customer.get()];
    entry = {customer, make_mover(customer), {}};
    entry.mover->reset();
    const float min = settings.appearing_customer_speed_min, max = settings.appearing_customer_speed_max;
    // The extra 1.0 widens the range past the maximum and the clamp below cuts it back. With 100
    // and 150, a draw of 0.5 gives 125.5, while a draw of 1.0 gives 151 and becomes 150.
    float speed = min + random_fraction() * (max - min + 1.0f);
    if (speed > max)
        speed = max;
    entry.mover->set_speed(speed);
    // The mover keeps the callback for the length of the walk, so it holds the customer weakly and
    // does not by itself keep it alive.
    const std::weak_ptr<logic::Customer> weak = customer;
    entry.mover->move_to({settings.customers_start_x, y}, false, [this, weak] { on_customer_arrived(weak); });
    view.customer_placed(customer, place);
    // A customer already chosen keeps the selection; a newcomer takes it only when nobody has it.
    if (!active_customer)
        set_active_customer(customer);
}

// Ends the walk in: the random appearing speed gives way to the default one, which later walks
// then use. The tutorial is told even when the customer or its mover no longer exists.
void DesktopCore::Impl_::on_customer_arrived(const std::weak_ptr<logic::Customer>& weak) {
    const auto customer = weak.lock();
    if (SubjectMover* mover = customer ? mover_of(customer.get()) : nullptr)
        mover->set_speed(settings.default_customer_speed);
    session_.tutorial_manager().customer_appeared();
}

// Empties the customer's place and hands it to the queue. A customer that has no place, such as
// one still held, changes nothing here.
void DesktopCore::Impl_::free_customer_place(const CustomerPtr& customer) {
    for (unsigned i = 0; i < kCustomerPlaces; ++i) {
        if (customer_places[i] != customer)
            continue;
        customer_places[i].reset();
        // Held customers are tried in order of arrival, and those no longer waiting are dropped on
        // the way. If the first of three has stopped waiting, it is discarded, the second gets the
        // place and the third stays queued.
        while (!held.empty()) {
            // The copy keeps the customer alive and reachable after its queue element is erased on
            // the next line.
            const CustomerPtr next = held.front();
            held.erase(held.begin());
            if (next->state() == logic::kCustomerWaiting) {
                place_customer(next, i);
                break;
            }
        }
    }
}

// Gives up the customer's queue entry or place, starts its way out and passes the selection on.
// The place is freed before the walk begins, so the next customer may walk in while this one walks
// out.
void DesktopCore::Impl_::on_customer_wants_leave(const CustomerPtr& customer) {
    const auto was_held = std::find(held.begin(), held.end(), customer);
    if (was_held != held.end())
        held.erase(was_held);
    free_customer_place(customer);
    if (SubjectMover* mover = mover_of(customer.get())) {
        // The mover stores the callback, so the customer is held weakly here as well; if it is
        // already destroyed, there is nothing left to mark as gone.
        const std::weak_ptr<logic::Customer> weak = customer;
        // Forced: a walk that ends where the customer stands must still see it gone.
        mover->move_to({kCustomerOffSceneX, static_cast<int>(customer->position().y)}, true, [weak] {
            if (const auto c = weak.lock())
                c->set_gone();
        });
    } else {
        // Never seen: nothing walks it out, so it goes at once.
        customer->set_gone();
    }
    // This comes after the place was refilled, so a customer just taken from the queue already has
    // its mover and can be chosen. When nobody qualifies, the selection becomes empty.
    if (active_customer == customer)
        set_active_customer(next_waiting_customer(customer));
}

// True when some customer at the counter has an open order that still wants something and
// the item fits none of those wants; false without such an order (the player may fetch
// goods ahead of the orders).
bool DesktopCore::Impl_::fits_no_open_order(const logic::Item& item) {
    bool open = false;
    for (const CustomerPtr& customer : game.waves_manager().present_customers()) {
        if (!customer || customer->state() != logic::kCustomerAtDesk)
            continue;
        // A local copy keeps both iterators of the loop on one and the same order object.
        const logic::CustomerOrder order = customer->order();
        for (auto r = order.requests_begin(); r != order.requests_end(); ++r) {
            if (r->satisfied())
                continue;
            open = true;
            if (item.matches(r->tags()))
                return false;
        }
    }
    return open;
}

// The first waiting customer with a view from the given one to the end of the arrival
// order, else from the start; empty when none waits.
detail::CustomerPtr DesktopCore::Impl_::next_waiting_customer(const CustomerPtr& from) {
    const auto& present = game.waves_manager().present_customers();
    // The search begins at the given customer itself, not after it. If it is no longer in the
    // list, the search begins at the front.
    auto start = std::find(present.begin(), present.end(), from);
    if (start == present.end())
        start = present.begin();
    // Customers held for lack of a place are waiting too, but have no mover, so the last test
    // keeps them from being selected unseen.
    auto eligible = [this](const CustomerPtr& c) {
        return c && c->state() == logic::kCustomerWaiting && mover_of(c.get()) != nullptr;
    };
    // With A, B and C present and B given, the order tried is B, C and then the whole list from A.
    auto found = std::find_if(start, present.end(), eligible);
    if (found == present.end())
        found = std::find_if(present.begin(), present.end(), eligible);
    return found == present.end() ? nullptr : *found;
}

void DesktopCore::Impl_::on_customer_make_payment(const CustomerPtr& customer) {
    const auto slot = customer->slot();
    // The payment is shown by slot number, so a customer without a slot has nowhere to show it.
    if (!slot)
        return;
    const unsigned n = static_cast<unsigned>(slot->index());
    // The payment is recorded and the slot marked before the view is told, so the state is
    // complete even if the view does nothing with the call.
    shown_payments[n] = customer->payment();
    slot->set_payment_pending();
    view.show_payment(n, shown_payments[n]);
    view.play_sound("root/game/sounds/customer-make-payment");
}

void DesktopCore::Impl_::on_customer_served(const CustomerPtr& customer) {
    view.play_sound("root/game/sounds/customer-served");
    const auto slot = customer->slot();
    const int mood = mood_of(*customer);
    // The message needs both a slot and a mood of 0 or 1; otherwise the customer gets just the
    // sound. The text starts at the slot's point and ends 120 pixels higher.
    if (slot && mood >= 0 && mood <= 1) {
        const IntPoint p = places.slot_position(static_cast<unsigned>(slot->index()));
        view.show_message_at("root/game/messages/customer-pick-item-satisfied", p, {p.x, p.y - 120});
    }
}

// Closes the working day for state 1; any other state returns before anything is touched, the
// pending flag included. Without a campaign there is no result to work out, but the mission is
// still marked as complete.
void DesktopCore::Impl_::on_mission_over(int state) {
    if (state != 1)
        return;
    if (const auto c = campaign()) {
        const auto mission = game.mission();
        DayCounts counts;
        if (mission) {
            // The clamp has to come before the cast: a count of -1 would otherwise turn into a
            // huge unsigned number. Without a mission the counts keep their initial values.
            counts.left = static_cast<unsigned>(std::max(0, mission->left_number()));
            counts.satisfied = static_cast<unsigned>(std::max(0, mission->satisfied_number()));
            counts.dissatisfied = static_cast<unsigned>(std::max(0, mission->dissatisfied_number()));
        }
        const float limit = session_.shop_descriptor(session_.current_shop()).respect_limit();
        const RespectThresholds thresholds = respect_thresholds(language);
        const DayResult result =
            close_working_day(*c, counts, thresholds, settings.levels_in_levelset, limit);
        // The closed day is stored even when the result is none; the test below just decides
        // whether a message, an effect and the view's notice follow.
        closed_day = ClosedDay{counts, respect_delta(counts, thresholds), result};
        if (result != DayResult::none) {
            view.show_message(day_result_message_path(result));
            view.start_effect(day_result_particles_path(result));
            view.day_closed(result);
        }
    }
    mission_complete_pending = true;
}

// Runs when an assistant's walk to parking ends. A reward of 0 shows nothing, while a reward of 2
// picks the message and effect whose names end in "length2".
void DesktopCore::Impl_::on_click_combination() {
    if (const int n = click_combination_reward(click_count, settings.click_combination_length)) {
        view.show_message("root/game/messages/click-combination-length" + std::to_string(n));
        view.start_effect("root/particles/click-combination-length" + std::to_string(n));
    }
    // The count restarts with or without a reward, so clicks never carry over into the next
    // combination.
    click_count = 0;
}

// ---- Bonuses ------------------------------------------------------------------------------------

void DesktopCore::Impl_::on_bonus_appeared(const std::shared_ptr<logic::BonusBase>& bonus) {
    if (!bonus)
        return;
    // The kind of bonus is found by casting, and kinds not listed here are passed over. An amount
    // of 5 is shown as "+5" over the bonus's slot.
    if (const auto same = std::dynamic_pointer_cast<logic::SameCustomersServedBonus>(bonus)) {
        show_bonus_text(same->slot_index(), L"+" + std::to_wstring(same->amount()));
    } else if (const auto several =
                   std::dynamic_pointer_cast<logic::SeveralAssistantsServedCustomerBonus>(bonus)) {
        const auto customer = several->customer();
        // The customer or its slot may already be missing, and then the multiplier has no place to
        // appear. Three servers give "x3".
        if (const auto slot = customer ? customer->slot() : nullptr)
            show_bonus_text(slot->index(), L"x" + std::to_wstring(several->servers()));
    } else if (const auto adrenalin = std::dynamic_pointer_cast<logic::AdrenalinDeviceBonus>(bonus)) {
        scale_speeds(adrenalin->factor(), false);
    }
}

// Divides the speeds by the factor that on_bonus_appeared multiplied them by, so factor() must
// still return the same number. An empty pointer simply fails the cast.
void DesktopCore::Impl_::on_bonus_disappeared(const std::shared_ptr<logic::BonusBase>& bonus) {
    if (const auto adrenalin = std::dynamic_pointer_cast<logic::AdrenalinDeviceBonus>(bonus))
        scale_speeds(adrenalin->factor(), true);
}

void DesktopCore::Impl_::show_bonus_text(int slot, const std::wstring& text) {
    // The text starts 20 to 30 pixels above the slot, so texts at one slot need not overlap
    // exactly. A draw of 0.5 gives 25.5, cut to 25, and a draw of 1.0 gives 31, clamped to 30.
    float v = random_fraction() * 11.0f + 20.0f;
    if (v > 30.0f)
        v = 30.0f;
    // A negative slot index falls back to slot 0 instead of wrapping to a huge unsigned number.
    const IntPoint p = places.slot_position(static_cast<unsigned>(std::max(0, slot)));
    const IntPoint start{p.x, p.y - static_cast<int>(v)};
    view.show_text(text, start, {start.x, start.y - 120});
}

// The seller and every assistant walk k times faster while the device lasts. A factor that
// is not positive would stop them, turn them round or divide by zero: it is left out.
void DesktopCore::Impl_::scale_speeds(float k, bool undo) {
    // Written as a negation so that NaN, which fails every comparison, is refused as well;
    // isfinite then refuses infinity.
    if (!(k > 0.0f) || !std::isfinite(k)) {
        log_warning.write(("Adrenalin speed factor ignored: " + std::to_string(k)).c_str());
        return;
    }
    auto apply = [&](SubjectMover* mover) {
        // With a factor of 2, a speed of 100 becomes 200, and the undo brings it back to 100.
        if (mover)
            mover->set_speed(undo ? mover->speed() / k : mover->speed() * k);
    };
    apply(seller_mover.get());
    for (unsigned i = 0; i < game.assistants_number(); ++i)
        apply(mover_of(game.assistant(i).get()));
}

// ---- Choosing -----------------------------------------------------------------------------------

void DesktopCore::Impl_::set_active_assistant(const AssistantPtr& assistant) {
    active_assistant = assistant;
    view.set_active_assistant(assistant);
    // Must follow the assignment, since the bin's state is worked out from active_assistant.
    update_recycle_bin();
}

void DesktopCore::Impl_::update_recycle_bin() {
    // The bin is enabled just while the active assistant carries something; with no active
    // assistant it is disabled.
    view.set_recycle_bin_enabled(active_assistant && !active_assistant->items().empty());
}

void DesktopCore::Impl_::set_active_customer(const CustomerPtr& customer) {
    active_customer = customer;
    view.set_selected_customer(customer);
}

// Makes the assistant with the fewest assigned customers the active one. With loaded_only set,
// assistants carrying no items are passed over, and if nobody is left the choice stays as it was.
void DesktopCore::Impl_::select_least_busy(bool loaded_only) {
    const std::pair<AssistantPtr, std::set<CustomerPtr>>* best = nullptr;
    for (const auto& entry : assignments) {
        if (loaded_only && entry.first->items().empty())
            continue;
        // The strict comparison lets the first of several equally busy assistants win.
        if (!best || entry.second.size() < best->second.size())
            best = &entry;
    }
    if (!best)
        return;
    const auto* current = assigned(active_assistant);
    // The current assistant stays active when the best count equals its own, which avoids
    // pointless switching: with 2 customers each, nothing changes. An assistant without an
    // assignment entry is replaced.
    if (!current || best->second.size() != current->size())
        set_active_assistant(best->first);
}

void DesktopCore::Impl_::send_assistant_to_parking(const AssistantPtr& assistant) {
    SubjectMover* mover = mover_of(assistant.get());
    // An assistant that still has targets is left to finish them, so parking never cuts into a
    // route under way.
    if (!mover || !mover->targets_empty())
        return;
    const std::weak_ptr<logic::Assistant> weak = assistant;
    mover->move_to(movers[assistant.get()].parking, false, [this, weak] {
        const auto a = weak.lock();
        if (SubjectMover* m = a ? mover_of(a.get()) : nullptr)
            m->set_direction(kDirectionUp);
        // The click combination is settled on arrival, even when the assistant itself no longer
        // exists.
        on_click_combination();
    });
}

}  // namespace ostra::varnwick::gui
