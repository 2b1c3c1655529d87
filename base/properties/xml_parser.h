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
#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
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

namespace detail {

// The moves and comparisons of a random-access iterator (Derived) whose place is a pointer or an
// index: Derived keeps its place in `at_` and adds only what it reads there. Iterators compare
// by their places alone.
template <class Derived, class Place>
class IteratorSteps {
public:
    using iterator_category = std::random_access_iterator_tag;
    using difference_type = std::ptrdiff_t;

    Derived& operator++() {
        ++at_;
        return self_();
    }
    Derived operator++(int) {
        Derived old = self_();
        ++at_;
        return old;
    }
    Derived& operator--() {
        --at_;
        return self_();
    }
    Derived operator--(int) {
        Derived old = self_();
        --at_;
        return old;
    }
    Derived& operator+=(difference_type n) {
        at_ += n;
        return self_();
    }
    Derived& operator-=(difference_type n) {
        at_ -= n;
        return self_();
    }
    friend Derived operator+(Derived it, difference_type n) { return it += n; }
    friend Derived operator+(difference_type n, Derived it) { return it += n; }
    friend Derived operator-(Derived it, difference_type n) { return it -= n; }
    friend difference_type operator-(const Derived& a, const Derived& b) {
        return static_cast<difference_type>(a.at_ - b.at_);
    }
    friend bool operator==(const Derived& a, const Derived& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const Derived& a, const Derived& b) { return a.at_ <=> b.at_; }

protected:
    IteratorSteps() = default;
    explicit IteratorSteps(Place at) : at_(at) {}

    Place at_{};

private:
    Derived& self_() { return static_cast<Derived&>(*this); }
};

}  // namespace detail

// A name or a value of an attribute table's entry: a view of the text the table keeps, which
// reads like a const std::wstring. It converts to one (each conversion makes a new wide text),
// compares with wide texts and joins them with +. The table keeps each text once, in the
// variable-length form of UTF-8 (one byte for ASCII), so an entry costs a few bytes beside its
// characters however many attributes a tag has, and a reader that only measures or narrows the
// texts never makes them wide. A view stays good while its entry is in the table.
class XMLAttributeText {
public:
    XMLAttributeText() = default;

    // The number of characters.
    std::size_t size() const;
    std::size_t length() const { return size(); }
    bool empty() const { return at_ == nullptr || at_[0] == 0; }
    // The text as wide characters, made afresh.
    std::wstring str() const;
    operator std::wstring() const { return str(); }
    int compare(const std::wstring& text) const;

    friend bool operator==(const XMLAttributeText& a, const XMLAttributeText& b) {
        return a.Bytes_() == b.Bytes_();
    }
    friend bool operator==(const XMLAttributeText& a, const std::wstring& b) { return a.compare(b) == 0; }
    friend bool operator==(const XMLAttributeText& a, const wchar_t* b) { return a.compare(b) == 0; }
    friend std::weak_ordering operator<=>(const XMLAttributeText& a, const std::wstring& b) {
        return a.compare(b) <=> 0;
    }
    friend std::wstring operator+(const XMLAttributeText& a, const XMLAttributeText& b) {
        return a.str() + b.str();
    }
    friend std::wstring operator+(const XMLAttributeText& a, const std::wstring& b) { return a.str() + b; }
    friend std::wstring operator+(const std::wstring& a, const XMLAttributeText& b) { return a + b.str(); }
    friend std::wstring operator+(std::wstring&& a, const XMLAttributeText& b) {
        return std::move(a) + b.str();
    }
    friend std::wstring operator+(const XMLAttributeText& a, const wchar_t* b) { return a.str() + b; }
    friend std::wstring operator+(const wchar_t* a, const XMLAttributeText& b) { return a + b.str(); }
    friend std::wstring operator+(const XMLAttributeText& a, wchar_t b) { return a.str() + b; }
    friend std::wstring operator+(wchar_t a, const XMLAttributeText& b) { return a + b.str(); }
    // Writes the text as UTF-8 (what a test prints when a comparison fails).
    friend void PrintTo(const XMLAttributeText& text, std::ostream* out);

private:
    friend class XMLAttributeTable;
    friend class XMLParser;
    explicit XMLAttributeText(const unsigned char* at) : at_(at) {}
    // The text's bytes in the table's form, and whether one of them is 0x80 or above.
    std::string_view Bytes_() const;
    bool Wide_() const;

