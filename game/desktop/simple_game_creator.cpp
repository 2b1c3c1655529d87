/*
 * Turns the session's chosen level and shop, together with the player's campaign, into the input
 * of a new game. Stock comes first: stock_level_items prices the player's items and leaves them in
 * the session, where create later picks them up; if it has not run, create adds no items. create
 * then works through mission, settings, assistants, items, waves and payments, and ends by handing
 * sprites and background to the host. Whatever depends on the player's upgrades goes through the
 * campaign, so all of it needs a logged-in profile.
 */
#include "game/desktop/simple_game_creator.h"

#include <algorithm>
#include <cmath>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/properties/property_holder.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/item_descriptor.h"
#include "game/core/level_descriptor.h"
#include "game/core/names.h"
#include "game/core/respects_settings.h"
#include "game/core/session.h"
#include "game/core/shop_descriptor.h"
#include "game/desktop/game_settings.h"
#include "game/desktop/scene_sprites.h"
#include "game/logic/items.h"
#include "game/logic/subject.h"
#include "game/logic/waves.h"

namespace ostra::varnwick::gui {

namespace {

ostra::LogChannel log_creator("Varnwick.SimpleGameCreator", ostra::kLogInfoFlag, 0);

// A missing profile and a profile without a campaign end in the same runtime error, so callers can
// use the result without a null test.
std::shared_ptr<core::CampaignPlayer> campaign_of(core::Session& session) {
    const auto profile = session.profile();
    const auto campaign = profile ? profile->get_property<core::CampaignPlayer>() : nullptr;
    if (!campaign)
        OSTRA_THROW_RUNTIME("Attempt to take a profile of the non-logged player");
    return campaign;
}

// Entry i of the result is the property called name_of(i) under the path. There are always count
// entries, so callers can index by kind or mood even when the manager is null.
std::vector<float> named_floats(properties::PropertyManager* manager, const char* path, int count,
                                const char* (*name_of)(int)) {
    std::vector<float> values(static_cast<std::size_t>(count), 0.0f);
    if (manager == nullptr)
        return values;
    properties::PropertyHolder holder(manager, path);
    for (int i = 0; i < count; ++i)
        values[static_cast<std::size_t>(i)] = holder.float_property(name_of(i), 0.0f);
    return values;
}

}  // namespace

LevelSetupHost::~LevelSetupHost() = default;
void LevelSetupHost::attach_assistant(const std::shared_ptr<logic::Assistant>&, IntPoint) {}
SceneSpriteSink* LevelSetupHost::sprite_sink() {
    return nullptr;
}
void LevelSetupHost::set_background(const std::string&) {}
int LevelSetupHost::mission_state() const {
    return 1;
}

std::vector<float> customer_waiting_times(properties::PropertyManager* manager) {
    return named_floats(manager, "root/game/customers/waiting-time", core::kCustomerKindsNumber,
                        core::customer_kind_name);
}

std::vector<float> customer_mood_thresholds(properties::PropertyManager* manager) {
    return named_floats(manager, "root/game/customers/mood", core::kCustomerMoodsNumber,
                        core::customer_mood_name);
}

logic::GameSettings level_game_settings(core::Session& session, properties::PropertyManager* manager) {
    const core::LevelDescriptor& level = session.level_descriptor(session.playing_level());
    const core::ShopDescriptor& shop = session.shop_descriptor(session.current_shop());
    // Held in a local for the whole function, because the effects read from the campaign are used
    // until the settings are made.
    const auto campaign = campaign_of(session);
    const core::BonusEffects& shop_state = campaign->bonus_effects(session.current_shop());
    return make_game_settings(settings_sources(level, shop, shop_state, customer_waiting_times(manager),
                                               customer_mood_thresholds(manager)));
}

std::shared_ptr<logic::ItemSystem> stock_level_items(core::Session& session, const std::string& shop_id) {
    const auto campaign = campaign_of(session);
    const core::BonusEffects& effects = campaign->bonus_effects(shop_id);
    // Two factors multiply: the respect level's and the shop's own. With 1.5 and 2.0 an item's
    // selling price triples.
    const double price_k = static_cast<double>(session.respect_settings().item_price_k()) *
                           static_cast<double>(effects.item_price_k());
    auto items = std::make_shared<logic::ItemSystem>();
    // A limit of 0 or less leaves the item system with the capacity it was made with.
    if (effects.max_shop_items() > 0)
        items->set_capacity(effects.max_shop_items());
    for (const std::string& id : campaign->items_available_for_game(shop_id)) {
        const core::ItemDescriptor& descriptor = session.item_descriptor(id);
        // The product is narrowed to float before the fraction is dropped, which affects the
        // result: a price of 10 with a factor of 0.9 stored as a float is about 8.9999998 in
        // double, becomes 9 as a float and stays 9, while truncating the double would give 8. A
        // true fraction is lost, so 10.5 becomes 10.
        const int selling = static_cast<int>(
            std::trunc(static_cast<float>(static_cast<double>(descriptor.selling_price()) * price_k)));
        // Only the selling price is scaled; the item's other price is passed on as the descriptor
        // has it.
        items->add(
            std::make_shared<logic::Item>(id, descriptor.price(), selling, logic::Tags(descriptor.tags())));
    }
    // The session and the caller share one item system, so a change made through either is seen by
    // both.
    logic::set_level_items(session, items);
    return items;
}

struct SimpleGameCreator::Impl_ {
    // Borrowed, so the host has to outlive the creator.
    LevelSetupHost& host;
    logic::GameSettings settings;
};

SimpleGameCreator::SimpleGameCreator(LevelSetupHost& host)
    : impl_(std::make_unique<Impl_>(Impl_{host, {}})) {}

SimpleGameCreator::~SimpleGameCreator() = default;

// Before the first create these are default-made settings, not those of a level.
const logic::GameSettings& SimpleGameCreator::settings() const {
    return impl_->settings;
}

void SimpleGameCreator::create(logic::GameCreationInput& input) {
    LevelSetupHost& host = impl_->host;
    core::Session& session = host.session();
    log_creator.write(("Starting level: " + session.playing_level()).c_str());
    // Level, shop and effects are copied here, so the steps below do not depend on the session's
    // own objects staying unchanged during the host's calls.
    const core::LevelDescriptor level = session.level_descriptor(session.playing_level());
    const core::ShopDescriptor shop = session.shop_descriptor(session.current_shop());
    const auto campaign = campaign_of(session);
    const core::BonusEffects shop_state = campaign->bonus_effects(shop.descriptor_id());

    // The mission: its state is asked of the desktop when it ends.
    auto mission = std::make_shared<logic::Mission>();
    // Captures the host and not the creator, so the mission can still be evaluated after the
    // creator is gone.
    mission->set_evaluator([&host] { return host.mission_state(); });
    input.set_mission(mission);

    // The settings. The level's limit on request tags is kept by the level's order generator,
    // so the session's packs stay whole for the levels after this one.
    impl_->settings = level_game_settings(session, host.common_properties());
    input.set_settings(impl_->settings);

    // The assistants, at their parking places.
    std::vector<std::shared_ptr<logic::Assistant>> assistants;
    // A count of 0 or less makes no assistants and asks the host for no parking place.
    for (int i = 0; i < shop_state.n_assistants(); ++i) {
        auto assistant = std::make_shared<logic::Assistant>();
        const IntPoint parking = host.assistant_parking_position(static_cast<unsigned>(i));
        // The position is set before attach_assistant, so a movement controller made there finds
        // the assistant already at its parking place.
        assistant->set_position({static_cast<float>(parking.x), static_cast<float>(parking.y)});
        // A negative capacity has to be raised to 0 first: converted directly, -1 would become the
        // largest unsigned value.
        assistant->set_capacity(static_cast<unsigned>(std::max(0, shop_state.assistant_items_capacity())));
        host.attach_assistant(assistant, parking);
        assistants.push_back(std::move(assistant));
    }
    if (!assistants.empty())
        input.add_assistants(assistants.data(), static_cast<unsigned>(assistants.size()));

    // The shop's items: the same list the items ranger shows.
    if (const auto items = logic::level_items(session))
        input.add_shop_items(*items);

    // The customer waves and what customers pay.
    std::vector<logic::CustomerWave> waves;
    // Waves keep the order of the level's description, each carrying the time to the one after it.
    for (const auto& wave : level.customers().waves())
        waves.push_back({static_cast<int>(wave.min_n_customers), static_cast<int>(wave.max_n_customers),
                         wave.time_to_next_wave});
    if (!waves.empty())
        input.add_waves(waves.data(), static_cast<unsigned>(waves.size()));
    input.set_payment_table(session.customer_bonuses());

    // The scene: the shop's sprites, the common ones, the background.
    if (SceneSpriteSink* sink = host.sprite_sink()) {
        // Reached only when the host has a sink, so a host that shows no sprites needs neither
        // graphics file on disk.
        const std::string data = data_folder();
        add_scene_sprites_from(shop_graphics_file(data, shop.descriptor_id()), data, *sink);
        add_scene_sprites_from(common_graphics_file(data), data, *sink);
    }
    // Outside the sink test, so a host without sprites is still told which shop's background to
    // show.
    host.set_background(shop.descriptor_id());
}

}  // namespace ostra::varnwick::gui
