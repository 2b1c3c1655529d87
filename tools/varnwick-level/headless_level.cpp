#include "tools/varnwick-level/headless_level.h"

#include <algorithm>
#include <set>
#include <vector>

#include "Core/bonuses_settings.h"
#include "Core/data_folders.h"
#include "Core/descriptors_container.h"
#include "Core/item_descriptor.h"
#include "Core/items_pack_descriptor.h"
#include "Core/level_descriptor.h"
#include "Core/names.h"
#include "Core/shop_descriptor.h"
#include "Gui/game_settings.h"
#include "logic/auto_player.h"
#include "logic/customer.h"
#include "logic/game.h"
#include "logic/items.h"
#include "logic/subject.h"
#include "logic/waves.h"
#include "ostra/exception.h"
#include "ostra/properties/attribute_map.h"
#include "platform/crt.h"

namespace ostra::varnwick::tools {

namespace {

// The customer property values the level screen reads from "root/game/customers": the
// property files are not part of the game data folder, so these are the run's own values.
constexpr float kWaitingTime = 45.0f;
const std::vector<float> kMoodThresholds = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
// A fresh profile makes this many of the pack's items available for play.
constexpr unsigned kDefaultItems = 7;
// How long after the level time the run may take to empty the shop.
constexpr float kOvertime = 600.0f;

// The shop-to-pack table of the campaign.
std::string pack_of_shop(const std::string& shop) {
    static const char* const shops[] = {"shop-0", "shop-1", "shop-2", "shop-3"};
    for (int i = 0; i < 4; ++i)
        if (shop == shops[i]) return "pack-" + std::to_string(i);
    OSTRA_THROW_RUNTIME("Attempt to take non-existent pack of shop: " + shop);
}

// The amounts customers pay by kind and mood, from the customer bonuses file; a file that
// cannot be read gives an empty table.
logic::PaymentTable customer_bonuses(const std::string& data) {
    logic::PaymentTable table;
    ostra::lark::xml::AttributeMap map;
    if (!map.load((data + "/levels-xml/CustomerBonuses.xml").c_str())) return table;
    for (int kind = 0; kind < core::kCustomerKindsNumber; ++kind)
        for (int mood = 0; mood < core::kCustomerMoodsNumber; ++mood)
            table[{kind, mood}] = map.get_int(std::string(core::customer_kind_name(kind)) + "/@" +
                                                  core::customer_mood_name(mood),
                                              0);
    return table;
}

// A fresh profile's first visit to the shop: the pack's items shuffled, numbered by their
// position in the shop's price table, the first few on the shelves with that pair's prices.
std::shared_ptr<logic::ItemSystem> stock_shop(const core::ShopDescriptor& shop,
                                              const core::ItemsPackDescriptor& pack,
                                              const core::DescriptorsContainer<core::ItemDescriptor>& items) {
    std::vector<std::string> ids;
    for (const auto& entry : pack.items())
        for (unsigned c = 0; c < entry.count; ++c) ids.push_back(entry.id);
    platform::random_shuffle(ids.begin(), ids.end());

    const unsigned n = std::min<unsigned>(shop.generated_items_count(), pack.n_items());
    if (n == 0)
        OSTRA_THROW_RUNTIME("Shop '" + shop.descriptor_id() + "' has no item prices for pack '" +
                            pack.descriptor_id() + "'");

    auto stock = std::make_shared<logic::ItemSystem>();
    std::set<std::string> shelved;
    for (std::size_t position = 0; position < ids.size() && shelved.size() < kDefaultItems;
         ++position) {
        const std::string& id = ids[position];
        if (!shelved.insert(id).second) continue;  // a copy of an id already on the shelves
        const core::ItemDescriptor& descriptor = items.descriptor(id);
        const unsigned number = static_cast<unsigned>(position) % n;
        stock->add(std::make_shared<logic::Item>(id, shop.buying_item_price(number),
                                                 shop.selling_item_price(number),
                                                 logic::Tags(descriptor.tags())));
    }
    return stock;
}

struct Creator : logic::GameCreator {
    logic::GameSettings settings;
    std::vector<logic::CustomerWave> waves;
    std::shared_ptr<logic::ItemSystem> stock;
    std::vector<logic::AssistantPtr> assistants;
    logic::PaymentTable payment_table;

