// Levels, item packs, bonus settings and level graphics.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "base/foundation/io_stream.h"
#include "data_fixture.h"
#include "game/core/bonuses_settings.h"
#include "game/core/items_pack_descriptor.h"
#include "game/core/level_descriptor.h"
#include "game/core/level_graphics.h"

namespace {

using namespace ostra::varnwick::core;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using varnwick_test::DataFolder;
using varnwick_test::failure_of;

// Feeds small XML texts to the level, item pack, bonus and graphics loaders and checks what their
// getters then report. Each test has its own DataFolder, whose xml() gives the path that is passed
// to load(), so tests share no files. Most of the rules checked are about incomplete data:
// numbered lists end at a gap or at an entry lacking its key attribute, attributes left out get a
// default, and taking an entry that does not exist fails with a message that failure_of turns into
// text. The helpers below shorten the steps from XML text to comparable values.
std::vector<std::tuple<unsigned, unsigned, float>> waves_of(const LevelDescriptor& level) {
    std::vector<std::tuple<unsigned, unsigned, float>> waves;
    for (const CustomerWave& w : level.customers().waves())
        waves.emplace_back(w.min_n_customers, w.max_n_customers, w.time_to_next_wave);
    return waves;
}

TEST(LevelDescriptors, ReadsSettingsWeightsAndWaves) {
    DataFolder dir;
    LevelDescriptor level;
    // Before any load the limit is 2, while a loaded level without a settings element reports 0
    // (see bare below), so the initial value does not survive a load.
    EXPECT_EQ(level.settings().max_requests_per_order(), 2u);
    ASSERT_TRUE(level.load(
        dir.xml("level_001.xml",
                "<level id=\"level_001\" background=\"bg-0\"><settings level_time=\"180.5\" "
                "max_requests_per_order=\"3\" "
                "n_slots=\"4\" max_tags_per_request=\"2\"/><customers><probability boy=\"2\" punk=\"0.5\" "
                "nightlady=\"1\"/>"
                "<waves><wave. min_n_customers=\"1\" max_n_customers=\"2\" time_to_next_wave=\"20\"/><wave./>"
                "<wave. min_n_customers=\"3\" max_n_customers=\"4\"/></waves></customers></level>")));
    EXPECT_EQ(level.descriptor_id(), "level_001");
    EXPECT_EQ(level.background(), "bg-0");
    EXPECT_FLOAT_EQ(level.settings().level_time(), 180.5f);
    EXPECT_EQ(level.settings().max_requests_per_order(), 3u);
    EXPECT_EQ(level.settings().n_slots(), 4u);
    EXPECT_EQ(level.settings().max_tags_per_request(), 2u);
    const auto& p = level.customers().probabilities();
    // The table has an entry for each of the 16 kinds whatever the file names, and an entry's
    // index equals its kind, so it can be indexed by kind directly.
    ASSERT_EQ(p.size(), 16u);
    for (int kind = 0; kind < 16; ++kind)
        EXPECT_EQ(p[kind].kind, kind);
    // Weights are kept as written and not scaled to a sum of 1: boy is kind 2, punk kind 4 and
    // nightlady kind 15. A kind the file leaves out weighs 0.
    EXPECT_FLOAT_EQ(p[2].probability, 2.0f);
    EXPECT_FLOAT_EQ(p[4].probability, 0.5f);
    EXPECT_FLOAT_EQ(p[15].probability, 1.0f);
    EXPECT_FLOAT_EQ(p[0].probability, 0.0f);
    // The wave. without attributes takes no number.
    EXPECT_THAT(waves_of(level), ElementsAre(std::make_tuple(1u, 2u, 20.0f), std::make_tuple(3u, 4u, 0.0f)));

    // An element without children or attributes still loads: texts are empty, numbers are 0 and
    // there are no waves, but the 16 kind entries are there.
    LevelDescriptor bare;
    ASSERT_TRUE(bare.load(dir.xml("level_002.xml", "<level/>")));
    EXPECT_EQ(bare.descriptor_id(), "");
    EXPECT_EQ(bare.background(), "");
    EXPECT_EQ(bare.settings().max_requests_per_order(), 0u);
    EXPECT_EQ(bare.customers().n_probabilities(), 16u);
    EXPECT_EQ(bare.customers().n_waves(), 0u);
    EXPECT_TRUE(bare.orders().distribution().empty());
}

// A wave that has attributes but no usable minimum ends the list, and valid waves after it are
// dropped. This differs from a wave with no attributes at all, which the test above shows being
// passed over. A minimum of -1 or 4294967295, the same 32 bits when unsigned, counts as missing. A
// maximum below the minimum is accepted as it stands.
TEST(LevelDescriptors, WavesStopAtTheFirstMissingMinimum) {
    DataFolder dir;
    struct Case {
        const char* waves;
        std::size_t count;
    } cases[] = {
        {"<wave. min_n_customers=\"1\"/><wave. max_n_customers=\"5\"/><wave. min_n_customers=\"3\"/>", 1},
        {"<wave. min_n_customers=\"1\"/><wave. min_n_customers=\"-1\"/><wave. min_n_customers=\"3\"/>", 1},
        {"<wave. min_n_customers=\"4294967295\"/><wave. min_n_customers=\"3\"/>", 0},
        {"<wave. min_n_customers=\"5\" max_n_customers=\"1\"/>", 1},
    };
    for (const Case& c : cases) {
        LevelDescriptor level;
        ASSERT_TRUE(level.load(dir.xml("level.xml", std::string("<level><customers><waves>") + c.waves +
                                                        "</waves></customers></level>")));
        EXPECT_EQ(level.customers().n_waves(), c.count) << c.waves;
    }
}

// Each weight is divided by the sum and added to the running total, which becomes the key; the
// value is the number of the choice (by_tag 1, by_count 2, by_item_image 3, by_request 4). Weights
// 2, 1 and 1 sum to 4 and give keys 0.5, 0.75 and 1.0. Choices of weight 0 get no entry, and when
// all weights are 0 the distribution is empty.
TEST(LevelDescriptors, OrderWeightsBecomeACumulativeDistribution) {
    DataFolder dir;
    using D = LevelOrdersSettings::Distribution;
    struct Case {
        const char* weights;
        D distribution;
    } cases[] = {
        {"by_prediction=\"0\" by_tag=\"2\" by_count=\"1\" by_item_image=\"0\" by_request=\"1\"",
         {{0.5f, 1}, {0.75f, 2}, {1.0f, 4}}},
        {"by_prediction=\"0\" by_tag=\"0\"", {}},
        {"by_item_image=\"3\"", {{1.0f, 3}}},
        // A negative weight counts as 0 instead of pushing keys outside (0, 1].
        {"by_tag=\"1\" by_count=\"-1\" by_request=\"1\"", {{0.5f, 1}, {1.0f, 4}}},
    };
    for (const Case& c : cases) {
        LevelDescriptor level;
        ASSERT_TRUE(level.load(dir.xml(
            "level.xml", std::string("<level><orders><probability ") + c.weights + "/></orders></level>")));
        // Exact comparison of the float keys works because halves and quarters have exact binary
        // forms; a table row with thirds could need a tolerance.
        EXPECT_EQ(level.orders().distribution(), c.distribution) << c.weights;
    }
}

TEST(LevelDescriptors, CopiesAreIndependentAndCopyOutHonoursTheCount) {
    DataFolder dir;
    LevelDescriptor a, b;
    ASSERT_TRUE(a.load(dir.xml("a.xml",
                               "<level id=\"a\"><settings n_slots=\"3\"/><customers><waves>"
                               "<wave. min_n_customers=\"1\"/><wave. min_n_customers=\"2\"/></waves>"
                               "</customers><orders><probability by_tag=\"1\"/></orders></level>")));
    ASSERT_TRUE(b.load(dir.xml("b.xml", "<level id=\"b\" background=\"x\"/>")));
    // The copy starts out full and is then overwritten by a nearly empty level, so assignment has
    // to clear the old waves, settings and distribution, not merely add to them. The source a must
    // keep its own.
    LevelDescriptor copy = a;
    copy = b;
    EXPECT_EQ(copy.descriptor_id(), "b");
    EXPECT_EQ(copy.background(), "x");
    EXPECT_EQ(copy.settings().n_slots(), 0u);
    EXPECT_EQ(copy.customers().n_waves(), 0u);
    EXPECT_TRUE(copy.orders().distribution().empty());
    EXPECT_EQ(a.customers().n_waves(), 2u);
    EXPECT_EQ(a.settings().n_slots(), 3u);

    // The caller owns the array and passes its capacity; the result is the number of entries
    // written, the smaller of capacity and available entries. Five places for two waves give 2,
    // and a capacity of 0 gives 0.
    CustomerWave waves[5];
    EXPECT_EQ(a.customers().copy_waves(waves, 5), 2u);
    EXPECT_EQ(waves[1].min_n_customers, 2u);
    EXPECT_EQ(a.customers().copy_waves(waves, 0), 0u);
    CustomerKindProbability probabilities[20];
    EXPECT_EQ(a.customers().copy_probabilities(probabilities, 20), 16u);
}

TEST(ItemsPacks, ItemsRequestsAndPredictions) {
    DataFolder dir;
    ItemsPackDescriptor pack;
    ASSERT_TRUE(pack.load(
        dir.xml("pack-0.xml",
                "<pack id=\"pack-0\" price=\"250\"><items><item-0 id=\"a\" count=\"2\"/><item-1 id=\"b\"/>"
                "<item-3 id=\"d\"/></items><requests size=\"3\"><request-0 tags=\"x\"/>"
                "<request-1 tags=\"b a, a\"/><request-2 tags=\"p q r\"/></requests>"
                "<predictions><prediction-0 id=\"rain\"/><prediction-1 id=\"\"/><prediction-2 id=\"sun\"/>"
                "</predictions></pack>")));
    EXPECT_EQ(pack.descriptor_id(), "pack-0");
    EXPECT_EQ(pack.price(), 250);
    // item-2 is absent, so reading ends there and item-3 is not taken.
    ASSERT_EQ(pack.n_items(), 2u);
    PackItem items[10];
    EXPECT_EQ(pack.items(items, 10), 2u);
    EXPECT_EQ(items[0].count, 2u);
    // An item without a count attribute is kept with count 0, not 1.
    EXPECT_EQ(items[1].count, 0u);
    // Room for one id although the pack has two items: the call must stop at the capacity it is
    // given.
    std::string ids[1];
    EXPECT_EQ(pack.item_ids(ids, 1), 1u);
    EXPECT_EQ(ids[0], "a");
    ASSERT_EQ(pack.n_requests(), 3u);
    // Tags are split at spaces and commas, sorted, and keep their duplicates, so "b a, a" becomes
    // a, a, b. Duplicates therefore count towards the tag limit used below.
    EXPECT_THAT(pack.get_request(1).tags, ElementsAre("a", "a", "b"));
    EXPECT_EQ(pack.get_request(1).number, 1);
    EXPECT_EQ(pack.get_request(1).pack_id, "pack-0");
    // A prediction with an empty id ends the list just as a missing one would, so "sun" is not
    // reached.
    EXPECT_THAT(pack.predictions(), ElementsAre("rain"));

    // Taken before the removal, to show afterwards that the copy still has its three requests.
    ItemsPackDescriptor copy = pack;
    // The limit is inclusive: requests with one, three and three tags leave only the first.
    // Removal is permanent, so the later call with the higher limit of 3 brings nothing back.
    pack.remove_requests_with_more_tags(2);
    ASSERT_EQ(pack.n_requests(), 1u);
    EXPECT_EQ(pack.get_request(0).number, 0);
    pack.remove_requests_with_more_tags(3);
    EXPECT_EQ(pack.n_requests(), 1u);
    EXPECT_EQ(copy.n_requests(), 3u);
    EXPECT_THAT(failure_of([&] { pack.get_request(1); }), HasSubstr("Attempt to take non-existent request"));

    // A pack with no requests element is valid and has none. Once the element is present, its size
    // attribute must match, as the test on wrong sizes shows.
    ItemsPackDescriptor empty;
    EXPECT_TRUE(empty.load(dir.xml("pack-1.xml", "<pack id=\"pack-1\"/>")));
    EXPECT_EQ(empty.n_requests(), 0u);
}

// get_request takes a position in the remaining list, while number stays the one from the file.
// After request-1 goes, position 1 holds number 2, so the two must not be used interchangeably.
TEST(ItemsPacks, RemovalKeepsTheRemainingRequestsNumbers) {
    DataFolder dir;
    ItemsPackDescriptor pack;
    ASSERT_TRUE(pack.load(dir.xml("p.xml",
                                  "<pack id=\"p\"><requests size=\"3\"><request-0 tags=\"a\"/>"
                                  "<request-1 tags=\"a b c\"/><request-2 tags=\"a b\"/></requests></pack>")));
    pack.remove_requests_with_more_tags(2);
    ASSERT_EQ(pack.n_requests(), 2u);
    EXPECT_EQ(pack.get_request(0).number, 0);
    EXPECT_EQ(pack.get_request(1).number, 2);
}

// The size must equal the number of requests exactly: with two requests, 3, 1 and a missing size
// all fail. The message has to carry the file's path so that the faulty pack can be found.
TEST(ItemsPacks, AWrongRequestsSizeFailsNamingTheFile) {
    DataFolder dir;
    for (const char* size : {"size=\"3\"", "", "size=\"1\""}) {
        const std::string file =
            dir.xml("pack-2.xml", std::string("<pack id=\"p\"><requests ") + size +
                                      "><request-0 tags=\"a\"/><request-1 tags=\"b\"/></requests></pack>");
        const std::string failure = failure_of([&] { ItemsPackDescriptor().load(file); });
        EXPECT_THAT(failure, HasSubstr("Invariant failed on requests size")) << size;
        EXPECT_THAT(failure, HasSubstr(file));
    }
}

// Every call uses the same file name, so a file has to be loaded before the next one is made in
// the same folder. The body may hold several top-level elements side by side.
std::string bonus_file(DataFolder& dir, const std::string& body) {
    return dir.xml("bonuses-settings-shop-0.xml", body);
}

// For coffee_device, upgrade-1 is absent, so upgrade-2 is never reached. For carpet, a price of 0
// is still a price and keeps level 0, but upgrade-1 has none and ends the list before upgrade-2.
TEST(BonusSettings, LevelsEndAtTheFirstUpgradeWithoutAPrice) {
    DataFolder dir;
    BonusesSettings settings;
    ASSERT_TRUE(settings.load(bonus_file(
        dir,
        "<coffee_device><upgrade-0 price=\"100\" waiting_time_k=\"1.5\" visible_in_game=\"0\" "
        "obtain_item=\"cup\" "
        "lifetime=\"3\" recharge_time=\"4\" respect=\"1.5\"/><upgrade-2 price=\"300\"/></coffee_device>"
        "<carpet><upgrade-0 price=\"0\"/><upgrade-1 speed_k=\"2\"/><upgrade-2 price=\"5\"/></carpet>"
        "<shop_items_quantity><upgrade-0 price=\"0\" max_shop_items=\"12\" "
        "items_ranger_bounds=\"10;20;100;50\"/></shop_items_quantity>")));
    EXPECT_EQ(settings.size(), 3u);
    // The arguments are the kind, then the level counted from 0; coffee_device is kind 2,
    // shop_items_quantity 10 and carpet 11.
    EXPECT_TRUE(settings.has_bonus(2, 0));
    EXPECT_FALSE(settings.has_bonus(2, 1));
    EXPECT_FALSE(settings.has_bonus(2, 2));
    EXPECT_TRUE(settings.has_bonus(11, 0));
    EXPECT_FALSE(settings.has_bonus(11, 2));
    const BonusSettings& coffee = settings.bonus(2, 0);
    EXPECT_EQ(coffee.price(), 100);
    EXPECT_FALSE(coffee.visible_in_game());
    // The file does not mention this flag, so a bonus is visible in the shop unless told
    // otherwise.
    EXPECT_TRUE(coffee.visible_in_shop());
    EXPECT_EQ(coffee.obtain_item(), "cup");
    EXPECT_FLOAT_EQ(coffee.lifetime(), 3.0f);
    EXPECT_FLOAT_EQ(coffee.recharge_time(), 4.0f);
    EXPECT_FLOAT_EQ(coffee.respect(), 1.5f);
    EXPECT_FLOAT_EQ(coffee.effects().waiting_time_k(), 1.5f);
    // The effects carry the kind and level they were read for, so they can be passed on without
    // their BonusSettings.
    EXPECT_EQ(coffee.effects().kind(), 2);
    EXPECT_EQ(coffee.effects().level(), 0);
    EXPECT_EQ(settings.bonus(11, 0).price(), 0);
    EXPECT_EQ(settings.bonus(10, 0).effects().max_shop_items(), 12u);
    // The text gives left, top, width and height, but the rectangle stores edges: 10 + 100 = 110
    // and 20 + 50 = 70.
    EXPECT_EQ(settings.bonus(10, 0).effects().items_ranger_bounds(), (BoundsRect{10, 20, 110, 70}));
    // Kind 0 is not in the file. Asking for it fails instead of returning a default, so callers
    // that are unsure need has_bonus first.
    EXPECT_THAT(failure_of([&] { settings.bonus(0, 0); }),
                HasSubstr("Attempt to take non-existent bonus settings"));
}

// Bounds that cannot be used leave the default rectangle, and the load still succeeds. Negative
// corners are fine: -10 + 5 = -5 and -20 + 5 = -15.
TEST(BonusSettings, RangerBoundsNeedFourIntegersThatFit) {
    DataFolder dir;
    struct Case {
        const char* text;
        BoundsRect bounds;
    } cases[] = {
        {"10;20;100;50", {10, 20, 110, 70}},
        {"10;20;100", {}},
        {"1;2;3;4;5", {}},
        {"", {}},
        // right would not fit 32 bits: the rectangle stays.
        {"2147483647;0;1;0", {}},
        {"-10;-20;5;5", {-10, -20, -5, -15}},
    };
    for (const Case& c : cases) {
        BonusesSettings settings;
        ASSERT_TRUE(settings.load(
            bonus_file(dir, std::string("<carpet><upgrade-0 price=\"1\" items_ranger_bounds=\"") + c.text +
                                "\"/></carpet>")));
        EXPECT_EQ(settings.bonus(11, 0).effects().items_ranger_bounds(), c.bounds) << c.text;
    }
}

// Reads the attributes as level 0 of wallpaper, kind 6. The result is returned by value because
// the settings it comes from end with this function. The load is checked with EXPECT_TRUE since
// the ASSERT macros only work in functions returning void.
BonusEffects effects_of(DataFolder& dir, const std::string& attributes) {
    BonusesSettings settings;
    EXPECT_TRUE(
        settings.load(bonus_file(dir, "<wallpaper><upgrade-0 price=\"1\" " + attributes + "/></wallpaper>")));
    return settings.bonus(6, 0).effects();
}

TEST(BonusSettings, CombiningMultipliesFactorsAndKeepsTheLargerValues) {
    DataFolder dir;
    BonusEffects shop =
        effects_of(dir,
                   "waiting_time_k=\"0.8\" n_assistants=\"1\" assistant_items_capacity=\"-1\" "
                   "max_shop_items=\"5\" inc_respect=\"0.2\" items_ranger_bounds=\"0;0;10;10\"");
    shop.combine(effects_of(dir,
                            "waiting_time_k=\"0.5\" n_assistants=\"3\" assistant_items_capacity=\"4\" "
                            "max_shop_items=\"2\" speed_k=\"2\" items_ranger_bounds=\"5;5;20;5\""));
    // Factors multiply: 0.8 * 0.5 = 0.4. The shop's text has no speed_k, and its product with 2
    // below is 2, so a factor left out acts as 1.
    EXPECT_FLOAT_EQ(shop.waiting_time_k(), 0.4f);
    EXPECT_EQ(shop.n_assistants(), 3);
    // As unsigned, -1 is 4294967295 and so larger than 4.
    EXPECT_EQ(shop.assistant_items_capacity(), -1);  // compared as unsigned
    EXPECT_EQ(shop.max_shop_items(), 5u);
    EXPECT_FLOAT_EQ(shop.speed_k(), 2.0f);
    EXPECT_FLOAT_EQ(shop.inc_respect(), 0.0f);
    // Rectangles compete by area, and only a strictly larger one replaces the current: 10 * 10 and
    // 20 * 5 are both 100. The next one, 11 * 11 = 121, wins.
    EXPECT_EQ(shop.items_ranger_bounds(), (BoundsRect{0, 0, 10, 10}));  // equal area keeps
    EXPECT_EQ(shop.kind(), 6);
    shop.combine(effects_of(dir, "items_ranger_bounds=\"1;1;11;11\""));
    EXPECT_EQ(shop.items_ranger_bounds(), (BoundsRect{1, 1, 12, 12}));
    // Areas far beyond 32 bits compare without overflow.
    shop.combine(effects_of(dir, "items_ranger_bounds=\"-2147483648;-2147483648;2147483647;2147483647\""));
    // The lowest int is written as -2147483647 - 1 because the literal 2147483648 does not fit an
    // int. The right and bottom edges are -2147483648 + 2147483647 = -1.
    EXPECT_EQ(shop.items_ranger_bounds(), (BoundsRect{-2147483647 - 1, -2147483647 - 1, -1, -1}));
}

// The 48 bytes are eight four-byte values and the rectangle's four edges, 32 + 16. Adding or
// resizing a field changes this layout, and data written in the old layout would no longer read
// correctly.
TEST(BonusSettings, SavedEffectsRoundTripInFortyEightBytes) {
    DataFolder dir;
    const BonusEffects effects =
        effects_of(dir,
                   "waiting_time_k=\"0.5\" item_price_k=\"1.25\" "
                   "assistant_items_capacity=\"3\" n_assistants=\"2\" speed_k=\"1.5\" "
                   "pay_attention_k=\"0.75\" inc_respect=\"0.1\" max_shop_items=\"40\" "
                   "items_ranger_bounds=\"1;2;30;40\"");
    std::stringbuf bytes;
    ostra::io::OStream out(&bytes);
    effects.write(out);
    ASSERT_TRUE(out);
    ASSERT_EQ(bytes.str().size(), 48u);
    // The length is given explicitly because the first byte is zero, which would otherwise end the
    // string at once.
    EXPECT_EQ(bytes.str().substr(0, 4), std::string("\x00\x00\x00\x3f", 4));  // 0.5f little-endian
    ostra::io::IStream in(&bytes);
    // Starts with kind 3 and level 4 so that the reset is visible: neither is saved, and read()
    // sets both to -1.
    BonusEffects read(3, 4);
    read.read(in);
    ASSERT_TRUE(in);
    EXPECT_EQ(read.kind(), -1);
    EXPECT_EQ(read.level(), -1);
    EXPECT_FLOAT_EQ(read.item_price_k(), 1.25f);
    EXPECT_EQ(read.assistant_items_capacity(), 3);
    EXPECT_EQ(read.n_assistants(), 2);
    EXPECT_FLOAT_EQ(read.pay_attention_k(), 0.75f);
    EXPECT_FLOAT_EQ(read.inc_respect(), 0.1f);
    EXPECT_EQ(read.max_shop_items(), 40u);
    EXPECT_EQ(read.items_ranger_bounds(), (BoundsRect{1, 2, 31, 42}));
}

TEST(LevelGraphicsFiles, SpritesAndAnimatedSprites) {
    DataFolder dir;
    LevelGraphics graphics;
    ASSERT_TRUE(graphics.load(dir.xml(
        "common-graphics.xml",
        "<sprites><sprite0 id=\"a\" position=\"10;20\" level=\"3\"/><sprite1 id=\"b\" position=\"1;2;3\"/>"
        "<sprite-2 id=\"c\"/><sprite3 id=\"d\"/></sprites>"
        "<animated-sprites><sprite0 id=\"fan\" n_cols=\"4\" position=\"5.5;6\" speed=\"1\" accel=\"2;3\" "
        "play_time=\"1.5\" angle=\"90\"/><sprite1 id=\"g\" position=\"7\"/></animated-sprites>")));
    // The third element is named sprite-2, not sprite2, so the list ends after two and sprite3 is
    // not taken. The animated sprites are numbered separately, from 0 again.
    ASSERT_EQ(graphics.sprites_count(), 2u);
    EXPECT_EQ(graphics.sprite(0).x(), 10);
    EXPECT_EQ(graphics.sprite(0).y(), 20);
    EXPECT_EQ(graphics.sprite(0).level(), 3);
    EXPECT_EQ(graphics.sprite(1).x(), 0);  // three integers: no position
    ASSERT_EQ(graphics.animated_sprites_count(), 2u);
    const AnimatedSpriteDescriptor& fan = graphics.animated_sprite(0);
    EXPECT_EQ(fan.n_cols(), 4);
    EXPECT_EQ(fan.n_rows(), 0);
    EXPECT_FLOAT_EQ(fan.position().x, 5.5f);
    EXPECT_FLOAT_EQ(fan.speed().x, 0.0f);  // one number: no speed
    EXPECT_FLOAT_EQ(fan.accel().y, 3.0f);
    EXPECT_FLOAT_EQ(fan.play_time(), 1.5f);
    EXPECT_FLOAT_EQ(fan.angle(), 90.0f);
    // A single number is enough for a position, giving x with y left at 0, whereas the speed above
    // is ignored unless it has both.
    EXPECT_FLOAT_EQ(graphics.animated_sprite(1).position().x, 7.0f);
    EXPECT_FLOAT_EQ(graphics.animated_sprite(1).position().y, 0.0f);
    EXPECT_THAT(failure_of([&] { graphics.sprite(2); }), HasSubstr("Attempt to take non-existent sprite"));
    EXPECT_THAT(failure_of([&] { graphics.animated_sprite(2); }),
                HasSubstr("Attempt to take non-existent animated sprite"));
    // A descriptor that was never loaded has one column, although fan's missing n_rows was read as
    // 0.
    EXPECT_EQ(AnimatedSpriteDescriptor().n_cols(), 1);

    // A sprite without an id ends the list even when it has other attributes. Here that is the
    // first, so nothing is kept, yet the load succeeds.
    LevelGraphics gap;
    ASSERT_TRUE(gap.load(dir.xml("g.xml", "<sprites><sprite0 level=\"1\"/><sprite1 id=\"b\"/></sprites>")));
    EXPECT_EQ(gap.sprites_count(), 0u);
}

}  // namespace
