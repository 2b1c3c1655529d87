#include "tools/varnwick-level/headless_level.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Core/bonuses_settings.h"
#include "Core/campaign_player.h"
#include "Core/data_folders.h"
#include "Core/descriptors_container.h"
#include "Core/item_descriptor.h"
#include "Core/level_descriptor.h"
#include "Core/names.h"
#include "Core/profiles_store.h"
#include "Core/respects_settings.h"
#include "Core/session.h"
#include "Core/session_settings.h"
#include "Core/shop_descriptor.h"
#include "Gui/game_settings.h"
#include "logic/auto_player.h"
#include "logic/customer.h"
#include "logic/game.h"
#include "logic/items.h"
#include "logic/subject.h"
#include "logic/waves.h"
#include "ostra/exception.h"
#include "ostra/properties/config_registry.h"
#include "platform/crt.h"
#include "platform/files.h"

namespace ostra::varnwick::tools {

namespace fs = std::filesystem;

namespace {

// The customer mood thresholds the level screen reads from "root/game/customers/mood". Neither
// the configuration nor the game data folder holds them, so the run keeps its own values here,
// in this one place (the waiting time is an option of the run).
const std::vector<float> kCustomerMoodThresholds = {0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
// How long after the level time the run may take to empty the shop.
constexpr float kOvertime = 600.0f;
// The name of the profile the run logs in (a number is added when the store already has it).
constexpr char kProfileName[] = "Player";

// The per-user folder of the run: a fresh temporary folder removed with everything in it at
// the end, or the folder the caller named, which is kept.
class UserFolder {
public:
    explicit UserFolder(const std::string& named) {
        if (!named.empty()) {
            path_ = fs::absolute(platform::resolve_path(named)).string();
            std::error_code error;
            fs::create_directories(path_, error);
            if (error)
                OSTRA_THROW_RUNTIME("Cannot make the profiles folder " + path_ + ": " + error.message());
            return;
        }
        std::error_code error;
        const fs::path temp = fs::temp_directory_path(error);
        std::string pattern = ((error ? fs::path("/tmp") : temp) / "varnwick-level-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            OSTRA_THROW_RUNTIME("Cannot make a temporary profiles folder " + pattern);
        path_ = pattern;
        owned_ = true;
    }
    ~UserFolder() {
        if (!owned_)
            return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    UserFolder(const UserFolder&) = delete;
    UserFolder& operator=(const UserFolder&) = delete;

    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
    bool owned_ = false;
};

// The session reads the customer bonuses from the fixed relative path
// "data/levels-xml/CustomerBonuses.xml", as the game does from its installation folder: while
// the session loads, the working folder is the one that holds the data folder.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& folder) : previous_(fs::current_path()) {
        fs::current_path(folder);
    }
    ~WorkingFolder() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path previous_;
};

// Points the session's descriptor folders at the data folder.
void configure_data_folders(const fs::path& data) {
    auto& config = ostra::lark::ConfigRegistry::application();
    config.set_string("levels/@dir", (data / "levels-xml").string());
    config.set_string("items/@dir", (data / "items-xml").string());
    config.set_string("items_packs/@dir", (data / "packs-xml").string());
    config.set_string("expeditions/@dir", (data / "expeditions-xml").string());
    config.set_string("expeditions/@items_dir", (data / "expeditions-xml" / "Items").string());
    config.set_string("shops/@dir", (data / "shops-xml").string());
    config.sync_all();
}

// A profile name the store does not hold yet.
std::string fresh_profile_name(const core::ProfilesStore& store) {
    std::string name = kProfileName;
    for (unsigned n = 2; store.contains(name); ++n)
        name = std::string(kProfileName) + "-" + std::to_string(n);
    return name;
}

// The items the player has for the game in the current shop, priced as the session priced
// their descriptors; the selling price is scaled by the player's respect level and the shop's
// bought price upgrades.
std::shared_ptr<logic::ItemSystem> level_items(const core::Session& session,
                                               const core::CampaignPlayer& player,
                                               const std::string& shop_id) {
    const core::BonusEffects& effects = player.bonus_effects(shop_id);
    const double price_k = static_cast<double>(session.respect_settings().item_price_k()) *
                           static_cast<double>(effects.item_price_k());
    auto items = std::make_shared<logic::ItemSystem>();
    if (effects.max_shop_items() > 0)
        items->set_capacity(effects.max_shop_items());
    for (const std::string& id : player.items_available_for_game(shop_id)) {
        const core::ItemDescriptor& descriptor = session.item_descriptor(id);
        const int selling = static_cast<int>(
            std::trunc(static_cast<float>(static_cast<double>(descriptor.selling_price()) * price_k)));
        items->add(
            std::make_shared<logic::Item>(id, descriptor.price(), selling, logic::Tags(descriptor.tags())));
    }
    return items;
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
        if (!waves.empty())
            input.add_waves(waves.data(), static_cast<unsigned>(waves.size()));
        input.set_payment_table(payment_table);
    }
};

}  // namespace

struct HeadlessLevel::Impl {
    // Declared first so that it goes last: the session and the store save into it when they go.
    UserFolder user;
    std::unique_ptr<core::ProfilesStore> profiles;
    std::unique_ptr<core::SingleSession> session;
    logic::Game game;
    std::unique_ptr<logic::AutoPlayer> player;
    float level_time = 0.0f;

