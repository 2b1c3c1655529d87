// A flat, ordered map from attribute paths to texts: how every game-data file is read.
//
// Each attribute of each start tag is stored under its element path, "/@" and its name, the
// root element's name left out ("level/settings/@level_time"); the root's own attributes keep
// the root's name ("data/@version"). Elements whose names end in "." are numbered in reading
// order with five digits from 1, restarting under every new parent ("group.00001/item.00002/@id").
// Element texts, instructions and comments are not stored. A file that ends early keeps what
// was read before the error, and the same reading says what was wrong with it (problem()), so a
// reader that refuses a damaged file reads it once.
//
//     ostra::lark::xml::AttributeMap map("data/levels-xml/level_001.xml");
//     int time = map.get_int("level/settings/@level_time", 60);
#pragma once

#include <map>
#include <string>

#include "base/properties/config_attribute.h"

namespace ostra::lark::xml {

class AttributeMap {
public:
    using Entries = std::map<std::string, ConfigAttribute>;

    AttributeMap() = default;
    explicit AttributeMap(const char* file_name);

    // Empties the map and reads the file. False when the file cannot be opened.
    bool load(const char* file_name);
    // What the last load found wrong with the file's XML, empty when it was well formed (or could
    // not be opened): the syntax error, "unexpected end of file: element 'NAME' is not closed" or
    // "no element"; problem_line() is the line the reading stopped at.
    const std::string& problem() const noexcept { return problem_; }
    int problem_line() const noexcept { return problem_line_; }

    bool has(const char* path) const;
    bool has(const std::string& path) const;

    // The stored text, else the default.
    std::string get(const char* path, const std::string& default_text) const;
    std::string get(const std::string& path, const std::string& default_text) const;
    std::string get_text(const std::string& path) const;
    std::string get_or_empty(const char* path) const;

    // The default when the path is absent; otherwise the converted text (the numeric
    // conversions throw std::domain_error on text that does not convert).
    int get_int(const std::string& path, int default_value) const;
    unsigned int get_uint(const std::string& path, unsigned int default_value) const;
    float get_float(const std::string& path, float default_value) const;
    bool get_bool(const std::string& path, bool default_value) const;

    // Fills the target (emptied first) with the attributes of one element: name -> text.
    void attributes_of(const std::string& element_path, std::map<std::string, std::string>& target) const;

    const Entries& entries() const noexcept { return entries_; }

private:
    const ConfigAttribute* find_(const std::string& path) const;

    Entries entries_;
    std::string problem_;
    int problem_line_ = 0;
};

}  // namespace ostra::lark::xml