    // The text in the table's store: a header (the byte length times two, plus one when a byte
    // is 0x80 or above, in seven-bit groups from the lowest, each but the last with 0x80 added),
    // then the bytes. Null: the empty text.
    const unsigned char* at_ = nullptr;
};

// The attributes of one start tag: an ordered map from name to value, ordered by name (code-unit
// order) for iteration and lookup.
//
// While a tag is read the table only appends: every attribute added is one record, a name and a
// value kept in the table's store of texts (blocks that never move). The map is settled (sorted
// once, repeated names joined, the last value kept) when the table is first looked at, so a
// reader that skips an element's attributes pays nothing for them. An entry is the record of the
// first add of its name, its value that of the last; the names and values are views
// (XMLAttributeText), never wide copies kept beside the store.
//
// The table keeps the first block of its store and of its records when cleared, so a record
// reused for a whole file stops allocating for its small tags. An entry stays at one address
// while it is in the table (also when attributes are added or the table is moved); a lookup made
// after an add sees the new values.
class XMLAttributeTable {
public:
    using key_type = XMLAttributeText;
    using mapped_type = XMLAttributeText;
    using value_type = std::pair<XMLAttributeText, XMLAttributeText>;
    using size_type = std::size_t;

    // Walks the entries in name order; its place is the entry's slot in the sorted list.
    class const_iterator : public detail::IteratorSteps<const_iterator, const std::uint32_t*> {
    public:
        using value_type = XMLAttributeTable::value_type;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;
        reference operator*() const { return table_->records_[*at_]; }
        pointer operator->() const { return &table_->records_[*at_]; }
        reference operator[](difference_type n) const { return table_->records_[at_[n]]; }

    private:
        friend class XMLAttributeTable;
        const_iterator(const XMLAttributeTable* table, const std::uint32_t* entry)
            : IteratorSteps(entry), table_(table) {}
        const XMLAttributeTable* table_ = nullptr;
    };
    using iterator = const_iterator;

    XMLAttributeTable();
    ~XMLAttributeTable();
    XMLAttributeTable(const XMLAttributeTable& other);
    XMLAttributeTable& operator=(const XMLAttributeTable& other);
    XMLAttributeTable(XMLAttributeTable&&) noexcept;
    XMLAttributeTable& operator=(XMLAttributeTable&&) noexcept;

    const_iterator begin() const {
        Settle_();
        return const_iterator(this, sorted_.data());
    }
    const_iterator end() const {
        Settle_();
        return const_iterator(this, sorted_.data() + sorted_.size());
    }
    size_type size() const {
        Settle_();
        return sorted_.size();
    }
    bool empty() const { return records_.empty(); }

    const_iterator find(const std::wstring& name) const;
    size_type count(const std::wstring& name) const { return find(name) != end() ? 1 : 0; }
    bool contains(const std::wstring& name) const { return find(name) != end(); }
    // The value of a name; throws std::out_of_range when there is none.
    const XMLAttributeText& at(const std::wstring& name) const;

    // Inserts the name with the value, or replaces the value of the entry with that name.
    void assign(const std::wstring& name, const std::wstring& value);
    // Removes every entry; the first blocks of their storage are kept for the next ones.
    void clear() {
        if (!records_.empty() || !settled_)
            Clear_();  // most elements have no attributes: nothing to empty
    }

    friend bool operator==(const XMLAttributeTable& a, const XMLAttributeTable& b);

private:
    friend class XMLParser;
    friend class XMLAttributeOrder;

