/*
 * Runs one level: it holds the seller, the assistants, the slots, the customer waves, the mission
 * and the bonuses, and advances them each tick. start must come first, because update does nothing
 * before it. Events are queued as actions by add_action and handed out in batches by take_actions;
 * apply_actions, given a batch, starts the waves, feeds the mission's counters and passes the
 * batch to the bonus manager. Items change hands mostly through move_item, which takes them only
 * from registered holders.
 */
#include "game/logic/game.h"

#include <algorithm>
#include <deque>

#include "base/foundation/exception.h"
#include "game/logic/bonus.h"
#include "game/logic/bonus_controllers.h"
#include "game/logic/customer.h"
#include "game/logic/items.h"
#include "game/logic/log_channels.h"
#include "game/logic/waves.h"

namespace ostra::varnwick::logic {

GameCreator::~GameCreator() = default;

struct Game::Impl {
    // The parts may only store the address of the game here: its impl_ is not set until this
    // constructor has returned, so a call back into the game would fail.
    explicit Impl(Game* game) : owner(game), bonus_manager(game), slots(game), waves(game) {}

    Game* owner;
    BonusManager bonus_manager;
    int pause_counter = 0;
    bool started = false;
    std::shared_ptr<Mission> mission;
    float game_time = 0.0f;
    GameSettings settings;
    std::vector<std::shared_ptr<Subject>> subjects;
    std::shared_ptr<Shop> shop = std::make_shared<Shop>();
    std::deque<GameAction> pending;
    OrderGenerator order_generator;
    bool game_over = false;
    bool time_over_posted = false;
    SlotsManager slots;
    QueuedCustomerWavesManager waves;
    std::shared_ptr<Seller> seller;
    std::vector<std::shared_ptr<Assistant>> assistants;
    std::vector<std::shared_ptr<ItemHolder>> holders;
    PaymentTable payment_table;
};

Game::Game() : impl_(std::make_unique<Impl>(this)) {}

Game::~Game() {
    // Objects still attached must not keep a pointer to a game that no longer exists.
    for (auto& subject : impl_->subjects)
        subject->detach();
    impl_->waves.clear();
    impl_->bonus_manager.clear();
}

void Game::start(GameCreator& creator) {
    GameCreationInput input(*this);
    // The creator runs first because the rest reads what it supplies: the mission, the assistants
    // and the number of slots.
    creator.create(input);
    // Every running tick reads the mission clock; a level without one cannot run.
    if (!impl_->mission)
        OSTRA_THROW_RUNTIME("Attempt to start a game without a mission");

    impl_->seller = std::make_shared<Seller>();
    impl_->seller->set_capacity(1);

    impl_->subjects.push_back(impl_->seller);
    attach_object(*impl_->seller);
    for (auto& assistant : impl_->assistants) {
        impl_->subjects.push_back(assistant);
        attach_object(*assistant);
    }

    // A negative setting becomes 0; cast straight to unsigned it would turn into a huge count.
    impl_->slots.create_slots(static_cast<unsigned>(std::max(impl_->settings.slots_number, 0)));

    // move_item looks for an item's source among the registered holders, so without this nothing
    // could be taken from the shop or from a server's hands.
    register_holder(impl_->seller);
    register_holder(impl_->shop);
    for (auto& assistant : impl_->assistants)
        register_holder(assistant);

    BonusManager& bonuses = impl_->bonus_manager;
    bonuses.register_controller(std::make_shared<SameCustomersServedBonusController>(bonuses));
    bonuses.register_controller(std::make_shared<AdrenalinDeviceBonusController>(bonuses));
    bonuses.register_controller(std::make_shared<CoffeeDeviceBonusController>(bonuses));
    bonuses.register_controller(std::make_shared<SeveralAssistantsServedCustomerBonusController>(bonuses));

    // The waves start when this action comes back through apply_actions, not here.
    add_action(make_game_started());
    impl_->started = true;
}

void Game::update(float dt) {
    if (!impl_->started || is_paused())
        return;
    impl_->game_time += dt;
    spawn_customer_();
    for (std::size_t i = 0; i < impl_->subjects.size(); ++i)
        impl_->subjects[i]->update_object(dt);
    impl_->bonus_manager.update(dt);
    impl_->waves.update(dt);
    // The mission moves on after the rest, so spawn_customer_ sees the elapsed time of the
    // previous tick and check_mission_ the new one.
    if (impl_->mission)
        impl_->mission->update(dt);
    check_mission_();
}

void Game::spawn_customer_() {
    // No newcomers once the level time is used up; those already here go on until check_mission_
    // finds none left.
    if (!impl_->mission || impl_->mission->elapsed() >= impl_->settings.level_time)
        return;
    CustomerPtr customer = impl_->waves.next_customer();
    if (!customer)
        return;
    // Customer::mood_kind throws without a game, so he must be attached before his first update.
    attach_object(*customer);
    add_action(make_customer_appeared(customer));
    customer->set_state(kCustomerWaiting);
}

void Game::check_mission_() {
    Mission* mission = impl_->mission.get();
    if (!mission || mission->is_over() || impl_->game_over)
        return;
    const float e = mission->elapsed();
    const float t = impl_->settings.level_time;
    if (e >= t - 1.0f)
        add_action(make_mission_almost_over());
    // The condition stays true on later ticks, so the flag keeps this to one posting.
    if (e >= t && !impl_->time_over_posted) {
        add_action(make_mission_time_over());
        impl_->time_over_posted = true;
    }
    // Time alone does not end the level: the waves must have no customers and no slot a pending
    // payment. With a level time of 60, a clock of exactly 60 posts the time-over action but does
    // not close the mission yet.
    if (e > t && impl_->waves.has_no_customers() && !impl_->slots.any_payment_pending()) {
        mission->set_over();
        if (mission->result() != 0) {
            add_action(make_mission_over(mission->result()));
            impl_->game_over = true;
        }
    }
}

void Game::reset() {
    // Subjects are detached before the list is cleared, as they may live on through other
    // pointers. Settings, payment table, order generator and seller are left as they were; start
    // makes a new seller.
    for (auto& subject : impl_->subjects)
        detach_object(*subject);
    impl_->subjects.clear();
    impl_->pending.clear();
    impl_->mission.reset();
    impl_->bonus_manager.clear();
    impl_->shop->clear_items();
    impl_->holders.clear();
    impl_->slots.clear();
    impl_->waves.clear();
    impl_->assistants.clear();
    impl_->game_time = 0.0f;
    impl_->started = false;
    impl_->pause_counter = 0;
    impl_->game_over = false;
    impl_->time_over_posted = false;
}

void Game::pause() {
    // Pauses nest: after two pause calls it takes two resume calls before update runs again.
    ++impl_->pause_counter;
}
void Game::resume() {
    --impl_->pause_counter;
}
bool Game::is_paused() const noexcept {
    return impl_->pause_counter > 0;
}
bool Game::is_started() const noexcept {
    return impl_->started;
}
bool Game::is_over() const noexcept {
    return impl_->game_over;
}
float Game::game_time() const noexcept {
    return impl_->game_time;
}
GameSettings& Game::settings() noexcept {
    return impl_->settings;
}
const GameSettings& Game::settings() const noexcept {
    return impl_->settings;
}
std::shared_ptr<Mission> Game::mission() const {
    return impl_->mission;
}
std::shared_ptr<Shop> Game::shop() const {
    return impl_->shop;
}
std::shared_ptr<Seller> Game::seller() const {
    return impl_->seller;
}
SlotsManager& Game::slots_manager() noexcept {
    return impl_->slots;
}
QueuedCustomerWavesManager& Game::waves_manager() noexcept {
    return impl_->waves;
}
BonusManager& Game::bonus_manager() noexcept {
    return impl_->bonus_manager;
}
unsigned Game::assistants_number() const noexcept {
    return static_cast<unsigned>(impl_->assistants.size());
}

std::shared_ptr<Assistant> Game::assistant(unsigned index) const {
    if (index >= impl_->assistants.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent assistant");
    return impl_->assistants[index];
}

void Game::add_action(const GameAction& action) {
    if (auto record = log::game_added.record())
        record << "Action added: " << game_action_name(action.kind) << std::endl;
    impl_->pending.push_back(action);
}

unsigned Game::actions_number() const noexcept {
    return static_cast<unsigned>(impl_->pending.size());
}

unsigned Game::take_actions(GameAction* out, unsigned maximum) {
    // The oldest go first and the rest stay queued: with 5 pending and a maximum of 3, three are
    // handed out and two remain. Actions added while a batch is being applied wait for a later
    // call.
    const unsigned n = std::min<unsigned>(maximum, actions_number());
    for (unsigned i = 0; i < n; ++i) {
        out[i] = std::move(impl_->pending.front());
        impl_->pending.pop_front();
    }
    return n;
}

void Game::apply_actions(const GameAction* actions, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const GameAction& action = actions[i];
        if (auto record = log::game_applied.record())
            record << "Apply action: " << game_action_name(action.kind) << std::endl;
        switch (action.kind) {
            case kActionGameStarted:
                impl_->waves.start();
                break;
            case kActionCustomerStartOperate:
                if (impl_->mission)
                    impl_->mission->count_started();
                break;
            case kActionCustomerWantsToLeave:
                if (impl_->mission)
                    if (auto customer = action_customer(action))
                        impl_->mission->count_leaving(*customer);
                break;
            default:
                break;
        }
    }
    // The bonus manager gets the batch after the loop, so by then the mission has counted all of
    // it.
    impl_->bonus_manager.apply_actions(actions, count);
}

void Game::serve_customer(const std::shared_ptr<Subject>& server, const std::shared_ptr<Customer>& customer) {
    // Items go from the server to this holder and from it to the customer. It has to be
    // registered, or the second move_item would find no source for them.
    auto temporary = std::make_shared<ItemHolder>();
    register_holder(temporary);

    CustomerOrder& order = customer->order();
    for (auto it = order.requests_begin(); it != order.requests_end(); ++it) {
        if (it->satisfied())
            continue;
        // A matched item is moved at once, so that a later request is not matched with the same
        // one.
        if (auto item = best_matching_item(server->items(), it->tags()))
            move_item(item, temporary);
    }
    for (auto it = order.requests_begin(); it != order.requests_end(); ++it) {
        if (it->satisfied())
            continue;
        auto item = best_matching_item(temporary->items(), it->tags());
        if (!item)
            continue;
        // Hands without room would refuse the item after it was paid for.
        if (customer->items().full())
            break;
        // The extra is added per item, by customer kind and mood: two items at an extra of 3 add
        // 6. A pair missing from the payment table adds 0.
        const int mood = customer->mood_kind();
        const int extra = payment_amount(customer->kind(), mood);
        customer->payment().add_items_amount(item->sale_price());
        customer->payment().add_extra_amount(extra);
        move_item(item, customer);
        it->set_satisfied();
    }
    // The list shares ownership of its holders, so the temporary one would stay alive and be
    // searched if it were left in.
    unregister_holder(temporary);

    if (customer->items().empty())
        add_action(make_customer_not_served(server, customer));
    else
        add_action(make_customer_served(server, customer));
    // For a customer at the desk this posts the finish action, which has to be queued behind the
    // served one: the bonus for several servers counts on finishing what it recorded on serving.
    if (order.unsatisfied_number() == 0)
        customer->set_state(kCustomerLeaving);
}

int Game::payment_amount(int customer_kind, int mood_kind) const {
    auto found = impl_->payment_table.find({customer_kind, mood_kind});
    return found == impl_->payment_table.end() ? 0 : found->second;
}

const PaymentTable& Game::payment_table() const noexcept {
    return impl_->payment_table;
}

void Game::set_order_generator(OrderGenerator generator) {
    impl_->order_generator = std::move(generator);
}

unsigned Game::generate_order(CustomerOrder* orders, unsigned count) {
    // Without a generator no order is made, and Customer::generate_order keeps the one it has.
    if (!impl_->order_generator)
        return 0;
    return impl_->order_generator(orders, count);
}

void Game::register_holder(const std::shared_ptr<ItemHolder>& holder) {
    impl_->holders.push_back(holder);
}

void Game::unregister_holder(const std::shared_ptr<ItemHolder>& holder) {
    auto found = std::find(impl_->holders.begin(), impl_->holders.end(), holder);
    if (found != impl_->holders.end())
        impl_->holders.erase(found);
}

std::shared_ptr<ItemHolder> Game::find_holder(const std::shared_ptr<Item>& item) const {
    // An item in unregistered hands counts as having no holder, and move_item then leaves it
    // alone.
    for (const auto& holder : impl_->holders)
        if (holder->items().contains(item))
            return holder;
    return nullptr;
}

void Game::move_item(const std::shared_ptr<Item>& item, const std::shared_ptr<ItemHolder>& to) {
    auto from = find_holder(item);
    if (!from || from == to)
        return;
    // Only a destination with room for one more takes the item; otherwise it stays put.
    if (to->items().full())
        return;
    from->items().remove(item);
    to->items().add(item);
}

void Game::give_item(const std::shared_ptr<Item>& item, const std::shared_ptr<Subject>& subject) {
    ItemSystem& hands = subject->items();
    // Full hands give up their first item: a seller with a capacity of 1 drops what he holds for
    // the new one. The test for empty hands guards begin() when the capacity is 0.
    if (hands.size() == hands.capacity() && !hands.empty())
        hands.remove(*hands.begin());
    // The subject gets a copy, so the original stays where it was and can be given again.
    hands.add(std::make_shared<Item>(*item));
}

bool Game::give_item_if_room(const std::shared_ptr<Item>& item, const std::shared_ptr<ItemHolder>& holder) {
    if (holder->items().full())
        return false;
    holder->items().add(std::make_shared<Item>(*item));
    return true;
}

std::shared_ptr<ItemSystem> Game::all_items() const {
    auto all = std::make_shared<ItemSystem>();
    // Covers the shop and the assistants; what the seller holds is left out.
    for (const auto& item : impl_->shop->items())
        all->add(item);
    for (const auto& assistant : impl_->assistants)
        for (const auto& item : assistant->items())
            all->add(item);
    return all;
}

void Game::customer_took_bonus(const std::shared_ptr<Subject>& subject,
                               const std::shared_ptr<Customer>* customers, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        const CustomerPtr& customer = customers[i];
        for (const auto& item : subject->items()) {
            auto effect = item->property<ItemBonusProperty>();
            if (!effect || effect->bonus_kind() != bonus::kCoffeeDevice)
                continue;
            if (customer->mood_kind() == kMoodSatisfied)
                continue;
            // add_waiting_time stops at the total, so adding a whole total refills the wait
            // whatever was left: 3 of 20 gives min(23, 20) = 20.
            customer->add_waiting_time(customer->total_waiting_time());
            add_action(make_customer_took_bonus(customer, bonus::kCoffeeDevice));
        }
    }
    // The subject's hands are emptied even when no customer took the bonus, along with any other
    // items in them.
    subject->clear_items();
}

void Game::attach_object(Obj& object) {
    object.attach(impl_->owner);
}
void Game::detach_object(Obj& object) {
    object.detach();
}

void GameCreationInput::set_settings(const GameSettings& settings) {
    game_.impl_->settings = settings;
}

void GameCreationInput::set_mission(std::shared_ptr<Mission> mission) {
    // A null mission is accepted here, but start throws if there is still none once the creator is
    // done.
    game_.impl_->mission = std::move(mission);
    if (game_.impl_->mission)
        game_.impl_->mission->set_game(&game_);
}

void GameCreationInput::add_waves(const CustomerWave* waves, unsigned count) {
    game_.impl_->waves.add_waves(waves, count);
}

void GameCreationInput::add_shop_items(const ItemSystem& items) {
    game_.impl_->shop->items().add_all(items);
}

void GameCreationInput::add_assistants(const std::shared_ptr<Assistant>* assistants, unsigned count) {
    // Adds to the assistants already given; start later attaches them and registers them as
    // holders.
    game_.impl_->assistants.insert(game_.impl_->assistants.end(), assistants, assistants + count);
}

void GameCreationInput::set_payment_table(const PaymentTable& table) {
    game_.impl_->payment_table = table;
}

}  // namespace ostra::varnwick::logic
