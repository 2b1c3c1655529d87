#include "tools/varnwick-level/headless_level.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "base/foundation/exception.h"
#include "base/properties/config_registry.h"
#include "base/properties/lark_property_manager.h"
#include "base/properties/properties.h"
#include "base/properties/property_holder.h"
#include "game/core/campaign_player.h"
#include "game/core/data_folders.h"
#include "game/core/descriptors_container.h"
#include "game/core/level_descriptor.h"
#include "game/core/names.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "game/core/session_settings.h"
#include "game/desktop/order_generator.h"
#include "game/desktop/simple_game_creator.h"
#include "game/logic/auto_player.h"
#include "game/logic/game.h"
#include "platform/crt.h"
#include "platform/files.h"

namespace ostra::varnwick::tools {

namespace fs = std::filesystem;

namespace {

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

#ifndef VARNWICK_LEVEL_PROPERTIES
#define VARNWICK_LEVEL_PROPERTIES "tools/varnwick-level/properties.xml"
#endif

// The level screen's property values, read from a file and never written back; a positive
// waiting time replaces every customer kind's.
std::unique_ptr<ostra::lark::LarkPropertyManager> load_properties(const std::string& named,
                                                                  float waiting_time) {
    const std::string file = named.empty() ? std::string(VARNWICK_LEVEL_PROPERTIES) : named;
    if (!fs::is_regular_file(platform::resolve_path(file)))
        OSTRA_THROW_RUNTIME("Level properties file not found: " + file);
    auto manager = std::make_unique<ostra::lark::LarkPropertyManager>();
    manager->set_read_only();
    manager->load(file);
    if (waiting_time > 0.0f) {
        const char* path = "root/game/customers/waiting-time";
        const std::string text = std::to_string(waiting_time);
        properties::PropertyHolder holder(manager.get(), path);
        for (int kind = 0; kind < core::kCustomerKindsNumber; ++kind) {
            const char* name = core::customer_kind_name(kind);
            holder.add_property(name, text);
            manager->find_properties(path)->property(name)->set_value(text);
        }
    }
    return manager;
}

// The level screen's side of the set-up without a scene: the session and the property values;
// assistants wait at the scene's origin.
struct Host : gui::LevelSetupHost {
    core::Session& session_;
    properties::PropertyManager* properties_;
    Host(core::Session& session, properties::PropertyManager* properties)
        : session_(session), properties_(properties) {}
    core::Session& session() override { return session_; }
    properties::PropertyManager* common_properties() override { return properties_; }
    gui::IntPoint assistant_parking_position(unsigned) override { return {}; }
};

}  // namespace

struct HeadlessLevel::Impl {
    // Declared first so that it goes last: the session and the store save into it when they go.
    UserFolder user;
    std::unique_ptr<core::ProfilesStore> profiles;
    std::unique_ptr<core::SingleSession> session;
    std::unique_ptr<ostra::lark::LarkPropertyManager> properties;
    // The mission asks the host for its state when it ends; the game calls the generator.
    std::unique_ptr<Host> host;
    std::unique_ptr<gui::OrderGenerator> orders;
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
    impl_->properties = load_properties(options.properties, options.customer_waiting_time);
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

    // The seed decides the first visit's stocking as well as the level.
    platform::srand(options.seed);
    session.set_current_shop(options.shop);
    session.set_playing_level(options.level);
    session.clear_game_packs();
    session.add_game_pack(session.pack_id_by_shop_id(options.shop));

    gui::stock_level_items(session, options.shop);

    // As the desktop does: its order generator with the level's tag limit, then the level set-up.
    const core::LevelDescriptor& level = session.level_descriptor(session.playing_level());
    impl_->orders = std::make_unique<gui::OrderGenerator>(std::make_unique<gui::SessionOrderSource>(
        impl_->game, session, level.settings().max_tags_per_request()));
    impl_->game.set_order_generator(impl_->orders->function());
    impl_->host = std::make_unique<Host>(session, impl_->properties.get());
    gui::SimpleGameCreator creator(*impl_->host);
    impl_->game.start(creator);
    impl_->level_time = creator.settings().level_time;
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