    // Where an attribute's name and value lie in the bytes of a tag.
    struct Span {
        std::size_t name, name_end, value, value_end;
    };
    // Adds the `count` (at least one) attributes of a tag in the order of their spans in
    // `bytes`, every byte of their names and values below 0x80 (so in the store's form
    // already) and none of them "&", each after white space (a name, "=" and a quoted value).
    // The bytes may be read up to 16 past each value's end. With `last_again` the last attribute is added a
    // second time (see AddLastAgain_).
    void AddAsciiTag_(const unsigned char* bytes, const Span* spans, int count, bool last_again);
    // The same for spans of whole attributes each after white space (a name, "=" and a quoted
    // value), without `last_again`: only the names and values are stored, each after the one
    // before (a tag of many attributes, whose blanks, "=" and quotes would add up).
    void AddAsciiPacked_(const unsigned char* bytes, const Span* spans, int count);
    void Clear_();
    // Frees the store's blocks but a first one of the usual size.
    [[gnu::noinline]] void DropBlocks_();
    // Adds an attribute whose name and value are already in the store's form.
    void Add_(std::string_view name, std::string_view value);
    // Adds an attribute given as bytes that each stand for the character of the same value.
    void AddBytes_(const unsigned char* name, std::size_t name_length, const unsigned char* value,
                   std::size_t value_length);
    // Adds the last attribute again, optionally without the last byte of its value.
    void AddLastAgain_(bool drop_last_byte);
    std::string_view LastValue_() const { return records_.back().second.Bytes_(); }
    // Stores a text in the store's form; `wide`: whether a byte is 0x80 or above.
    XMLAttributeText Put_(std::string_view bytes, bool wide);
    // Where `needed` bytes can be written in the store's last block, which gets them (a new
    // block is made when the last one has less room); the caller adds what it wrote to used_.
    unsigned char* Room_(std::size_t needed) {
        if (blocks_.empty() || blocks_.back().size - used_ < needed)
            return NewBlock_(needed);
        return blocks_.back().bytes.get() + used_;
    }
    unsigned char* NewBlock_(std::size_t needed);
    void Settle_() const {
        if (!settled_)
            SettleAll_();
    }
    void SettleAll_() const;

    // The store of texts: blocks that never move once made (a view points into them); the last
    // one is filled up to `used_`.
    struct Block {
        std::unique_ptr<unsigned char[]> bytes;
        std::size_t size = 0;
    };
    std::vector<Block> blocks_;
    std::size_t used_ = 0;
    // The records in chunks of a fixed size that never move: one chunk is as much as the tags
    // of most files need, and a record keeps its address while more are added.
    class Records {
    public:
        Records() = default;
        // A list moved from is empty.
        Records(Records&& other) noexcept
            : chunks_(std::move(other.chunks_)), count_(std::exchange(other.count_, 0)) {}
        Records& operator=(Records&& other) noexcept {
            chunks_ = std::move(other.chunks_);
            count_ = std::exchange(other.count_, 0);
            return *this;
        }
        value_type& operator[](std::size_t i) const { return chunks_[i >> kChunkBits][i & kChunkMask]; }
        std::size_t size() const { return count_; }
        bool empty() const { return count_ == 0; }
        value_type& back() const { return (*this)[count_ - 1]; }
        void push_back(const value_type& record) {
            if ((count_ & kChunkMask) == 0 && (count_ >> kChunkBits) == chunks_.size())
                AddChunk_();
            (*this)[count_++] = record;
        }
        // Room for `n` more records in a row, counted as added (the caller fills them), or null
        // when they would not lie in one chunk.
        value_type* Extend(std::size_t n) {
            const std::size_t in_chunk = count_ & kChunkMask;
            if (in_chunk + n > kChunkMask + 1)
                return nullptr;
            if ((count_ >> kChunkBits) == chunks_.size())
                AddChunk_();
            value_type* const room = chunks_[count_ >> kChunkBits].get() + in_chunk;
            count_ += n;
            return room;
        }
        // Empties the list; the first chunk is kept.
        void clear() {
            if (chunks_.size() > 1)
                DropChunks_();
            count_ = 0;
        }

    private:
        static constexpr int kChunkBits = 8;
        static constexpr std::size_t kChunkMask = (std::size_t{1} << kChunkBits) - 1;
        void AddChunk_();
        [[gnu::noinline]] void DropChunks_();
        std::vector<std::unique_ptr<value_type[]>> chunks_;
        std::size_t count_ = 0;
    };
    // One record per attribute added, in that order. Settling gives the first record of each
    // name the value of its last one: that record is the name's entry.
    mutable Records records_;
    // The settled map: the entries' records in name order, and per record listed in the reading
    // order (all but those named "/") the first record of its name. The scratch lists of the
    // sort are kept for the next tags (but those of a tag of very many attributes).
    mutable bool settled_ = true;
    mutable std::vector<std::uint32_t> sorted_;
    mutable std::vector<std::uint32_t> listed_;
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> keyed_;  // name key, record
    mutable std::vector<std::pair<std::uint32_t, std::uint32_t>> spare_;
};

// The attributes of a record in the order they were added: a view of its attribute table.
// Each element is the address of the table's entry for the name, so a name added twice is
// listed twice with one entry, which holds the later value; names "/" are not listed.
class XMLAttributeOrder {
public:
    using value_type = const XMLAttributeTable::value_type*;
    using size_type = std::size_t;

