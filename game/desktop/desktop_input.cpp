// The desktop's input once the level is prepared: the keys (Escape, Space and the developer keys)
// and the clicks on the characters themselves.
#include "game/desktop/desktop_core_internal.h"

#include <string>
#include <vector>

#include "base/foundation/log.h"
#include "framework/gui/events.h"
#include "game/logic/customer.h"
#include "game/logic/waves.h"

namespace ostra::varnwick::gui {

namespace {

constexpr int kKeyLeft = 37;
constexpr int kKeyUp = 38;
constexpr int kKeyRight = 39;
constexpr int kKeyDown = 40;
constexpr int kKeyA = 65;
constexpr int kKeyS = 83;
// The developer key Left's walking state: one for the whole program, so that it carries over
// from one level to the next.
bool forced_walking = false;
ostra::LogChannel log_general(static_cast<const char*>(nullptr), ostra::kLogInfoFlag, 0);

}  // namespace

void DesktopCore::set_on_break(std::function<void()> handler) {
    impl_->on_break = std::move(handler);
}
void DesktopCore::set_on_pause(std::function<void()> handler) {
    impl_->on_pause = std::move(handler);
}
bool DesktopCore::draw_seller_path() const {
    return impl_->draw_seller_path;
}
bool DesktopCore::draw_assistant_path() const {
    return impl_->draw_assistant_path;
}

bool DesktopCore::on_key_press(int key) {
    Impl_& d = *impl_;
    if (!d.prepared)
        return false;
    if (d.settings.debug_keys) {
        SubjectMover* seller = d.seller_mover.get();
        std::vector<SubjectMover*> steered{seller};
        std::shared_ptr<logic::Customer> first_waiting;
        for (const auto& c : d.game.waves_manager().present_customers())
            if (c && c->state() == logic::kCustomerWaiting) {
                first_waiting = c;
                break;
            }
        steered.push_back(first_waiting ? d.mover_of(first_waiting.get()) : nullptr);
        steered.push_back(d.active_assistant ? d.mover_of(d.active_assistant.get()) : nullptr);
        switch (key) {
            case kKeyA:
                d.draw_assistant_path = !d.draw_assistant_path;
                return true;
            case kKeyS:
                d.draw_seller_path = !d.draw_seller_path;
                return true;
            case kKeyRight: {
                const int direction = seller ? (seller->direction() < 7 ? seller->direction() + 1 : 0) : 0;
                for (SubjectMover* m : steered)
                    if (m)
                        m->set_direction(direction);
                return true;
            }
            case kKeyLeft:
                forced_walking = !forced_walking;
                for (SubjectMover* m : steered)
                    if (m)
                        m->set_state(forced_walking ? 1 : 0);
                return true;
            case kKeyUp:
            case kKeyDown:
                if (seller) {
                    seller->set_speed(seller->speed() + (key == kKeyUp ? 1.0f : -1.0f));
                    log_general.write(("Speed: " + std::to_string(seller->speed())).c_str());
                }
                return true;
            default:
                break;
        }
    }
    if (key == lark::kKeyEscape && d.on_break) {
        d.on_break();
        return true;
    }
    if (key == lark::kKeySpace && d.on_pause)
        d.on_pause();
    return false;
}

bool DesktopCore::on_select_press(IntPoint point) {
    Impl_& d = *impl_;
    if (!d.prepared || d.game.is_paused())
        return false;
    auto hit = [&](const logic::Subject& subject) {
        const std::optional<IntRect> rect = d.view.subject_rect(subject);
        return rect && contains(*rect, point);
    };
    for (unsigned i = d.game.assistants_number(); i-- > 0;) {
        const auto assistant = d.game.assistant(i);
        if (hit(*assistant)) {
            d.set_active_assistant(assistant);
            return true;
        }
    }
    auto customers_in = [&](int state, unsigned limit) {
        std::vector<std::shared_ptr<logic::Customer>> found;
        for (const auto& c : d.game.waves_manager().present_customers())
            if (c && c->state() == state && found.size() < limit)
                found.push_back(c);
        return found;
    };
    // Waiting customers stand 80 pixels apart, and a taller figure reaches over the one in front
    // of it: where two overlap, the one who has waited longest (the first in the waves' order)
    // takes the click, so that the customer nearest to leaving can always be chosen.
    for (const auto& customer : customers_in(logic::kCustomerWaiting, d.settings.max_slots_number)) {
        if (hit(*customer)) {
            // Chosen already or not, the click is answered where the player looks and heard.
            d.set_active_customer(customer);
            d.view.customer_chosen(customer);
            d.view.play_sound("root/game/sounds/customer-selected");
            return true;
        }
    }
    const auto served = customers_in(logic::kCustomerAtDesk, d.settings.max_slots_number);
    for (auto it = served.rbegin(); it != served.rend(); ++it) {
        if (hit(**it)) {
            send_assistant_to_customer(*it);
            break;
        }
    }
    return false;
}

bool DesktopCore::on_context_press() {
    Impl_& d = *impl_;
    if (!d.prepared)
        return false;
    for (unsigned i = 0; i < d.game.assistants_number(); ++i)
        if (SubjectMover* mover = d.mover_of(d.game.assistant(i).get()))
            mover->reset();
    d.view.clear_selection();
    return false;
}
}  // namespace ostra::varnwick::gui
