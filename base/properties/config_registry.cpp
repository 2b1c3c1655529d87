/*
 * Keeps configuration texts in named sections, fills them from an XML file and writes them back as
 * nested elements. Every lookup and typed setter goes through find(), which splits the key with
 * split_key() and takes the first attribute of that name in its section. load() and set() only
 * append, so a section may hold a name twice, and save() drops the later ones to agree with
 * find(). The registered values are a separate list that loading leaves alone; sync_all() has to
 * be called after load() to bring them into step with the new texts.
 */
#include "base/properties/config_registry.h"

#include <algorithm>
#include <ostream>

#include "base/foundation/log.h"
#include "base/properties/file_replace.h"
#include "base/properties/xml_parser.h"

namespace ostra::lark {

namespace {

ostra::LogChannel log_error("ostra.ConfigRegistry", ostra::kLogErrorFlag, 0);

// "section/@name": the attribute is the text after the last "@", the section the text before it
// without the "/". A key without "@" names both by itself.
void split_key(const std::string& key, std::string& section, std::string& attribute) {
    const std::size_t at = key.rfind('@');
    if (at == std::string::npos) {
        // A key such as "name" becomes attribute "name" in section "name".
        section = attribute = key;
        return;
    }
    attribute = key.substr(at + 1);
    // For "screen/@full_screen" the "@" is at index 7, so the first 6 characters, "screen", are
    // the section. The character before "@" is dropped without a look, so it has to be the "/". A
    // key starting with "@" gets the empty section name; without that case, at - 1 would wrap
    // round.
    section = key.substr(0, at == 0 ? 0 : at - 1);
}

// Apostrophes can stay as they are because write_section() puts values in double quotes.
void append_escaped(std::string& out, const std::string& text) {
    for (char c : text) {
        switch (c) {
            case '"':
                out += "&quot;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            default:
                out.push_back(c);
                break;
        }
    }
}

// Sections by the components of their names, so that "a/b" is written inside "a".
struct SectionTree {
    // Null for a name that exists only as a parent: with a section "a/b" and none called "a", the
    // node "a" has children but no attributes. Otherwise it points into the registry's own map, so
    // the tree must not outlive or see changes to that map.
    const ConfigRegistry::Section* attributes = nullptr;
    std::map<std::string, SectionTree> children;
};

void write_section(std::string& out, const std::string& name, const SectionTree& node, int depth) {
    const std::string indent(2 * depth, ' ');
    out += indent;
    out += '<';
    out += name;
    const bool has_attributes = node.attributes && !node.attributes->empty();
    // The start tag ends in "/>" only when no child follows. With attributes this goes at the end
    // of the last attribute's line, otherwise straight after the name.
    const char* close = node.children.empty() ? "/>" : ">";
    if (has_attributes) {
        // In name order, as loading lists them, so that a saved file loads and saves unchanged.
        std::vector<const ConfigRegistry::Attribute*> ordered;
        for (const auto& pair : *node.attributes)
            ordered.push_back(&pair);
        // The sort must be stable: equal names keep their stored order, and unique() below keeps
        // the first of each run. Sorting pointers leaves the section itself in its original order.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](auto* a, auto* b) { return a->first < b->first; });
        // A name listed twice (a section that occurred twice in the loaded file) is written once,
        // with the value lookups see: the first.
        ordered.erase(std::unique(ordered.begin(), ordered.end(),
                                  [](auto* a, auto* b) { return a->first == b->first; }),
                      ordered.end());
        out += "\r\n";
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            const auto& [attribute, value] = *ordered[i];
            out += indent;
            out += "  ";
            out += attribute;
            out += "=\"";
            append_escaped(out, value.text());
            out += '"';
            if (i + 1 == ordered.size())
                out += close;
            out += "\r\n";
        }
    } else {
        out += close;
        out += "\r\n";
    }
    // A childless element was already closed by "/>", so it must not get an end tag.
    if (node.children.empty())
        return;
    for (const auto& [child_name, child] : node.children)
        write_section(out, child_name, child, depth + 1);
    out += indent;
    out += "</";
    out += name;
    out += ">\r\n";
}

}  // namespace

ConfigRegistry& ConfigRegistry::application() {
    // A local static is built on the first call, so values registering from other files during
    // static initialisation find a finished registry.
    static ConfigRegistry registry;
    return registry;
}

ConfigRegistry& ConfigRegistry::user() {
    static ConfigRegistry registry;
    return registry;
}

BasicConfigValue::~BasicConfigValue() = default;

ConfigRegistry::ConfigRegistry() = default;
ConfigRegistry::~ConfigRegistry() = default;

void ConfigRegistry::register_value(BasicConfigValue* value) {
    // The pointer stays listed as long as the registry lives, so the value must still exist at
    // each later sync_all().
    values_.push_back(value);
}

bool ConfigRegistry::sync_all() {
    bool added = false;
    for (BasicConfigValue* value : values_)
        added = value->sync() || added;
    return added;
}

