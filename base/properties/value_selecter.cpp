/*
 * Builds lists of permitted values from text and keeps selecters in an optional process-wide
 * registry. A list is split and trimmed once, into a selecter that then only hands out its
 * strings. The registry holds shared pointers in two separate tables, one keyed by name and one by
 * a pair of names, and reports each registration through its notification. The free functions
 * fetch the registry on every call and do nothing or return null while it doesn't exist, so it
 * must be created before a notification is set.
 */
#include "base/properties/value_selecter.h"

#include <locale>
#include <memory>
#include <stdexcept>

#include "base/properties/optional_registry.h"

namespace ostra::properties {

namespace {

std::string trimmed(const std::string& text) {
    const std::locale locale;
    std::size_t first = 0;
    std::size_t last = text.size();
    // Text of blanks only moves first up to last, so the second loop doesn't run and the result is
    // empty. For " left " the bounds end at 1 and 5, giving "left".
    while (first < last && std::isspace(text[first], locale))
        ++first;
    while (last > first && std::isspace(text[last - 1], locale))
        --last;
    return text.substr(first, last - first);
}

}  // namespace

StringsContainerPropertyValueSelecter::StringsContainerPropertyValueSelecter(std::vector<std::string> values,
                                                                             bool first, bool second,
                                                                             bool third)
    : values_(std::move(values)), first_(first), second_(second), third_(third) {}

const char* StringsContainerPropertyValueSelecter::value(unsigned index) const {
    if (index >= values_.size())
        throw std::out_of_range("value selecter: index past the end");
    // The list isn't changed after construction, which keeps this pointer good for the selecter's
    // lifetime.
    return values_[index].c_str();
}

PropertyValueSelecterPtr make_strings_selecter(const std::string& list, bool first, bool second, bool third) {
    std::vector<std::string> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = list.find(';', start);
        // Empty pieces are kept: "a;;b" gives three values, and an empty list gives one empty
        // value.
        values.push_back(
            trimmed(list.substr(start, end == std::string::npos ? std::string::npos : end - start)));
        if (end == std::string::npos)
            break;
        // After a trailing ";" start equals the list's size, which substr accepts, so "left;" ends
        // with an empty value.
        start = end + 1;
    }
    return PropertyValueSelecterPtr(
        new StringsContainerPropertyValueSelecter(std::move(values), first, second, third));
}

void PropertyValueSelecterRegistry::register_selecter(const std::string& name,
                                                      const PropertyValueSelecterPtr& selecter) {
    // Stored before the notification runs, so a callback that looks the name up already finds the
    // new selecter.
    by_name_[name] = selecter;
    if (notification_)
        notification_(name);
}

void PropertyValueSelecterRegistry::register_selecter_for(const std::string& name, const std::string& second,
                                                          const PropertyValueSelecterPtr& selecter) {
    by_names_[name][second] = selecter;
    // Only the first name is passed on; the listener isn't told which second name changed.
    if (notification_)
        notification_(name);
}

// The raw pointer is borrowed from the registry's shared pointer: replacing the entry or
// destroying the registry can leave it dangling.
PropertyValueSelecter* PropertyValueSelecterRegistry::find(const std::string& name) const {
    const auto found = by_name_.find(name);
    return found != by_name_.end() ? found->second.get() : nullptr;
}

PropertyValueSelecter* PropertyValueSelecterRegistry::find_for(const std::string& name,
                                                               const std::string& second) const {
    // Looks only in the two-name table, with no fallback to a selecter registered under the first
    // name alone. Using find rather than indexing also means a miss adds no empty inner table.
    const auto table = by_names_.find(name);
    if (table == by_names_.end())
        return nullptr;
    const auto found = table->second.find(second);
    return found != table->second.end() ? found->second.get() : nullptr;
}

using SelecterRegistry = detail::OptionalRegistry<PropertyValueSelecterRegistry>;

PropertyValueSelecterRegistry* value_selecter_registry() noexcept {
    return SelecterRegistry::get();
}

void create_value_selecter_registry() {
    SelecterRegistry::create();
}

void destroy_value_selecter_registry() noexcept {
    SelecterRegistry::destroy();
}

PropertyValueSelecter* find_registered_selecter(const std::string& name) {
    const PropertyValueSelecterRegistry* registry = SelecterRegistry::get();
    return registry ? registry->find(name) : nullptr;
}

PropertyValueSelecter* find_registered_selecter_for(const std::string& name, const std::string& second) {
    const PropertyValueSelecterRegistry* registry = SelecterRegistry::get();
    return registry ? registry->find_for(name, second) : nullptr;
}

void set_notification(PropertyValueSelecterRegistry::Notification notification) {
    // Without a registry the callable is simply dropped, not kept for one created later.
    if (PropertyValueSelecterRegistry* registry = SelecterRegistry::get())
        registry->set_notification(std::move(notification));
}

}  // namespace ostra::properties
