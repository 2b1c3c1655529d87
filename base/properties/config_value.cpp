/*
 * Defines the "app/@" settings that the app_config functions hand out, the pointer to the current
 * demo store, and the text helpers for demo values and warnings. The settings are built during
 * static initialisation, so the app_config functions must not be called before that has happened.
 * The report functions only log; they change neither the registry nor the value. Demo texts are
 * read leniently: one that cannot be read leaves the target as it was, where ConfigAttribute would
 * throw for a number.
 */
#include "base/properties/config_value.h"

#include <charconv>
#include <cstdio>
#include <ostream>

#include "base/foundation/log.h"

namespace ostra::lark {

namespace {

ostra::LogChannel log_warning("ostra.ConfigValue", ostra::kLogWarningFlag, 0);

// Null until set_demo_value_store() is called, so users of demo_value_store() must expect null.
DemoValueStore* g_demo_store = nullptr;

// Leading blanks are skipped and the number may be followed by anything, as a stream
// extraction reads it.
template <class T>
void read_number(const std::string& text, T& value) {
    const char* first = text.data();
    const char* last = first + text.size();
    while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r')))
        ++first;
    // from_chars does not accept a plus sign, so it is stepped over here.
    if (first != last && *first == '+')
        ++first;
    T parsed{};
    // Only a successful parse reaches value; empty, non-numeric or out-of-range text leaves the
    // caller's number alone. As an int, " +12ms" gives 12.
    if (std::from_chars(first, last, parsed).ec == std::errc())
        value = parsed;
}

ConfigValueReadOnly<bool> g_allow_sleep("app/@allow_sleep", true);
ConfigValueReadOnly<bool> g_use_visual_property_holders("app/@use_visual_property_holders", false);
ConfigValueReadOnly<bool> g_save_window_pos("app/@save_window_pos", false);
DemoConfigValueReadOnly<float> g_dt("app/@dt", 0.032f);
DemoConfigValueReadOnly<bool> g_dt_fixed("app/@dt_fixed", false);
DemoConfigValueReadOnly<int> g_mouse_hover_time("app/@mouse_hover_time", -1);

}  // namespace

DemoValueStore::~DemoValueStore() = default;

void set_demo_value_store(DemoValueStore* store) {
    // Only the pointer is kept and nothing here deletes it, so the store must live until another
    // one, or null, is set.
    g_demo_store = store;
}

DemoValueStore* demo_value_store() {
    return g_demo_store;
}

namespace detail {

namespace {

// Where a value was read: "in <file>", or the registry when no file was read.
std::string where_read(const ConfigRegistry& registry) {
    // file() is also empty after a load that could not open its file.
    return registry.file().empty() ? std::string("in the configuration") : "in " + registry.file();
}

}  // namespace

void report_unconvertible(const ConfigRegistry& registry, const std::string& key, const std::string& text,
                          const std::string& default_text) {
    log_warning.record() << "the value \"" << text << "\" of \"" << key << "\" " << where_read(registry)
                         << " does not convert; its default " << default_text << " replaces it" << std::endl;
}

void report_unlike_bool(const ConfigRegistry& registry, const std::string& key) {
    const ConfigRegistry::Attribute* pair = registry.find(key);
    // With the key absent there is no text to complain about.
    if (!pair)
        return;
    const std::string& text = pair->second.text();
    // These are the spellings whose meaning is plain. Others, such as "yes" or "True", are false
    // to to_bool(), which would otherwise happen silently.
    if (text == "true" || text == "1" || text == "false" || text == "0")
        return;
    log_warning.record() << "the value \"" << text << "\" of \"" << key << "\" " << where_read(registry)
                         << " is neither true nor false; it is taken as false" << std::endl;
}

std::string demo_text(float value) {
    char buffer[64];
    // Two decimals lose precision: 0.032 is written "0.03" and reads back as 0.03. The largest
    // float has 39 digits before the point, so 64 characters suffice.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                std::chars_format::fixed, 2);
    return std::string(buffer, result.ptr);
}

std::string demo_text(bool value) {
    return value ? "true" : "false";
}

std::string demo_text(int value) {
    return ConfigAttribute::text_of(value);
}

void read_demo_text(const std::string& text, float& value) {
    read_number(text, value);
}

void read_demo_text(const std::string& text, int& value) {
    read_number(text, value);
}

void read_demo_text(const std::string& text, bool& value) {
    // Unlike to_bool(), "1" and "0" are not understood here and leave value unchanged.
    if (text == "true")
        value = true;
    else if (text == "false")
        value = false;
}

}  // namespace detail

namespace app_config {

float dt() {
    return g_dt.value();
}

bool dt_fixed() {
    return g_dt_fixed.value();
}

int mouse_hover_time() {
    return g_mouse_hover_time.value();
}

bool allow_sleep() {
    return g_allow_sleep.value();
}

bool use_visual_property_holders() {
    return g_use_visual_property_holders.value();
}

bool save_window_pos() {
    return g_save_window_pos.value();
}

}  // namespace app_config

}  // namespace ostra::lark