    // Its place is the index in the list.
    class const_iterator : public detail::IteratorSteps<const_iterator, std::size_t> {
    public:
        using value_type = XMLAttributeOrder::value_type;
        using pointer = void;
        using reference = value_type;

        const_iterator() = default;
        value_type operator*() const { return (*order_)[at_]; }
        value_type operator[](difference_type n) const { return (*order_)[at_ + n]; }

    private:
        friend class XMLAttributeOrder;
        const_iterator(const XMLAttributeOrder* order, std::size_t index)
            : IteratorSteps(index), order_(order) {}
        const XMLAttributeOrder* order_ = nullptr;
    };
    using iterator = const_iterator;

    explicit XMLAttributeOrder(const XMLAttributeTable* table) : table_(table) {}

    size_type size() const {
        table_->Settle_();
        return table_->listed_.size();
    }
    bool empty() const { return size() == 0; }
    value_type operator[](size_type i) const {
        table_->Settle_();
        return &table_->records_[table_->listed_[i]];
    }
    value_type front() const { return (*this)[0]; }
    value_type back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

private:
    const XMLAttributeTable* table_;
};

// A text of an element record (its path) that reads like a const std::wstring: it converts to
// one, compares with wide texts and joins them with +, and it can be assigned, appended to and
// cleared like one.
//
// The parser stores the path as bytes (each character in the attribute table's form) and the
// wide text is made from them only when the field is first read, then kept until the parser
// changes the field: a reader that never looks at a record's path pays nothing for it, and one
// that reads the path of every element of a deeply nested file widens only what changed since
// the last one. So a const read may fill that cache: one
// record is not read from two threads at once. A pointer or reference into the wide text
// stays good until the parser refills the record or the text is changed.
class XMLText {
public:
    XMLText() = default;
    XMLText(const std::wstring& text) : wide_(text) {}
    XMLText(std::wstring&& text) : wide_(std::move(text)) {}
    XMLText(const wchar_t* text) : wide_(text) {}
    XMLText(const XMLText& other) = default;
    XMLText& operator=(const XMLText& other) = default;
    XMLText(XMLText&& other) noexcept;
    XMLText& operator=(XMLText&& other) noexcept;
    XMLText& operator=(const std::wstring& text);
    XMLText& operator=(std::wstring&& text);
    XMLText& operator=(const wchar_t* text);

    // The text as wide characters.
    const std::wstring& str() const {
        if (narrow_ && stale_)
            Widen_();
        return wide_;
    }
    operator const std::wstring&() const { return str(); }

    std::size_t size() const { return str().size(); }
    std::size_t length() const { return str().size(); }
    bool empty() const { return narrow_ ? bytes_.empty() : wide_.empty(); }
    const wchar_t* c_str() const { return str().c_str(); }
    const wchar_t* data() const { return str().data(); }
    std::wstring::const_iterator begin() const { return str().begin(); }
    std::wstring::const_iterator end() const { return str().end(); }
    wchar_t operator[](std::size_t i) const { return str()[i]; }
    wchar_t front() const { return str().front(); }
    wchar_t back() const { return str().back(); }
    std::wstring substr(std::size_t at = 0, std::size_t count = std::wstring::npos) const {
        return str().substr(at, count);
    }
    std::size_t find(const std::wstring& text, std::size_t at = 0) const { return str().find(text, at); }
    std::size_t find(wchar_t c, std::size_t at = 0) const { return str().find(c, at); }
    int compare(const std::wstring& text) const { return str().compare(text); }

    XMLText& operator+=(const std::wstring& text) {
        Own_() += text;
        return *this;
    }
    XMLText& operator+=(const wchar_t* text) {
        Own_() += text;
        return *this;
    }
    XMLText& operator+=(wchar_t c) {
        Own_() += c;
        return *this;
    }
    void push_back(wchar_t c) { Own_().push_back(c); }
    void clear();

