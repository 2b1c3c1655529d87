/*
 * Holds an XML document as a tree of shared elements and moves it between files and memory.
 * Loading pulls records from the parser one at a time and keeps a stack of open elements, so a new
 * element lands under the innermost one. Saving walks the tree recursively into one string, which
 * then replaces the file's contents. Path lookups descend from the root list by name. The encoding
 * flag set while loading decides the form in which the document is saved, unless it is changed in
 * between.
 */
#include "base/properties/xml_node.h"

#include <algorithm>
#include <charconv>

#include "base/foundation/path.h"
#include "base/properties/file_replace.h"
#include "base/properties/text_convert.h"
#include "base/properties/xml_parser.h"
#include "platform/text.h"

namespace ostra::lark::xml {

namespace {

class LarkXMLParser : public Lark::XMLParser {};

// The path's pieces; "\" counts as "/".
std::vector<std::string> split(const std::string& path, bool skip_empty) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            // With skip_empty off, "a//b" gives "a", "", "b" and an empty path gives one empty
            // piece; with it on, they give "a", "b" and no pieces at all.
            if (!skip_empty || !piece.empty())
                pieces.push_back(piece);
            piece.clear();
        } else {
            piece.push_back(c);
        }
    }
    if (!skip_empty || !piece.empty())
        pieces.push_back(piece);
    return pieces;
}

ElementPtr first_named(const std::vector<ElementPtr>& list, const std::string& name) {
    for (const auto& element : list)
        if (element->name() == name)
            return element;
    return nullptr;
}

// The leading number of a wide text, as the C runtime's conversions read it: blanks, a sign,
// then as many characters as form a number.
template <class T>
T leading_number(const std::wstring& text) {
    std::string ascii;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || (text[i] >= L'\t' && text[i] <= L'\r')))
        ++i;
    // Stops at a null or the first character outside ASCII, so the cast to char loses nothing.
    for (; i < text.size() && text[i] > 0 && text[i] < 0x80; ++i)
        ascii.push_back(static_cast<char>(text[i]));
    const char* first = ascii.data();
    const char* last = first + ascii.size();
    // from_chars takes no leading "+", so it is dropped here. "+-5" keeps its plus and thus reads
    // as 0; without the check it would read as -5.
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    T value{};
    // Covers both no digits and a number out of range: "99999999999" read as an int gives 0, not
    // the nearest limit.
    if (std::from_chars(first, last, value).ec != std::errc())
        return T{};
    return value;
}

// Works in one pass over the source characters, so an "&" it has written is not escaped again:
// "<&" becomes "&lt;&amp;".
std::wstring escaped(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'"':
                out += L"&quot;";
                break;
            case L'<':
                out += L"&lt;";
                break;
            case L'>':
                out += L"&gt;";
                break;
            case L'\'':
                out += L"&apos;";
                break;
            case L'&':
                out += L"&amp;";
                break;
            case L'\n':
                // Not one of XML's five predefined entities: a reader has to know this name to get
                // the line feed back.
                out += L"&cr;";
                break;
            default:
                out.push_back(c);
                break;
        }
    }
    return out;
}

class Writer {
public:
    explicit Writer(bool utf8) : utf8_(utf8) {}

    std::string out;

    void element(const Element& e, int depth) {
        // A nameless element is left out together with everything below it.
        if (e.name().empty())
            return;
        indent_(depth);
        out += '<';
        name_(e.name());
        // Bare elements end in "/>" and get no end tag; a child or some text forces the long form.
        const bool bare = e.children().empty() && e.text().empty();
        if (!e.attributes().empty()) {
            std::vector<const Element::Attributes::value_type*> ordered;
            for (const auto& entry : e.attributes())
                ordered.push_back(&entry);
            // The map iterates by name, so the order numbers restore the order of adding. Equal
            // numbers can occur after a removal; the stable sort then leaves those attributes in
            // name order.
            std::stable_sort(ordered.begin(), ordered.end(),
                             [](auto* a, auto* b) { return a->second.order < b->second.order; });
            out += "\r\n";
            for (const auto* entry : ordered) {
                indent_(depth + 1);
                name_(entry->first);
                out += "=\"";
                text_(escaped(entry->second.value));
                out += "\"\r\n";
            }
            indent_(depth);
        }
        if (bare)
            out += '/';
        out += '>';
        // Children come before the element's own text, wherever the text stood in the file that
        // was read.
        for (const auto& child : e.children()) {
            out += "\r\n";
            element(*child, depth + 1);
        }
        if (bare)
            return;
        if (!e.text().empty()) {
            out += "\r\n";
            indent_(depth + 1);
            text_(escaped(e.text()));
        }
        out += "\r\n";
        indent_(depth);
        out += "</";
        name_(e.name());
        out += '>';
    }

private:
    void indent_(int depth) { out.append(2 * depth, ' '); }
    // Names are held narrow and need converting for UTF-8 only; texts are held wide and are
    // converted either way.
    void name_(const std::string& n) { out += utf8_ ? utf8_from_narrow(n) : n; }
    void text_(const std::wstring& t) { out += utf8_ ? platform::utf8_from_wide(t) : to_narrow_string(t); }

    bool utf8_;
};

}  // namespace

// ---- Element ------------------------------------------------------------------------------------

int Element::Attribute::as_int() const {
    return leading_number<int>(value);
}

float Element::Attribute::as_float() const {
    return leading_number<float>(value);
}

bool Element::Attribute::as_bool() const {
    return value == L"true";
}

Element::Element(std::string name) : name_(std::move(name)) {}

