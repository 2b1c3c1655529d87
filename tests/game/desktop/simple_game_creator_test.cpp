// The game's level set-up on the sample data: a session prepared by the headless level runner
// builds a second game through a host that records what the desktop would receive.
#include "game/desktop/simple_game_creator.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/properties/config_registry.h"
#include "base/properties/properties.h"
#include "base/properties/property_holder.h"
#include "base/properties/property_manager.h"
#include "game/core/bonuses_settings.h"
#include "game/core/campaign_player.h"
#include "game/core/items_pack_descriptor.h"
#include "game/core/level_descriptor.h"
#include "game/core/names.h"
#include "game/core/session.h"
#include "game/desktop/order_generator.h"
#include "game/desktop/scene_sprites.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/subject.h"
#include "game/logic/waves.h"
#include "tests/game/desktop/sample_level.h"
#include "tools/varnwick-level/headless_level.h"

namespace ostra::varnwick::gui {
namespace {

// No slash at the end: users of this path add their own, as in the "data/@path" setting and the
// sprite paths below.
const std::string kContentData = std::string(VARNWICK_SOURCE_DIR) + "/content/data";

// Plays both parts the creator talks to: the host that supplies session, properties and parking
// places, and the sink that sprite_sink() hands out. It accepts every sprite, so set-up never
// fails here for want of a picture. The session is only referred to, so the HeadlessLevel that
// owns it must be declared before the host and outlive it.
struct RecordingHost : LevelSetupHost, SceneSpriteSink {
    core::Session& session_;
    properties::PropertyManager manager;
    std::vector<unsigned> parked;
    std::vector<std::string> sprites;
    std::string background;

    explicit RecordingHost(core::Session& s) : session_(s) {}
    core::Session& session() override { return session_; }
    properties::PropertyManager* common_properties() override { return &manager; }
    IntPoint assistant_parking_position(unsigned i) override {
        parked.push_back(i);
        // A different x for each index lets the test tell the assistants apart: 0 stands at 100, 1
        // at 150. The cast keeps the sum in int, as the index is unsigned.
        return {100 + 50 * static_cast<int>(i), 500};
    }
    SceneSpriteSink* sprite_sink() override { return this; }
    void set_background(const std::string& shop_id) override { background = shop_id; }
    bool add_still_sprite(const std::string& path, int, int, int) override {
        sprites.push_back(path);
        return true;
    }
    bool add_animated_sprite(const std::string& path, const core::AnimatedSpriteDescriptor&) override {
        sprites.push_back(path);
        return true;
    }