    friend bool operator==(const XMLText& a, const XMLText& b);
    friend bool operator==(const XMLText& a, const std::wstring& b) { return a.str() == b; }
    friend bool operator==(const XMLText& a, const wchar_t* b) { return a.str() == b; }
    friend std::wstring operator+(const XMLText& a, const XMLText& b) { return a.str() + b.str(); }
    friend std::wstring operator+(const XMLText& a, const std::wstring& b) { return a.str() + b; }
    friend std::wstring operator+(const std::wstring& a, const XMLText& b) { return a + b.str(); }
    friend std::wstring operator+(std::wstring&& a, const XMLText& b) { return std::move(a) + b.str(); }
    friend std::wstring operator+(const XMLText& a, const wchar_t* b) { return a.str() + b; }
    friend std::wstring operator+(const wchar_t* a, const XMLText& b) { return a + b.str(); }
    friend std::wstring operator+(const XMLText& a, wchar_t b) { return a.str() + b; }
    friend std::wstring operator+(wchar_t a, const XMLText& b) { return a + b.str(); }
    // Writes the text as UTF-8 (what a test prints when a comparison fails).
    friend void PrintTo(const XMLText& text, std::ostream* out);

private:
    friend class XMLParser;

    // The wide text to change in place; the bytes stop counting.
    std::wstring& Own_() {
        if (narrow_)
            Widen_();
        narrow_ = false;
        keeper_.parser = nullptr;
        return wide_;
    }
    // The bytes to fill in place (the parser's side): the wide text is made from them again
    // when read, from the first `kept` bytes on (`kept_chars` characters) where the caller
    // leaves those as they are.
    std::string& Bytes_(std::size_t kept = 0, std::size_t kept_chars = 0) {
        if (!narrow_) {
            wide_bytes_ = wide_chars_ = 0;
        } else if (wide_bytes_ > kept) {
            wide_bytes_ = kept;
            wide_chars_ = kept_chars;
        }
        narrow_ = stale_ = true;
        return bytes_;
    }
    // The same for bytes that will only be added to (the text holds them already).
    std::string& MoreBytes_() {
        stale_ = true;
        return bytes_;
    }
    void Widen_() const;
    void Swap_(XMLText& other) noexcept;

    mutable std::wstring wide_;
    std::string bytes_;
    // Whether bytes_ holds the text (else wide_ does); whether wide_ may lag behind them, and
    // how much of it still stands for the bytes from the start.
    bool narrow_ = false;
    mutable bool stale_ = false;
    mutable std::size_t wide_bytes_ = 0;
    mutable std::size_t wide_chars_ = 0;
    // The parser that filled bytes_ and keeps them in step with its open path; a copied or
    // assigned text is kept by none.
    struct Keeper {
        const void* parser = nullptr;
        Keeper() = default;
        Keeper(const Keeper&) {}
        Keeper& operator=(const Keeper&) {
            parser = nullptr;
            return *this;
        }
    };
    Keeper keeper_;
};

// One element as NextElement returns it. A caller normally reuses one record for a whole file.
struct XMLElement {
    using AttributeTable = XMLAttributeTable;

    XMLElement() = default;
    XMLElement(const XMLElement& other);
    XMLElement& operator=(const XMLElement& other);
    XMLElement(XMLElement&& other) noexcept;
    XMLElement& operator=(XMLElement&& other) noexcept;

    int type = ElementNone;
    // The open elements' path when the element began: for a start tag its parent's path, for an
    // end tag the path including the closed element, for text the enclosing element's path.
    // When a record is reused, the parser updates this text in place from the previous element.
    XMLText path;
    // Start and end tags: the element name; text: the text; instruction: its target.
    std::wstring value;
    // The body of an instruction, not entity-decoded.
    std::wstring instruction;
    // The start tag's attributes by name; a repeated name keeps the last value.
    AttributeTable attributes;
    // One entry per attribute as it was added, in document order; a re-added name is listed
    // again. The entries point into `attributes` (name in first, value in second). A record's
    // list always shows its own table, also in a copy or after a move.
    XMLAttributeOrder attribute_order{&attributes};

