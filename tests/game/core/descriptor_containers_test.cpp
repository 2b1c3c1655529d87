// Descriptor containers, expeditions with their parties, items and conditions, and the data
// validators.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/foundation/log.h"
#include "base/properties/config_registry.h"
#include "data_fixture.h"
#include "game/core/data_folders.h"
#include "game/core/data_validators.h"
#include "game/core/descriptors_container.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/item_descriptor.h"
#include "game/core/items_pack_descriptor.h"
#include "game/core/level_descriptor.h"
#include "game/core/shop_descriptor.h"

namespace {

using namespace ostra::varnwick::core;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using varnwick_test::CapturedLog;
using varnwick_test::DataFolder;
using varnwick_test::failure_of;

TEST(DescriptorContainers, EmptyWhenTheFolderIsMissingOrHoldsNoMatch) {
    DataFolder dir;
    CapturedLog log(dir.path("run.log"));
    // This folder exists and holds a file, but the name doesn't fit the levels mask, so the second
    // round covers a scan without a match.
    dir.xml("levels/respects.xml", "<respects><respect-0 item-price-k=\"1\"/></respects>");
    for (const std::string& folder : {dir.path("none"), dir.path("levels")}) {
        DescriptorsContainer<LevelDescriptor> levels(folder, kLevelsMask);
        EXPECT_EQ(levels.descriptor_count(), 0u);
        EXPECT_EQ(levels.begin(), levels.end());
        // Even index 0 is out of range in an empty container, and the lookup throws instead of
        // returning a placeholder.
        EXPECT_THAT(failure_of([&] { levels.get(0); }), HasSubstr("Attempt to take non-existent descriptor"));
    }
    // An empty result logs no count at all, not a count of 0.
    EXPECT_THAT(log.text(), Not(HasSubstr("descriptors loaded")));
}

TEST(DescriptorContainers, LoadMatchingFilesInNameOrderAndLogTheCount) {
    DataFolder dir;
    CapturedLog log(dir.path("run.log"));
    dir.xml("levels/level_002.xml", "<level id=\"level_002\"/>");
    // The mask matches file names without regard to case, so this file is loaded too, and it comes
    // ahead of level_002.xml although it was written later.
    dir.xml("levels/Level_001.xml", "<level id=\"level_001\"/>");
    // The file name says 003 but the id repeats level_001, which gives the container two
    // descriptors with one id.
    dir.xml("levels/level_003.xml", "<level id=\"level_001\"/>");
    dir.xml("levels/level_004.xml", "<level/>");
    dir.xml("levels/respects.xml", "<level id=\"respects\"/>");
    std::filesystem::create_directories(dir.path("levels/level_005.xml"));  // matches, cannot be opened
    DescriptorsContainer<LevelDescriptor> levels(dir.path("levels"), kLevelsMask);
    // Five names fit the mask: four files and one folder. The folder can't be read and is skipped
    // without an error, which leaves 4.
    ASSERT_EQ(levels.descriptor_count(), 4u);
    std::vector<std::string> ids;
    for (const LevelDescriptor& level : levels)
        ids.push_back(level.descriptor_id());
    EXPECT_THAT(ids, ElementsAre("level_001", "level_002", "level_001", ""));
    // Duplicates are both kept, at indexes 0 and 2, and a lookup by id returns the first. The
    // descriptor without an id is still reachable, under the empty id.
    EXPECT_EQ(&levels.descriptor("level_001"), &levels.get(0));
    EXPECT_EQ(&levels.descriptor(""), &levels.get(3));
    EXPECT_TRUE(levels.contains("level_002"));
    // Ids are compared exactly, unlike file names, so a different case is a different id.
    EXPECT_FALSE(levels.contains("Level_002"));
    EXPECT_FALSE(levels.contains("respects"));
    EXPECT_THAT(failure_of([&] { levels.descriptor("LEVEL_001"); }),
                HasSubstr("Attempt to take non-existent descriptor: LEVEL_001"));
    EXPECT_THAT(log.text(), HasSubstr("[Core.DescriptorsContainer] 4 descriptors loaded\n"));
}

// A file that does not load (malformed, cut short, a value that does not read) is left out as a
// missing one is, and the scan goes on; the lookup that misses the descriptor it would have given
// names that file as one that cannot be read, by its name or by the folder's mask, and any other
// file as missing.
TEST(DescriptorContainers, AFileThatDoesNotLoadIsLeftOutAndNamedByTheLookupThatMissesIt) {
    // The three inputs fail at different stages: well-formed XML with a slot count that isn't a
    // number, text that ends inside a tag, and a file with no content.
    const struct Case {
        const char* what;
        const char* bytes;
    } cases[] = {
        {"a value that does not read", "<data><shop id=\"shop-1\"><settings n_slots=\"x\"/></shop></data>"},
        {"cut short", "<data><shop id=\"shop-1\"><settings n_sl"},
        {"no element", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataFolder dir;
        dir.xml("shops/shop-descriptor-0.xml", "<shop id=\"shop-0\"/>");
        // The name on disk has capitals that the lookups below don't use, so the test can tell the
        // disk spelling from the one asked for.
        const std::string bad = dir.write("shops/Shop-Descriptor-1.xml", c.bytes);
        dir.xml("shops/shop-descriptor-2.xml", "<shop id=\"shop-2\"/>");
        DescriptorsContainer<ShopDescriptor> shops(dir.path("shops"), kShopsMask);
        // The shops on either side of the damaged file are both loaded, so the failure in the
        // middle doesn't end the scan.
        ASSERT_EQ(shops.descriptor_count(), 2u);
        EXPECT_TRUE(shops.contains("shop-2"));
        // Gives the file named by the error and its missing flag as one pair, so both are compared
        // together.
        const auto thrown = [&](const std::string& file) -> std::pair<std::string, bool> {
            try {
                shops.throw_missing(OSTRA_HERE, "Attempt to take non-existent descriptor: the shop", file);
            } catch (const ostra::DataFileError& failure) {
                return {failure.file(), failure.missing()};
            }
            // ADD_FAILURE records the failure but doesn't leave the lambda, so an empty pair is
            // returned and the remaining names are still tried.
            ADD_FAILURE() << "nothing thrown for " << file;
            return {};
        };
        // named as the lookup expects it, in any case, or by the mask: as it lies on disk
        for (const char* expected : {"shop-descriptor-1.xml", "SHOP-descriptor-1.xml", kShopsMask}) {
            ASSERT_NE(shops.damaged(expected), nullptr) << expected;
            // The flag is false because the file exists but can't be read, and the path is the one
            // written above, whichever spelling or mask was asked for.
            EXPECT_EQ(thrown(expected), std::make_pair(bad, false)) << expected;
        }
        EXPECT_EQ(shops.damaged("shop-descriptor-3.xml"), nullptr);
        // No damaged file goes by this name, so the path is put together from the container's
        // folder and the expected name, and the flag is true.
        EXPECT_EQ(thrown("shop-descriptor-3.xml"),
                  std::make_pair(dir.path("shops/shop-descriptor-3.xml"), true));
    }
}

// Points the parties' items folder at the fixture for the test's life.
class ItemsFolder {
public:
    explicit ItemsFolder(const std::string& folder) { set_(folder); }
    ~ItemsFolder() { set_(""); }

private:
    // Setting the string changes only the registry. The sync afterwards brings
    // expeditions_items_dir_value in line with it, so both steps are needed, on construction and
    // on destruction.
    static void set_(const std::string& folder) {
        ostra::lark::ConfigRegistry::application().set_string("expeditions/@items_dir", folder);
        expeditions_items_dir_value.sync();
    }
};

class Expeditions : public ::testing::Test {
protected:
    Expeditions() : items_(dir_.path("Items")) {}
    std::string party(const std::string& name, const std::string& items) {
        return dir_.xml("Items/" + name, items);
    }
    // Each call overwrites the same descriptor file and reads it afresh, so a second load in a
    // test sees the items files as they are at that moment. A failed load is recorded but the
    // descriptor is still returned.
    ExpeditionDescriptor load(const std::string& level_body, const std::string& attributes = "") {
        ExpeditionDescriptor e;
        EXPECT_TRUE(e.load(dir_.xml("expedition-descriptor-0.xml",
                                    "<level id=\"exp\" " + attributes + ">" + level_body + "</level>")));
        return e;
    }
    // The order of these two members matters: items_ is built from dir_'s path, and it is
    // destroyed first, so the setting is cleared while the folder still exists.
    DataFolder dir_;
    ItemsFolder items_;
};

TEST_F(Expeditions, PartiesAreTheItemsFilesFromZeroWithoutGaps) {
    party("exp-party_0.xml", "<item-0 file_name=\"a.png\"/>");
    party("exp-party_1.xml", "<item-0 file_name=\"b.png\"/>");
    party("exp-party_3.xml", "<item-0 file_name=\"c.png\"/>");
    ExpeditionDescriptor e = load(
        "<parties><party-0><requests><request-0 item_ids=\"a.png\"/></requests></party-0>"
        "<party-2/><party-3/></parties>");
    // The files are numbered 0, 1 and 3. Counting stops at the missing 2, so there are two
    // parties, and the party-2 and party-3 elements add none.
    ASSERT_EQ(e.n_parties(), 2u);
    EXPECT_EQ(e.get_party(0).n_requests(), 1u);
    EXPECT_EQ(e.get_party(1).n_requests(), 0u);  // no party-1 element: still a party
    EXPECT_EQ(e.get_party(1).item(0u).file_name(), "b.png");
    EXPECT_THAT(failure_of([&] { e.get_party(2); }), HasSubstr("Attempt to take non-existent party"));

    // With file 1 gone only party 0 is left. Once file 0 goes as well there is no party, although
    // exp-party_3.xml still lies in the folder.
    std::filesystem::remove(dir_.path("Items/exp-party_1.xml"));
    EXPECT_EQ(load("").n_parties(), 1u);
    std::filesystem::remove(dir_.path("Items/exp-party_0.xml"));
    EXPECT_THAT(failure_of([&] { load("").get_party(0); }), HasSubstr("Attempt to take non-existent party"));
}

TEST_F(Expeditions, PartyItemsActionsAndRequests) {
    // item-2 has no file name and ends the list, so item-3 is never read and the party has two
    // items.
    party("exp-party_0.xml",
          "<item-0 file_name=\"key.png\" level=\"7\" position=\"10;20;30\" coloring_color=\"255;0;0\" "
          "need_coloring=\"true\" visible=\"0\" scale=\"0.5\" fit_item=\"lock.png\"/>"
          "<item-1 file_name=\"box.png\" position=\"10;20\" coloring_color=\"255;0\"/>"
          "<item-2 position=\"1;1\"/><item-3 file_name=\"late.png\"/>");
    // The actions are filed under the item's file name within a party. Those of box.png stand
    // under party-1, so the box.png of party 0 must come out without actions.
    ExpeditionDescriptor e = load(
        "<parties><party-0><actions><key.png><hide_items item_ids=\"box.png\"/><show_items item_ids=\"a,  "
        "b,c\"/>"
        "<inc_money value=\"0\"/><inc_time value=\"-50\"/><animation_to_xy position=\"1;2\" play_time=\"3\"/>"
        "<set_transparent item_ids=\"a,b\"/><help help_id=\"h1\"/></key.png></actions>"
        "<requests><request-0 item_ids=\"key.png\" separate=\"1\"/><request-1 item_ids=\"box.png, key.png\" "
        "visible_in_interface=\"true\"/><request-3 item_ids=\"x\"/></requests></party-0></parties>"
        "<parties><party-1><actions><box.png><inc_time "
        "value=\"5\"/></box.png></actions></party-1></parties>");
    const ExpeditionParty& p = e.get_party(0);
    ASSERT_EQ(p.n_items(), 2u);
    const ExpeditionItem& key = p.item(0u);
    EXPECT_EQ(key.level(), 0);  // the number in the file wins over the attribute
    EXPECT_EQ(key.x(), 0);      // three numbers: no position
    EXPECT_FALSE(key.visible());
    EXPECT_TRUE(key.need_coloring());
    EXPECT_FLOAT_EQ(key.scale(), 0.5f);
    EXPECT_EQ(key.coloring_color()[0], 255);
    const ExpeditionItem& box = p.item("box.png");
    EXPECT_EQ(box.level(), 1);
    // Two numbers make a valid position, unlike the three given for key.png. The colour is the
    // reverse: it needs three, so "255;0" is dropped and the first component stays 0 instead of
    // 255.
    EXPECT_EQ(box.x(), 10);
    EXPECT_EQ(box.y(), 20);
    EXPECT_EQ(box.coloring_color()[0], 0);
    EXPECT_EQ(box.n_actions(), 0u);  // its actions sit under another party
    EXPECT_FALSE(p.has_item("late.png"));
    EXPECT_THAT(failure_of([&] { p.item("late.png"); }),
                HasSubstr("Attempt to take non-existent party's item"));
    // The return value is the number of items copied, here 2, not the size of the array.
    ExpeditionItem copies[10];
    EXPECT_EQ(p.items(copies, 10), 2u);

    // The actions come in a fixed order, not the order of the file, where hide_items stands first.
    // The inc_money of 0 and the animation_to_xy element yield no action, so seven elements give
    // five actions.
    std::vector<int> ids;
    for (unsigned i = 0; i < key.n_actions(); ++i)
        ids.push_back(key.action(i).id);
    EXPECT_THAT(ids, ElementsAre(kActionIncTime, kActionShowItems, kActionHideItems, kActionSetTransparent,
                                 kActionHelp));
    EXPECT_FLOAT_EQ(static_cast<ExpeditionItemActionIncTime&>(*key.action(0).data).value, -50.0f);
    // The list is split at commas and spaces together: "a,  b,c" gives three ids and no empty ones
    // between the separators.
    EXPECT_THAT(static_cast<ExpeditionItemActionShowItems&>(*key.action(1).data).item_ids,
                ElementsAre("a", "b", "c"));
    EXPECT_THAT(static_cast<ExpeditionItemActionResetTransparent&>(*key.action(3).data).item_ids,
                ElementsAre("a", "b"));
    // Five actions have the indexes 0 to 4, so 5 is the first one out of range.
    EXPECT_THAT(failure_of([&] { key.action(5); }),
                HasSubstr("Attempt to take non-existent party's item action"));
    EXPECT_STREQ(expedition_item_action_name_of(8), "reset_transparent");
    EXPECT_THAT(failure_of([&] { expedition_item_action_name_of(10); }),
                HasSubstr("Attempt to take non-existent expedition item action name by its id: '10'"));

    // Request numbers may not skip either: request-2 is absent, so request-3 isn't read.
    ASSERT_EQ(p.n_requests(), 2u);
    // Flags accept "1" as well as "true", and one that isn't given is false.
    EXPECT_TRUE(p.request(0).separate);
    EXPECT_FALSE(p.request(0).visible_in_interface);
    EXPECT_THAT(p.request(1).item_ids, ElementsAre("box.png", "key.png"));
    EXPECT_TRUE(p.request(1).visible_in_interface);
    EXPECT_THAT(failure_of([&] { p.request(2); }), HasSubstr("Attempt to take non-existent party's request"));
}

TEST_F(Expeditions, ScalarsPostActionsCombinationsAndActiveItems) {
    party("exp-party_0.xml", "<item-0 file_name=\"a.png\"/>");
    // item-3 is absent, so reading ends before item-4. The id lamp appears twice with different
    // riddles, to show which of the two a lookup finds.
    dir_.xml("active.xml",
             "<items><item-0 id=\"lamp\" price=\"30\" riddle_id=\"r1\"/><item-1 id=\"rope\"/>"
             "<item-2 id=\"lamp\" riddle_id=\"r2\"/><item-4 id=\"late\"/></items>");
    ExpeditionDescriptor e = load(
        "<post-actions><shop-available-for-buy id=\"shop-1\"/><packs-available-for-buy ids=\"pack-1, "
        "pack-2\"/>"
        "</post-actions><toolbar-actions><generate_item_0 src_item_id=\"a\" dst_item_id=\"b\" "
        "result_item_id=\"c\"/>"
        "<generate_item_1 src_item_id=\"a\" dst_item_id=\"b\" result_item_id=\"d\"/>"
        "<generate_item_2 dst_item_id=\"x\" result_item_id=\"y\"/>"
        "<generate_item_3 src_item_id=\"p\" dst_item_id=\"q\" result_item_id=\"r\"/></toolbar-actions>",
        "price=\"200\" n_respects_required=\"1.5\" level_time=\"300\" hint_cost=\"20\" "
        "max_simultaneous_requests=\"3\" "
        "sounds_file=\"s.xml\" music_file=\"m.ogg\" visible_effect_id=\"fog\" active_items_file=\"" +
            dir_.path("active.xml") + "\"");
    EXPECT_EQ(e.descriptor_id(), "exp");
    EXPECT_EQ(e.price(), 200);
    EXPECT_FLOAT_EQ(e.n_respects_required(), 1.5f);
    EXPECT_FLOAT_EQ(e.level_time(), 300.0f);
    EXPECT_EQ(e.hint_cost(), 20);
    EXPECT_EQ(e.max_simultaneous_requests(), 3u);
    EXPECT_EQ(e.sounds_file(), "s.xml");
    EXPECT_EQ(e.music_file(), "m.ogg");
    EXPECT_EQ(e.visible_effect_id(), "fog");
    EXPECT_EQ(e.shop_available_for_buy(), "shop-1");
    // The array is deliberately shorter than the list: the count reports both packs, while the
    // copy stops at the given capacity of 1 and returns what it wrote.
    std::string packs[1];
    EXPECT_EQ(e.n_packs_available_for_buy(), 2u);
    EXPECT_EQ(e.packs_available_for_buy(packs, 1), 1u);
    EXPECT_EQ(packs[0], "pack-1");
    // The pair a and b is listed twice, with the results c and d, and the later entry wins.
    EXPECT_EQ(e.generated_item("a", "b"), "d");
    // Source and destination aren't interchangeable, and a pair without a rule gives an empty
    // string rather than an exception.
    EXPECT_EQ(e.generated_item("b", "a"), "");
    EXPECT_EQ(e.generated_item("p", "q"), "");  // after the gap
    // The repeated lamp counts as an item of its own, so there are 3, but a lookup by id finds the
    // first one, with price 30 and riddle r1.
    ASSERT_EQ(e.n_active_items(), 3u);
    EXPECT_EQ(e.get_active_item("lamp").price, 30);
    EXPECT_EQ(e.get_active_item(1).price, 0);
    EXPECT_EQ(e.active_item_riddle_id("lamp"), "r1");
    // The riddle lookup is exact about case and answers an unknown id with an empty string,
    // whereas get_active_item throws for one.
    EXPECT_EQ(e.active_item_riddle_id("Lamp"), "");
    EXPECT_THAT(failure_of([&] { e.get_active_item("late"); }),
                HasSubstr("Attempt to take non-existent active item"));
    EXPECT_THAT(failure_of([&] { e.get_active_item(3); }),
                HasSubstr("Attempt to take non-existent active item"));

    // A missing active items file isn't an error: the load still succeeds, as load() checks, and
    // the expedition simply has no active items.
    ExpeditionDescriptor without = load("", "active_items_file=\"" + dir_.path("none.xml") + "\"");
    EXPECT_EQ(without.n_active_items(), 0u);
    EXPECT_EQ(without.active_item_riddle_id("lamp"), "");
}

TEST_F(Expeditions, ConditionsAreReadOncePerItemAndEndAtTheFirstEmptyOne) {
    // a.png sits in two parties and is the fit item of b.png: its conditions are read once.
    party("exp-party_0.xml", "<item-0 file_name=\"a.png\"/><item-1 file_name=\"b.png\" fit_item=\"a.png\"/>");
    party("exp-party_1.xml", "<item-0 file_name=\"a.png\"/>");
    dir_.xml("active.xml", "<items><item-0 id=\"lamp\"/></items>");
    // A condition counts as empty when it has no item lists, whatever its help_id and
    // recharge_time say. For a.png, condition-1 is such a one, so condition-2 is never reached.
    // For b.png the very first is empty, which leaves none.
    ExpeditionDescriptor e = load(
        "<toolbar-actions><generate_item_0 src_item_id=\"a.png\" dst_item_id=\"b.png\" "
        "result_item_id=\"c.png\"/>"
        "</toolbar-actions><help><a.png><condition-0 help_id=\"h\" visible_items=\"x, y\" "
        "recharge_time=\"2.5\"/>"
        "<condition-1 help_id=\"only-help\" recharge_time=\"1\"/><condition-2 visible_items=\"z\"/></a.png>"
        "<b.png><condition-0 help_id=\"h\" recharge_time=\"3\"/></b.png><c.png><condition-0 "
        "invisible_items=\"q\"/></c.png>"
        "</help><hint><lamp><condition-0 used_active_items=\"lamp\"/></lamp><b.png><condition-0 "
        "highlight_items=\"b.png\"/>"
        "</b.png><z.png><condition-0 visible_items=\"z\"/></z.png></hint>",
        "active_items_file=\"" + dir_.path("active.xml") + "\"");
    EXPECT_EQ(e.n_help_conditions("a.png"), 1u);
    EXPECT_EQ(e.n_help_conditions("b.png"), 0u);
    // c.png lies in no party. It is known only as the result of a toolbar combination, and that is
    // enough for its conditions to be read.
    EXPECT_EQ(e.n_help_conditions("c.png"), 1u);
    const ExpeditionItemHelpCondition& a = e.help_condition("a.png", 0);
    EXPECT_EQ(a.item_id(), "a.png");
    EXPECT_EQ(a.visible_item(1), "y");
    EXPECT_THAT(failure_of([&] { a.visible_item(2); }),
                HasSubstr("Attempt to take non-existent item in help condition"));
    EXPECT_THAT(failure_of([&] { e.help_condition("b.png", 0); }),
                HasSubstr("Attempt to take non-existent help condition"));
    // Help and hint conditions are kept apart: a.png has one of the first and none of the second.
    // Both lookups fail with the same text.
    EXPECT_THAT(failure_of([&] { e.hint_condition("a.png", 0); }),
                HasSubstr("Attempt to take non-existent help condition"));
    // An active item counts as an item of the expedition too, so lamp can have hints without being
    // in a party.
    EXPECT_EQ(e.n_hint_conditions("lamp"), 1u);
    EXPECT_EQ(e.n_hint_conditions("z.png"), 0u);  // not an item of the expedition
    std::string hints[5];
    // Only items that have hint conditions are listed, so a.png and c.png are left out, and the
    // return value is the number written.
    ASSERT_EQ(e.hint_items(hints, 5), 2u);
    EXPECT_EQ(hints[0], "b.png");
    EXPECT_EQ(hints[1], "lamp");

    std::ostringstream printed;
    // The change is made on a copy, and the last check of the test makes sure that the
    // expedition's own condition hasn't changed with it.
    ExpeditionItemHelpCondition copy = a;
    const std::vector<std::string> highlight = {"x", "y"};
    copy.set_highlight_items(highlight.begin(), highlight.end());
    printed << copy;
    // Each list entry is followed by a comma and a space, the last one included, and an empty list
    // prints just its name.
    EXPECT_EQ(printed.str(),
              "item_id: a.png; help_id: h; recharge_time: 2.5; highlight_items: x, y, ; "
              "invisible_items: ; visible_items: x, y, ");
    EXPECT_TRUE(a.highlight_items().empty());
}

// Keeps the records of the test's channel and cuts off its 23-character tag, so that lines from
// other channels, such as the containers' load counts, don't disturb the comparison.
std::string records_of(const std::string& log) {
    std::string lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("[Core.Validators.Test] ", 0) == 0)
            lines += line.substr(23) + "\n";
    return lines;
}

TEST_F(Expeditions, ValidatorStopsAtARequestNamingAnItemThePartyLacks) {
    static ostra::LogChannel log_channel("Core.Validators.Test", ostra::kLogInfoFlag, 0);
    CapturedLog log(dir_.path("run.log"));
    party("exp-party_0.xml", "<item-0 file_name=\"a\"/><item-1 file_name=\"b\"/>");
    // Both ids of the request are in the party, so this first descriptor passes.
    dir_.xml(
        "expeditions/expedition-descriptor-0.xml",
        "<level id=\"exp\"><parties><party-0><requests><request-0 item_ids=\"a b\"/></requests></party-0>"
        "</parties></level>");
    {
        DescriptorsContainer<ExpeditionDescriptor> expeditions(dir_.path("expeditions"), kExpeditionsMask);
        check_expeditions_invariant(expeditions, log_channel);
    }
    // A check that finds nothing wrong writes only its begin and end records.
    EXPECT_EQ(records_of(log.text()), "Expeditions invariant check begin\nExpeditions invariant check end\n");

    // The second descriptor has the same id, exp, and so shares the party file with items a and b.
    // Its request-0 is satisfied, and request-1 fails on x.
    dir_.xml("expeditions/expedition-descriptor-1.xml",
             "<level id=\"exp\"><parties><party-0><requests><request-0 item_ids=\"a\"/><request-1 "
             "item_ids=\"b x\"/>"
             "</requests></party-0></parties></level>");
    // A container reads its folder when it is made, so a new one is needed to see the added file.
    DescriptorsContainer<ExpeditionDescriptor> expeditions(dir_.path("expeditions"), kExpeditionsMask);
    EXPECT_THAT(failure_of([&] { check_expeditions_invariant(expeditions, log_channel); }),
                HasSubstr("Invariant failed during expeditions check"));
    EXPECT_THAT(records_of(log.text()),
                HasSubstr("Expeditions invariant check begin\nRequest-1 refer to non-existent item\n"));
}

TEST(PacksValidator, ReportsItemsAndRequestsThatDoNotMatch) {
    static ostra::LogChannel log_channel("Core.Validators.Test", ostra::kLogInfoFlag, 0);
    DataFolder dir;
    CapturedLog log(dir.path("run.log"));
    // Items a and b carry the same two tags in a different order and with different separators.
    // They count as duplicates, and b, the later one, is reported.
    dir.xml("items/a.xml", "<item id=\"a\" tags=\"old, silver\"/>");
    dir.xml("items/b.xml", "<item id=\"b\" tags=\"silver old\"/>");
    dir.xml("items/c.xml", "<item id=\"c\" tags=\"new\"/>");
    // An item answers a request when it has all of the request's tags. Items a and b each meet
    // requests 0, 1 and 2, which makes 3, while c meets none and nothing meets request 3. Request
    // 2 repeats request 0, and the four tags of request 3 exceed the limit of 3.
    dir.xml("packs/pack-0.xml",
            "<pack id=\"pack-0\"><items><item-0 id=\"c\"/><item-1 id=\"a\"/><item-2 id=\"b\"/></items>"
            "<requests size=\"4\"><request-0 tags=\"old\"/><request-1 tags=\"silver, old\"/>"
            "<request-2 tags=\"old\"/><request-3 tags=\"w x y z\"/></requests></pack>");
    // A pack without requests still gets every heading, and its only item is reported as
    // unmatched.
    dir.xml("packs/pack-1.xml", "<pack id=\"pack-1\"><items><item-0 id=\"c\"/></items></pack>");
    DescriptorsContainer<ItemDescriptor> items(dir.path("items"), kItemsMask);
    DescriptorsContainer<ItemsPackDescriptor> packs(dir.path("packs"), kItemsPacksMask);
    const PacksReport report = check_packs_invariant(packs, items, 3, log_channel);
    // Items are reported in order of their ids, a, b, c, although the pack lists c first.
    EXPECT_EQ(records_of(log.text()),
              "Packs invariant check begin\n"
              "Analazing pack: pack-0\n"
              "Print items and number of requests corresponding to them\n"
              "  Item id: a, n_requests: 3\n"
              "  Item id: b, n_requests: 3\n"
              "  Item id: c, n_requests: 0\n"
              "Print items with no requests match\n"
              "  Item id: c\n"
              "Print requests with no items match\n"
              "  Request N: 3\n"
              "Print duplicated requests\n"
              "  Request : old\n"
              "Print item ids with duplicated tags\n"
              "  Item id: b\n"
              "Print requests at which number of tags more than 3\n"
              "  Request: 3, tags: w, x, y, z\n"
              "\n"
              "Analazing pack: pack-1\n"
              "Print items and number of requests corresponding to them\n"
              "  Item id: c, n_requests: 0\n"
              "Print items with no requests match\n"
              "  Item id: c\n"
              "Print requests with no items match\n"
              "Print duplicated requests\n"
              "Print item ids with duplicated tags\n"
              "Print requests at which number of tags more than 3\n"
              "\n"
              "Packs invariant check end\n");
    // The totals run over all packs: c is unmatched in both pack-0 and pack-1, which makes 2.
    EXPECT_EQ(report.items_without_requests, 2u);
    EXPECT_EQ(report.requests_over_threshold, 1u);
    EXPECT_FALSE(report.clean());
    // Exactly at the threshold is not reported.
    EXPECT_EQ(check_packs_invariant(packs, items, 4, log_channel).requests_over_threshold, 0u);

    // An item id without a descriptor isn't a finding for the report: the lookup in the items
    // container throws and ends the check.
    dir.xml("packs/pack-2.xml", "<pack id=\"pack-2\"><items><item-0 id=\"nothing\"/></items></pack>");
    DescriptorsContainer<ItemsPackDescriptor> broken(dir.path("packs"), kItemsPacksMask);
    EXPECT_THAT(failure_of([&] { check_packs_invariant(broken, items, 3, log_channel); }),
                HasSubstr("Attempt to take non-existent descriptor: nothing"));
}

TEST(DataValidators, SwitchedOffByDefault) {
    static ostra::LogChannel log_channel("Core.Validators.Test", ostra::kLogInfoFlag, 0);
    DataFolder dir;
    CapturedLog log(dir.path("run.log"));
    // The folder doesn't exist, so all three containers are empty and the validators would have
    // nothing to complain about even if they ran.
    DescriptorsContainer<ItemDescriptor> items(dir.path("none"), kItemsMask);
    DescriptorsContainer<ItemsPackDescriptor> packs(dir.path("none"), kItemsPacksMask);
    DescriptorsContainer<ExpeditionDescriptor> expeditions(dir.path("none"), kExpeditionsMask);
    ostra::lark::ConfigRegistry::application().sync_all();
    run_data_validators(packs, items, expeditions, log_channel);
    // The checks write a begin record before anything else, as the tests above show, so an empty
    // log means that neither of them was started.
    EXPECT_EQ(records_of(log.text()), "");
}

}  // namespace
