// Reading rules every descriptor shares: lists, number lists, malformed files and values that
// name the file and the attribute, files that cannot be opened.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/foundation/exception.h"
#include "base/properties/config_registry.h"
#include "data_fixture.h"
#include "game/core/bonuses_settings.h"
#include "game/core/data_reading.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/item_descriptor.h"
#include "game/core/items_pack_descriptor.h"
#include "game/core/level_descriptor.h"
#include "game/core/level_graphics.h"
#include "game/core/missing_data_file.h"
#include "game/core/respects_settings.h"
#include "game/core/shop_descriptor.h"

namespace {

using namespace ostra::varnwick::core;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using varnwick_test::DataFolder;
using varnwick_test::failure_of;

// A blank separates tokens just as a comma does, and a run of separators leaves nothing behind:
// "a, , b" gives two tokens and " ,, " gives none. Case is kept and tokens differing only in case
// stay apart, so "Old,  old ,x" gives Old, old, x.
TEST(DataLists, SplitAtCommasAndBlanksWithoutEmptyTokens) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a, b,c", {"a", "b", "c"}},           {" ,, ", {}},           {"", {}},
        {"Old,  old ,x", {"Old", "old", "x"}}, {"a, , b", {"a", "b"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data::split_list(c.text), c.tokens) << c.text;
}

// A value that does not parse ends the list instead of raising a failure, and what was read before
// it is kept. In "5;99999999999;1" the 5 is stored, the second value does not fit an int, and the
// 1 is never reached. A trailing semicolon adds no value.
TEST(DataLists, NumberListsReadUpToTheCountAndStopAtWhatDoesNotParse) {
    struct Case {
        const char* text;
        int count;
        std::vector<int> numbers;
    } cases[] = {
        {"10;20", 3, {10, 20}},  {"10;20;", 3, {10, 20}},
        {"1;2;3", 3, {1, 2, 3}}, {"10;20;100;50", 5, {10, 20, 100, 50}},
        {"7", 3, {7}},           {"", 3, {}},
        {"x;1", 3, {}},          {"5;99999999999;1", 3, {5}},  // out of range ends the list
        {"10; 20", 3, {10, 20}},                               // blanks before a number are skipped
    };
    for (const Case& c : cases) {
        // parse_ints gets only a pointer and a count, so this buffer must hold at least the
        // largest count in the table, now 5. A row with a count above 8 needs a larger buffer.
        int out[8];
        // The return value is how many numbers were stored. The rest of out stays uninitialized,
        // which is why the comparison covers just the first n elements.
        const int n = data::parse_ints(c.text, out, c.count);
        EXPECT_EQ(std::vector<int>(out, out + n), c.numbers) << c.text;
    }
    float f[3];
    // The assertion stops the test when fewer than two values were read, because f[1] would then
    // be uninitialized. The limit of 3 exceeds the two values given, so it is the end of the text
    // that ends the list.
    ASSERT_EQ(data::parse_floats("120;45.5", f, 3), 2);
    EXPECT_FLOAT_EQ(f[1], 45.5f);
}

// Each reader: a file that cannot be opened is not an error.
TEST(DescriptorFiles, MissingFilesAreNotLoadedAndNotFailures) {
    DataFolder dir;
    const std::string missing = dir.path("none.xml");
    EXPECT_FALSE(ItemDescriptor().load(missing));
    EXPECT_FALSE(ItemsPackDescriptor().load(missing));
    EXPECT_FALSE(LevelDescriptor().load(missing));
    EXPECT_FALSE(ShopDescriptor().load(missing));
    EXPECT_FALSE(ExpeditionDescriptor().load(missing));
    EXPECT_FALSE(BonusesSettings().load(missing));
    EXPECT_FALSE(LevelGraphics().load(missing));
    // This reader takes its file in the constructor and has no load result to test, so a missing
    // file shows as an empty list of levels.
    EXPECT_EQ(RespectsSettings(missing).size(), 0u);
}

// The data file a failure names as one that is there and does not load; "" for any other
// failure or none.
template <class Statement>
std::string unreadable_file_of(Statement&& statement) {
    // Handlers are tried in order, so DataFileError stands ahead of the general handler, which
    // swallows other standard exceptions.
    try {
        statement();
    } catch (const ostra::DataFileError& failure) {
        // DataFileError covers both an absent file and one that does not load. The absent kind is
        // turned into "" here, so a test expecting an unreadable file cannot pass on a missing
        // one.
        return failure.missing() ? "" : failure.file();
    } catch (const std::exception&) {
    }
    // Reached when the statement finished without throwing and when the failure was not about a
    // data file; callers cannot tell these two apart.
    return "";
}

TEST(DescriptorFiles, MalformedXmlFailsNamingTheFileAndLine) {
    DataFolder dir;
    struct Case {
        const char* bytes;
        const char* problem;
    } cases[] = {
        {"<data>\n<item id=\"a\" tags=\"x\"/>\n",
         "line 3: unexpected end of file: element 'data' is not closed"},
        {"<data>\n<item id=\"a></data>", "line 2"},
        {"<data><item></data>", "line 1"},
        {"", "no element"},
    };
    for (const Case& c : cases) {
        const std::string file = dir.write("broken.xml", c.bytes);
        EXPECT_THAT(failure_of([&] { ItemDescriptor().load(file); }),
                    AllOf(HasSubstr(file), HasSubstr(c.problem)))
            << c.bytes;
        // The load runs again on a fresh descriptor. The check above looks at the message text,
        // while this one needs the exception to be a DataFileError carrying the same path and not
        // marked missing.
        EXPECT_EQ(unreadable_file_of([&] { ItemDescriptor().load(file); }), file) << c.bytes;
    }
}

TEST(DescriptorFiles, ValuesThatDoNotConvertNameTheFileAndTheAttribute) {
    DataFolder dir;
    // The attribute is given as a path from the root element, with @ before the attribute name,
    // and conversion completes the "Cannot convert value to" message. A value must convert as a
    // whole: "12x" is not read as 12, and "1,5" is no float because of the comma. In the bonus row
    // price="1" converts, so the failure has to name lifetime.
    struct Case {
        std::string name, body, attribute, conversion;
        // A std::function lets one loop drive readers of unrelated types, including
        // RespectsSettings, which reads in its constructor instead of through load.
        std::function<void(const std::string&)> load;
    } cases[] = {
        {"level.xml", "<level><settings n_slots=\"three\"/></level>", "level/settings/@n_slots", "UInt",
         [](const std::string& f) { LevelDescriptor().load(f); }},
        {"shop.xml", "<shop id=\"s\"><settings item_price_k=\"1,5\"/></shop>", "shop/settings/@item_price_k",
         "float", [](const std::string& f) { ShopDescriptor().load(f); }},
        {"pack.xml", "<pack id=\"p\" price=\"12x\"/>", "pack/@price", "Int",
         [](const std::string& f) { ItemsPackDescriptor().load(f); }},
        {"bonus.xml", "<carpet><upgrade-0 price=\"1\" lifetime=\"long\"/></carpet>",
         "carpet/upgrade-0/@lifetime", "float", [](const std::string& f) { BonusesSettings().load(f); }},
        {"graphics.xml", "<sprites><sprite0 id=\"a\" level=\"top\"/></sprites>", "sprites/sprite0/@level",
         "Int", [](const std::string& f) { LevelGraphics().load(f); }},
        {"respects.xml", "<respects><respect-0 item-price-k=\"?\"/></respects>",
         "respects/respect-0/@item-price-k", "float", [](const std::string& f) { RespectsSettings{f}; }},
        {"expedition.xml", "<level id=\"e\" hint_cost=\"cheap\"/>", "level/@hint_cost", "Int",
         [](const std::string& f) { ExpeditionDescriptor().load(f); }},
    };
    for (const Case& c : cases) {
        const std::string file = dir.xml(c.name, c.body);
        EXPECT_THAT(failure_of([&] { c.load(file); }),
                    AllOf(HasSubstr(file), HasSubstr(c.attribute),
                          HasSubstr("Cannot convert value to " + c.conversion)))
            << c.name;
        EXPECT_EQ(unreadable_file_of([&] { c.load(file); }), file) << c.name;
    }
}

// A malformed file read inside another (an expedition's party items) is named itself, not the file
// that named it, when the screen that needs it asks; the expedition itself loads.
TEST(DescriptorFiles, AMalformedFileReadInsideAnotherIsNamedItself) {
    DataFolder dir;
    auto& config = ostra::lark::ConfigRegistry::application();
    // Party files are looked up in this folder, so it has to be set before the expedition is
    // loaded.
    config.set_string("expeditions/@items_dir", dir.path("items"));
    config.sync_all();
    // The file name is built from the expedition's id and the party's index: id "e" and party 0
    // give e-party_0.xml. The text breaks off inside the item-0 tag, so the file exists but is
    // malformed.
    const std::string party = dir.write("items/e-party_0.xml", "<data><item-0 file_name=\"a\"");
    const std::string file = dir.xml("expedition.xml", "<level id=\"e\"/>");
    ExpeditionDescriptor expedition;
    ASSERT_TRUE(expedition.load(file));
    EXPECT_EQ(unreadable_file_of([&] { expedition.require_parties(); }), party);
    // The registry comes from application() and outlives this test, while the folder whose path
    // was put into it belongs to the test.
    config.load(nullptr);
}

// The files an expedition cannot be played without: the items file of its first party and of
// every party the expedition file describes, and the active items file it names. A missing one
// is named when the screen that needs it asks; a later party nobody describes is not looked for.
// One that is there and does not load is named the same way, as a file that cannot be read, and
// the expedition still loads.
TEST(ExpeditionDescriptors, TheFilesAnExpeditionCannotDoWithoutAreNamedWhenMissing) {
    // The expected paths are relative to the row's folder, and "" means that kind of failure must
    // not occur. The trailing members have defaults, so rows about absent files can stop after six
    // values. Compare the two rows on an undescribed party 1: with its file absent nothing fails,
    // but with the file there and cut short, require_parties names it.
    struct Case {
        const char* what;
        std::vector<std::string> parties;  // the party items files there
        std::string body;                  // inside the expedition's level element
        bool active_items;                 // the active items file is named
        std::string missing_party, missing_active_items;
        std::vector<std::string> cut_parties = {};  // party items files there, cut short
        bool active_items_cut = false;              // the active items file is there, cut short
        std::string unreadable_party = "", unreadable_active_items = "";
    } cases[] = {
        {"every file there",
         {"0", "1"},
         "<parties><party-1><requests><request-0 item_ids=\"a\"/>"
         "</requests></party-1></parties>",
         false,
         "",
         ""},
        {"no first party", {}, "", false, "items/e-party_0.xml", ""},
        {"a described party without its file",
         {"0"},
         "<parties><party-1><requests><request-0 item_ids=\"a\"/></requests></party-1></parties>",
         false,
         "items/e-party_1.xml",
         ""},
        {"a later party nobody describes", {"0"}, "", false, "", ""},
        {"the active items file missing", {"0"}, "", true, "", "active.xml"},
        {"the first party's file cut short", {}, "", false, "", "", {"0"}, false, "items/e-party_0.xml"},
        {"a described party's file cut short",
         {"0"},
         "<parties><party-1><requests><request-0 item_ids=\"a\"/></requests></party-1></parties>",
         false,
         "",
         "",
         {"1"},
         false,
         "items/e-party_1.xml"},
        {"a later party's file cut short", {"0"}, "", false, "", "", {"1"}, false, "items/e-party_1.xml"},
        {"the active items file cut short", {"0"}, "", true, "", "", {}, true, "", "active.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets its own folder, so party files written for one row cannot satisfy the
        // lookups of the next. The items folder is therefore set again for each row.
        DataFolder dir;
        auto& config = ostra::lark::ConfigRegistry::application();
        config.set_string("expeditions/@items_dir", dir.path("items"));
        config.sync_all();
        for (const std::string& n : c.parties)
            dir.xml("items/e-party_" + n + ".xml", "<item-0 file_name=\"a\"/>");
        // The text stops before the closing bracket of item-0, which makes the file present but
        // unreadable, as opposed to absent.
        for (const std::string& n : c.cut_parties)
            dir.write("items/e-party_" + n + ".xml", "<data><item-0 file_name=\"a\"/");
        // active.xml is written only in this cut form. A row that names the active items file
        // without setting active_items_cut therefore tests an absent file.
        if (c.active_items_cut)
            dir.write("active.xml", "<data><items><item-0 id=\"");
        // Without this attribute the expedition names no active items file, so
        // require_active_items has nothing to report and both of its expected values are "".
        const std::string named =
            c.active_items ? " active_items_file=\"" + dir.path("active.xml") + "\"" : "";
        ExpeditionDescriptor expedition;
        // Loading must succeed in each row, even with files absent or cut short; those problems
        // surface only through the require calls below.
        ASSERT_TRUE(expedition.load(
            dir.xml("expedition.xml", "<level id=\"e\"" + named + ">" + c.body + "</level>")));
        // The counterpart of unreadable_file_of: it gives the path of an absent file and "" for
        // other data file failures. Exceptions of any other type escape and fail the test. The
        // return type is spelled out because the branches return different types, which deduction
        // would reject.
        const auto missing_of = [](const std::function<void()>& require) -> std::string {
            try {
                require();
            } catch (const MissingDataFile& missing) {
                return missing.file();
            } catch (const ostra::DataFileError&) {
            }
            return "";
        };
        // Each require call is made once through missing_of and once through unreadable_file_of.
        // An absent file must thus give its path in the first and "" in the second, and a cut one
        // the reverse, so the two kinds cannot be confused. It also means a repeated call must
        // report the same problem again.
        EXPECT_EQ(missing_of([&] { expedition.require_parties(); }),
                  c.missing_party.empty() ? "" : dir.path(c.missing_party));
        EXPECT_EQ(missing_of([&] { expedition.require_active_items(); }),
                  c.missing_active_items.empty() ? "" : dir.path(c.missing_active_items));
        EXPECT_EQ(unreadable_file_of([&] { expedition.require_parties(); }),
                  c.unreadable_party.empty() ? "" : dir.path(c.unreadable_party));
        EXPECT_EQ(unreadable_file_of([&] { expedition.require_active_items(); }),
                  c.unreadable_active_items.empty() ? "" : dir.path(c.unreadable_active_items));
        config.load(nullptr);
    }
}

// An id names files: one beyond the length a file name can hold fails naming the file and the
// attribute, before any file is looked for by it.
TEST(DescriptorFiles, IdsBeyondTheirLengthNameTheFileAndTheAttribute) {
    DataFolder dir;
    // Two rows share level/@id because LevelDescriptor and ExpeditionDescriptor both read a level
    // element, and each has to apply the limit.
    struct Case {
        std::string element, attribute;
        std::function<bool(const std::string&)> load;
    } cases[] = {
        {"shop", "shop/@id", [](const std::string& f) { return ShopDescriptor().load(f); }},
        {"item", "item/@id", [](const std::string& f) { return ItemDescriptor().load(f); }},
        {"pack", "pack/@id", [](const std::string& f) { return ItemsPackDescriptor().load(f); }},
        {"level", "level/@id", [](const std::string& f) { return LevelDescriptor().load(f); }},
        {"level", "level/@id", [](const std::string& f) { return ExpeditionDescriptor().load(f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        // This id sits exactly on the limit and must be accepted; the added y below makes it one
        // too long. The expected message spells out 201 and 200, so a change to kMaxIdLength has
        // to be carried over there.
        const std::string longest(data::kMaxIdLength, 'x');
        const std::string ok = dir.xml("ok.xml", "<" + c.element + " id=\"" + longest + "\"/>");
        EXPECT_EQ(failure_of([&] { c.load(ok); }), "");
        const std::string file = dir.xml("long.xml", "<" + c.element + " id=\"" + longest + "y\"/>");
        EXPECT_THAT(
            failure_of([&] { c.load(file); }),
            AllOf(HasSubstr(file), HasSubstr(c.attribute + ": an id of 201 characters (at most 200")));
    }
}

// Tags are ordered by character code, which puts capitals before small letters: "b B a" becomes B,
// a, b. Blanks separate tags as commas do, and "old, silver,old" keeps both copies of old.
TEST(ItemDescriptors, TagsAreSortedWithDuplicatesKeptAndPricesStartAtZero) {
    DataFolder dir;
    struct Case {
        const char* attributes;
        std::vector<std::string> tags;
    } cases[] = {
        {"id=\"i\" tags=\"b, a,c\"", {"a", "b", "c"}},
        {"id=\"i\" tags=\"old, silver,old\"", {"old", "old", "silver"}},
        {"id=\"i\" tags=\" , ,\"", {}},
        {"id=\"i\"", {}},
        {"id=\"i\" tags=\"b B a\"", {"B", "a", "b"}},
    };
    for (const Case& c : cases) {
        ItemDescriptor item;
        ASSERT_TRUE(item.load(dir.xml("item.xml", std::string("<item ") + c.attributes + "/>")));
        EXPECT_EQ(item.descriptor_id(), "i");
        EXPECT_EQ(item.tags(), c.tags) << c.attributes;
        EXPECT_EQ(item.price(), 0);
        EXPECT_EQ(item.selling_price(), 0);
    }
    // An item without an id still loads and has an empty descriptor_id; the missing attribute is
    // not a failure.
    ItemDescriptor item;
    ASSERT_TRUE(item.load(dir.xml("item.xml", "<item/>")));
    EXPECT_EQ(item.descriptor_id(), "");
    item.set_price(5);
    // The copy takes the price of 5 already set, and the selling price set on it afterwards must
    // not reach the original, so the two share no state.
    ItemDescriptor copy = item;
    copy.set_selling_price(9);
    EXPECT_EQ(copy.price(), 5);
    EXPECT_EQ(item.selling_price(), 0);
}

TEST(RespectLevels, ListEndsAtTheFirstMissingOrSentinelCoefficient) {
    DataFolder dir;
    // Levels are read by consecutive index until one gives no usable coefficient. In the first row
    // respect-2 is absent, so respect-3 is never reached. In the second, 0 counts as a real
    // coefficient, while 3.4028235e38, the largest float, ends the list and hides respect-2. An
    // element without the attribute ends it too.
    struct Case {
        const char* body;
        std::vector<float> coefficients;
    } cases[] = {
        {"<respect-0 item-price-k=\"1\"/><respect-1 item-price-k=\"0.9\"/><respect-3 item-price-k=\"0.7\"/>",
         {1.0f, 0.9f}},
        {"<respect-0 item-price-k=\"0\"/><respect-1 item-price-k=\"3.4028235e38\"/><respect-2 "
         "item-price-k=\"1\"/>",
         {0.0f}},
        {"<respect-0/>", {}},
    };
    for (const Case& c : cases) {
        RespectsSettings respects(
            dir.xml("respects.xml", std::string("<respects>") + c.body + "</respects>"));
        std::vector<float> read;
        for (unsigned i = 0; i < respects.size(); ++i)
            read.push_back(respects.get_respect_settings(i).item_price_k());
        EXPECT_THAT(read, ElementsAreArray(c.coefficients)) << c.body;
        // Valid levels run from 0 to size() - 1, so size() is the first index that must fail. For
        // an empty list that is level 0.
        EXPECT_THAT(failure_of([&] { respects.get_respect_settings(respects.size()); }),
                    HasSubstr("Attempt to take non-existent respects settings"));
    }
    // A file that is not there gives no levels, and the failure names it.
    const std::string none = dir.path("none/respects.xml");
    // Construction does not throw for an absent file. The object keeps the path, so a later
    // request for a level can say which file is missing.
    const RespectsSettings missing(none);
    EXPECT_EQ(missing.size(), 0u);
    EXPECT_EQ(failure_of([&] { missing.get_respect_settings(0); }),
              "Attempt to take non-existent respects settings: level 0, " + none + " is missing");
}

TEST(ShopDescriptors, SettingsListsAndCustomerKinds) {
    DataFolder dir;
    ShopDescriptor shop;
    ASSERT_TRUE(shop.load(
        dir.xml("shop-descriptor-0.xml",
                "<shop id=\"shop-0\"><settings price=\"1500\" respect_limit=\"2.5\" "
                "item_price_k=\"1.1\" n_slots=\"-3\" max_n_game_packs=\"2\" max_items_from_pack=\"4\" "
                "max_packs=\"3\" n_items_for_buy=\"-1\" available_packs=\"pack-0, pack-1\" "
                "available_customers=\"boy, punk,lady boy\" same_customers_served_bonus_n_customers=\"3\" "
                "same_customers_served_bonus_increment_min=\"5\" "
                "same_customers_served_bonus_increment_max=\"9\"/></shop>")));
    EXPECT_EQ(shop.descriptor_id(), "shop-0");
    EXPECT_EQ(shop.price(), 1500u);
    EXPECT_FLOAT_EQ(shop.respect_limit(), 2.5f);
    EXPECT_FLOAT_EQ(shop.item_price_k(), 1.1f);
    // The shop's n_slots is signed and keeps -3, unlike the level's n_slots, whose conversion
    // failure above names UInt.
    EXPECT_EQ(shop.n_slots(), -3);
    EXPECT_EQ(shop.max_n_game_packs(), 2u);
    EXPECT_EQ(shop.max_items_from_pack(), 4u);
    EXPECT_EQ(shop.max_packs(), 3u);
    // A negative value given to an unsigned setting is not refused but wraps: -1 becomes 2^32 - 1,
    // that is 4294967295.
    EXPECT_EQ(shop.n_items_for_buy(), 4294967295u);
    EXPECT_THAT(shop.available_packs(), ElementsAre("pack-0", "pack-1"));
    // The names go through the same splitting at commas and blanks, so "lady boy" is two
    // customers. The list boy, punk, lady, boy maps to 2, 4, 9, 2, in file order and with the
    // repeated boy kept.
    EXPECT_THAT(shop.available_customers(), ElementsAre(2, 4, 9, 2));
    EXPECT_TRUE(shop.is_customer_available(9));
    EXPECT_FALSE(shop.is_customer_available(0));
    EXPECT_EQ(shop.same_customers_served_bonus_n_customers(), 3u);
    EXPECT_EQ(shop.same_customers_served_bonus_increment_min(), 5u);
    EXPECT_EQ(shop.same_customers_served_bonus_increment_max(), 9u);
    // The file has no items element, so there are no generated prices and even index 0 must be
    // refused.
    EXPECT_EQ(shop.generated_items_count(), 0u);
    EXPECT_THAT(failure_of([&] { shop.buying_item_price(0); }),
                HasSubstr("Attempt to take non-existent item buying price"));

    // Customer names are matched with regard to case: boy is known, Boy is not. One unknown name
    // fails the whole load, and the message names the file as well as the customer.
    const std::string file =
        dir.xml("shop-bad.xml", "<shop><settings available_customers=\"boy, Boy\"/></shop>");
    EXPECT_THAT(failure_of([&] { ShopDescriptor().load(file); }),
                AllOf(HasSubstr(file),
                      HasSubstr("Attempt to take non-existent customer kind by customer name: 'Boy'")));
}

TEST(ShopDescriptors, GeneratedPricesEndAtTheFirstMissingOrMalformedEntry) {
    DataFolder dir;
    // An entry must hold exactly two numbers, the buying price and then the selling price. "1;2;3"
    // and "7" have the wrong count and end the list, so a valid generated-2 after them is not
    // reached; a gap in the numbering does the same. A trailing semicolon is accepted, and so is a
    // negative price such as -4.
    struct Case {
        const char* items;
        std::vector<std::pair<int, int>> prices;
    } cases[] = {
        {"generated-0=\"10;20\" generated-1=\"5;8\"", {{10, 20}, {5, 8}}},
        {"generated-0=\"10;20\" generated-2=\"5;8\"", {{10, 20}}},
        {"generated-0=\"10;20\" generated-1=\"1;2;3\" generated-2=\"5;8\"", {{10, 20}}},
        {"generated-0=\"7\"", {}},
        {"generated-0=\"10;20;\" generated-1=\"-4;6\"", {{10, 20}, {-4, 6}}},
        {"generated-0=\"\" generated-1=\"5;8\"", {}},
    };
    for (const Case& c : cases) {
        ShopDescriptor shop;
        ASSERT_TRUE(
            shop.load(dir.xml("shop.xml", std::string("<shop id=\"s\"><items ") + c.items + "/></shop>")));
        std::vector<std::pair<int, int>> read;
        // Both getters share one index range, so entry i gives the buying and the selling price of
        // the same generated item.
        for (unsigned i = 0; i < shop.generated_items_count(); ++i)
            read.emplace_back(shop.buying_item_price(i), shop.selling_item_price(i));
        EXPECT_EQ(read, c.prices) << c.items;
        // The count itself is the first index out of range. For rows with no valid entry this asks
        // for index 0.
        EXPECT_THAT(failure_of([&] { shop.selling_item_price(shop.generated_items_count()); }),
                    HasSubstr("Attempt to take non-existent item selling price"));
    }
}

}  // namespace