    // Empties every field and sets the path.
    void Reset(const std::wstring& open_path);
    // Inserts or replaces the value; unless the name is "/", lists it in attribute_order.
    void AddAttribute(const std::wstring& name, const std::wstring& value);

private:
    friend class XMLParser;
    // Empties every field but the path.
    void ClearFields_() {
        value.clear();
        ClearAllButValue_();
    }
    void ClearAllButValue_() {
        type = ElementNone;
        instruction.clear();
        attributes.clear();
    }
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
    std::string NarrowText(const XMLAttributeText& text) const;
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
    // NextElement: the flags of one call, the fast paths over the read-ahead buffer chosen by
    // the element's type and two flags, and the character rules chosen by the character.
    struct Reading;
    using CharacterRule = int (XMLParser::*)(Reading& r, wchar_t c);
    int FastPath_(Reading& r);
    static const CharacterRule kCharacterRules[7];
    int FastCommentBody_(Reading& r);
    int FastAttributes_(Reading& r);
    int FastBetweenElements_(Reading& r);
    int FastQuoted_(Reading& r);
    int FastNames_(Reading& r);
    int FastText_(Reading& r);
    int CharacterRuleFor_(Reading& r, wchar_t c);
    int CommentRule_(Reading& r, wchar_t c);
    int InstructionRule_(Reading& r, wchar_t c);
    int QuoteRule_(Reading& r, wchar_t c);
    int OpenRule_(Reading& r, wchar_t c);
    int CloseRule_(Reading& r, wchar_t c);
    int SlashRule_(Reading& r, wchar_t c);
    int QuestionRule_(Reading& r, wchar_t c);
    int SpaceRule_(Reading& r, wchar_t c);
    int VisibleRule_(Reading& r, wchar_t c);
    int ControlRule_(Reading& r, wchar_t c);
    void Process_(Reading& r, wchar_t c);
    void Restart_(Reading& r);
    // Parts of NextElement shared by its character rules and its fast paths.
    void CommitAttribute_(XMLElement& e);
    // The take of whole attributes (a name, "=", a quoted value) that follow white space in a
    // start tag, straight from the read-ahead buffer; see NextElement.
    void TakeAttributes_(Reading& r);
    void PushPath_(const std::wstring& name);
    // The same with a name given as bytes that each stand for the character of the same value.
    void PushPathBytes_(const unsigned char* name, std::size_t length, bool ascii);
    bool Finish_(XMLElement& e);
    bool FinishStartTag_(XMLElement& e, bool unquoted_slash);
    bool CloseStartTag_(XMLElement& e, bool empty);
    // A start tag that FastTag_ read whole, named by the bytes [name, name + length), which are
    // all below 0x80 where `ascii` is set.
    bool ClosePlainStartTag_(bool empty, const unsigned char* name, std::size_t length, bool ascii);
    bool FinishEndTag_(XMLElement& e);
    bool MadeUpEndTag_(XMLElement& e);
    int FastTag_(Reading& r);
    // Makes the bytes [name, name + length) the record's value, each the code unit of its value;
    // a value the record still holds from before is compared first and kept if it is the same.
    void TakeName_(Reading& r, const unsigned char* name, std::size_t length);
    // Brings the record's path up to date and empties its other fields (but its value, with
    // `keep_value`).
    void ResetRecord_(XMLElement& e, bool keep_value = false);
    template <class Text>
    void ReserveQuoted_(Text& target, std::size_t in_buffer);

    packlib::PakFile* file_ = nullptr;
    std::vector<wchar_t> pushed_back_;  // a stack: the last one is read first
    // The pending attribute of NextElement, kept between calls for their buffers; in the
    // attribute table's form (UTF-8 of the characters' values).
    std::string pending_name_;
    std::string pending_value_;
    // Whether an attribute was pending at the ">" of the start tag (the last one added).
    bool last_pending_ = false;
    // Names of the open elements joined by "/", in the attribute table's form, and its length
    // in characters.
    std::string open_path_;
    std::size_t open_path_chars_ = 0;
    std::string end_name_;  // an end tag's name in that form, to compare with the path
    // The record the last call filled: the next call with the same record brings the path it
    // left there up to date by the one element opened or closed since, instead of copying the
    // whole path of a deeply nested element again.
    const XMLElement* given_record_ = nullptr;
    // The next element is the end tag of the empty element just read: the closing "</name>"
    // that the character rules would read back, taken as a whole.
    bool made_up_end_ = false;
    std::size_t made_up_length_ = 0;  // the bytes of its name, the end of open_path_
    std::size_t made_up_chars_ = 0;   // the characters of its name
    bool made_up_decode_ = false;     // whether that name may hold entities
    Encoding encoding_ = Encoding8Bit;
    bool first_char_ = false;
    bool byte_swap_ = false;
    std::vector<unsigned char> buffer_;  // bytes read ahead from the file
    std::size_t block_size_ = 0;         // how many are read at a time
    std::size_t buffer_pos_ = 0;
    std::size_t buffer_end_ = 0;
};

}  // namespace Lark