    // Has to run before game.start(), which is when the creator reads the settings. The holder
    // ends with this call, but the value must remain in the manager for that later read.
    void set(const char* path, const char* name, const std::string& text) {
        properties::PropertyHolder holder(&manager, path);
        holder.add_property(name, text);
        manager.find_properties(path)->property(name)->set_value(text);
    }
};

tools::HeadlessLevelOptions sample(const char* level = "level_001") {
    tools::HeadlessLevelOptions o = desktop_test::sample_level();
    o.level = level;
    return o;
}

TEST(SimpleGameCreator, BuildsTheSessionsLevel) {
    // Built first, because it prepares the player, the folders and the session that the second
    // game below is made from.
    tools::HeadlessLevel level(sample());
    core::Session& session = level.session();
    ostra::lark::ConfigRegistry::application().set_string("data/@path", kContentData + "/");
    // The later tests of the process find the default data folder again (an empty value).
    struct DataPathBack {
        // Done in a destructor so that the setting is put back even when an ASSERT leaves the test
        // early.
        ~DataPathBack() { ostra::lark::ConfigRegistry::application().set_string("data/@path", ""); }
    } data_path_back;

    RecordingHost host(session);
    // Each kind gets its own time, 10 for kind 0 up to 25 for kind 15, so that a mix-up between
    // kinds would show.
    for (int kind = 0; kind < core::kCustomerKindsNumber; ++kind)
        host.set("root/game/customers/waiting-time", core::customer_kind_name(kind),
                 std::to_string(10 + kind));
    // The first two are registered with 0: equal neighbours are accepted.
    host.set("root/game/customers/mood", "so_so", "0.5");
    host.set("root/game/customers/mood", "almost_dissatisfied", "0.7");
    host.set("root/game/customers/mood", "dissatisfied", "0.9");

    logic::Game game;
    SimpleGameCreator creator(host);
    // Runs the whole set-up through the creator; everything checked below was left by this one
    // call in the game or in the host.
    game.start(creator);

    const logic::GameSettings& settings = game.settings();
    const auto campaign = session.profile()->get_property<core::CampaignPlayer>();
    const core::BonusEffects& effects = campaign->bonus_effects("shop-0");
    // ASSERT, since the loop below indexes all 16 entries.
    ASSERT_EQ(settings.waiting_times.size(), 16u);
    // The configured time is scaled by the shop's bonus factor: kind 3 must come out as 13 times
    // waiting_time_k().
    for (int kind = 0; kind < 16; ++kind)
        EXPECT_FLOAT_EQ(settings.waiting_times[kind], (10.0f + kind) * effects.waiting_time_k()) << kind;
    EXPECT_EQ(settings.mood_thresholds, (std::vector<float>{0.0f, 0.0f, 0.5f, 0.7f, 0.9f}));
    EXPECT_FLOAT_EQ(settings.level_time, 100.0f);
    EXPECT_EQ(game.mission()->result(), 0);

    // Assistants: as many as the shop's record says, each at its parking place.
    EXPECT_EQ(game.assistants_number(), static_cast<unsigned>(effects.n_assistants()));
    // One request for a parking place per assistant, none repeated or spare.
    EXPECT_EQ(host.parked.size(), game.assistants_number());
    for (unsigned i = 0; i < game.assistants_number(); ++i)
        EXPECT_FLOAT_EQ(game.assistant(i)->position().x, 100.0f + 50.0f * i);

    // all_items() also counts what the assistants carry, so that is taken off before comparing
    // with the level's own items: with 30 level items and 2 carried, 32 - 2 = 30.
    EXPECT_EQ(
        game.all_items()->size() -
            [&] {
                unsigned carried = 0;
                for (unsigned i = 0; i < game.assistants_number(); ++i)
                    carried += game.assistant(i)->items().size();
                return carried;
            }(),
        logic::level_items(session)->size());
    EXPECT_EQ(game.payment_table(), session.customer_bonuses());
    EXPECT_EQ(host.background, "shop-0");
    ASSERT_EQ(host.sprites.size(), 10u);  // the shop's file first, then the common one
    EXPECT_EQ(host.sprites.front(), kContentData + "/Gui/Sprites/shop-0/hanging-maps");
    EXPECT_EQ(host.sprites.back(), kContentData + "/Gui/Sprites/common/wall-clock");
}

// The thresholds must not fall from one mood to the next. Here so_so at 0.2 comes after
// almost_satisfied at 0.3, so start() has to throw.
TEST(SimpleGameCreator, MoodThresholdsMustNotFall) {
    tools::HeadlessLevel level(sample());
    RecordingHost host(level.session());
    host.set("root/game/customers/mood", "satisfied", "0.1");
    host.set("root/game/customers/mood", "almost_satisfied", "0.3");
    host.set("root/game/customers/mood", "so_so", "0.2");
    logic::Game game;
    SimpleGameCreator creator(host);
    try {
        game.start(creator);
        // Reached only if nothing was thrown; without it the test would pass silently in that
        // case.
        ADD_FAILURE() << "falling thresholds accepted";
    } catch (const std::runtime_error& e) {
        // The text is checked too, because a runtime_error from some other step of the set-up
        // would also land here.
        EXPECT_NE(std::string(e.what()).find("Customer's mood kind percents is not adjacent"),
                  std::string::npos);
    }
}

// A level's limit on request tags holds for its own orders and leaves the packs whole for the
// levels after it.
TEST(SimpleGameCreator, TagLimitIsTheLevelsOwn) {
    // Builds order sources with different limits over one shared pack, then plays the level, and
    // checks the pack's size after both.
    tools::HeadlessLevel level(sample("level_001"));  // at most 2 tags per request
    core::Session& session = level.session();
    const core::ItemsPackDescriptor& pack = session.pack_descriptor("pack-0");
    EXPECT_EQ(pack.n_requests(), 19u);  // 11 of one tag, 6 of two, 2 of three

    struct Case {
        unsigned limit;
        std::size_t templates;
    };
    // The limit keeps templates with at most that many tags: 2 gives 11 + 6 = 17, 1 gives 11, 3
    // gives all 19. The order matters: 3 comes last, so if a stricter limit had cut the shared
    // pack, the full 19 could not be reached any more.
    for (const Case c : {Case{2, 17}, Case{1, 11}, Case{3, 19}}) {
        SessionOrderSource source(level.game(), session, c.limit);
        EXPECT_EQ(source.templates().size(), c.templates) << c.limit;
    }
    EXPECT_EQ(pack.n_requests(), 19u);
    // Playing applies the level's own limit in a real run, so the pack is counted once more
    // afterwards.
    ASSERT_TRUE(level.play());
    EXPECT_EQ(pack.n_requests(), 19u);
}

}  // namespace
}  // namespace ostra::varnwick::gui
