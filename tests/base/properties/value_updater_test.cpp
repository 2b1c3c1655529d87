// Value updaters and value selecters: conversions from property text and what is delivered.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <boost/function.hpp>

#include "base/properties/value_selecter.h"
#include "base/properties/value_updater.h"

namespace {

using namespace ostra::properties;
using ostra::math::Dimensions2;
using ostra::math::Point2;

// The -1 defaults lie outside the 0 to 255 that a converted channel can hold, so a channel left
// unset would show in the comparisons.
struct TestColor {
    TestColor() = default;
    TestColor(int r, int g, int b, int a) : red(r), green(g), blue(b), alpha(a) {}
    int red = -1, green = -1, blue = -1, alpha = -1;
};

}  // namespace

// A specialization cannot be declared inside the unnamed namespace, which is why that one is
// closed and reopened around it. It must also come before the first updater for TestColor is
// instantiated.
template <>
struct ostra::properties::PropertyTextConversion<TestColor> : ColorTextConversion<TestColor> {};

namespace {

// After a number, white space is skipped and then one character is taken as the separator,
// whatever it is. In "12 34" that character is the 3, which leaves 12 and 4. Reading stops at the
// first thing that is not a number, so "1;;2" gives only 1, and a number too large for an int ends
// the list before it is stored.
TEST(NumberList, ReadsIntegersWithAnySeparator) {
    const struct {
        const char* text;
        std::vector<int> numbers;
    } cases[] = {
        {"12;34", {12, 34}}, {"12,34", {12, 34}},     {"12; 34", {12, 34}}, {"", {}},
        {"12 34", {12, 4}},  {" -5 ; +7 ;", {-5, 7}}, {"x1;2", {}},         {"1;2;3;4", {1, 2, 3, 4}},
        {"1;;2", {1}},       {"99999999999;1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(text_to_numbers(c.text), c.numbers) << '"' << c.text << '"';
}

// Only the exact text "true" is true; case and blanks count. The number readers take the longest
// numeric start and ignore the rest, and give zero when there is none.
TEST(TextReaders, BoolIntFloat) {
    EXPECT_TRUE(text_to_bool("true"));
    for (const char* text : {"True", "1", "true ", " true", ""})
        EXPECT_FALSE(text_to_bool(text)) << text;
    EXPECT_EQ(text_to_int("12abc"), 12);
    EXPECT_EQ(text_to_int("  -7"), -7);
    EXPECT_EQ(text_to_int("abc"), 0);
    // A single integer that is too large becomes the largest int, whereas in a number list it ends
    // the reading.
    EXPECT_EQ(text_to_int("99999999999999"), 2147483647);
    EXPECT_FLOAT_EQ(text_to_float("0.95x"), 0.95f);
    EXPECT_FLOAT_EQ(text_to_float("none"), 0.0f);
    EXPECT_TRUE(std::isinf(text_to_float("1e300")));
}

TEST(PropertyValueUpdater, PairsNeedExactlyTwoNumbers) {
    std::vector<Point2<int>> points;
    std::vector<Dimensions2<int>> sizes;
    std::vector<ostra::math::Vector2<int>> vectors;
    auto point =
        make_property_value_updater<const Point2<int>&>([&](const Point2<int>& p) { points.push_back(p); });
    auto size = make_property_value_updater<const Dimensions2<int>&>(
        [&](const Dimensions2<int>& d) { sizes.push_back(d); });
    auto vector = make_property_value_updater<const ostra::math::Vector2<int>&>(
        [&](const ostra::math::Vector2<int>& v) { vectors.push_back(v); });
    // Only the first text holds exactly two numbers. For the others the setter must not be called
    // at all, so each vector ends with one entry.
    for (const char* text : {"10;20", "10", "10;20;30", ""}) {
        point->update(text);
        size->update(text);
        vector->update(text);
    }
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], (Point2<int>{10, 20}));
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0], (Dimensions2<int>{10, 20}));
    ASSERT_EQ(vectors.size(), 1u);
    EXPECT_EQ(vectors[0].y, 20);
}

// Three numbers give an opaque colour with alpha 255, and four set alpha as well. Two numbers
// deliver nothing, so the four updates leave three colours and colours[2] comes from "-1;0;0".
// Each channel keeps its low eight bits: 300 - 256 = 44, and -1 becomes 255.
TEST(PropertyValueUpdater, ColoursTakeTheLowEightBits) {
    std::vector<TestColor> colours;
    auto updater =
        make_property_value_updater<const TestColor&>([&](const TestColor& c) { colours.push_back(c); });
    updater->update("255;128;0");
    updater->update("300;0;0;128");
    updater->update("1;2");
    updater->update("-1;0;0");
    ASSERT_EQ(colours.size(), 3u);
    EXPECT_EQ(std::vector<int>({colours[0].red, colours[0].green, colours[0].blue, colours[0].alpha}),
              std::vector<int>({255, 128, 0, 255}));
    EXPECT_EQ(colours[1].red, 44);
    EXPECT_EQ(colours[1].alpha, 128);
    EXPECT_EQ(colours[2].red, 255);
}

