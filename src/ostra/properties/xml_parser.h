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

#include <compare>
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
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

// The attributes of one start tag: an ordered map from name to value, ordered by name (code-unit
// order) for iteration and lookup. The entries keep their text buffers when the table is
// cleared, so a record reused for a whole file stops allocating after the first elements; an
// entry stays at one address while it is in the table, also when the table is moved. A tag with
// many attributes is indexed by name while it is read and sorted once when it is next looked at,
// so reading n attributes costs about n log n whatever their order.
class XMLAttributeTable {
public:
    using key_type = std::wstring;
    using mapped_type = std::wstring;
    using value_type = std::pair<std::wstring, std::wstring>;
    using size_type = std::size_t;

    // Walks the entries in name order.
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = XMLAttributeTable::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;
        reference operator*() const { return **entry_; }
        pointer operator->() const { return *entry_; }
        reference operator[](difference_type n) const { return *entry_[n]; }
        const_iterator& operator++() {
            ++entry_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator old = *this;
            ++entry_;
            return old;
        }
        const_iterator& operator--() {
            --entry_;
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator old = *this;
            --entry_;
            return old;
        }
        const_iterator& operator+=(difference_type n) {
            entry_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            entry_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) { return a.entry_ - b.entry_; }
        friend bool operator==(const_iterator a, const_iterator b) { return a.entry_ == b.entry_; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.entry_ <=> b.entry_; }

    private:
        friend class XMLAttributeTable;
        explicit const_iterator(value_type* const* entry) : entry_(entry) {}
        value_type* const* entry_ = nullptr;
    };
    using iterator = const_iterator;

    XMLAttributeTable();
    ~XMLAttributeTable();
    XMLAttributeTable(const XMLAttributeTable& other);
    XMLAttributeTable& operator=(const XMLAttributeTable& other);
    XMLAttributeTable(XMLAttributeTable&&) noexcept;
    XMLAttributeTable& operator=(XMLAttributeTable&&) noexcept;

    const_iterator begin() const {
        if (unsorted_)
            sort_();
        return const_iterator(sorted_.data());
    }
    const_iterator end() const {
        if (unsorted_)
            sort_();
        return const_iterator(sorted_.data() + sorted_.size());
    }
    size_type size() const { return sorted_.size(); }
    bool empty() const { return sorted_.empty(); }

    const_iterator find(const std::wstring& name) const;
    size_type count(const std::wstring& name) const { return find(name) != end() ? 1 : 0; }
    bool contains(const std::wstring& name) const { return find(name) != end(); }
    // The value of a name; throws std::out_of_range when there is none.
    const std::wstring& at(const std::wstring& name) const;

    // Inserts the name with the value, or replaces the value of an entry with that name; the
    // entry's address.
    const value_type* assign(const std::wstring& name, const std::wstring& value);
    // The same in two steps, for a caller that writes name and value in place: new_entry gives
    // an empty entry outside the table, add_new_entry puts it in (or moves its value onto the
    // entry of the same name) and gives the address of the entry in the table.
    value_type& new_entry() {
        // Reuse the storage of an entry that an earlier tag had, with its text buffers.
        if (sorted_.size() == pool_.size())
            grow_();
        value_type& entry = *pool_[sorted_.size()];
        entry.first.clear();
        entry.second.clear();
        return entry;
    }
    const value_type* add_new_entry();
    // Removes every entry; their storage is kept for the next ones.
    void clear();

    friend bool operator==(const XMLAttributeTable& a, const XMLAttributeTable& b);

private:
    struct Index;  // entries by name, for tags with many attributes
    void grow_();
    void sort_() const;

    // Every entry ever made; the ones in the table are those sorted_ points to, in name order
    // unless unsorted_ is set (entries added through the index since the last sort).
    std::vector<std::unique_ptr<value_type>> pool_;
    mutable std::vector<value_type*> sorted_;
    std::unique_ptr<Index> index_;
    mutable bool unsorted_ = false;
};

// One element as NextElement returns it. A caller normally reuses one record for a whole file.
struct XMLElement {
    using AttributeTable = XMLAttributeTable;

    XMLElement() = default;
    XMLElement(const XMLElement& other);
    XMLElement& operator=(const XMLElement& other);
    XMLElement(XMLElement&&) noexcept = default;
    XMLElement& operator=(XMLElement&&) noexcept = default;

    int type = ElementNone;
    // The open elements' path when the element began: for a start tag its parent's path, for an
    // end tag the path including the closed element, for text the enclosing element's path.
    // When a record is reused, the parser updates this text in place from the previous element.
    std::wstring path;
    // Start and end tags: the element name; text: the text; instruction: its target.
    std::wstring value;
    // The body of an instruction, not entity-decoded.
    std::wstring instruction;
    // The start tag's attributes by name; a repeated name keeps the last value.
    AttributeTable attributes;
    // One entry per attribute as it was added, in document order; a re-added name is listed
    // again. The entries point into `attributes` (name in first, value in second).
    std::vector<const AttributeTable::value_type*> attribute_order;

    // Empties every field and sets the path.
    void Reset(const std::wstring& open_path);
    // Inserts or replaces the value; unless the name is "/", lists it in attribute_order.
    void AddAttribute(const std::wstring& name, const std::wstring& value);

private:
    friend class XMLParser;
    // Lists an entry of the table in attribute_order unless its name is "/".
    void AddAttribute_(const AttributeTable::value_type* entry);
    // AddAttribute that takes the value's text over instead of copying it; `value` is left
    // with spare storage.
    void TakeAttribute_(const std::wstring& name, std::wstring& value);
    // Empties every field but the path.
    void ClearFields_();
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
    // Parts of NextElement shared by its character rules and its fast paths.
    void CommitAttribute_(XMLElement& e);
    bool Finish_(XMLElement& e);
    bool FinishStartTag_(XMLElement& e, bool unquoted_slash);
    bool CloseStartTag_(XMLElement& e, bool empty, bool plain_tag = false);
    bool FinishEndTag_(XMLElement& e);
    bool MadeUpEndTag_(XMLElement& e);
    int FastTag_(XMLElement& e);
    void ResetRecord_(XMLElement& e);
    void ReserveQuoted_(std::wstring& target, std::size_t in_buffer);

    packlib::PakFile* file_ = nullptr;
    std::vector<wchar_t> pushed_back_;  // a stack: the last one is read first
    // The pending attribute of NextElement, kept between calls for their buffers.
    std::wstring pending_name_;
    std::wstring pending_value_;
    std::wstring last_name_;
    std::wstring open_path_;  // names of the open elements joined by "/"
    // The record the last call filled and the path it left there: the next call with the same
    // record brings that path up to date by the one element opened or closed since, instead of
    // copying the whole path of a deeply nested element again.
    const XMLElement* given_record_ = nullptr;
    const wchar_t* given_path_data_ = nullptr;
    std::size_t given_path_size_ = 0;
    // The next element is the end tag of the empty element just read: the closing "</name>"
    // that the character rules would read back, taken as a whole.
    bool made_up_end_ = false;
    std::size_t made_up_length_ = 0;  // the length of its name, the end of open_path_
    bool made_up_decode_ = false;     // whether that name may hold entities
    Encoding encoding_ = Encoding8Bit;
    bool first_char_ = false;
    bool byte_swap_ = false;
    std::vector<unsigned char> buffer_;  // bytes read ahead from the file
    std::size_t buffer_pos_ = 0;
    std::size_t buffer_end_ = 0;
};

}  // namespace Lark