bool ConfigRegistry::load(const char* file_name) {
    // Emptied before the file is opened, so a failed open leaves no sections and an empty file(),
    // not the previous contents.
    sections_.clear();
    load_problem_.clear();
    file_.clear();
    Lark::XMLParser parser;
    if (!file_name || !parser.OpenFile(file_name))
        return false;
    file_ = file_name;
    Lark::XMLElement element;
    // Elements open and elements seen: a file cut short after a whole element parses to its end,
    // its root still open.
    int open_elements = 0;
    bool any_element = false;
    while (parser.NextElement(&element)) {
        if (element.type == Lark::ElementStart) {
            ++open_elements;
            any_element = true;
        } else if (element.type == Lark::ElementEnd) {
            --open_elements;
        }
        // An element without attributes creates no section, so an empty one in the file is not
        // written again by save().
        if (element.type != Lark::ElementStart || element.attributes.empty())
            continue;
        // The root element is a section named after it; below it the root's name is dropped.
        const std::string path = parser.NarrowText(element.path + L"/" + element.value);
        // The text after the first "/" is the section name: "root/screen" gives "screen", and
        // "/root" gives "root". A repeated element adds to the section already there.
        Section& section = sections_[path.substr(path.find('/') + 1)];
        for (const auto& [name, value] : element.attributes)
            section.emplace_back(parser.NarrowText(name), ConfigAttribute(parser.NarrowText(value)));
    }
    // The parser's error is tested first because a syntax error usually leaves elements open as
    // well, and its reason says more than the cut-short message.
    if (parser.failed)
        load_problem_ =
            parser.NarrowText(parser.error_text) + " at line " + std::to_string(parser.line_number);
    else if (!any_element)
        load_problem_ = "no element at all";
    else if (open_elements > 0)
        load_problem_ = "the file ends inside an element at line " + std::to_string(parser.line_number);
    // A damaged file also returns true, with what was read before the damage; callers that care
    // must ask load_problem().
    return true;
}

bool ConfigRegistry::save(const char* file_name) const {
    SectionTree tree;
    for (const auto& [name, section] : sections_) {
        SectionTree* node = &tree;
        std::size_t start = 0;
        for (;;) {
            const std::size_t slash = name.find('/', start);
            // Walks one name component per turn, creating nodes as needed: "a/b" goes through "a"
            // to "b", whichever of the two sections comes first.
            node = &node->children[name.substr(
                start, slash == std::string::npos ? std::string::npos : slash - start)];
            if (slash == std::string::npos)
                break;
            start = slash + 1;
        }
        node->attributes = &section;
    }

    // Texts are written byte for byte with no conversion, so the stored strings must already be in
    // the encoding declared here.
    std::string out = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<root>\r\n";
    for (const auto& [name, node] : tree.children)
        write_section(out, name, node, 1);
    out += "</root>\r\n";

    std::string error;
    if (file_name && detail::replace_file_contents(file_name, out, error))
        return true;
    log_error.record() << "cannot write the configuration file \"" << (file_name ? file_name : "")
                       << "\": " << error << std::endl;
    return false;
}

// The returned pointer goes into a section's vector, so a later set() on that section may
// invalidate it, and load() or clear() does.
const ConfigRegistry::Attribute* ConfigRegistry::find(const std::string& key) const {
    std::string section_name, attribute;
    split_key(key, section_name, attribute);
    auto section = sections_.find(section_name);
    if (section == sections_.end())
        return nullptr;
    for (const Attribute& pair : section->second)
        if (pair.first == attribute)
            return &pair;
    return nullptr;
}

ConfigRegistry::Attribute* ConfigRegistry::find(const std::string& key) {
    // Casting const away is sound because this overload is only called on a non-const registry.
    return const_cast<Attribute*>(static_cast<const ConfigRegistry*>(this)->find(key));
}

bool ConfigRegistry::has(const char* key) const {
    // The null test has to precede find(), whose std::string parameter cannot be built from null.
    // The getters below do not test, so their key must not be null.
    return key && find(key) != nullptr;
}

void ConfigRegistry::set(const std::string& key, const std::string& text) {
    std::string section, attribute;
    split_key(key, section, attribute);
    // Setting a present key this way adds a second pair that find() never reaches, so the old text
    // stays in force.
    sections_[section].emplace_back(attribute, ConfigAttribute(text));
}

bool ConfigRegistry::get_bool(const char* key, bool default_value) const {
    const Attribute* pair = find(key);
    return pair ? pair->second.to_bool() : default_value;
}

unsigned int ConfigRegistry::get_uint(const char* key, unsigned int default_value) const {
    const Attribute* pair = find(key);
    return pair ? pair->second.to_uint() : default_value;
}

int ConfigRegistry::get_int(const char* key, int default_value) const {
    const Attribute* pair = find(key);
    return pair ? pair->second.to_int() : default_value;
}

float ConfigRegistry::get_float(const char* key, float default_value) const {
    const Attribute* pair = find(key);
    return pair ? pair->second.to_float() : default_value;
}

std::string ConfigRegistry::get_string(const char* key, const std::string& default_value) const {
    const Attribute* pair = find(key);
    return pair ? pair->second.text() : default_value;
}

std::string ConfigRegistry::get_string(const char* key) const {
    // An absent key and an empty text look the same here; has() tells them apart.
    return get_string(key, std::string());
}

template <class T>
void ConfigRegistry::set_typed_(const char* key, const T& value, const std::string& present_text) {
    // A present attribute is overwritten in place, so no duplicate arises. For an absent one, the
    // assignment operator picked by T makes the text: set_bool(key, true) turns an existing text
    // into "1" but adds a new key as "true". For numbers both ways give the same text.
    if (Attribute* pair = find(key)) {
        pair->second = present_text;
        return;
    }
    ConfigAttribute attribute;
    attribute = value;
    set(key, attribute.text());
}

void ConfigRegistry::set_bool(const char* key, bool value) {
    set_typed_(key, value, value ? "1" : "0");
}

void ConfigRegistry::set_uint(const char* key, unsigned int value) {
    set_typed_(key, value, ConfigAttribute::text_of(value));
}

void ConfigRegistry::set_int(const char* key, int value) {
    set_typed_(key, value, ConfigAttribute::text_of(value));
}

void ConfigRegistry::set_float(const char* key, float value) {
    set_typed_(key, value, ConfigAttribute::text_of(value));
}

void ConfigRegistry::set_string(const char* key, const std::string& value) {
    set_typed_(key, value, value);
}

}  // namespace ostra::lark