    explicit Impl(const std::string& profiles_dir) : user(profiles_dir) {}
};

HeadlessLevel::HeadlessLevel(const HeadlessLevelOptions& options)
    : impl_(std::make_unique<Impl>(options.profiles_dir)) {
    const fs::path data = fs::absolute(platform::resolve_path(options.data));
    if (!fs::is_directory(data))
        OSTRA_THROW_RUNTIME("Game data folder not found: " + options.data);
    core::settings::set_user_folder(impl_->user.path());
    configure_data_folders(data);
    {
        WorkingFolder working(data.parent_path());
        impl_->profiles =
            std::make_unique<core::ProfilesStore>(core::settings::user_path(core::profiles_file_setting()));
        impl_->session = std::make_unique<core::SingleSession>(*impl_->profiles);
    }
    core::Session& session = *impl_->session;

    // A fresh profile gets the new campaign's defaults when it logs in.
    auto profile = std::make_shared<core::Profile>(fresh_profile_name(*impl_->profiles));
    impl_->profiles->add(profile);
    session.set_profile(profile);
    const auto campaign = profile->get_property<core::CampaignPlayer>();

    // The seed decides the first visit's stocking as well as the level.
    platform::srand(options.seed);
    session.set_current_shop(options.shop);
    session.set_playing_level(options.level);
    session.clear_game_packs();
    session.add_game_pack(session.pack_id_by_shop_id(options.shop));
    session.set_level_items(level_items(session, *campaign, options.shop));

    const core::LevelDescriptor& level = session.level_descriptor(session.playing_level());
    const core::ShopDescriptor& shop = session.shop_descriptor(session.current_shop());
    const core::BonusEffects& shop_state = campaign->bonus_effects(options.shop);
    session.remove_from_packs(level.settings().max_tags_per_request());

    Creator creator;
    creator.settings = gui::make_game_settings(
        gui::settings_sources(level, shop, shop_state,
                              std::vector<float>(core::kCustomerKindsNumber, options.customer_waiting_time),
                              kCustomerMoodThresholds));
    for (const auto& wave : level.customers().waves())
        creator.waves.push_back({static_cast<int>(wave.min_n_customers),
                                 static_cast<int>(wave.max_n_customers), wave.time_to_next_wave});
    creator.stock = session.level_items();
    for (int i = 0; i < shop_state.n_assistants(); ++i) {
        auto assistant = std::make_shared<logic::Assistant>();
        assistant->set_capacity(static_cast<unsigned>(shop_state.assistant_items_capacity()));
        creator.assistants.push_back(assistant);
    }
    creator.payment_table = session.customer_bonuses();
    impl_->level_time = creator.settings.level_time;

    impl_->game.set_order_generator(logic::make_simple_order_generator(impl_->game));
    impl_->game.start(creator);
    impl_->player = std::make_unique<logic::AutoPlayer>(impl_->game);
}

HeadlessLevel::~HeadlessLevel() = default;

logic::Game& HeadlessLevel::game() {
    return impl_->game;
}
logic::AutoPlayer& HeadlessLevel::player() {
    return *impl_->player;
}
core::Session& HeadlessLevel::session() {
    return *impl_->session;
}
float HeadlessLevel::level_time() const {
    return impl_->level_time;
}
const std::string& HeadlessLevel::profiles_dir() const {
    return impl_->user.path();
}

bool HeadlessLevel::play() {
    return impl_->player->play(impl_->level_time + kOvertime);
}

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
