// Configuration values: static objects that name one key of a configuration registry, carry a
// default and, after start-up synchronisation, hold the key's value. Declaring a tunable is one
// line at namespace scope:
//
//     static ostra::lark::ConfigValueReadOnly<int> cell_size("game/@obstacle_cell_size", 8);
//     ... cell_size.value() ...
//
// Synchronisation (ConfigRegistry::sync_all) writes a missing key with its default and caches
// the key's value. A text that does not convert is reported, replaced by the default in the
// registry (so the next save repairs the file) and the default is used; start-up goes on. A bool's
// text that is neither true nor false ("true", "1", "false", "0") reads as false, as every bool
// does, and is reported too. Reports name the registry's file.
#pragma once

#include <map>
#include <string>
#include <type_traits>

#include "base/properties/config_registry.h"

namespace ostra::lark {

// The demo state of the application: the application layer installs it; while a demo is
// recorded or played, DemoConfigValueReadOnly values are stored into or read from its map.
class DemoValueStore {
public:
    virtual ~DemoValueStore();
    virtual bool is_recording() const = 0;
    virtual bool is_playing() const = 0;
    virtual std::map<std::string, std::string>& demo_values() = 0;
};
// Installs the store (not owned; null removes it).
void set_demo_value_store(DemoValueStore* store);
DemoValueStore* demo_value_store();

namespace detail {

// Typed access to a registry, per value type.
template <class T>
struct ConfigAccess;
template <>
struct ConfigAccess<bool> {
    static bool get(const ConfigRegistry& r, const char* key) { return r.get_bool(key, false); }
    static void set(ConfigRegistry& r, const char* key, bool v) { r.set_bool(key, v); }
};
template <>
struct ConfigAccess<int> {
    static int get(const ConfigRegistry& r, const char* key) { return r.get_int(key, 0); }
    static void set(ConfigRegistry& r, const char* key, int v) { r.set_int(key, v); }
};
template <>
struct ConfigAccess<unsigned int> {
    static unsigned int get(const ConfigRegistry& r, const char* key) { return r.get_uint(key, 0u); }
    static void set(ConfigRegistry& r, const char* key, unsigned int v) { r.set_uint(key, v); }
};
template <>
struct ConfigAccess<float> {
    static float get(const ConfigRegistry& r, const char* key) { return r.get_float(key, 0.0f); }
    static void set(ConfigRegistry& r, const char* key, float v) { r.set_float(key, v); }
};
template <>
struct ConfigAccess<std::string> {
    static std::string get(const ConfigRegistry& r, const char* key) {
        return r.get_string(key, std::string());
    }
    static void set(ConfigRegistry& r, const char* key, const std::string& v) { r.set_string(key, v); }
};

// Logs that the key's text in the registry's file did not convert and is replaced by the
// default (its text given).
void report_unconvertible(const ConfigRegistry& registry, const std::string& key, const std::string& text,
                          const std::string& default_text);
// Logs a bool key whose text in the registry's file is neither true nor false, and so reads as
// false; nothing for an absent key or a bool's text.
void report_unlike_bool(const ConfigRegistry& registry, const std::string& key);

// Writes a missing key with the default and caches the key's value; true when the key was
// missing or its text had to be replaced.
template <class T>
bool sync_read_only(ConfigRegistry& registry, const std::string& key, const T& default_value, T& value) {
    const bool missing = !registry.has(key.c_str());
    if (missing)
        ConfigAccess<T>::set(registry, key.c_str(), default_value);
    try {
        value = ConfigAccess<T>::get(registry, key.c_str());
    } catch (const std::exception&) {
        ConfigAttribute default_text;
        default_text = default_value;
        report_unconvertible(registry, key, registry.get_string(key.c_str()), default_text.text());
        ConfigAccess<T>::set(registry, key.c_str(), default_value);
        value = default_value;
        return true;
    }
    if constexpr (std::is_same_v<T, bool>)
        report_unlike_bool(registry, key);
    return missing;
}

// The demo texts of the values: a float with two decimals, a bool "true" or "false", an int
// in decimal; reading leaves the value as it is when the text does not parse.
std::string demo_text(float value);
std::string demo_text(bool value);
std::string demo_text(int value);
void read_demo_text(const std::string& text, float& value);
void read_demo_text(const std::string& text, bool& value);
void read_demo_text(const std::string& text, int& value);

}  // namespace detail

namespace detail {

// What the read-only kinds share: the default, the cached value and the key, registered with
// the registry that `registry` returns.
template <class T, ConfigRegistry& (*registry)()>
class ReadOnlyConfigValue : public BasicConfigValue {
public:
    const T& value() const noexcept { return value_; }
    void set_default(const T& value) { default_ = value; }
    const std::string& key() const noexcept { return key_; }

protected:
    ReadOnlyConfigValue(const char* key, const T& default_value)
        : default_(default_value), value_(), key_(key) {
        registry().register_value(this);
    }
    bool sync_cached_() { return sync_read_only(registry(), key_, default_, value_); }

