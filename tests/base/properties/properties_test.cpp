// Properties, holders and inheritance in an in-memory manager.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/properties/property_holder.h"
#include "base/properties/property_manager.h"
#include "base/properties/value_updater.h"

namespace {

using namespace ostra::properties;

// Records every updater call as "tag=text".
struct Calls {
    std::vector<std::string> seen;
    // The updater keeps a plain pointer to this object, so it must not run once the Calls is gone.
    // The tag tells which binding was called when several share one list.
    PropertyValueUpdaterPtr updater(const std::string& tag) {
        return make_property_value_updater<const std::string&>(
            [this, tag](const std::string& text) { seen.push_back(tag + "=" + text); });
    }
    // Hands the recorded calls over and leaves the list empty, so a check sees just the calls made
    // since the take() before it.
    std::vector<std::string> take() { return std::exchange(seen, {}); }
};

// Puts the five kinds of event into one list, so that a test can compare their order as well as
// their text.
struct Listener : PropertyManagerEvents {
    std::vector<std::string> events;
    void on_properties_added(Properties* p) override { events.push_back("added " + p->path()); }
    void on_properties_removed(Properties* p) override {
        // The suffix appears when the object still has its manager while the event runs, which
        // shows that listeners are told before the object is detached.
        events.push_back("removed " + p->path() + (p->manager() ? " (alive)" : ""));
    }
    void on_property_added(Property* p) override { events.push_back("+" + p->name()); }
    void on_property_removed(Property* p) override {
        // As above, but for a single property: the suffix means that it still has its owner when
        // the listener hears of the removal.
        events.push_back("-" + p->name() + (p->owner() ? " (in place)" : ""));
    }
    void on_property_changed(Property* p) override { events.push_back("changed " + p->name()); }
};

TEST(PropertyHolder, MissingPropertyIsCreatedWithTheDefaultAndTheUpdaterRuns) {
    PropertyManager manager;
    Calls calls;
    PropertyHolder first(&manager, "root/menu/play");
    // Nothing is stored yet, so the default true is written as the text "true", the updater is
    // called with that text before the call returns, and the manager becomes modified.
    EXPECT_TRUE(first.bool_property("visible", true, calls.updater("first")));
    EXPECT_EQ(calls.take(), (std::vector<std::string>{"first=true"}));
    EXPECT_TRUE(manager.modified());
    ASSERT_NE(manager.find_properties("root/menu/play"), nullptr);
    EXPECT_EQ(manager.find_properties("root/menu/play")->own_property("visible")->value(), "true");

    // A second holder of the same element finds the existing text and creates nothing.
    PropertyHolder second(&manager, "root/menu/play");
    // The default differs from the stored text on purpose: true can only come from the existing
    // "true", not from the false given here.
    EXPECT_TRUE(second.bool_property("visible", false, calls.updater("second")));
    EXPECT_EQ(calls.take(), (std::vector<std::string>{"second=true"}));
    EXPECT_EQ(manager.find_properties("root/menu/play")->property_list().size(), 1u);
}

TEST(PropertyHolder, TypedReadsConvertTheText) {
    PropertyManager manager;
    PropertyHolder holder(&manager, "root/a");
    Properties* properties = holder.properties();
    // Inserts raw text past the holder, so that the typed reads below meet texts which they would
    // not have written themselves.
    const auto put = [&](const char* name, const char* text) {
        properties->insert_property(PropertyPtr(new Property(name, text)));
    };
    put("caps", "True");
    put("one", "1");
    put("spaced", "true ");
    put("count", "12px");
    put("letters", "px");
    // The default is true, so a false shows that the text was converted and the default was not
    // used. Only the exact text "true" counts: a capital letter, a "1" or a trailing space all
    // give false.
    for (const char* name : {"caps", "one", "spaced"})
        EXPECT_FALSE(holder.bool_property(name, true)) << name;
    // Conversion takes the leading digits and drops the rest, so "12px" gives 12. With no digits
    // in front, as in "px", the result is 0 and not the default 5, because the default is for a
    // missing property, not for unreadable text.
    EXPECT_EQ(holder.int_property("count", 5), 12);
    EXPECT_EQ(holder.int_property("letters", 5), 0);
    // The default is stored in short form: 0.95f becomes "0.95" without the float's rounding tail,
    // and 1.0f below becomes "1" without a decimal point.
    EXPECT_FLOAT_EQ(holder.float_property("alpha", 0.95f), 0.95f);
    EXPECT_EQ(properties->own_property("alpha")->value(), "0.95");
    EXPECT_EQ(holder.float_property("scale", 1.0f), 1.0f);
    EXPECT_EQ(properties->own_property("scale")->value(), "1");
    EXPECT_EQ(holder.int_property("x", -3), -3);
    EXPECT_EQ(properties->own_property("x")->value(), "-3");
}

TEST(Property, SameTextChangesNothing) {
    PropertyManager manager;
    Calls calls;
    PropertyHolder holder(&manager, "root/a");
    // Binding calls the updater at once with "1;2;3". The take() on the next line throws that call
    // away, so that the checks see the calls made by set_value alone.
    holder.add_property("color", "1;2;3", calls.updater("a"));
    calls.take();
    manager.save();  // clears modified (in-memory manager: nothing written)
    ASSERT_FALSE(manager.modified());
    // Setting the text it already has neither calls the updater nor marks the manager modified, so
    // repeating a value causes no needless save.
    holder.properties()->own_property("color")->set_value("1;2;3");
    EXPECT_TRUE(calls.take().empty());
    EXPECT_FALSE(manager.modified());
    holder.properties()->own_property("color")->set_value("4;5;6");
    EXPECT_EQ(calls.take(), (std::vector<std::string>{"a=4;5;6"}));
    EXPECT_TRUE(manager.modified());
}

// A button links to a style by "button_style"; the style holder reads on the button's behalf.
struct ButtonStyle : ::testing::Test {
    PropertyManager manager;
    Calls calls;
    std::unique_ptr<PropertyHolder> button;
    std::unique_ptr<PropertyHolder> style_holder;