Element::~Element() {
    // Frees deep trees without deep recursion.
    std::vector<ElementPtr> pending = std::move(children_);
    while (!pending.empty()) {
        ElementPtr element = std::move(pending.back());
        pending.pop_back();
        // A count of one means that this list is the last owner. An element still held elsewhere
        // keeps its children and stays usable.
        if (element.use_count() == 1) {
            for (auto& child : element->children_)
                pending.push_back(std::move(child));
            element->children_.clear();
        }
    }
}

const Element::Attribute* Element::attribute(const std::string& name) const {
    auto it = attributes_.find(name);
    return it == attributes_.end() ? nullptr : &it->second;
}

bool Element::add_attribute(const std::string& name, const std::wstring& value) {
    // Counted before the insertion, so the first attribute gets 0. With numbers 0, 1, 2, removing
    // the first and adding another gives the new one 2 as well.
    const int order = static_cast<int>(attributes_.size());
    return attributes_.emplace(name, Attribute{value, order}).second;
}

void Element::remove_attribute(const std::string& name) {
    attributes_.erase(name);
}

ElementPtr Element::add_child(const std::string& name) {
    children_.push_back(std::make_shared<Element>(name));
    return children_.back();
}

// ---- Node ---------------------------------------------------------------------------------------

Node::Node(const std::string& file_name) {
    if (!file_name.empty())
        load(file_name);
}

bool Node::load(const std::string& file_name) {
    // Cleared before the file is opened, so a failed load leaves an empty document, not the former
    // one.
    elements_.clear();
    LarkXMLParser parser;
    if (!parser.OpenFile(file_name))
        return false;
    // The parser reports UTF-8 only for a file that starts with the byte-order mark. A UTF-16 file
    // therefore gives 0 and is saved in the 8-bit form.
    utf8_ = parser.GetEncoding() == Lark::XMLParser::EncodingUtf8 ? 1 : 0;

    // The open elements; the parser keeps start and end tags balanced.
    std::vector<Element*> open;
    Lark::XMLElement record;
    while (parser.NextElement(&record)) {
        switch (record.type) {
            case Lark::ElementStart: {
                auto element = std::make_shared<Element>(parser.NarrowText(record.value));
                // The order of adding becomes the order numbers that the writer sorts by.
                for (const auto& entry : record.attribute_order)
                    element->add_attribute(parser.NarrowText(entry->first), parser.WideText(entry->second));
                if (open.empty())
                    elements_.push_back(element);
                else
                    open.back()->append_child(element);
                open.push_back(element.get());
                break;
            }
            case Lark::ElementText:
                // Replaces earlier text: of several stretches in one element, the last one stays.
                // Text outside the root elements is dropped.
                if (!open.empty())
                    open.back()->set_text(parser.WideText(record.value));
                break;
            case Lark::ElementEnd:
                if (!open.empty())
                    open.pop_back();
                break;
            default:
                break;
        }
    }
    return true;
}

bool Node::save(const std::string& file_name) const {
    ostra::create_directories(file_name);
    Writer writer(utf8_ == 1);
    // Without this mark, load would take the file for 8-bit text, as the parser does not go by the
    // declaration below.
    if (utf8_ == 1)
        writer.out += "\xEF\xBB\xBF";
    writer.out += "<?xml version=\"1.0\" encoding=\"";
    writer.out += utf8_ == 1 ? "utf-8" : "windows-1251";
    writer.out += "\"?>\r\n\r\n";
    for (const auto& element : elements_)
        writer.element(*element, 0);
    std::string error;
    return detail::replace_file_contents(file_name, writer.out, error);
}

ElementPtr Node::find(const std::string& path) const {
    const std::vector<ElementPtr>* level = &elements_;
    ElementPtr found;
    // Empty pieces are kept, so a leading or doubled slash asks for a nameless element. The first
    // match at each level is final: with two "app" elements, "app/font" is looked up in the first
    // one only.
    for (const std::string& piece : split(path, false)) {
        found = first_named(*level, piece);
        if (!found)
            return nullptr;
        level = &found->children();
    }
    return found;
}

ElementPtr Node::create_path(const std::string& path) {
    const std::vector<std::string> pieces = split(path, true);
    if (pieces.empty())
        return nullptr;
    ElementPtr parent;
    // Leaves out the last piece, which is created even when its name exists: calling this twice
    // with "a/b" gives one "a" holding two "b".
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        ElementPtr next = first_named(parent ? parent->children() : elements_, pieces[i]);
        if (!next) {
            if (parent) {
                next = parent->add_child(pieces[i]);
            } else {
                next = std::make_shared<Element>(pieces[i]);
                elements_.push_back(next);
            }
        }
        parent = next;
    }
    if (parent)
        return parent->add_child(pieces.back());
    elements_.push_back(std::make_shared<Element>(pieces.back()));
    return elements_.back();
}

// On failure value is left untouched, so a caller can set a default beforehand.
bool Node::get_attribute(const std::string& path, const std::string& name, std::wstring& value) const {
    ElementPtr element = find(path);
    if (!element)
        return false;
    const Element::Attribute* attribute = element->attribute(name);
    if (!attribute)
        return false;
    value = attribute->value;
    return true;
}

void Node::set_attribute(const std::string& path, const std::string& name, const std::wstring& value) {
    ElementPtr element = find(path);
    if (!element)
        element = create_path(path);
    // Null when the path holds no names, as "/" does. To change an existing value, remove the
    // attribute first; it then comes back with a new order number.
    if (element)
        element->add_attribute(name, value);
}

void Node::remove_attribute(const std::string& path, const std::string& name) {
    if (ElementPtr element = find(path))
        element->remove_attribute(name);
}

}  // namespace ostra::lark::xml