    void create(logic::GameCreationInput& input) override {
        auto mission = std::make_shared<logic::Mission>();
        mission->set_evaluator([] { return 1; });  // the day always ends complete
        input.set_mission(mission);
        input.set_settings(settings);
        if (!assistants.empty())
            input.add_assistants(assistants.data(), static_cast<unsigned>(assistants.size()));
        input.add_shop_items(*stock);
        if (!waves.empty()) input.add_waves(waves.data(), static_cast<unsigned>(waves.size()));
        input.set_payment_table(payment_table);
    }
};

}  // namespace

struct HeadlessLevel::Impl {
    logic::Game game;
    std::unique_ptr<logic::AutoPlayer> player;
    float level_time = 0.0f;
};

HeadlessLevel::HeadlessLevel(const HeadlessLevelOptions& options)
    : impl_(std::make_unique<Impl>()) {
    const std::string& data = options.data;
    core::DescriptorsContainer<core::ShopDescriptor> shops(data + "/shops-xml", core::kShopsMask);
    core::DescriptorsContainer<core::LevelDescriptor> levels(data + "/levels-xml", core::kLevelsMask);
    core::DescriptorsContainer<core::ItemDescriptor> items(data + "/items-xml", core::kItemsMask);
    core::DescriptorsContainer<core::ItemsPackDescriptor> packs(data + "/packs-xml",
                                                                core::kItemsPacksMask);
    const core::ShopDescriptor& shop = shops.descriptor(options.shop);
    const core::LevelDescriptor& level = levels.descriptor(options.level);
    core::ItemsPackDescriptor& pack = packs.descriptor(pack_of_shop(options.shop));
    pack.remove_requests_with_more_tags(level.settings().max_tags_per_request());

    // The shop's campaign record: no upgrades bought, the shop's base bonus granted.
    core::BonusEffects shop_state;
    core::BonusesSettings bonuses;
    bonuses.load(data + "/shops-xml/bonuses-settings-" + options.shop + ".xml");
    if (bonuses.has_bonus(10, 0)) shop_state.combine(bonuses.bonus(10, 0).effects());

    platform::srand(options.seed);

    Creator creator;
    creator.settings = gui::make_game_settings(gui::settings_sources(
        level, shop, shop_state, std::vector<float>(core::kCustomerKindsNumber, kWaitingTime),
        kMoodThresholds));
    for (const auto& wave : level.customers().waves())
        creator.waves.push_back({static_cast<int>(wave.min_n_customers),
                                 static_cast<int>(wave.max_n_customers), wave.time_to_next_wave});
    creator.stock = stock_shop(shop, pack, items);
    for (int i = 0; i < shop_state.n_assistants(); ++i) {
        auto assistant = std::make_shared<logic::Assistant>();
        assistant->set_capacity(static_cast<unsigned>(shop_state.assistant_items_capacity()));
        creator.assistants.push_back(assistant);
    }
    creator.payment_table = customer_bonuses(data);
    impl_->level_time = creator.settings.level_time;

    impl_->game.set_order_generator(logic::make_simple_order_generator(impl_->game));
    impl_->game.start(creator);
    impl_->player = std::make_unique<logic::AutoPlayer>(impl_->game);
}

HeadlessLevel::~HeadlessLevel() = default;

logic::Game& HeadlessLevel::game() { return impl_->game; }
logic::AutoPlayer& HeadlessLevel::player() { return *impl_->player; }
float HeadlessLevel::level_time() const { return impl_->level_time; }

bool HeadlessLevel::play() { return impl_->player->play(impl_->level_time + kOvertime); }

std::string longest_level(const std::string& data) {
    core::DescriptorsContainer<core::LevelDescriptor> levels(data + "/levels-xml", core::kLevelsMask);
    std::string id;
    float longest = -1.0f;
    for (const auto& level : levels) {
        if (level.settings().level_time() > longest) {
            longest = level.settings().level_time();
            id = level.descriptor_id();
        }
    }
    return id;
}

}  // namespace ostra::varnwick::tools
