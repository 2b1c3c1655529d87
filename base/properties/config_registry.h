// The application and user configuration registries and their files.
//
// A key is a section name, "/@" and an attribute name ("screen/@full_screen"); a registry holds
// the texts of all keys read from its file or set since, and the configuration values
// (config_value.h) registered with it during static initialisation.
//
//     auto& user = ostra::lark::ConfigRegistry::user();
//     user.load(path);                 // false when the file cannot be opened
//     if (user.sync_all()) ...         // missing keys were added with their defaults
//     user.set_bool("screen/@full_screen", true);
//     user.save(path);                 // false (and logged) when it cannot be written
//
// The file is windows-1251 XML with CR LF line ends: one element per section under <root>,
// sections in byte order of their names, attributes in byte order of theirs, texts with
// &quot; &lt; &gt; &amp; escaped. A section name with "/" ("a/b") is written as nested elements.
// A file is replaced whole (through a temporary file), so a kill during saving loses nothing.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/properties/config_attribute.h"

namespace ostra::lark {

// A value registered with a registry (the kinds of config_value.h): synchronisation reads its
// key, adding the key with the value's default when it is missing.
class BasicConfigValue {
public:
    virtual ~BasicConfigValue();
    // True when the key was added or rewritten (the file needs saving).
    virtual bool sync() = 0;
};

class ConfigRegistry {
public:
    using Attribute = std::pair<std::string, ConfigAttribute>;
    using Section = std::vector<Attribute>;

    // The two process-wide registries, created on first use.
    static ConfigRegistry& application();
    static ConfigRegistry& user();

    ConfigRegistry();
    ~ConfigRegistry();
    ConfigRegistry(const ConfigRegistry&) = delete;
    ConfigRegistry& operator=(const ConfigRegistry&) = delete;

    // Appends a value (not owned) to the registered values.
    void register_value(BasicConfigValue* value);
    const std::vector<BasicConfigValue*>& registered_values() const noexcept { return values_; }

    // Synchronises every registered value in registration order; true when any of them added
    // or rewrote a key.
    bool sync_all();

    // Empties the sections and reads the file; false when it cannot be opened. A malformed file
    // keeps the sections read before the error, which load_problem() then tells.
    bool load(const char* file_name);
    // Empties the sections, as a load of nothing.
    void clear() noexcept {
        sections_.clear();
        load_problem_.clear();
        file_.clear();
    }
    // The file the last load read (named as load was given it), for messages about its values;
    // empty when no load has opened one since the last clear.
    const std::string& file() const noexcept { return file_; }
    // Why the last load did not read a whole file: the parser's reason and the line it stopped
    // at, a file that ends inside an element (cut short) or holds none; empty when it read a
    // whole file or could not open it.
    const std::string& load_problem() const noexcept { return load_problem_; }
    // Writes every section; false (with a log record) when the file cannot be written.
    bool save(const char* file_name) const;

    bool has(const char* key) const;
    // The stored pair, or null.
    Attribute* find(const std::string& key);
    const Attribute* find(const std::string& key) const;
    // Appends the attribute to its section (created when absent) without looking for an
    // existing one; the typed setters call it only for absent keys.
    void set(const std::string& key, const std::string& text);

    // The converted text, or the default when the key is absent. The numeric ones throw
    // std::domain_error on text that does not convert.
    bool get_bool(const char* key, bool default_value) const;
    unsigned int get_uint(const char* key, unsigned int default_value) const;
    int get_int(const char* key, int default_value) const;
    float get_float(const char* key, float default_value) const;
    std::string get_string(const char* key, const std::string& default_value) const;
    std::string get_string(const char* key) const;

    // A present key gets the lexical text (a bool "1" or "0"); an absent one is added with the
    // attribute's assignment text (a bool "true" or "false").
    void set_bool(const char* key, bool value);
    void set_uint(const char* key, unsigned int value);
    void set_int(const char* key, int value);
    void set_float(const char* key, float value);
    void set_string(const char* key, const std::string& value);

    const std::map<std::string, Section>& sections() const noexcept { return sections_; }

private:
    template <class T>
    void set_typed_(const char* key, const T& value, const std::string& present_text);

    std::vector<BasicConfigValue*> values_;
    std::map<std::string, Section> sections_;
    std::string load_problem_;
    std::string file_;
};

}  // namespace ostra::lark
