/*
 * Reads an XML file into a pugixml document, edits it by path and writes it back through a
 * complete in-memory copy. Two kinds of path walk exist: find and create_path treat each piece as
 * a literal element name, while select_or_create runs the path as an XPath query and appends what
 * is missing. The encoding detected by a successful load is kept and decides what a later save
 * writes. Failed lookups and appends travel as empty pugixml nodes, which callers have to test;
 * only loading reports trouble by throwing.
 */
#include "base/properties/pugi_xml_node_reader.h"

#include <algorithm>
#include <cstdlib>

#include "base/foundation/exception.h"
#include "base/pak/PakInterface.h"
#include "base/properties/file_replace.h"
#include "base/properties/text_convert.h"
#include "platform/text.h"

namespace ostra::lark::xml {

namespace {

constexpr const char* kSourceName = "..\\src\\ostra\\lark\\PugiXmlNodeReader";

// Collects the chunks pugixml emits while saving, so the whole output exists before the target
// file is touched.
class StringWriter : public pugi::xml_writer {
public:
    std::string bytes;
    void write(const void* data, size_t size) override { bytes.append(static_cast<const char*>(data), size); }
};

// The piece without its last "[...]" part: the element name to append.
std::string name_of(const std::string& piece) {
    const std::size_t bracket = piece.rfind('[');
    return bracket == std::string::npos ? piece : piece.substr(0, bracket);
}

// The position of a trailing "[n]", or 0 when the piece has none.
long position_of(const std::string& piece) {
    const std::size_t bracket = piece.rfind('[');
    if (bracket == std::string::npos || piece.back() != ']')
        return 0;
    // For "item[3]" the bracket is at 4 and the size is 7, so one character is taken from index 5:
    // "3". Anything but plain digits, such as "[@id]", counts as no position.
    const std::string digits = piece.substr(bracket + 1, piece.size() - bracket - 2);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    return std::strtol(digits.c_str(), nullptr, 10);
}

// A malformed query makes pugixml throw; it is answered like a query without a match, so callers
// test only for an empty node.
pugi::xml_node select_first(const pugi::xml_document& document, const std::string& query) {
    try {
        return document.select_node(query.c_str()).node();
    } catch (const pugi::xpath_exception&) {
        return pugi::xml_node();
    }
}

}  // namespace

PugiXmlNodeReader::PugiXmlNodeReader(const std::string& file_name) {
    if (!file_name.empty())
        load(file_name);
}

bool PugiXmlNodeReader::load(const std::string& file_name) {
    document_.reset();
    if (!packlib::pak_file_exists(file_name.c_str())) {
        // Forgets the encoding of an earlier load, so that saving after a missing file uses the
        // default one.
        encoding_ = pugi::encoding_auto;
        return true;
    }
    std::string buffer;
    // A file that exists but cannot be opened leaves the buffer empty. Pugixml rejects an empty
    // buffer for lack of a document element, so this case throws, unlike a missing file.
    if (packlib::PakFile* file = packlib::pak_fopen(file_name.c_str(), "rb")) {
        char block[1024];
        std::size_t count;
        while ((count = packlib::pak_fread(block, 1, sizeof block, file)) > 0)
            buffer.append(block, count);
        packlib::pak_fclose(file);
    }
    // Pugixml parses its own copy of the bytes, so the local buffer may go out of scope while the
    // document lives on.
    const pugi::xml_parse_result result =
        document_.load_buffer(buffer.data(), buffer.size(), pugi::parse_default, pugi::encoding_auto);
    if (!result) {
        const std::string message = "Error loading " + file_name +
                                    " error offset: " + std::to_string(result.offset) +
                                    " error description: " + result.description();
        ostra::throw_runtime_error(
            SourceLocation{kSourceName, __LINE__, "ostra::lark::xml::PugiXmlNodeReader::load"}, message);
    }
    encoding_ = result.encoding;
    return true;
}

bool PugiXmlNodeReader::save(const std::string& file_name) const {
    // A document of unknown encoding is written as the wide text the files have always held.
    pugi::xml_encoding encoding = encoding_;
    // The wchar encoding follows the platform's wchar_t size, so it is pinned to UTF-16
    // little-endian to give the same file everywhere.
    if (encoding == pugi::encoding_auto || encoding == pugi::encoding_wchar)
        encoding = pugi::encoding_utf16_le;
    StringWriter writer;
    document_.save(writer, PUGIXML_TEXT("  "), pugi::format_indent | pugi::format_write_bom, encoding);
    // The error text is not passed on; the caller learns only whether the replacement worked.
    std::string error;
    return detail::replace_file_contents(file_name, writer.bytes, error);
}

pugi::xml_node PugiXmlNodeReader::find(const std::string& path) const {
    return find_from(document_, path);
}

// Pugixml's path rules apply: an empty path answers the node itself, a leading '/' starts from the
// document, and brackets are part of the name rather than a position.
pugi::xml_node PugiXmlNodeReader::find_from(pugi::xml_node node, const std::string& path) const {
    return node.first_element_by_path(to_pugi(path).c_str(), '/');
}

// The value is written only on success, so a caller's default survives a false answer. An
// attribute that is present but empty gives true and an empty text.
bool PugiXmlNodeReader::get_attribute(const std::string& path, const std::string& name,
                                      std::wstring& value) const {
    pugi::xml_node element = find(path);
    if (!element)
        return false;
    pugi::xml_attribute attribute = element.attribute(to_pugi(name).c_str());
    if (!attribute)
        return false;
    value = from_pugi(attribute.value());
    return true;
}

// Removes the first attribute of that name; a missing element or attribute is left as it is.
void PugiXmlNodeReader::remove_attribute(const std::string& path, const std::string& name) {
    if (pugi::xml_node element = find(path))
        element.remove_attribute(to_pugi(name).c_str());
}

void PugiXmlNodeReader::add_attribute(const std::string& path, const std::string& name,
                                      const std::wstring& value) {
    pugi::xml_node element = find(path);
    if (!element)
        element = create_path(path);
    // To replace a value, call remove_attribute first: with two attributes of one name,
    // get_attribute answers the first, which is the older one.
    if (element)
        element.append_attribute(to_pugi(name).c_str()).set_value(to_pugi(value).c_str());
}

pugi::xml_node PugiXmlNodeReader::create_path(const std::string& path) {
    return create_path(document_, path);
}

pugi::xml_node PugiXmlNodeReader::create_path(pugi::xml_node start, const std::string& path) {
    std::vector<std::string> pieces;
    split_path(path, pieces);
    pugi::xml_node current = start;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        // Elements made for earlier pieces stay: "a//b" leaves "a" in the document and still
        // answers an empty node.
        if (pieces[i].empty())
            return pugi::xml_node();
        const std::string name = to_pugi(pieces[i]);
        // The last piece skips the lookup on purpose. Calling this twice with "root/item" gives
        // one root holding two items.
        pugi::xml_node next = i + 1 < pieces.size() ? current.child(name.c_str()) : pugi::xml_node();
        if (!next)
            next = current.append_child(name.c_str());
        current = next;
    }
    return pieces.empty() ? pugi::xml_node() : current;
}

