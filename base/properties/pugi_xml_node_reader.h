// A pugixml document that is read, edited and written back: the property files and the
// language texts. It loads through the pack-aware file functions, throws on parse errors,
// remembers the file's encoding so that saving writes the same encoding, and looks elements up
// and creates them by slash-separated paths starting with the document element's name
// ("root/holders/button").
//
// pugixml holds its text as UTF-8 here. Paths and names given to this class are narrow
// (windows-1251) and are converted on the way in; attribute values are wide. Code that walks
// the nodes itself converts with to_pugi and from_pugi.
//
//     ostra::lark::xml::PugiXmlNodeReader reader("properties.xml");   // throws on a parse error
//     std::wstring value;
//     if (reader.get_attribute("root/holders/button", "x", value)) ...
//     reader.select_or_create("root/item[3]");
//     reader.save("properties.xml");
#pragma once

#include <string>
#include <vector>

#include <pugixml.hpp>

namespace ostra::lark::xml {

class PugiXmlNodeReader {
public:
    // An empty document; a non-empty name is loaded.
    explicit PugiXmlNodeReader(const std::string& file_name = std::string());
    PugiXmlNodeReader(const PugiXmlNodeReader&) = delete;
    PugiXmlNodeReader& operator=(const PugiXmlNodeReader&) = delete;

    // A missing file leaves the document empty and is not an error. A parse error throws
    // std::runtime_error ("Error loading <name> error offset: <n> error description: <text>")
    // after the failure report. Answers true otherwise.
    bool load(const std::string& file_name);
    // Writes the document indented by two spaces, with a byte-order mark, in the remembered
    // encoding (a document that was not loaded from a file: UTF-16 little-endian). False when
    // the file cannot be written.
    bool save(const std::string& file_name) const;

    pugi::xml_encoding encoding() const noexcept { return encoding_; }
    void set_encoding(pugi::xml_encoding encoding) noexcept { encoding_ = encoding; }

    pugi::xml_document& document() noexcept { return document_; }
    // The document node.
    pugi::xml_node root() const { return document_; }

    // The element at the path from the document node (or from the node), or an empty node.
    pugi::xml_node find(const std::string& path) const;
    pugi::xml_node find_from(pugi::xml_node node, const std::string& path) const;

    bool get_attribute(const std::string& path, const std::string& name, std::wstring& value) const;
    void remove_attribute(const std::string& path, const std::string& name);
    // Finds the element or creates it, then appends the attribute (an attribute of the same
    // name is not looked for).
    void add_attribute(const std::string& path, const std::string& name, const std::wstring& value);

    // For every piece but the last, the first child of that name or a new one; for the last a
    // new element, which is returned. An empty piece stops the walk with an empty node.
    pugi::xml_node create_path(const std::string& path);
    pugi::xml_node create_path(pugi::xml_node start, const std::string& path);

    // The element that the path selects as an XPath query from the document node, created when
    // missing: pieces may carry a position ("item[3]" makes three "item" children exist). Other
    // predicates cannot be satisfied by appending: the answer is then an empty node.
    pugi::xml_node select_or_create(const std::string& path);

    // "\" becomes "/", then the path is cut at every "/", empty pieces included.
    static void split_path(const std::string& path, std::vector<std::string>& pieces);
    static pugi::xml_node append_child(pugi::xml_node node, const std::string& name);

    // Conversions at pugixml's boundary: narrow (windows-1251) or wide text to pugixml's
    // UTF-8, and back to wide.
    static std::string to_pugi(const std::string& narrow);
    static std::string to_pugi(const std::wstring& wide);
    static std::wstring from_pugi(const char* utf8);

private:
    pugi::xml_document document_;
    pugi::xml_encoding encoding_ = pugi::encoding_auto;
};

}  // namespace ostra::lark::xml
