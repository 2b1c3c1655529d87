/*
 * Exercises the item layer from the bottom up: how tag sets compare, how an item is chosen for a
 * request, how a container enforces its capacity, and how items pass between holders. Choosing
 * builds on the tag comparison, since the item with the smallest excess of tags wins. The tag,
 * choice and container tests work on bare objects, while the move and slot tests first start a
 * whole game from a Level. Each test builds its own objects, so no state passes from one to
 * another.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "game/core/profiles_store.h"
#include "game/core/session.h"
#include "game/logic/items.h"
#include "level_fixture.h"
#include "tests/game/core/session_fixture.h"

namespace ostra::varnwick::logic {
namespace {

using testing::item;
using testing::Level;

TEST(TagsTest, CoverageAndMismatch) {
    const Tags abc{"c", "a", "b"};
    // The tags go in as c, a, b and print sorted, so the text does not depend on the order in
    // which they were given.
    EXPECT_EQ(abc.to_string(), "a, b, c");
    EXPECT_TRUE(abc.contains_all(Tags{"a", "c"}));
    // With the request covered, the result counts the tags left over: three less the two asked for
    // leaves only b.
    EXPECT_EQ(abc.mismatch_size(Tags{"a", "c"}), 1u);
    EXPECT_FALSE(abc.contains_all(Tags{"a", "d"}));
    EXPECT_EQ(abc.mismatch_size(Tags{"a", "d"}), 3u);  // no cover: its own size
    // Equal texts count once per occurrence.
    EXPECT_FALSE(abc.contains_all(Tags{"a", "a"}));
    EXPECT_TRUE((Tags{"a", "a", "b"}).contains_all(Tags{"a", "a"}));
    Tags grown;
    grown.add("z");
    grown.add_all({"y", "x", "y"});
    EXPECT_EQ(grown.to_string(), "x, y, y, z");
}

// The items enter the system in the order listed here, and that order is part of the case: it
// settles ties and decides whether an identifier match is accepted.
struct MatchCase {
    const char* name;
    std::vector<ItemPtr> items;
    Tags request;
    const char* expected;  // id, or null for none
};

TEST(BestMatchingItem, FewestExtraTagsEarliestOnTiesIdentifierFallback) {
    // In the first row "a" lacks b, "abc" covers the request with one tag to spare and "ab" with
    // none, so "ab" wins although it comes last. In the fourth row "tagged" covers {mug} with two
    // extra tags and stands before the item whose id is mug, so the identifier does not decide.
    const MatchCase cases[] = {
        {"fewest extra tags wins",
         {item("a", 1, {"a"}), item("abc", 1, {"a", "b", "c"}), item("ab", 1, {"a", "b"})},
         {"a", "b"},
         "ab"},
        {"tie goes to the earliest",
         {item("first", 1, {"a", "x"}), item("second", 1, {"a", "y"})},
         {"a"},
         "first"},
        {"identifier accepted when nothing covered before it",
         {item("other", 1, {"q"}), item("mug", 1, {"cup", "white"})},
         {"mug"},
         "mug"},
        {"earlier tag cover beats the identifier",
         {item("tagged", 1, {"mug", "x", "y"}), item("mug", 1, {"cup"})},
         {"mug"},
         "tagged"},
        {"empty request prefers the fewest tags",
         {item("two", 1, {"a", "b"}), item("one", 1, {"c"})},
         {},
         "one"},
        {"nothing answers", {item("a", 1, {"a"})}, {"b"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItemSystem system;
        for (const auto& i : c.items)
            system.add(i);
        auto chosen = best_matching_item(system, c.request);
        if (!c.expected) {
            EXPECT_EQ(chosen, nullptr);
        } else {
            ASSERT_NE(chosen, nullptr);
            EXPECT_EQ(chosen->id(), c.expected);
            // This holds for the identifier rows too: an item picked by its id counts as matching
            // even though its tags do not cover the request.
            EXPECT_TRUE(chosen->matches(c.request));
        }
    }
}

// The items prepared for the next level go through the session and come back until its transient
// state is reset; anything else the session keeps there reads as no items, not as a failure.
TEST(LevelItems, KeptByTheSessionUntilItsTransientStateIsReset) {
    varnwick_test::SessionData data;
    core::ProfilesStore store(data.path("user/profiles.dat"));
    core::SingleSession session(store);
    EXPECT_EQ(level_items(session), nullptr);
    const auto items = std::make_shared<ItemSystem>();
    set_level_items(session, items);
    EXPECT_EQ(level_items(session), items);
    // The session accepts a pointer to an unrelated type in the same place, so the typed reader
    // has to notice the int and answer null.
    session.set_level_items(std::make_shared<int>(7));
    EXPECT_EQ(level_items(session), nullptr);
    // Real items go back in first; otherwise the null after the reset would only repeat the null
    // read just above.
    set_level_items(session, items);
    session.reset_transient_state();
    EXPECT_EQ(level_items(session), nullptr);
}

TEST(ItemSystemTest, CapacityAllOrNothingAndRevision) {
    ItemSystem system;
    // All hundred items share the id "x" and no capacity was set, so neither equal ids nor a
    // default limit of this size may stop an add.
    for (int i = 0; i < 100; ++i)
        system.add(item("x", 1, {}));
    EXPECT_EQ(system.size(), 100u);

    ItemSystem three;
    for (const char* id : {"a", "b", "c"})
        three.add(item(id, 1, {}));
    ItemSystem two;
    two.set_capacity(2);
    const unsigned before = two.revision();
    EXPECT_EQ(two.revision(), before);
    // Three items do not fit into two places, and none is taken: add_all does not fill up the room
    // there is.
    two.add_all(three);
    EXPECT_TRUE(two.empty());
    EXPECT_EQ(two.revision(), before);  // a refused change is no change
    two.add(three.find("a"));
    two.add(three.find("b"));
    two.add(three.find("c"));
    EXPECT_EQ(two.size(), 2u);
    // Items a and b went in and c was refused, yet the revision is one above the value read before
    // them, not two. Use it to see that the contents changed, not to count additions.
    EXPECT_EQ(two.revision(), before + 1);
    EXPECT_FALSE(two.contains(three.find("c")));

    // Lowering the capacity below the size: an error, the capacity and the items stay.
    EXPECT_THROW(two.set_capacity(1), std::runtime_error);
    // The new limit is in force although the call threw: the capacity reads 1 while both items
    // remain, so a container can hold more than its capacity.
    EXPECT_EQ(two.capacity(), 1u);
    EXPECT_EQ(two.size(), 2u);
}

TEST(ItemMoves, MoveOnlyIntoRoomGiveReplacesTheOldest) {
    Game game;
    Level level;
    level.items.add(item("shelf", 5, {"a"}));
    testing::start(game, level);
    auto shop_item = *game.shop()->items().begin();
    auto seller = game.seller();

    // The seller carries one item; giving another replaces it with a copy.
    game.give_item(shop_item, seller);
    // The seller's item is a different object from the shop's, which is why the shop still has its
    // single item after two gifts.
    auto first = *seller->items().begin();
    EXPECT_NE(first, shop_item);
    game.give_item(shop_item, seller);
    EXPECT_EQ(seller->items().size(), 1u);
    EXPECT_FALSE(seller->items().contains(first));
    EXPECT_EQ(game.shop()->items().size(), 1u);

    struct MoveCase {
        const char* name;
        unsigned destination_items;
        unsigned destination_capacity;
        bool moved;
    };
    const MoveCase cases[] = {
        {"room", 0, 2, true},
        {"full", 1, 1, false},
        {"over its capacity", 2, 1, false},  // capacity lowered below the size
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto destination = std::make_shared<ItemHolder>();
        for (unsigned i = 0; i < c.destination_items; ++i)
            destination->items().add(item("d", 1, {}));
        // Only the third case has more items than places. Its set_capacity throws but still
        // applies the limit, which produces the overfull destination the case needs.
        if (c.destination_items > c.destination_capacity)
            EXPECT_THROW(destination->set_capacity(c.destination_capacity), std::runtime_error);
        else
            destination->set_capacity(c.destination_capacity);
        // Read again in every round, because the item the seller carries is replaced after a
        // successful move.
        auto carried = *seller->items().begin();
        game.move_item(carried, destination);
        EXPECT_EQ(destination->items().contains(carried), c.moved);
        EXPECT_EQ(seller->items().contains(carried), !c.moved);  // never lost
        // A successful move leaves the seller with nothing, and the next round dereferences
        // begin() of his items, so he needs a new copy first.
        if (c.moved)
            game.give_item(shop_item, seller);
    }

    // An item no registered holder has (a customer's) does not move.
    auto customer = testing::attached_customer(game, kCustomerBoy, 10.0f);
    auto held = item("held", 1, {});
    customer->items().add(held);
    game.move_item(held, game.shop());
    EXPECT_TRUE(customer->items().contains(held));
}

TEST(Slots, IndicesPaymentsAndAssignment) {
    Game game;
    Level level;
    level.settings.slots_number = 2;
    testing::start(game, level);
    SlotsManager& slots = game.slots_manager();
    ASSERT_EQ(slots.slots_number(), 2u);
    EXPECT_EQ(slots.slot(1)->index(), 1);
    EXPECT_THROW(slots.slot(2), std::runtime_error);
    EXPECT_FALSE(slots.any_payment_pending());
    // Only the second slot is marked, so the answer must come from looking beyond slot 0.
    slots.slot(1)->set_payment_pending();
    EXPECT_TRUE(slots.any_payment_pending());

    auto customer = testing::attached_customer(game, kCustomerBoy, 10.0f);
    // One call links both sides: the customer knows his slot and the slot knows its customer, as
    // the next two checks show.
    slots.assign(slots.slot(0), customer);
    EXPECT_EQ(customer->slot(), slots.slot(0));
    EXPECT_EQ(slots.slot(0)->customer(), customer);

    // A manager that was never given slots answers false instead of failing.
    SlotsManager empty;
    EXPECT_FALSE(empty.any_payment_pending());
}

}  // namespace
}  // namespace ostra::varnwick::logic
