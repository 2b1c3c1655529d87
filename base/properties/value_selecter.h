// Value selecters tell the developer property window which values a text property may take
// (the alignments "left;center;right" of a button's "align"), so it can offer a choice. The
// registry through which the window finds them by name exists only when some code creates it.
//
//     auto align = make_strings_selecter("left;center;right", false, false, false);
//     align->size();      // 3
//     align->value(1);    // "center"
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

namespace ostra::properties {

class PropertyValueSelecter {
public:
    virtual ~PropertyValueSelecter() = default;
    // Hands the selecter's state to the window; nothing to do in the selecters here.
    virtual void attach(void* /*window*/, void* /*item*/, void* /*context*/) {}
};

// A selecter offering a list of strings.
class StringListPropertyValueSelecter : public PropertyValueSelecter {
public:
    virtual bool first_option() const = 0;
    virtual bool second_option() const = 0;
    virtual bool third_option() const = 0;
    // Always true: the list does not change while the window shows it.
    virtual bool constant() const = 0;
    virtual unsigned size() const = 0;
    // The value's characters, valid while the selecter lives; std::out_of_range past the end.
    virtual const char* value(unsigned index) const = 0;
};

class StringsContainerPropertyValueSelecter : public StringListPropertyValueSelecter {
public:
    StringsContainerPropertyValueSelecter(std::vector<std::string> values, bool first, bool second,
                                          bool third);

    bool first_option() const override { return first_; }
    bool second_option() const override { return second_; }
    bool third_option() const override { return third_; }
    bool constant() const override { return true; }
    unsigned size() const override { return static_cast<unsigned>(values_.size()); }
    const char* value(unsigned index) const override;

private:
    std::vector<std::string> values_;
    bool first_, second_, third_;
};

using PropertyValueSelecterPtr = boost::shared_ptr<PropertyValueSelecter>;

// Splits the list at every ";" and trims blanks from both ends of each piece.
PropertyValueSelecterPtr make_strings_selecter(const std::string& list, bool first, bool second, bool third);

// Selecters by name, and by a name and a second name (an element kind and a property).
class PropertyValueSelecterRegistry {
public:
    using Notification = std::function<void(const std::string&)>;

    virtual ~PropertyValueSelecterRegistry() = default;

    // Registers (replacing) and calls the notification with the name.
    void register_selecter(const std::string& name, const PropertyValueSelecterPtr& selecter);
    void register_selecter_for(const std::string& name, const std::string& second,
                               const PropertyValueSelecterPtr& selecter);
    PropertyValueSelecter* find(const std::string& name) const;
    PropertyValueSelecter* find_for(const std::string& name, const std::string& second) const;
    void set_notification(Notification notification) { notification_ = std::move(notification); }

private:
    std::map<std::string, PropertyValueSelecterPtr> by_name_;
    std::map<std::string, std::map<std::string, PropertyValueSelecterPtr>> by_names_;
    Notification notification_;
};

// The process-wide registry: null until created.
PropertyValueSelecterRegistry* value_selecter_registry() noexcept;
void create_value_selecter_registry();
void destroy_value_selecter_registry() noexcept;
// Null when there is no registry or no such entry.
PropertyValueSelecter* find_registered_selecter(const std::string& name);
PropertyValueSelecter* find_registered_selecter_for(const std::string& name, const std::string& second);
// Replaces the registry's notification; nothing without a registry.
void set_notification(PropertyValueSelecterRegistry::Notification notification);

// The value type names of the property window.
inline constexpr const char* kStringValueType = "string";
inline constexpr const char* kBoolValueType = "bool";
inline constexpr const char* kIntegerValueType = "integer";
inline constexpr const char* kFloatValueType = "float";

}  // namespace ostra::properties