pugi::xml_node PugiXmlNodeReader::select_or_create(const std::string& path) {
    std::vector<std::string> pieces;
    split_path(path, pieces);
    // This copies only the node handle, so appending through it changes document_ itself.
    pugi::xml_node current = document_;
    std::string running;
    for (const std::string& piece : pieces) {
        if (piece.empty())
            return pugi::xml_node();
        if (!running.empty())
            running += '/';
        running += to_pugi(piece);
        // The query covers the whole path so far, not just the children of current. If the first
        // "item" has no "x" but the second does, "root/item/x" selects the second one's; a missing
        // "x" would be appended to the first.
        pugi::xml_node selected = select_first(document_, running);
        // Appending can satisfy a plain name (once) or a position [n] (at most n times). For a
        // position, the children already there are counted once and the missing ones added in
        // one pass, so that a large position costs one query rather than one per sibling.
        const long position = position_of(piece);
        long appends = std::max(1L, position);
        const std::string name = to_pugi(name_of(piece));
        if (!selected) {
            long missing = 1;
            if (position >= 1) {
                long existing = 0;
                for (pugi::xml_node child = current.child(name.c_str()); child;
                     child = child.next_sibling(name.c_str()))
                    ++existing;
                // With "item[3]" and one item present, missing is 3 - 1 = 2, leaving one append in
                // reserve. The lower bound of 1 matters when enough children exist by name and the
                // query still found nothing: the difference is then zero or negative.
                missing = std::clamp(position - existing, 1L, appends);
            }
            for (long i = 0; i < missing; ++i)
                if (!current.append_child(name.c_str()))
                    return pugi::xml_node();
            appends -= missing;
            selected = select_first(document_, running);
            // A name the query does not match literally: the rest of the appends it may take.
            for (long i = 0; !selected && i < appends; ++i)
                if (!current.append_child(name.c_str()))
                    return pugi::xml_node();
            if (!selected && appends > 0)
                selected = select_first(document_, running);
        }
        if (!selected)
            return pugi::xml_node();
        current = selected;
    }
    return pieces.empty() ? pugi::xml_node() : current;
}

// Pieces never come out empty as a list: "" gives one empty piece, and "a\b/" gives "a", "b" and
// "". Both creating walks answer an empty node when they reach such an empty piece.
void PugiXmlNodeReader::split_path(const std::string& path, std::vector<std::string>& pieces) {
    pieces.clear();
    std::string piece;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    pieces.push_back(piece);
}

pugi::xml_node PugiXmlNodeReader::append_child(pugi::xml_node node, const std::string& name) {
    return node.append_child(to_pugi(name).c_str());
}

std::string PugiXmlNodeReader::to_pugi(const std::string& narrow) {
    return utf8_from_narrow(narrow);
}

std::string PugiXmlNodeReader::to_pugi(const std::wstring& wide) {
    return platform::utf8_from_wide(wide);
}

// A null pointer reads as empty text.
std::wstring PugiXmlNodeReader::from_pugi(const char* utf8) {
    return platform::wide_from_utf8(utf8 ? utf8 : "");
}

}  // namespace ostra::lark::xml
