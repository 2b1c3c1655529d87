/*
 * Turns reports of play into tutorial action ids and holds them in a first-in, first-out queue
 * until the caller drains it. The event methods all end in add_action, which filters ids by the
 * tutorial setting and by the record in the player's TutorialPlayer. Nothing here writes to that
 * record, so an id stays eligible until other code adds it there. The profile and the shop are
 * read afresh through references on each check, so a change of either takes effect without
 * rebuilding the manager.
 */
#include "game/core/tutorial_manager.h"

#include "base/foundation/log.h"
#include "game/core/campaign_player.h"
#include "game/core/profile.h"
#include "game/core/session_settings.h"
#include "game/core/tutorial_player.h"

namespace ostra::varnwick::core {

namespace {

ostra::LogChannel log_info("Core.TutorialManager", ostra::kLogInfoFlag, 0);

// The first two are bonus kinds passed to CampaignPlayer::bonus_level; kBeingServed is a customer
// state, so its equal value 2 is unrelated to the coffee device.
constexpr int kCoffeeDevice = 2;
constexpr int kAdrenalinDevice = 7;
constexpr int kBeingServed = 2;

}  // namespace

TutorialManager::TutorialManager(const std::shared_ptr<Profile>& profile, const std::string& current_shop)
    : profile_(profile), current_shop_(current_shop) {}
TutorialManager::~TutorialManager() = default;

bool TutorialManager::seen_(const std::string& id) const {
    const auto player = profile_ ? profile_->get_property<TutorialPlayer>() : nullptr;
    // Without a tutorial player there is nobody to show hints to: treat every id as seen.
    return !player || player->contains(id);
}

// A level of -1 means not bought, so level 0 already counts as owned. With no profile or campaign
// player nothing is owned.
bool TutorialManager::bought_(int bonus_kind) const {
    const auto player = profile_ ? profile_->get_property<CampaignPlayer>() : nullptr;
    return player && player->bonus_level(current_shop_, bonus_kind) != -1;
}

// Only the player's record is consulted, not the queue: the same event reported twice before the
// id is recorded leaves two entries in pending_.
void TutorialManager::add_action(const std::string& id) {
    if (!settings::tutorial_enabled() || seen_(id))
        return;
    pending_.push_back(id);
    log_info.record() << "Action added: " << id << std::endl;
}

// The destination needs room for min(n, pending) strings. With three ids pending and n = 2, slots
// 0 and 1 are filled, 2 is returned and the third id is next in line.
unsigned TutorialManager::take_actions(std::string* destination, unsigned n) {
    unsigned taken = 0;
    while (taken < n && !pending_.empty()) {
        destination[taken++] = std::move(pending_.front());
        pending_.pop_front();
    }
    return taken;
}

// The player's record is untouched, so an id dropped here before being recorded can be queued
// again by its next event.
void TutorialManager::clear_actions() {
    pending_.clear();
    game_ = nullptr;
}

void TutorialManager::update(float) {}

void TutorialManager::on_game_actions(const TutorialGameAction* actions, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const TutorialGameAction& action = actions[i];
        switch (action.kind) {
            case 3:  // the customer starts being served
                add_action("customer-start-operate");
                if (bought_(kAdrenalinDevice))
                    add_action("adrenalin-device-appeared");
                // A customer whose mood has already left 0 when serving starts gets the hint here;
                // kind 17 below covers changes during serving.
                if (bought_(kCoffeeDevice) && action.customer_mood != 0)
                    add_action("customer-mood-worsened");
                break;
            case 5:  // the customer wants to leave
                // Moods 1 to 3 queue nothing on leaving; only the two ends of the scale have a
                // hint.
                if (action.customer_mood == 4)
                    add_action("customer-left-dissatisfied");
                if (action.customer_mood == 0)
                    add_action("customer-left-satisfied");
                break;
            case 6:
                add_action("customer-make-payment");
                break;
            case 12:
                add_action("mission-over-by-time");
                break;
            case 17:
                if (bought_(kCoffeeDevice) && action.customer_state == kBeingServed)
                    add_action("customer-mood-worsened");
                break;
            default:
                break;
        }
    }
}

void TutorialManager::campaign_activated() {
    // The order of this list is the order in which the hints are queued.
    for (const char* id : {"campaign-activated", "campaign-players-money", "campaign-players-respect",
                           "expedition-available", "campaign-first-shop"})
        add_action(id);
}
void TutorialManager::shop_activated() {
    add_action("shop-activated");
}
// The number is one past the day that ended: day 2 queues the hints for the first day, day 5 those
// for the fourth. Other values queue nothing.
void TutorialManager::day_complete(int day) {
    switch (day) {
        case 2:
            add_action("first-day-complete");
            add_action("first-day-complete-part2");
            break;
        case 3:
            add_action("second-day-complete");
            break;
        case 4:
            add_action("third-day-complete");
            break;
        case 5:
            add_action("fourth-day-complete");
            break;
        default:
            break;
    }
}
void TutorialManager::order_activated() {
    add_action("order-activated");
}
// The second hint becomes possible only once the first is in the player's record; until then
// further arrivals offer the first again. With no tutorial player seen_ is true for both, so
// neither branch runs.
void TutorialManager::assistant_reached_item() {
    if (!seen_("assistant-reached-first-item"))
        add_action("assistant-reached-first-item");
    else if (!seen_("assistant-reached-second-item"))
        add_action("assistant-reached-second-item");
}
void TutorialManager::seller_reached_payment() {
    add_action("seller-reached-payment");
}
void TutorialManager::customer_appeared() {
    add_action("customer-appeared");
    add_action("customer-parking");
}
void TutorialManager::tips_money_appeared() {
    add_action("tips-money-appeared");
}
void TutorialManager::assistant_cannot_take_item() {
    add_action("assistant-cannot-take-item");
}
void TutorialManager::item_bought() {
    add_action("first-item-bought");
}
void TutorialManager::shop_full() {
    add_action("shop-is-full");
}
void TutorialManager::expedition_activated() {
    add_action("expedition-activated");
}
void TutorialManager::expedition_money_increased() {
    add_action("expedition-inc-money");
}
void TutorialManager::expedition_time_increased() {
    add_action("expedition-inc-time");
}
void TutorialManager::expedition_time_decreased() {
    add_action("expedition-dec-time");
}
void TutorialManager::active_item_taken() {
    add_action("active-item-took");
}
void TutorialManager::active_items_activated() {
    add_action("active-items-activated");
}
void TutorialManager::active_item_bought() {
    add_action("first-active-item-bought");
}
void TutorialManager::dummy_item_bought() {
    add_action("first-dummy-item-bought");
}
void TutorialManager::all_active_items_bought() {
    add_action("first-all-active-items-bought");
}
void TutorialManager::expedition_completed() {
    add_action("first-expedition-complete");
}

}  // namespace ostra::varnwick::core
