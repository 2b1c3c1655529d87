/*
 * Flattens an XML file into a sorted map from attribute path to value, such as "list/item/@id",
 * and answers typed lookups from it. load walks the parser's elements once, numbering those whose
 * names end in "." so that repeated siblings get separate keys. The lookups go through find_ and
 * fall back to the caller's default when the path is absent. Each load replaces the whole content,
 * and a malformed file keeps what was read before the problem.
 */
#include "base/properties/attribute_map.h"

#include <cstdio>
#include <vector>

#include "base/properties/text_convert.h"
#include "base/properties/xml_parser.h"

namespace ostra::lark::xml {

namespace {

// The element path with the current number appended to every component that has a counter.
std::wstring numbered_path(const std::wstring& path, const std::map<std::wstring, int>& counters) {
    // Nothing has been counted yet, so the path needs no rebuilding.
    if (counters.empty())
        return path;
    std::wstring numbered;
    numbered.reserve(path.size() + 16);
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find(L'/', start);
        const std::size_t stop = slash == std::wstring::npos ? path.size() : slash;
        numbered.append(path, start, stop - start);
        // Looked up by the prefix of the path as it was before numbering, since the counters are
        // keyed that way. With "a/b." at 2 and "a/b./c." at 1, the path "a/b./c." keeps "a", then
        // gets the digits of 2 after "b." and those of 1 after "c.".
        auto counter = counters.find(path.substr(0, stop));
        if (counter != counters.end()) {
            const std::string digits = to_string_zero_padded(counter->second);
            numbered.append(digits.begin(), digits.end());
        }
        if (slash == std::wstring::npos)
            break;
        numbered.push_back(L'/');
        start = slash + 1;
    }
    return numbered;
}

}  // namespace

// load's answer is dropped here; a file that cannot be opened leaves an empty map.
AttributeMap::AttributeMap(const char* file_name) {
    load(file_name);
}

// False means only that the file could not be opened. A file that opens but is malformed still
// gives true, with the reason in problem_ and the line in problem_line_.
bool AttributeMap::load(const char* file_name) {
    // Cleared before the open is tried, so a failed load does not leave the previous file's values
    // behind.
    entries_.clear();
    problem_.clear();
    problem_line_ = 0;
    Lark::XMLParser parser;
    if (!file_name || !parser.OpenFile(file_name))
        return false;

    // Counters of the elements whose names end in ".", by their element path before numbering.
    std::map<std::wstring, int> counters;
    // The elements open at the point reached, to name one left open at the end.
    std::vector<std::wstring> open;
    bool any_element = false;
    Lark::XMLElement element;
    while (parser.NextElement(&element)) {
        if (element.type == Lark::ElementStart) {
            open.push_back(element.value);
            any_element = true;
        } else if (element.type == Lark::ElementEnd && !open.empty()) {
            open.pop_back();
        }
        // Elements without attributes add no entries, and one whose name ends in "." takes no
        // number either.
        if (element.type == Lark::ElementStart && !element.attributes.empty()) {
            std::wstring path = element.path + L"/" + element.value;
            // Counted before numbering, so the first such element gets 1 and its own path already
            // carries the new number.
            if (path.back() == L'.')
                ++counters[path];
            path = numbered_path(path, counters);
            path += L"/@";
            // The root element's name is dropped from every path but its own attributes'.
            const std::size_t cut = path.find(L'/') + 1;
            // Cuts through the first slash: "/root/@" becomes "root/@", while "root/list/@"
            // becomes "list/@".
            const std::string prefix = parser.NarrowText(path.substr(cut));
            // A path met again overwrites the earlier value, so the last one in the file wins.
            for (const auto& [name, value] : element.attributes)
                entries_[prefix + parser.NarrowText(name)] = ConfigAttribute(parser.NarrowText(value));
        } else if (element.type == Lark::ElementEnd) {
            // The closed element's descendants number afresh under its next sibling.
            const std::wstring prefix = element.path + L"/";
            // The prefix ends in a slash, so "a/b./" removes the counter of "a/b./c." but keeps
            // that of "a/b.", which goes on counting siblings.
            for (auto it = counters.begin(); it != counters.end();) {
                if (it->first.size() > prefix.size() && it->first.compare(0, prefix.size(), prefix) == 0)
                    it = counters.erase(it);
                else
                    ++it;
            }
        }
    }
    // The parser's own error comes first, because stopping early usually leaves elements open as
    // well. Otherwise the innermost open element is named.
    if (parser.failed)
        problem_ = parser.NarrowText(parser.error_text);
    else if (!open.empty())
        problem_ = "unexpected end of file: element '" + parser.NarrowText(open.back()) + "' is not closed";
    else if (!any_element)
        problem_ = "no element";
    if (!problem_.empty())
        problem_line_ = parser.line_number;
    return true;
}

// The pointer leads into entries_ and is valid only until the next load.
const ConfigAttribute* AttributeMap::find_(const std::string& path) const {
    auto it = entries_.find(path);
    return it == entries_.end() ? nullptr : &it->second;
}

// Accepts null, which must not reach the std::string overload: building a string from a null
// pointer is undefined.
bool AttributeMap::has(const char* path) const {
    return path && find_(path) != nullptr;
}

bool AttributeMap::has(const std::string& path) const {
    return find_(path) != nullptr;
}

std::string AttributeMap::get(const char* path, const std::string& default_text) const {
    return path ? get(std::string(path), default_text) : default_text;
}

std::string AttributeMap::get(const std::string& path, const std::string& default_text) const {
    const ConfigAttribute* value = find_(path);
    return value ? value->text() : default_text;
}

std::string AttributeMap::get_text(const std::string& path) const {
    return get(path, std::string());
}

std::string AttributeMap::get_or_empty(const char* path) const {
    return get(path, std::string());
}

// The default stands for a missing path only; a value that is present is converted whatever its
// text. The other typed getters follow the same rule.
int AttributeMap::get_int(const std::string& path, int default_value) const {
    const ConfigAttribute* value = find_(path);
    return value ? value->to_int() : default_value;
}

unsigned int AttributeMap::get_uint(const std::string& path, unsigned int default_value) const {
    const ConfigAttribute* value = find_(path);
    return value ? value->to_uint() : default_value;
}

float AttributeMap::get_float(const std::string& path, float default_value) const {
    const ConfigAttribute* value = find_(path);
    return value ? value->to_float() : default_value;
}

bool AttributeMap::get_bool(const std::string& path, bool default_value) const {
    const ConfigAttribute* value = find_(path);
    return value ? value->to_bool() : default_value;
}

// element_path must be written as load stores it, with numbers and without the root's name for
// elements below the root. Anything already in target is discarded, even when nothing matches.
void AttributeMap::attributes_of(const std::string& element_path,
                                 std::map<std::string, std::string>& target) const {
    target.clear();
    const std::string prefix = element_path + "/@";
    for (auto it = entries_.lower_bound(prefix); it != entries_.end(); ++it) {
        // Keys are sorted, so those sharing the prefix stand together and the first one without it
        // ends the search. For "list/item" the key "list/item/@id" gives "id", while
        // "list/item/sub/@x" does not match.
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        target[it->first.substr(prefix.size())] = it->second.text();
    }
}

}  // namespace ostra::lark::xml