    T default_;
    T value_;
    std::string key_;
};

}  // namespace detail

// A value of the application registry: bool, unsigned int, int, float or std::string.
template <class T>
class ConfigValueReadOnly : public detail::ReadOnlyConfigValue<T, &ConfigRegistry::application> {
public:
    ConfigValueReadOnly(const char* key, const T& default_value)
        : detail::ReadOnlyConfigValue<T, &ConfigRegistry::application>(key, default_value) {}
    // True when the key was missing.
    bool sync() override { return this->sync_cached_(); }
};

// A read-only value of the user registry (int or bool).
template <class T>
class UserConfigValueReadOnly : public detail::ReadOnlyConfigValue<T, &ConfigRegistry::user> {
public:
    UserConfigValueReadOnly(const char* key, const T& default_value)
        : detail::ReadOnlyConfigValue<T, &ConfigRegistry::user>(key, default_value) {}
    // Always true: the user file is saved after every synchronisation.
    bool sync() override {
        this->sync_cached_();
        return true;
    }
};

// A user choice (bool) without a cached value: read and written at use through
// ConfigRegistry::user() with get_bool and set_bool under key().
template <class T>
class UserConfigValue : public BasicConfigValue {
public:
    UserConfigValue(const char* key, const T& default_value) : default_(default_value), key_(key) {
        ConfigRegistry::user().register_value(this);
    }
    bool sync() override {
        if (!ConfigRegistry::user().has(key_.c_str()))
            detail::ConfigAccess<T>::set(ConfigRegistry::user(), key_.c_str(), default_);
        else if constexpr (std::is_same_v<T, bool>)
            detail::report_unlike_bool(ConfigRegistry::user(), key_);
        return true;
    }
    void set_default(const T& value) { default_ = value; }
    const T& default_value() const noexcept { return default_; }
    const std::string& key() const noexcept { return key_; }

private:
    T default_;
    std::string key_;
};

// A value of the application registry (float, bool or int) that a demo records and replays:
// the first value() call stores the value into the demo being recorded, or takes the
// recorded one while a demo plays.
template <class T>
class DemoConfigValueReadOnly : public detail::ReadOnlyConfigValue<T, &ConfigRegistry::application> {
public:
    DemoConfigValueReadOnly(const char* key, const T& default_value)
        : detail::ReadOnlyConfigValue<T, &ConfigRegistry::application>(key, default_value) {}
    bool sync() override { return this->sync_cached_(); }
    const T& value() {
        if (!done_) {
            if (DemoValueStore* store = demo_value_store()) {
                if (store->is_recording()) {
                    store->demo_values()[this->key_] = detail::demo_text(this->value_);
                } else if (store->is_playing()) {
                    auto& values = store->demo_values();
                    auto found = values.find(this->key_);
                    if (found != values.end())
                        detail::read_demo_text(found->second, this->value_);
                }
            }
            done_ = true;
        }
        return this->value_;
    }

private:
    bool done_ = false;
};

// The application's own tunables, for the application layer.
namespace app_config {
float dt();                          // "app/@dt", 0.032: the frame period in seconds (demo value)
bool dt_fixed();                     // "app/@dt_fixed", false (demo value)
int mouse_hover_time();              // "app/@mouse_hover_time", -1 (demo value)
bool allow_sleep();                  // "app/@allow_sleep", true
bool use_visual_property_holders();  // "app/@use_visual_property_holders", false
bool save_window_pos();              // "app/@save_window_pos", false
}  // namespace app_config

}  // namespace ostra::lark