    void SetUp() override {
        // This holder ends with SetUp, but the property it added stays, because the manager keeps
        // the objects and a holder is just a way in to them.
        PropertyHolder style(&manager, "root/styles/red");
        style.add_property("normal_color", "255;0;0");
        button = std::make_unique<PropertyHolder>(&manager, "root/menu/play");
        // Stores the style's path as the text of "button_style" on the button and returns the
        // object that path names, now a base of the button.
        Properties* base = button->inherit_from("button_style", "root/styles/red");
        ASSERT_NE(base, nullptr);
        EXPECT_EQ(base->path(), "root/styles/red");
        // This holder reads from the style but binds for the button, so it needs both the button's
        // holder and the base.
        style_holder = std::make_unique<PropertyHolder>(&manager, button.get(), base);
    }
    void TearDown() override {
        // The style holder was built on the button's holder, so it has to go first.
        style_holder.reset();
        button.reset();
    }
    Properties* at(const char* path) { return manager.find_properties(path); }
};

TEST_F(ButtonStyle, StyleValuesReachTheButtonsBinding) {
    // The style's "255;0;0" wins over the default "0;0;0", and nothing is copied to the button.
    // The binding is still kept on the button under the property's name, which is how later
    // changes in the style find it.
    EXPECT_EQ(style_holder->add_property("normal_color", "0;0;0", calls.updater("button")), "255;0;0");
    EXPECT_EQ(calls.take(), (std::vector<std::string>{"button=255;0;0"}));
    EXPECT_EQ(at("root/menu/play")->own_property("normal_color"), nullptr);  // found through the style
    EXPECT_EQ(at("root/menu/play")->bindings().count("normal_color"), 1u);
    EXPECT_TRUE(at("root/menu/play")->own_property("button_style")->link());

    // A change in a base travels to its inheritors, so the binding on the button runs though the
    // button has no such property of its own.
    at("root/styles/red")->own_property("normal_color")->set_value("200;0;0");
    EXPECT_EQ(calls.take(), (std::vector<std::string>{"button=200;0;0"}));

    // The button gets its own colour: its binding sees it, and later style edits still reach it
    // with the style's text.
    at("root/menu/play")->insert_property(PropertyPtr(new Property("normal_color", "0;0;255")));
    // The list will hold one call, for "0;0;250": inserting "0;0;255" above ran no updater,
    // because an insert does not count as a change of value.
    at("root/menu/play")->own_property("normal_color")->set_value("0;0;250");
    EXPECT_EQ(calls.take(), (std::vector<std::string>{"button=0;0;250"}));
    at("root/styles/red")->own_property("normal_color")->set_value("100;0;0");
    EXPECT_EQ(calls.take(), (std::vector<std::string>{"button=100;0;0"}));
}

TEST_F(ButtonStyle, ChangingTheLinkMovesToTheNewStyle) {
    style_holder->add_property("normal_color", "0;0;0", calls.updater("button"));
    PropertyHolder blue(&manager, "root/styles/blue");
    blue.add_property("normal_color", "0;0;255");
    // Makes a chain of three, child to button to style, so that the new link has to show one level
    // further down as well.
    PropertyHolder child(&manager, "root/menu/play/child");
    ASSERT_NE(child.inherit_from("parent", "root/menu/play"), nullptr);
    calls.take();

    // The text of a link property is what decides the base, so setting it drops the red style and
    // attaches the blue one. Both ends must follow: the button's bases and the old style's set of
    // inheritors.
    at("root/menu/play")->own_property("button_style")->set_value("root/styles/blue");
    EXPECT_EQ(at("root/menu/play")->bases_by_path().count("root/styles/red"), 0u);
    EXPECT_EQ(at("root/menu/play")->bases_by_path().count("root/styles/blue"), 1u);
    EXPECT_EQ(at("root/styles/red")->inheritors().count(at("root/menu/play")), 0u);
    EXPECT_EQ(at("root/menu/play")->property("normal_color")->value(), "0;0;255");
    EXPECT_EQ(at("root/menu/play/child")->property("normal_color")->value(), "0;0;255");
    // The number of calls is left open, but there must be at least one and each must carry the
    // blue text. A call with the red text or the default would be a stale value reaching the
    // button.
    const auto seen = calls.take();
    ASSERT_FALSE(seen.empty());
    for (const auto& call : seen)
        EXPECT_EQ(call, "button=0;0;255");
}

TEST_F(ButtonStyle, LinksThatWouldMakeACycleAreRefused) {
    // The style names itself, or the button (which already inherits from it).
    PropertyHolder style(&manager, "root/styles/red");
    // Three loops of growing length are tried: the style to itself, the style to the button that
    // inherits from it, and, below, the style to a child of that button. The check therefore has
    // to follow the whole chain and not just the direct base.
    EXPECT_EQ(style.inherit_from("self", "root/styles/red"), nullptr);
    EXPECT_EQ(style.inherit_from("back", "root/menu/play"), nullptr);
    PropertyHolder child(&manager, "root/menu/play/child");
    ASSERT_NE(child.inherit_from("parent", "root/menu/play"), nullptr);
    EXPECT_EQ(style.inherit_from("grandchild", "root/menu/play/child"), nullptr);
    EXPECT_TRUE(at("root/styles/red")->bases().empty());

    // The search goes from the child through the button to the style and ends there with null,
    // which depends on the bases having no loop.
    EXPECT_EQ(at("root/menu/play/child")->property("missing"), nullptr);
}

TEST(PropertyLinks, ChangingALinkToCloseALoopIsRefused) {
    PropertyManager manager;
    PropertyHolder x(&manager, "root/x");
    PropertyHolder y(&manager, "root/y");
    // "root/none" does not exist yet and is made on demand, so x starts with a working link that
    // can be changed later.
    ASSERT_NE(x.inherit_from("base", "root/none"), nullptr);
    ASSERT_NE(y.inherit_from("base", "root/x"), nullptr);
    Calls calls;
    y.add_property("color", "0", calls.updater("y"));
    calls.take();

    // y already inherits from x, so this text would close the loop. The new base is refused and
    // the old one is dropped too, which leaves x with no bases, while y keeps x.
    manager.find_properties("root/x")->own_property("base")->set_value("root/y");
    Properties* px = manager.find_properties("root/x");
    Properties* py = manager.find_properties("root/y");
    EXPECT_TRUE(px->bases().empty());
    EXPECT_EQ(py->bases(), std::set<Properties*>{px});
    // Lookups and change propagation end.
    EXPECT_EQ(py->property("missing"), nullptr);
    px->insert_property(PropertyPtr(new Property("color", "1")));
    px->own_property("color")->set_value("2");
    EXPECT_EQ(calls.take(), (std::vector<std::string>{"y=2"}));  // once: the loop was never made
    // With its own "color" gone, y falls back to x, so the last check reads "3" through the link.
    py->remove_property("color");
    px->own_property("color")->set_value("3");
    EXPECT_EQ(py->property("color")->value(), "3");
}

TEST(PropertyHolder, InheritFromCreatesAMissingBase) {
    PropertyManager manager;
    PropertyHolder button(&manager, "root/b");
    // The missing base is created under the given path, so a link to a style that nobody has
    // filled in still gives a usable object.
    Properties* base = button.inherit_from("button_style", "root/styles/none");
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(manager.find_properties("root/styles/none"), base);
    EXPECT_EQ(button.inherit_from("button_style", "ignored"), base);  // the link keeps its text
}

TEST(PropertyManager, RemovingAnObjectUnbindsHoldersAndLinks) {
    PropertyManager manager;
    Listener listener;
    manager.add_events(&listener);
    Calls calls;
    PropertyHolder style(&manager, "root/style");
    style.add_property("color", "1;1;1");
    PropertyHolder button(&manager, "root/button");
    button.inherit_from("button_style", "root/style");
    PropertyHolder other(&manager, "root/other");
    // Puts the button in the middle, with a base on one side and an inheritor on the other, so
    // that its removal has to undo links in both directions.
    other.inherit_from("button_style", "root/button");
    listener.events.clear();

    manager.remove_properties("root/button");
    // Removing an object gives one event for the whole of it: there is no separate event for its
    // "button_style" property.
    EXPECT_EQ(listener.events, (std::vector<std::string>{"removed root/button (alive)"}));
    EXPECT_EQ(button.properties(), nullptr);
    EXPECT_EQ(button.path(), "");
    EXPECT_TRUE(manager.find_properties("root/style")->inheritors().empty());
    EXPECT_TRUE(manager.find_properties("root/other")->bases().empty());
    // An unbound holder answers defaults and binds nothing.
    EXPECT_EQ(button.add_property("color", "9;9;9", calls.updater("b")), "9;9;9");
    EXPECT_EQ(button.int_property("n", 4), 4);
    EXPECT_EQ(button.inherit_from("button_style", "root/style"), nullptr);
    EXPECT_TRUE(calls.take().empty());
    manager.remove_events(&listener);
}

TEST(PropertyManager, ListenersHearPropertiesComeAndGo) {
    PropertyManager manager;
    Listener listener;
    manager.add_events(&listener);
    Properties* element = manager.create_properties("root/a");
    // An insert is reported as "+x" without "changed x". Of the two removals below, the second
    // finds nothing and reports nothing, so the list ends with a single "-x".
    element->insert_property(PropertyPtr(new Property("x", "1")));
    element->own_property("x")->set_value("2");
    element->remove_property("x");
    element->remove_property("x");
    EXPECT_EQ(listener.events,
              (std::vector<std::string>{"added root/a", "+x", "changed x", "-x (in place)"}));
    EXPECT_EQ(element->own_property("x"), nullptr);
    EXPECT_TRUE(element->property_list().empty());
    manager.remove_events(&listener);
}

TEST(PropertyHolder, DestructionDropsItsBindings) {
    PropertyManager manager;
    Calls calls;
    auto holder = std::make_unique<PropertyHolder>(&manager, "root/a");
    holder->add_property("x", "1", calls.updater("gone"));
    PropertyHolder stays(&manager, "root/a");
    stays.add_property("x", "1", calls.updater("stays"));
    EXPECT_EQ(manager.holders().size(), 2u);
    // Takes the first holder's binding off the element but leaves the property and the other
    // holder's binding, so the change to "2" reaches "stays" alone.
    holder.reset();
    EXPECT_EQ(manager.holders().size(), 1u);
    calls.take();
    manager.find_properties("root/a")->own_property("x")->set_value("2");
    EXPECT_EQ(calls.take(), (std::vector<std::string>{"stays=2"}));
}

TEST(PropertyHolder, OutlivingItsManagerIsSafe) {
    auto manager = std::make_unique<PropertyManager>();
    PropertyHolder holder(manager.get(), "root/a");
    holder.add_property("x", "1");
    // The manager clears the pointers of the holders still attached to it. The holder then answers
    // with the default "5", not with the "1" stored before.
    manager.reset();
    EXPECT_EQ(holder.properties(), nullptr);
    EXPECT_EQ(holder.manager(), nullptr);
    EXPECT_EQ(holder.add_property("x", "5"), "5");
}

TEST(PropertyView, RecordedOnlyWhenTheRegistryExists) {
    PropertyManager manager;
    PropertyHolder holder(&manager, "root/a");
    holder.bool_property("visible", true);
    EXPECT_EQ(find_property_view("root/a", "visible"), nullptr);

    create_property_view_registry();
    // "visible" exists by now, so the view is recorded by the read itself and not by the creation
    // of the property.
    holder.bool_property("visible", true);
    holder.int_property("count", 1);
    holder.float_property("alpha", 1.0f);
    holder.add_property("title", "x");
    const struct {
        const char* name;
        const char* kind;
    } views[] = {{"visible", "bool"}, {"count", "integer"}, {"alpha", "float"}, {"title", "string"}};
    for (const auto& view : views) {
        ASSERT_NE(find_property_view("root/a", view.name), nullptr) << view.name;
        EXPECT_EQ(find_property_view("root/a", view.name)->kind(), view.kind);
    }
    // The registry is shared by the whole process, so it is taken down here to keep later tests
    // from recording into it. Its views go with it.
    destroy_property_view_registry();
    EXPECT_EQ(find_property_view("root/a", "visible"), nullptr);
}

}  // namespace