// Unlike pairs and colours, these types call the setter even for text they cannot read: "True"
// arrives as false and "x" as 0. Strings arrive with their blanks kept. Each updater is a
// temporary that lives until the end of its statement, long enough for update to run the setter.
TEST(PropertyValueUpdater, ScalarsAndTextAlwaysDeliver) {
    std::vector<std::string> delivered;
    make_property_value_updater<bool>([&](bool b) { delivered.push_back(b ? "T" : "F"); })->update("True");
    make_property_value_updater<int>([&](int i) { delivered.push_back(std::to_string(i)); })->update("x");
    make_property_value_updater<float>([&](float f) {
        delivered.push_back(std::to_string(f));
    })->update("2.5");
    make_property_value_updater<const std::string&>([&](const std::string& s) {
        delivered.push_back(s);
    })->update(" a ");
    EXPECT_EQ(delivered, (std::vector<std::string>{"F", "0", std::to_string(2.5f), " a "}));
}

// An updater can be built around an empty function; the exception comes only when update calls it.
TEST(PropertyValueUpdater, EmptySetterThrowsBadCall) {
    PropertyValueUpdater<int> updater{boost::function<void(int)>()};
    EXPECT_THROW(updater.update("1"), boost::bad_function_call);
}

TEST(ValueUpdater, StoresThenNotifies) {
    bool flag = false;
    ValueUpdater<bool>* plain = nullptr;
    auto without_notification = make_value_updater(&flag);
    plain = without_notification.get();
    plain->update("true");
    EXPECT_TRUE(flag);

    Point2<int> position{1, 1};
    std::vector<Point2<int>> seen;
    // The callback copies position at the moment it runs. Seeing {3, 4} there rather than {1, 1}
    // shows that the value is stored before the notification.
    auto with_notification =
        make_value_updater(&position, boost::function<void()>([&] { seen.push_back(position); }));
    with_notification->update("3;4");
    with_notification->update("5");  // not a pair: neither stored nor notified
    EXPECT_EQ(position, (Point2<int>{3, 4}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Point2<int>{3, 4}));
}

TEST(ValueSelecter, SplitsAndTrimsTheList) {
    const auto selecter = make_strings_selecter("left;center;right", true, false, true);
    // The factory returns a more general type, so the cast checks which kind it built. The list
    // pointer owns nothing and is valid only while selecter lives.
    const auto* list = dynamic_cast<StringListPropertyValueSelecter*>(selecter.get());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 3u);
    EXPECT_STREQ(list->value(0), "left");
    EXPECT_STREQ(list->value(2), "right");
    EXPECT_THROW(list->value(3), std::out_of_range);
    EXPECT_TRUE(list->first_option());
    EXPECT_FALSE(list->second_option());
    EXPECT_TRUE(list->third_option());
    EXPECT_TRUE(list->constant());

    const auto blanks = make_strings_selecter("  top ;\tmiddle\t;bottom  ", false, false, false);
    const auto* trimmed = dynamic_cast<StringListPropertyValueSelecter*>(blanks.get());
    EXPECT_STREQ(trimmed->value(0), "top");
    EXPECT_STREQ(trimmed->value(1), "middle");
    EXPECT_STREQ(trimmed->value(2), "bottom");
}

TEST(ValueSelecter, RegistryLookups) {
    EXPECT_EQ(find_registered_selecter("align"), nullptr);
    EXPECT_EQ(find_registered_selecter_for("button", "align"), nullptr);
    set_notification([](const std::string&) {});  // no registry: nothing happens

    // The registry is shared by the whole process. It has to exist before anything is registered,
    // and it is destroyed at the end so that later tests start without one.
    create_value_selecter_registry();
    std::vector<std::string> announced;
    set_notification([&](const std::string& name) { announced.push_back(name); });
    const auto align = make_strings_selecter("left;center;right", false, false, false);
    value_selecter_registry()->register_selecter("align", align);
    value_selecter_registry()->register_selecter_for("button", "align", align);
    EXPECT_EQ(find_registered_selecter("align"), align.get());
    EXPECT_EQ(find_registered_selecter("Align"), nullptr);
    EXPECT_EQ(find_registered_selecter_for("button", "align"), align.get());
    EXPECT_EQ(find_registered_selecter_for("button", "valign"), nullptr);
    EXPECT_EQ(find_registered_selecter_for("label", "align"), nullptr);
    // Registering under a name announces that name, but registering for an owner announces the
    // owner: "button", not "align".
    EXPECT_EQ(announced, (std::vector<std::string>{"align", "button"}));
    destroy_value_selecter_registry();
    EXPECT_EQ(find_registered_selecter("align"), nullptr);
}

}  // namespace
