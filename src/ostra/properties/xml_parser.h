// The engine's pull parser for XML files.
//
// Every XML file that is not read through pugixml passes through it: the configuration files,
// the flat attribute maps of the game data, the XML document model, the skins and the resource
// description. It reads a file through the pack-aware file functions, detects the encoding from
// the first bytes (UTF-16 in either byte order or UTF-8 by their byte-order marks, otherwise
// 8 bits: every byte becomes the code unit of the same value) and hands out one element at a
// time:
//
//     Lark::XMLParser parser;
//     Lark::XMLElement element;
//     if (parser.OpenFile("data/levels.xml"))
//         while (parser.NextElement(&element)) { ... }
//     if (parser.failed) report(parser.error_text, parser.line_number);
//
// The parser is lenient: it checks tag nesting, quotes and a few characters and nothing else.
// Comments are dropped, processing instructions come back with their body as one text, entities
// are decoded in names, values and texts (no numeric references). Wide texts hold one code
// point per character, as everywhere in the program (a UTF-16 surrogate pair becomes one).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace packlib {
struct PakFile;
}

namespace Lark {

enum XMLElementType {
    ElementNone = 0,         // nothing read yet
    ElementStart = 1,        // a start tag, also of an empty-element tag
    ElementEnd = 2,          // an end tag, also the one made up for an empty-element tag
    ElementText = 3,         // a run of text between tags
    ElementInstruction = 4,  // a processing instruction such as the XML declaration
    ElementComment = 5,      // never returned: comments are dropped
};

// One element as NextElement returns it. A caller normally reuses one record for a whole file.
struct XMLElement {
    using AttributeTable = std::map<std::wstring, std::wstring>;

    XMLElement() = default;
    XMLElement(const XMLElement& other);
    XMLElement& operator=(const XMLElement& other);
    XMLElement(XMLElement&&) = default;
    XMLElement& operator=(XMLElement&&) = default;

    int type = ElementNone;
    // The open elements' path when the element began: for a start tag its parent's path, for an
    // end tag the path including the closed element, for text the enclosing element's path.
    std::wstring path;
    // Start and end tags: the element name; text: the text; instruction: its target.
    std::wstring value;
    // The body of an instruction, not entity-decoded.
    std::wstring instruction;
    // The start tag's attributes by name; a repeated name keeps the last value.
    AttributeTable attributes;
    // One entry per attribute as it was added, in document order; a re-added name is listed
    // again. The entries point into `attributes`.
    std::vector<AttributeTable::const_iterator> attribute_order;

    // Empties every field and sets the path.
    void Reset(const std::wstring& open_path);
    // Inserts or replaces the value; unless the name is "/", lists it in attribute_order.
    void AddAttribute(const std::wstring& name, const std::wstring& value);

private:
    // Attribute entries of earlier elements, kept with their text buffers for the next ones.
    std::vector<AttributeTable::node_type> spare_;
};

class XMLParser {
public:
    // Which character reader OpenFile chose.
    enum Encoding { Encoding8Bit, EncodingUtf8, EncodingUtf16 };

    XMLParser();
    virtual ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // Opens the file through the pack layer and detects its encoding. On failure error_text is
    // "Unable to open file " and the name, line_number is 0 and failed is set.
    bool OpenFile(const std::string& name);

    // Reads the next element into the record. False at the clean end of the input (failed is
    // unchanged) and on a failure (failed and error_text are set; the parser does not resume).
    bool NextElement(XMLElement* element);

    Encoding GetEncoding() const { return encoding_; }

    // A text this parser returned, as narrow windows-1251 text and as real wide characters. A
    // file without a byte-order mark is windows-1251 text whose bytes came out as the code
    // units of the same values: those units are its bytes again. Other files' texts go through
    // the code page.
    std::string NarrowText(const std::wstring& text) const;
    std::wstring WideText(const std::wstring& text) const;

    // Public state read by callers that report errors.
    std::string file_name;
    std::wstring error_text;
    int line_number = 0;  // 1 after a successful open, +1 for every line feed read
    bool failed = false;

private:
    bool ReadChar_(wchar_t& c, bool& invalid);
    bool ReadUtf8_(wchar_t& c, bool& invalid);
    bool ReadUtf16_(wchar_t& c, bool& invalid);
    bool NextByte_(unsigned char& byte);
    bool Refill_();
    bool Fail_(const wchar_t* text);
    bool Fail_(const std::wstring& text);
    void Close_();

    packlib::PakFile* file_ = nullptr;
    std::vector<wchar_t> pushed_back_;  // a stack: the last one is read first
    // The pending attribute of NextElement, kept between calls for their buffers.
    std::wstring pending_name_;
    std::wstring pending_value_;
    std::wstring last_name_;
    std::wstring open_path_;            // names of the open elements joined by "/"
    Encoding encoding_ = Encoding8Bit;
    bool first_char_ = false;
    bool byte_swap_ = false;
    std::vector<unsigned char> buffer_;  // bytes read ahead from the file
    std::size_t buffer_pos_ = 0;
    std::size_t buffer_end_ = 0;
};

}  // namespace Lark
