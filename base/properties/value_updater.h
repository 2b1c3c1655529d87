// Value updaters: bound to a property (PropertyHolder::add_property), an updater turns the
// property's text into a typed value and delivers it, once when it is bound and again every time
// the property changes.
//
//     holder.add_property("visible", "true",
//         make_property_value_updater<bool>(boost::bind(&Button::set_visible, this, _1)));
//     holder.add_property("position", "0;0", make_value_updater(&position_, [this] { relayout(); }));
//
// Conversions (PropertyTextConversion<T>::read answers false when nothing is to be delivered):
// bool is true only for the exact text "true"; int and float read like atoi and atof; points,
// vectors and dimensions need exactly two numbers of the number list, colours at least three.
// Further value types plug in by specialising PropertyTextConversion; a colour type constructible
// from (red, green, blue, alpha) takes ColorTextConversion.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "base/foundation/matrix.h"
#include "base/properties/point_types.h"

namespace ostra::properties {

class PropertyValueUpdaterBase {
public:
    virtual ~PropertyValueUpdaterBase() = default;
    // Converts the text and delivers the value; the base does nothing.
    virtual void update(const std::string& /*text*/) {}
};

using PropertyValueUpdaterPtr = boost::shared_ptr<PropertyValueUpdaterBase>;

// ---- Text readers shared by the updaters and the typed holder reads ---------------------------

// True exactly when the text is "true".
bool text_to_bool(const std::string& text) noexcept;
// Leading blanks, an optional sign, digits, the rest ignored; 0 without digits. Values past the
// range of int are clamped.
int text_to_int(const std::string& text) noexcept;
// Like atof, narrowed to float.
float text_to_float(const std::string& text) noexcept;
// The number list: an integer, one separator character, an integer, and so on, blanks skipped
// before each; reading stops at the first integer that cannot be read. "12;34", "12,34" and
// "12; 34" give 12 and 34; "12 34" gives 12 and 4 (the separator read takes the "3"). Read as
// parse_ints reads (text_convert.h), whatever the process's locale.
std::vector<int> text_to_numbers(const std::string& text);

// ---- Conversions by value type -----------------------------------------------------------------

template <class T>
struct PropertyTextConversion;

template <>
struct PropertyTextConversion<bool> {
    static bool read(const std::string& text, bool& out) {
        out = text_to_bool(text);
        return true;
    }
};
template <>
struct PropertyTextConversion<int> {
    static bool read(const std::string& text, int& out) {
        out = text_to_int(text);
        return true;
    }
};
template <>
struct PropertyTextConversion<float> {
    static bool read(const std::string& text, float& out) {
        out = text_to_float(text);
        return true;
    }
};
template <>
struct PropertyTextConversion<std::string> {
    static bool read(const std::string& text, std::string& out) {
        out = text;
        return true;
    }
};

// Pairs of two integers: exactly two numbers, else nothing is delivered.
template <class Pair>
struct PairTextConversion {
    static bool read(const std::string& text, Pair& out) {
        const std::vector<int> numbers = text_to_numbers(text);
        if (numbers.size() != 2)
            return false;
        out = Pair{numbers[0], numbers[1]};
        return true;
    }
};
template <>
struct PropertyTextConversion<math::Point2<int>> : PairTextConversion<math::Point2<int>> {};
template <>
struct PropertyTextConversion<math::Vector2<int>> : PairTextConversion<math::Vector2<int>> {};
template <>
struct PropertyTextConversion<math::Dimensions2<int>> : PairTextConversion<math::Dimensions2<int>> {};

// Colours: at least three numbers; each channel is the low eight bits of its number, alpha 255
// when the text has no fourth number.
template <class Color>
struct ColorTextConversion {
    static bool read(const std::string& text, Color& out) {
        const std::vector<int> numbers = text_to_numbers(text);
        if (numbers.size() < 3)
            return false;
        const auto channel = [](int number) {
            return static_cast<int>(static_cast<unsigned>(number) & 0xFFu);
        };
        out = Color(channel(numbers[0]), channel(numbers[1]), channel(numbers[2]),
                    numbers.size() > 3 ? channel(numbers[3]) : 255);
        return true;
    }
};

// ---- The two families ----------------------------------------------------------------------------

// Calls the setter with the converted value. T may be a constant reference
// (PropertyValueUpdater<const Point2<int>&>). An empty setter throws boost::bad_function_call.
template <class T>
class PropertyValueUpdater : public PropertyValueUpdaterBase {
public:
    using Value = std::remove_cvref_t<T>;
    using Setter = boost::function<void(T)>;

    explicit PropertyValueUpdater(Setter setter) : setter_(std::move(setter)) {}

    void update(const std::string& text) override {
        Value value{};
        if (PropertyTextConversion<Value>::read(text, value))
            setter_(value);
    }

private:
    Setter setter_;
};

// Stores the converted value into the caller's variable (which must outlive the bindings), then
// calls the notification when there is one.
template <class T>
class ValueUpdater : public PropertyValueUpdaterBase {
public:
    ValueUpdater(T* target, boost::function<void()> notification)
        : target_(target), notification_(std::move(notification)) {}

    void update(const std::string& text) override {
        T value{};
        if (!PropertyTextConversion<T>::read(text, value))
            return;
        *target_ = value;
        if (notification_)
            notification_();
    }

private:
    T* target_;
    boost::function<void()> notification_;
};

template <class T, class Callable>
boost::shared_ptr<PropertyValueUpdater<T>> make_property_value_updater(Callable callable) {
    return boost::shared_ptr<PropertyValueUpdater<T>>(
        new PropertyValueUpdater<T>(typename PropertyValueUpdater<T>::Setter(std::move(callable))));
}

template <class T>
boost::shared_ptr<ValueUpdater<T>> make_value_updater(
    T* target, boost::function<void()> notification = boost::function<void()>()) {
    return boost::shared_ptr<ValueUpdater<T>>(new ValueUpdater<T>(target, std::move(notification)));
}

}  // namespace ostra::properties
