/*
 * Checks how an object passes attach, detach and update calls on to the properties stored in it,
 * and what a copy does with them. A fake property writes its hook calls into a journal while a
 * fake object counts its own calls, so the tests can tell the two apart. What the journal holds
 * depends on the order of calls, since storing a property runs a hook once the object is in a game
 * and none before.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "level_fixture.h"

namespace ostra::varnwick::logic {
namespace {

// Records the hooks it receives into a shared journal.
struct Recorder : ObjProperty {
    // The journal is held by reference, so it must outlive the recorders that write to it.
    Recorder(std::vector<std::string>& journal, std::string name) : journal(journal), name(std::move(name)) {}
    void on_attached(Game*) override { journal.push_back(name + " attached"); }
    void on_detached(Game*) override { journal.push_back(name + " detached"); }
    void update(float) override { journal.push_back(name + " update"); }
    std::vector<std::string>& journal;
    std::string name;
};

// A type of its own gets its own place in the object: storing "c" leaves "b" where it is.
struct Other : Recorder {
    using Recorder::Recorder;
};

struct Counted : Obj {
    void update(float) override { ++updates; }
    void on_attached() override { ++attaches; }
    int updates = 0;
    int attaches = 0;
};

TEST(ObjProperties, HooksFollowTheObjectsGame) {
    Game game;
    std::vector<std::string> journal;
    Counted object;

    // Detached: storing calls no hook; attaching tells the object only.
    object.set_property(std::make_shared<Recorder>(journal, "a"));
    game.attach_object(object);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(object.attaches, 1);
    EXPECT_EQ(object.game(), &game);
    EXPECT_EQ(object.host(), &game);  // the same game, as the level's parts reach it

    // Attached: replacing detaches the old one, then attaches the new one.
    object.set_property(std::make_shared<Recorder>(journal, "b"));
    object.set_property(std::make_shared<Other>(journal, "c"));
    EXPECT_EQ(journal, (std::vector<std::string>{"a detached", "b attached", "c attached"}));
    EXPECT_NE(object.property<Recorder>(), nullptr);
    EXPECT_EQ(object.property<Recorder>()->owner(), &object);

    journal.clear();
    object.update_object(0.1f);
    EXPECT_EQ(object.updates, 1);
    // One entry each from "b" and "c"; their order is left open.
    EXPECT_EQ(journal.size(), 2u);

    journal.clear();
    object.remove_property<Other>();
    object.remove_property<Other>();  // absent: nothing
    EXPECT_EQ(journal, std::vector<std::string>{"c detached"});
    game.detach_object(object);
    EXPECT_FALSE(object.attached());
    EXPECT_EQ(object.game(), nullptr);
    EXPECT_EQ(object.host(), nullptr);
    // Leaving the game calls no hook on "b", which is still stored, so the journal keeps its
    // single entry.
    EXPECT_EQ(journal.size(), 1u);
}

TEST(ObjProperties, CopiesShareTheirProperties) {
    auto cup = testing::item("cup", 2, {"cup"});
    auto effect = std::make_shared<ItemBonusProperty>(bonus::kCoffeeDevice);
    cup->set_property(effect);
    Item copy(*cup);
    // The same pointer, not an equal property: a change made through one item shows in the other.
    EXPECT_EQ(copy.property<ItemBonusProperty>(), effect);
    EXPECT_EQ(copy.id(), "cup");
    Counted plain;
    plain.update_object(1.0f);
    EXPECT_EQ(plain.updates, 1);
}

}  // namespace
}  // namespace ostra::varnwick::logic
