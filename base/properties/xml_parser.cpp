#include "base/properties/xml_parser.h"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "base/pak/PakInterface.h"
#include "base/properties/text_convert.h"

namespace Lark {

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;
constexpr std::size_t kScanSlack = 16;

// White space of the C locale: U+0009 to U+000D and the blank. Other Unicode spaces are
// ordinary characters, so the result does not depend on the user's locale.
inline bool IsSpace(wchar_t c) {
    return c == L' ' || (c >= 0x09 && c <= 0x0D);
}

inline bool EndsWith(const std::wstring& text, const wchar_t* suffix, std::size_t length) {
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Entity decoding in place, for wide texts and for texts in the attribute table's form (whose
// multi-byte characters hold no ASCII byte, so they read as characters outside every entity
// name). "&lt;", "&amp;", "&gt;", "&quot;", "&apos;", "&nbsp;" (a blank) and "&cr;" (a line
// feed) become their characters, another name between "&" and the next ";" becomes "&", and
// an "&" with no ";" after it stays. The next ";" is found once for all the "&" before it, so
// a text of many "&" without one costs its length, not its length squared.
template <class Text>
void DecodeEntities(Text& text) {
    using Char = typename Text::value_type;
    const std::size_t size = text.size();
    std::size_t read = 0;
    while (read < size && text[read] != Char('&'))
        ++read;
    if (read == size)
        return;
    std::size_t write = read;
    std::size_t semicolon = 0;  // the next ";" at or after `read`, once looked for
    bool looked = false;
    while (read < size) {
        const Char c = text[read];
        if (c != Char('&')) {
            text[write++] = c;
            ++read;
            continue;
        }
        if (!looked || (semicolon != Text::npos && semicolon < read)) {
            semicolon = text.find(Char(';'), read);
            looked = true;
        }
        if (semicolon == Text::npos) {
            text[write++] = c;
            ++read;
            continue;
        }
        const std::size_t length = semicolon - read - 1;
        const Char* name = text.data() + read + 1;
        auto is = [&](const char* entity) {
            for (std::size_t i = 0; i < length; ++i)
                if (entity[i] == 0 || name[i] != Char(static_cast<unsigned char>(entity[i])))
                    return false;
            return entity[length] == 0;
        };
        Char out = Char('&');
        if (is("lt"))
            out = Char('<');
        else if (is("amp"))
            out = Char('&');
        else if (is("gt"))
            out = Char('>');
        else if (is("quot"))
            out = Char('"');
        else if (is("apos"))
            out = Char('\'');
        else if (is("nbsp"))
            out = Char(' ');
        else if (is("cr"))
            out = Char('\n');
        text[write++] = out;
        read = semicolon + 1;
    }
    text.resize(write);
}

// Most names and values hold no entity; skip the decoder for them.
template <class Text>
inline void DecodeInPlace(Text& text) {
    // Most are a few characters: a loop costs less than a library call.
    for (auto c : text) {
        if (c == typename Text::value_type('&')) {
            DecodeEntities(text);
            return;
        }
    }
}

// Writes the `count` bytes from `first` at `out` as code units of the same values.
inline void AppendBytesAt(wchar_t* out, const unsigned char* first, std::size_t count) {
    const unsigned char* const last = first + count;
    // Blocks of eight and four widen as vector moves; the rest one by one.
    for (; last - first >= 8; first += 8, out += 8)
        for (int i = 0; i < 8; ++i)
            out[i] = first[i];
    if (last - first >= 4) {
        for (int i = 0; i < 4; ++i)
            out[i] = first[i];
        first += 4;
        out += 4;
    }
    while (first != last)
        *out++ = *first++;
}

// Appends the bytes [first, last) as code units of the same values.
inline void AppendBytes(std::wstring& target, const unsigned char* first, const unsigned char* last) {
    const std::size_t count = static_cast<std::size_t>(last - first);
    if (count <= 16) {
        wchar_t wide[16];
        AppendBytesAt(wide, first, count);
        target.append(wide, count);
        return;
    }
    const std::size_t old = target.size();
    target.resize(old + count);
    AppendBytesAt(target.data() + old, first, count);
}

// ---- The attribute table's form of text ----------------------------------------------------------
//
// Every character value in UTF-8's variable-length form: one byte below 0x80, up to six bytes
// below 2^31 (the original UTF-8 rules), and seven (0xFE and six continuation bytes) for the
// rest, which no reader produces. The form is one-to-one, holds an ASCII byte only for that
// character, and its byte order is the order of the values below 2^31.

inline void AppendUtf8(std::string& out, wchar_t c) {
    const std::uint32_t v = static_cast<std::uint32_t>(c);
    if (v < 0x80) {
        out.push_back(static_cast<char>(v));
        return;
    }
    int extra;
    unsigned char lead;
    if (v < 0x800)
        extra = 1, lead = 0xC0;
    else if (v < 0x10000)
        extra = 2, lead = 0xE0;
    else if (v < 0x200000)
        extra = 3, lead = 0xF0;
    else if (v < 0x4000000)
        extra = 4, lead = 0xF8;
    else if (v < 0x80000000u)
        extra = 5, lead = 0xFC;
    else
        extra = 6, lead = 0xFE;
    char bytes[7];
    bytes[0] = static_cast<char>(lead | (extra == 6 ? 0 : (v >> (6 * extra))));
    for (int i = 1; i <= extra; ++i)
        bytes[i] = static_cast<char>(0x80 | ((v >> (6 * (extra - i))) & 0x3F));
    out.append(bytes, static_cast<std::size_t>(extra + 1));
}

// Makes room for `needed` characters in a text that only grows by small steps, such as a path
// in a deeply nested file: by a quarter at a time instead of doubling, so that the text and
// its copy being made never take much more than twice what it holds (a string's own growth
// may take three times).
template <class Text>
[[gnu::noinline]] void GrowText(Text& text, std::size_t needed) {
    Text grown;
    grown.reserve(std::max(needed, text.capacity() + text.capacity() / 4));
    grown.append(text);
    text.swap(grown);
}

template <class Text>
inline void MakeRoom(Text& text, std::size_t needed) {
    if (needed > text.capacity())
        GrowText(text, needed);
}

inline void AppendUtf8(std::string& out, const std::wstring& text) {
    MakeRoom(out, out.size() + text.size());
    for (wchar_t c : text)
        AppendUtf8(out, c);
}

inline bool IsAscii(const unsigned char* first, std::size_t count) {
    // Eight bytes at a time, the last eight overlapping the ones before; short texts by byte.
    if (count < 8) {
        unsigned char any = 0;
        for (std::size_t i = 0; i < count; ++i)
            any |= first[i];
        return any < 0x80;
    }
    std::uint64_t any = 0, word;
    for (std::size_t i = 0; i + 8 <= count; i += 8) {
        std::memcpy(&word, first + i, 8);
        any |= word;
    }
    std::memcpy(&word, first + count - 8, 8);
    any |= word;
    return (any & 0x8080808080808080u) == 0;
}

// Appends bytes that each stand for the character of the same value.
inline void AppendLatin1(std::string& out, const unsigned char* first, const unsigned char* last) {
    if (IsAscii(first, static_cast<std::size_t>(last - first))) {
        out.append(reinterpret_cast<const char*>(first), static_cast<std::size_t>(last - first));
        return;
    }
    while (first != last) {
        const unsigned char* run = first;
        while (run != last && *run < 0x80)
            ++run;
        out.append(reinterpret_cast<const char*>(first), static_cast<std::size_t>(run - first));
        for (first = run; first != last && *first >= 0x80; ++first) {
            out.push_back(static_cast<char>(0xC0 | (*first >> 6)));
            out.push_back(static_cast<char>(0x80 | (*first & 0x3F)));
        }
    }
}

inline void AppendBytes(std::string& target, const unsigned char* first, const unsigned char* last) {
    AppendLatin1(target, first, last);
}

inline std::size_t Utf8Length(std::string_view bytes) {
    std::size_t n = 0;
    for (unsigned char b : bytes)
        n += (b & 0xC0) != 0x80;
    return n;
}

inline bool IsAscii(std::string_view bytes) {
    return IsAscii(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Appends the characters of text in the table's form to a wide text. With `grow_slowly` the
// text gets its room as MakeRoom gives it (a path that grows by small steps).
void AppendFromUtf8(std::wstring& out, std::string_view bytes, bool grow_slowly = true) {
    const std::size_t old = out.size();
    if (IsAscii(bytes)) {
        if (grow_slowly)
            MakeRoom(out, old + bytes.size());
        if (bytes.size() <= 16) {
            // A name or a step of a path: widened on the stack and appended, which costs less
            // than filling the room first.
            wchar_t wide[16];
            AppendBytesAt(wide, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
            out.append(wide, bytes.size());
            return;
        }
        out.resize(old + bytes.size());
        AppendBytesAt(out.data() + old, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        return;
    }
    const std::size_t length = Utf8Length(bytes);
    if (grow_slowly)
        MakeRoom(out, old + length);
    out.resize(old + length);
    wchar_t* to = out.data() + old;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* const end = p + bytes.size();
    while (p != end) {
        const unsigned char lead = *p++;
        if (lead < 0x80) {
            *to++ = static_cast<wchar_t>(lead);
            continue;
        }
        int extra = lead >= 0xFE   ? 6
                    : lead >= 0xFC ? 5
                    : lead >= 0xF8 ? 4
                    : lead >= 0xF0 ? 3
                    : lead >= 0xE0 ? 2
                                   : 1;
        std::uint32_t v = extra == 6 ? 0 : (lead & (0x3F >> extra));
        for (; extra > 0 && p != end; --extra)
            v = (v << 6) | (*p++ & 0x3F);
        *to++ = static_cast<wchar_t>(v);
    }
}

inline void AssignFromUtf8(std::wstring& out, std::string_view bytes, bool grow_slowly = true) {
    out.clear();
    AppendFromUtf8(out, bytes, grow_slowly);
}

}  // namespace

// ---- XMLAttributeTable --------------------------------------------------------------------------

XMLAttributeTable::XMLAttributeTable() = default;
XMLAttributeTable::~XMLAttributeTable() = default;
XMLAttributeTable::XMLAttributeTable(XMLAttributeTable&&) noexcept = default;
XMLAttributeTable& XMLAttributeTable::operator=(XMLAttributeTable&&) noexcept = default;

XMLAttributeTable::XMLAttributeTable(const XMLAttributeTable& other)
    : text_(other.text_), records_(other.records_) {
    settled_ = materialized_ = records_.empty();
}

XMLAttributeTable& XMLAttributeTable::operator=(const XMLAttributeTable& other) {
    if (this != &other)
        *this = XMLAttributeTable(other);
    return *this;
}

namespace {

// Code-unit order, as std::wstring compares; inline, since attribute names are short.
inline bool NameLess(const std::wstring& a, const std::wstring& b) {
    const std::size_t n = std::min(a.size(), b.size());
    const wchar_t* x = a.data();
    const wchar_t* y = b.data();
    for (std::size_t i = 0; i < n; ++i)
        if (x[i] != y[i])
            return x[i] < y[i];
    return a.size() < b.size();
}

inline bool NameEqual(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && std::char_traits<wchar_t>::compare(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

void XMLAttributeTable::clear() {
    if (records_.empty() && settled_ && materialized_)
        return;  // nothing to empty (most elements have no attributes)
    text_.clear();
    records_.clear();
    groups_.clear();
    listed_.clear();
    sorted_.clear();
    settled_ = materialized_ = true;
}

void XMLAttributeTable::Add_(std::string_view name, std::string_view value) {
    const std::size_t at = text_.size();
    if (name.size() + value.size() > 0xFFFFFFFFu - at)
        throw std::length_error("XMLAttributeTable: the attributes of one tag exceed 4 GB");
    records_.push_back(Record{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(name.size()),
                              static_cast<std::uint32_t>(at + name.size()),
                              static_cast<std::uint32_t>(value.size())});
    text_.append(name);
    text_.append(value);
    settled_ = materialized_ = false;
}

void XMLAttributeTable::AddBytes_(const unsigned char* name, std::size_t name_length,
                                  const unsigned char* value, std::size_t value_length) {
    const std::size_t at = text_.size();
    if (IsAscii(name, name_length) && IsAscii(value, value_length)) {
        // The common case: the bytes are the form already.
        if (name_length + value_length > 0xFFFFFFFFu - at)
            throw std::length_error("XMLAttributeTable: the attributes of one tag exceed 4 GB");
        text_.resize(at + name_length + value_length);
        std::memcpy(text_.data() + at, name, name_length);
        std::memcpy(text_.data() + at + name_length, value, value_length);
        records_.push_back(Record{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(name_length),
                                  static_cast<std::uint32_t>(at + name_length),
                                  static_cast<std::uint32_t>(value_length)});
        settled_ = materialized_ = false;
        return;
    }
    AppendLatin1(text_, name, name + name_length);
    const std::size_t name_end = text_.size();
    AppendLatin1(text_, value, value + value_length);
    if (text_.size() > 0xFFFFFFFFu) {
        text_.resize(at);
        throw std::length_error("XMLAttributeTable: the attributes of one tag exceed 4 GB");
    }
    records_.push_back(Record{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(name_end - at),
                              static_cast<std::uint32_t>(name_end),
                              static_cast<std::uint32_t>(text_.size() - name_end)});
    settled_ = materialized_ = false;
}

void XMLAttributeTable::AddAsciiTag_(const unsigned char* bytes, const Span* spans, int count) {
    const std::size_t first = spans[0].name;
    const std::size_t length = spans[count - 1].value_end - first;
    if (length > 0xFFFFFFFFu - text_.size())
        throw std::length_error("XMLAttributeTable: the attributes of one tag exceed 4 GB");
    // Offsets in the tag become offsets in the store.
    const std::size_t shift = text_.size() - first;
    text_.append(reinterpret_cast<const char*>(bytes + first), length);
    const std::size_t old = records_.size();
    records_.resize(old + static_cast<std::size_t>(count));
    Record* record = records_.data() + old;
    for (int i = 0; i < count; ++i) {
        const Span& s = spans[i];
        record[i] = Record{
            static_cast<std::uint32_t>(s.name + shift), static_cast<std::uint32_t>(s.name_end - s.name),
            static_cast<std::uint32_t>(s.value + shift), static_cast<std::uint32_t>(s.value_end - s.value)};
    }
    settled_ = materialized_ = false;
}

void XMLAttributeTable::AddAsciiPacked_(const unsigned char* bytes, const Span* spans, int count) {
    std::size_t length = 0;
    for (int i = 0; i < count; ++i)
        length += (spans[i].name_end - spans[i].name) + (spans[i].value_end - spans[i].value);
    std::size_t at = text_.size();
    if (length > 0xFFFFFFFFu - at)
        throw std::length_error("XMLAttributeTable: the attributes of one tag exceed 4 GB");
    text_.resize(at + length);
    const std::size_t old = records_.size();
    records_.resize(old + static_cast<std::size_t>(count));
    Record* record = records_.data() + old;
    for (int i = 0; i < count; ++i) {
        const Span& s = spans[i];
        const std::size_t name_length = s.name_end - s.name, value_length = s.value_end - s.value;
        std::memcpy(text_.data() + at, bytes + s.name, name_length);
        std::memcpy(text_.data() + at + name_length, bytes + s.value, value_length);
        record[i] =
            Record{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(name_length),
                   static_cast<std::uint32_t>(at + name_length), static_cast<std::uint32_t>(value_length)};
        at += name_length + value_length;
    }
    settled_ = materialized_ = false;
}

void XMLAttributeTable::AddLastAgain_(bool drop_last_byte) {
    Record again = records_.back();
    if (drop_last_byte && again.value_length > 0)
        --again.value_length;
    records_.push_back(again);
    settled_ = materialized_ = false;
}

std::string_view XMLAttributeTable::LastValue_() const {
    return ValueOf_(records_.back());
}

namespace {

// The first eight bytes of a name, the first one highest, zeros after a shorter name: keys
// order as the names they come from, and equal keys leave the order to the whole names.
// `readable` is how many bytes from the name's start may be read (the text it lies in goes on).
inline std::uint64_t NameKey(std::string_view name, std::size_t readable) {
    const std::size_t n = std::min<std::size_t>(name.size(), 8);
    if (readable >= 8) {
        // Eight bytes at once, those past the name cleared.
        std::uint64_t word;
        std::memcpy(&word, name.data(), 8);
        word = __builtin_bswap64(word);
        return n == 8 ? word : word & ~(~std::uint64_t{0} >> (8 * n));
    }
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < n; ++i)
        key |= std::uint64_t(static_cast<unsigned char>(name[i])) << (56 - 8 * i);
    return key;
}

using KeyedRecord = std::pair<std::uint64_t, std::uint32_t>;

// Sorts by key, equal keys kept in their order: a byte at a time from the lowest, passing over
// the bytes that are the same in every key (the high bytes of short names).
void RadixSortByKey(std::vector<KeyedRecord>& keyed, std::vector<KeyedRecord>& spare) {
    std::uint64_t all_or = 0, all_and = ~std::uint64_t{0};
    for (const KeyedRecord& k : keyed) {
        all_or |= k.first;
        all_and &= k.first;
    }
    spare.resize(keyed.size());
    for (int shift = 0; shift < 64; shift += 8) {
        if (((all_or ^ all_and) >> shift & 0xFF) == 0)
            continue;
        std::size_t start[257] = {};
        for (const KeyedRecord& k : keyed)
            ++start[(k.first >> shift & 0xFF) + 1];
        for (int b = 0; b < 256; ++b)
            start[b + 1] += start[b];
        for (const KeyedRecord& k : keyed)
            spare[start[k.first >> shift & 0xFF]++] = k;
        keyed.swap(spare);
    }
}

}  // namespace

void XMLAttributeTable::Settle_() const {
    if (settled_)
        return;
    const std::uint32_t n = static_cast<std::uint32_t>(records_.size());
    // The records by name, those of one name in the order they were added: sorted by the key of
    // their name's first bytes, the whole names compared only where keys are equal.
    keyed_.resize(n);
    bool in_order = true;
    for (std::uint32_t i = 0; i < n; ++i) {
        keyed_[i] = {NameKey(NameOf_(records_[i]), text_.size() - records_[i].name_at), i};
        in_order = in_order && (i == 0 || keyed_[i - 1].first < keyed_[i].first);
    }
    if (!in_order) {
        auto by_name = [this](const KeyedRecord& a, const KeyedRecord& b) {
            if (a.first != b.first)
                return a.first < b.first;
            const int order = NameOf_(records_[a.second]).compare(NameOf_(records_[b.second]));
            return order != 0 ? order < 0 : a.second < b.second;
        };
        if (n <= 64) {
            std::sort(keyed_.begin(), keyed_.end(), by_name);
        } else {
            // Many names (a tag of thousands of attributes): by key in linear time, then the
            // runs of equal keys by their whole names.
            RadixSortByKey(keyed_, spare_);
            for (std::uint32_t i = 0; i < n;) {
                std::uint32_t j = i + 1;
                while (j < n && keyed_[j].first == keyed_[i].first)
                    ++j;
                if (j - i > 1)
                    std::sort(keyed_.begin() + i, keyed_.begin() + j, by_name);
                i = j;
            }
        }
    }
    groups_.clear();
    listed_.resize(n);
    for (std::uint32_t i = 0; i < n;) {
        const std::uint32_t first = keyed_[i].second;
        const std::string_view name = NameOf_(records_[first]);
        std::uint32_t j = i + 1;
        while (j < n && keyed_[j].first == keyed_[i].first && NameOf_(records_[keyed_[j].second]) == name)
            ++j;
        groups_.emplace_back(first, keyed_[j - 1].second);
        for (std::uint32_t k = i; k < j; ++k)
            listed_[keyed_[k].second] = first;
        i = j;
    }
    std::size_t kept = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        if (NameOf_(records_[i]) != "/")
            listed_[kept++] = listed_[i];
    listed_.resize(kept);
    settled_ = true;
}

void XMLAttributeTable::Materialize_() const {
    if (materialized_)
        return;
    Settle_();
    std::uint32_t slots = 0;
    for (const auto& group : groups_)
        slots = std::max(slots, group.first + 1);
    if (entries_.size() < slots)
        entries_.resize(slots);
    sorted_.clear();
    sorted_.reserve(groups_.size());
    if (groups_.size() <= 64) {
        for (const auto& [first, last] : groups_) {
            value_type& entry = entries_[first];
            AssignFromUtf8(entry.first, NameOf_(records_[first]), false);
            AssignFromUtf8(entry.second, ValueOf_(records_[last]), false);
            sorted_.push_back(&entry);
        }
        materialized_ = true;
        return;
    }
    // Many entries (a tag of thousands of attributes): written in the order of their places, so
    // that the table and the strings it allocates are walked in address order, not in name
    // order. The scratch list holds per place the last record of the entry that starts there.
    constexpr std::uint64_t kNoEntry = ~std::uint64_t{0};
    spare_.assign(slots, KeyedRecord{kNoEntry, 0});
    for (const auto& [first, last] : groups_)
        spare_[first].first = last;
    for (std::uint32_t place = 0; place < slots; ++place) {
        if (spare_[place].first == kNoEntry)
            continue;
        value_type& entry = entries_[place];
        AssignFromUtf8(entry.first, NameOf_(records_[place]), false);
        AssignFromUtf8(entry.second, ValueOf_(records_[static_cast<std::size_t>(spare_[place].first)]),
                       false);
    }
    for (const auto& group : groups_)
        sorted_.push_back(&entries_[group.first]);
    materialized_ = true;
}

XMLAttributeTable::const_iterator XMLAttributeTable::find(const std::wstring& name) const {
    Materialize_();
    auto it = std::lower_bound(
        sorted_.begin(), sorted_.end(), name,
        [](const value_type* entry, const std::wstring& key) { return NameLess(entry->first, key); });
    if (it == sorted_.end() || !NameEqual((*it)->first, name))
        return end();
    return const_iterator(sorted_.data() + (it - sorted_.begin()));
}

const std::wstring& XMLAttributeTable::at(const std::wstring& name) const {
    const_iterator it = find(name);
    if (it == end())
        throw std::out_of_range("XMLAttributeTable::at: no such attribute");
    return it->second;
}

void XMLAttributeTable::assign(const std::wstring& name, const std::wstring& value) {
    std::string name_bytes, value_bytes;
    AppendUtf8(name_bytes, name);
    AppendUtf8(value_bytes, value);
    Add_(name_bytes, value_bytes);
}

bool operator==(const XMLAttributeTable& a, const XMLAttributeTable& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const auto& x, const auto& y) { return x == y; });
}

// ---- XMLElement ---------------------------------------------------------------------------------

XMLElement::XMLElement(const XMLElement& other)
    : type(other.type),
      path(other.path),
      value(other.value),
      instruction(other.instruction),
      attributes(other.attributes) {}

XMLElement& XMLElement::operator=(const XMLElement& other) {
    if (this != &other) {
        type = other.type;
        path = other.path;
        value = other.value;
        instruction = other.instruction;
        attributes = other.attributes;
    }
    return *this;
}

XMLElement::XMLElement(XMLElement&& other) noexcept
    : type(other.type),
      path(std::move(other.path)),
      value(std::move(other.value)),
      instruction(std::move(other.instruction)),
      attributes(std::move(other.attributes)) {}

XMLElement& XMLElement::operator=(XMLElement&& other) noexcept {
    if (this != &other) {
        type = other.type;
        path = std::move(other.path);
        value = std::move(other.value);
        instruction = std::move(other.instruction);
        attributes = std::move(other.attributes);
    }
    return *this;
}

void XMLElement::Reset(const std::wstring& open_path) {
    type = ElementNone;
    path = open_path;
    value.clear();
    instruction.clear();
    attributes.clear();
}

void XMLElement::AddAttribute(const std::wstring& name, const std::wstring& text) {
    attributes.assign(name, text);
}

void XMLElement::ClearFields_() {
    type = ElementNone;
    value.clear();
    instruction.clear();
    attributes.clear();
}

// ---- XMLParser ----------------------------------------------------------------------------------

// The state of one call of NextElement beside the record: the character rules' flags.
struct XMLParser::Reading {
    explicit Reading(XMLElement& record) : e(record) {}
    void ClearFlags() {
        has_space = in_quote = got_end_quote = doing_attribute = attribute_value = unquoted_slash = false;
    }
    XMLElement& e;
    bool has_space = false;
    bool in_quote = false;
    bool got_end_quote = false;
    bool doing_attribute = false;
    bool attribute_value = false;
    // Whether the last character taken into a start tag was a "/" outside quotes: only such a
    // slash makes the element empty, so a quoted value may end in "/" (path="data/").
    bool unquoted_slash = false;
};

XMLParser::XMLParser() = default;

XMLParser::~XMLParser() {
    Close_();
}

void XMLParser::Close_() {
    if (file_)
        packlib::pak_fclose(file_);
    file_ = nullptr;
}

bool XMLParser::OpenFile(const std::string& name) {
    Close_();
    pushed_back_.clear();
    made_up_end_ = false;
    buffer_pos_ = buffer_end_ = 0;
    // Binary mode: the readers see every byte, so a UTF-16 file keeps its 0x0D bytes.
    file_ = packlib::pak_fopen(name.c_str(), "rb");
    if (!file_) {
        line_number = 0;
        failed = true;
        error_text = L"Unable to open file " + ostra::lark::to_wide_string(name);
        return false;
    }

    // The read-ahead block: the whole file when it is small (most are a few kilobytes, and a
    // block of the full size would be cleared for each of them), else the full size.
    block_size_ = kReadBlock;
    if (packlib::pak_fseek(file_, 0, SEEK_END) == 0) {
        const long length = packlib::pak_ftell(file_);
        if (length >= 0 && static_cast<unsigned long>(length) < kReadBlock)
            block_size_ = static_cast<std::size_t>(length) + 1;  // + 1: the end is seen in one read
        if (packlib::pak_fseek(file_, 0, SEEK_SET) != 0)
            block_size_ = 0;
    }
    if (block_size_ == 0) {
        // Moved to its end and unable to come back: nothing could be read from the start.
        Close_();
        line_number = 0;
        failed = true;
        error_text = L"Unable to open file " + ostra::lark::to_wide_string(name);
        return false;
    }

    encoding_ = Encoding8Bit;
    Refill_();
    const unsigned char* bytes = buffer_.data();
    if (buffer_end_ > 1 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        encoding_ = EncodingUtf16;
    else if (buffer_end_ > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        encoding_ = EncodingUtf8;

    file_name = name;
    open_path_.clear();
    open_path_chars_ = 0;
    error_text.clear();
    line_number = 1;
    failed = false;
    first_char_ = true;
    byte_swap_ = false;
    return true;
}

std::string XMLParser::NarrowText(const std::wstring& text) const {
    if (encoding_ != Encoding8Bit)
        return ostra::lark::to_narrow_string(text);
    std::string bytes(text.size(), '?');
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] >= 0 && text[i] <= 0xFF)
            bytes[i] = static_cast<char>(text[i]);
    return bytes;
}

std::wstring XMLParser::WideText(const std::wstring& text) const {
    return encoding_ == Encoding8Bit ? ostra::lark::to_wide_string(NarrowText(text)) : text;
}

bool XMLParser::Refill_() {
    if (!file_)
        return false;
    // The buffer is longer than a block by kScanSlack bytes, which the scans may read past its
    // end (and then disregard).
    if (buffer_.size() < block_size_ + kScanSlack)
        buffer_.resize(block_size_ + kScanSlack);
    buffer_pos_ = 0;
    buffer_end_ = packlib::pak_fread(buffer_.data(), 1, block_size_, file_);
    return buffer_end_ > 0;
}

inline bool XMLParser::NextByte_(unsigned char& byte) {
    if (buffer_pos_ == buffer_end_ && !Refill_())
        return false;
    byte = buffer_[buffer_pos_++];
    return true;
}

bool XMLParser::ReadUtf8_(wchar_t& c, bool& invalid) {
    for (;;) {
        unsigned char lead;
        if (!NextByte_(lead))
            return false;
        std::uint32_t code = lead;
        if (lead >= 0x80) {
            int extra;
            std::uint32_t minimum;
            if ((lead & 0xE0) == 0xC0) {
                extra = 1, code = lead & 0x1F, minimum = 0x80;
            } else if ((lead & 0xF0) == 0xE0) {
                extra = 2, code = lead & 0x0F, minimum = 0x800;
            } else if ((lead & 0xF8) == 0xF0) {
                extra = 3, code = lead & 0x07, minimum = 0x10000;
            } else if ((lead & 0xFC) == 0xF8) {
                extra = 4, code = lead & 0x03, minimum = 0x200000;
            } else if ((lead & 0xFE) == 0xFC) {
                extra = 5, code = lead & 0x01, minimum = 0x4000000;
            } else {
                invalid = true;
                return false;
            }
            for (int i = 0; i < extra; ++i) {
                unsigned char next;
                if (!NextByte_(next) || (next & 0xC0) != 0x80) {
                    invalid = true;
                    return false;
                }
                code = (code << 6) | (next & 0x3F);
            }
            if (code < minimum || (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE || code == 0xFFFF) {
                invalid = true;
                return false;
            }
        }
        if (first_char_) {
            first_char_ = false;
            if (code == 0xFEFF)
                continue;  // the byte-order mark
        }
        // Wide text holds whole code points; beyond Unicode becomes the replacement character.
        if (code > 0x10FFFF)
            code = 0xFFFD;
        c = static_cast<wchar_t>(code);
        return true;
    }
}

bool XMLParser::ReadUtf16_(wchar_t& c, bool& invalid) {
    auto unit = [this](std::uint16_t& u) {
        unsigned char a, b;
        if (!NextByte_(a) || !NextByte_(b))
            return false;
        u = byte_swap_ ? static_cast<std::uint16_t>((a << 8) | b) : static_cast<std::uint16_t>((b << 8) | a);
        return true;
    };
    std::uint16_t u;
    if (!unit(u))
        return false;
    if (first_char_) {
        first_char_ = false;
        if (u == 0xFEFF || u == 0xFFFE) {
            byte_swap_ = (u == 0xFFFE);
            if (!unit(u))
                return false;
        }
    }
    if ((u & 0xFC00) == 0xD800) {
        // A high surrogate needs its low half; the pair becomes one code point.
        std::uint16_t low;
        if (!unit(low) || (low & 0xFC00) != 0xDC00) {
            invalid = true;
            return false;
        }
        c = static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
        return true;
    }
    c = static_cast<wchar_t>(u);
    return true;
}

inline bool XMLParser::ReadChar_(wchar_t& c, bool& invalid) {
    if (!pushed_back_.empty()) {
        c = pushed_back_.back();
        pushed_back_.pop_back();
        return true;
    }
    if (!file_)
        return false;
    switch (encoding_) {
        case Encoding8Bit: {
            unsigned char byte;
            if (!NextByte_(byte))
                return false;
            c = byte;
            return true;
        }
        case EncodingUtf8:
            return ReadUtf8_(c, invalid);
        case EncodingUtf16:
            return ReadUtf16_(c, invalid);
    }
    return false;
}

bool XMLParser::Fail_(const wchar_t* text) {
    failed = true;
    error_text = text;
    return false;
}

bool XMLParser::Fail_(const std::wstring& text) {
    failed = true;
    error_text = text;
    return false;
}

void XMLParser::CommitAttribute_(XMLElement& e) {
    DecodeInPlace(pending_name_);
    DecodeInPlace(pending_value_);
    e.attributes.Add_(pending_name_, pending_value_);
    pending_name_.clear();
    pending_value_.clear();
    last_pending_ = false;
}

bool XMLParser::Finish_(XMLElement& e) {
    if (!pending_name_.empty())
        CommitAttribute_(e);
    DecodeInPlace(e.value);
    return true;
}

bool XMLParser::FinishStartTag_(XMLElement& e, bool unquoted_slash) {
    bool empty = false;
    if (pending_name_.size() == 1 && pending_name_[0] == '/') {
        empty = true;
    } else if (!pending_name_.empty()) {
        DecodeInPlace(pending_name_);
        DecodeInPlace(pending_value_);
        e.attributes.Add_(pending_name_, pending_value_);
        last_pending_ = true;
        pending_name_.clear();
        pending_value_.clear();
    }
    if (last_pending_) {
        // The attribute was the last one added, so its entry holds the value just stored.
        const std::string_view stored = e.attributes.LastValue_();
        if (unquoted_slash && !stored.empty() && stored.back() == '/') {
            // The value is decoded already: only the slash goes, and the attribute is added
            // again with the rest.
            e.attributes.AddLastAgain_(true);
            empty = true;
        }
    } else if (unquoted_slash && !e.value.empty() && e.value.back() == L'/') {
        e.value.pop_back();
        empty = true;
    }
    return CloseStartTag_(e, empty);
}

void XMLParser::PushPath_(const std::wstring& name) {
    MakeRoom(open_path_, open_path_.size() + 1 + name.size());
    if (!open_path_.empty()) {
        open_path_.push_back('/');
        ++open_path_chars_;
    }
    const std::size_t before = open_path_.size();
    AppendUtf8(open_path_, name);
    open_path_chars_ += name.size();
    made_up_length_ = open_path_.size() - before;
    made_up_chars_ = name.size();
}

void XMLParser::PushPathBytes_(const unsigned char* name, std::size_t length) {
    MakeRoom(open_path_, open_path_.size() + 1 + 2 * length);
    if (!open_path_.empty()) {
        open_path_.push_back('/');
        ++open_path_chars_;
    }
    const std::size_t before = open_path_.size();
    AppendLatin1(open_path_, name, name + length);
    open_path_chars_ += length;
    made_up_length_ = open_path_.size() - before;
    made_up_chars_ = length;
}

bool XMLParser::ClosePlainStartTag_(bool empty, const unsigned char* name, std::size_t length) {
    // Read whole from the buffer: the name reads back as itself, nothing is pending and nothing
    // needs decoding.
    made_up_end_ = empty;
    made_up_decode_ = false;
    PushPathBytes_(name, length);
    return true;
}

bool XMLParser::CloseStartTag_(XMLElement& e, bool empty) {
    if (empty) {
        // The matching end tag comes next. A name that reads back as itself in an end tag
        // (no blank, control character, quote, bracket or slash) is closed directly by the
        // next call; any other goes back to the input to be read by the character rules.
        bool plain = !e.value.empty();
        for (wchar_t c : e.value)
            if (static_cast<std::uint32_t>(c) <= 0x20 || c == L'"' || c == L'<' || c == L'>' || c == L'/')
                plain = false;
        if (plain) {
            made_up_end_ = true;
            made_up_decode_ = true;
        } else {
            pushed_back_.push_back(L'>');
            for (auto it = e.value.rbegin(); it != e.value.rend(); ++it)
                pushed_back_.push_back(*it);
            pushed_back_.push_back(L'/');
            pushed_back_.push_back(L'<');
        }
        pending_name_.clear();
    }
    PushPath_(e.value);
    return Finish_(e);
}

bool XMLParser::FinishEndTag_(XMLElement& e) {
    const std::size_t slash = open_path_.rfind('/');
    if (slash == std::string::npos && open_path_.empty())
        return Fail_(L"Unexpected End");
    const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
    // Names are mostly ASCII, whose characters are their bytes in the path.
    bool ascii = true;
    for (wchar_t c : e.value)
        ascii = ascii && static_cast<std::uint32_t>(c) < 0x80;
    bool same;
    if (ascii) {
        same = open_path_.size() - start == e.value.size();
        for (std::size_t i = 0; same && i < e.value.size(); ++i)
            same =
                static_cast<unsigned char>(open_path_[start + i]) == static_cast<unsigned char>(e.value[i]);
    } else {
        end_name_.clear();
        AppendUtf8(end_name_, e.value);
        same = open_path_.compare(start, std::string::npos, end_name_) == 0;
    }
    if (!same) {
        std::wstring open_name;
        AppendFromUtf8(open_name, std::string_view(open_path_).substr(start));
        return Fail_(L"End '" + e.value + L"' Doesn't Match Start '" + open_name + L"'");
    }
    open_path_.resize(slash == std::string::npos ? 0 : slash);
    open_path_chars_ -= e.value.size() + (slash == std::string::npos ? 0 : 1);
    return Finish_(e);
}

bool XMLParser::MadeUpEndTag_(XMLElement& e) {
    // The innermost open element is the empty one, and its plain name matches itself. A plain
    // name holds no "/", so it is the last made_up_length_ bytes of the path.
    const std::size_t start = open_path_.size() - made_up_length_;
    e.type = ElementEnd;
    // The record's path was just made the open path's characters: the name is its end.
    e.value.assign(e.path, e.path.size() - made_up_chars_, made_up_chars_);
    open_path_.resize(start == 0 ? 0 : start - 1);
    open_path_chars_ -= e.value.size() + (start == 0 ? 0 : 1);
    if (made_up_decode_)
        DecodeInPlace(e.value);
    return true;
}

namespace {

// Bytes of the read-ahead buffer by their role in a tag, for the 8-bit and the UTF-8 reader
// (which takes bytes from 0x80 up to the character rules).
enum : unsigned char {
    kNameByte = 1,        // a character of a name: above the blank, without a rule of its own
    kSpaceByte = 2,       // white space
    kQuotedByte = 4,      // a character inside quotes other than the quote
    kQuotedPlainByte = 8  // the same except the line feed, which the line count needs
};

struct ByteClasses {
    unsigned char of[256];
};

constexpr ByteClasses MakeByteClasses(bool utf8) {
    ByteClasses classes{};
    for (int b = 0; b < 256; ++b) {
        unsigned char k = 0;
        if (utf8 && b >= 0x80) {
            classes.of[b] = 0;
            continue;
        }
        if (b > 0x20 && b != '"' && b != '<' && b != '>' && b != '/' && b != '?' && b != '=')
            k |= kNameByte;
        if (b == ' ' || (b >= 0x09 && b <= 0x0D))
            k |= kSpaceByte;
        if (b != '"')
            k |= kQuotedByte;
        if (b != '"' && b != '\n')
            k |= kQuotedPlainByte;
        classes.of[b] = k;
    }
    return classes;
}

constexpr ByteClasses kBytes8Bit = MakeByteClasses(false);
constexpr ByteClasses kBytesUtf8 = MakeByteClasses(true);

// The end of the run of name bytes that starts at p. The UTF-8 reader stops at every byte
// from 0x80 up.
inline std::size_t ScanName(const unsigned char* bytes, std::size_t p, std::size_t end, bool utf8) {
    const unsigned char* const of = (utf8 ? kBytesUtf8 : kBytes8Bit).of;
    while (p < end && (of[bytes[p]] & kNameByte))
        ++p;
    return p;
}

// The end of the run of bytes inside quotes that starts at p (up to the closing quote, or for
// the UTF-8 reader a byte from 0x80 up); adds the line feeds in the run to lines. Sixteen bytes
// at a time: `bytes` has kScanSlack readable bytes past `end`.
inline std::size_t ScanQuoted(const unsigned char* bytes, std::size_t p, std::size_t end, bool utf8,
                              int& lines) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i line_feed = _mm_set1_epi8('\n');
    while (p < end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
        __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, line_feed));
        if (utf8)
            stop = _mm_or_si128(stop, _mm_cmplt_epi8(v, _mm_setzero_si128()));  // from 0x80 up
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
        if (mask == 0) {
            p += 16;
            continue;
        }
        p += static_cast<std::size_t>(__builtin_ctz(mask));
        if (p >= end || bytes[p] != '\n')
            break;
        ++lines;
        ++p;
    }
    return std::min(p, end);
}

}  // namespace

// A whole start or end tag of the common form, read straight from the read-ahead buffer:
// "<name", then attributes each as one blank run, a name, "=" and a double-quoted value, then
// optional white space and ">", "/>". The results are those the character rules give; -1
// leaves the input untouched for them (another form, a tag that crosses the end of the buffer,
// a UTF-8 sequence above ASCII).
int XMLParser::FastTag_(XMLElement& e) {
    const unsigned char* const bytes = buffer_.data();
    const unsigned char* const of = (encoding_ == Encoding8Bit ? kBytes8Bit : kBytesUtf8).of;
    const std::size_t end = buffer_end_;
    std::size_t p = buffer_pos_ + 1;  // past "<"
    int lines = 0;
    auto skip_space = [&] {
        const std::size_t from = p;
        while (p < end && (of[bytes[p]] & kSpaceByte)) {
            if (bytes[p] == '\n')
                ++lines;
            ++p;
        }
        return p != from;
    };
    const bool utf8 = encoding_ != Encoding8Bit;
    auto skip_name = [&] {
        const std::size_t from = p;
        p = ScanName(bytes, p, end, utf8);
        return p != from;
    };

    if (p < end && bytes[p] == '/') {
        ++p;
        const std::size_t name = p;
        if (!skip_name())
            return -1;
        const std::size_t name_end = p;
        skip_space();
        if (p >= end || bytes[p] != '>')
            return -1;
        e.type = ElementEnd;
        AppendBytes(e.value, bytes + name, bytes + name_end);
        line_number += lines;
        buffer_pos_ = p + 1;
        return FinishEndTag_(e) ? 1 : 0;
    }

    const std::size_t name = p;
    if (!skip_name() || bytes[name] == '!')
        return -1;
    const std::size_t name_end = p;

    constexpr int kMaxAttributes = 32;
    XMLAttributeTable::Span spans[kMaxAttributes];
    int count = 0;
    bool slash_after_space = false;  // "... />": the slash starts a pending attribute of its own
    bool slash_direct = false;       // "name/>" or "value"/>": the slash ends the name or the value
    for (;;) {
        const bool space = skip_space();
        if (p >= end)
            return -1;
        if (bytes[p] == '>')
            break;
        if (bytes[p] == '/') {
            if (p + 1 >= end || bytes[p + 1] != '>')
                return -1;
            (space ? slash_after_space : slash_direct) = true;
            ++p;
            break;
        }
        if (!space || count == kMaxAttributes)
            return -1;
        XMLAttributeTable::Span& span = spans[count++];
        span.name = p;
        if (!skip_name())
            return -1;
        span.name_end = p;
        if (p + 1 >= end || bytes[p] != '=' || bytes[p + 1] != '"')
            return -1;
        p += 2;
        span.value = p;
        p = ScanQuoted(bytes, p, end, utf8, lines);
        if (p >= end || bytes[p] != '"')
            return -1;
        span.value_end = p++;
    }

    // The tag is whole: take it as the character rules would.
    e.type = ElementStart;
    AppendBytes(e.value, bytes + name, bytes + name_end);
    line_number += lines;
    buffer_pos_ = p + 1;
    if (!std::memchr(bytes + name, '&', p - name)) {
        // Nothing to decode: the attributes go straight into the record. Each is committed by
        // what follows it; the last one, followed by "/>", is taken with the slash and then
        // again without it, as the character rules do.
        if (count > 0 && IsAscii(bytes + spans[0].name, spans[count - 1].value_end - spans[0].name)) {
            e.attributes.AddAsciiTag_(bytes, spans, count);
        } else {
            for (int i = 0; i < count; ++i) {
                e.attributes.AddBytes_(bytes + spans[i].name, spans[i].name_end - spans[i].name,
                                       bytes + spans[i].value, spans[i].value_end - spans[i].value);
            }
        }
        if (count > 0 && slash_direct)
            e.attributes.AddLastAgain_(false);
        return ClosePlainStartTag_(slash_direct || slash_after_space, bytes + name, name_end - name);
    }
    for (int i = 0; i < count; ++i) {
        pending_name_.clear();
        pending_value_.clear();
        AppendLatin1(pending_name_, bytes + spans[i].name, bytes + spans[i].name_end);
        AppendLatin1(pending_value_, bytes + spans[i].value, bytes + spans[i].value_end);
        // Each attribute is committed by the blank before the next one; the last one is left
        // pending for ">" unless a blank and "/" follow it.
        if (i + 1 < count || slash_after_space)
            CommitAttribute_(e);
    }
    if (slash_direct) {
        if (count == 0)
            e.value.push_back(L'/');
        else
            pending_value_.push_back('/');
    }
    if (slash_after_space)
        pending_name_.assign(1, '/');
    return FinishStartTag_(e, slash_direct || slash_after_space) ? 1 : 0;
}

// Whole attributes of the form name="value" that follow white space in a start tag, each with
// the white space after it, taken from the read-ahead buffer with the effect the character
// rules have: the blank before a name commits the attribute under way (or starts the first),
// the name, "=" and the quoted value become the pending attribute. It stops before anything
// else (another form, a character the UTF-8 reader must decode, the end of the buffer) and
// leaves it to the rules, with the flags as they would have them.
void XMLParser::TakeAttributes_(Reading& r) {
    XMLElement& e = r.e;
    bool& has_space = r.has_space;
    bool& doing_attribute = r.doing_attribute;
    bool& attribute_value = r.attribute_value;
    bool& got_end_quote = r.got_end_quote;
    bool& unquoted_slash = r.unquoted_slash;
    const bool utf8 = encoding_ != Encoding8Bit;
    const unsigned char* const of = (utf8 ? kBytesUtf8 : kBytes8Bit).of;
    const unsigned char* const bytes = buffer_.data();
    const std::size_t end = buffer_end_;
    std::size_t p = buffer_pos_;
    // The attribute taken last stays in the buffer until the next one commits it or the take ends
    // (it becomes the pending attribute). The committed ones gather in a batch that goes into the
    // table in one piece where none holds "&" or a byte from 0x80 up, else one by one.
    XMLAttributeTable::Span taken{};
    bool holding = false;
    constexpr int kBatch = 64;
    XMLAttributeTable::Span batch[kBatch];
    int batched = 0;
    auto commit_batch = [&] {
        if (batched == 0)
            return;
        const std::size_t first = batch[0].name, last = batch[batched - 1].value_end;
        if (!std::memchr(bytes + first, '&', last - first) && IsAscii(bytes + first, last - first)) {
            e.attributes.AddAsciiPacked_(bytes, batch, batched);
        } else {
            for (int i = 0; i < batched; ++i) {
                const XMLAttributeTable::Span& a = batch[i];
                if (std::memchr(bytes + a.name, '&', a.value_end - a.name)) {
                    AppendLatin1(pending_name_, bytes + a.name, bytes + a.name_end);
                    AppendLatin1(pending_value_, bytes + a.value, bytes + a.value_end);
                    CommitAttribute_(e);
                } else {
                    e.attributes.AddBytes_(bytes + a.name, a.name_end - a.name, bytes + a.value,
                                           a.value_end - a.value);
                }
            }
        }
        batched = 0;
        last_pending_ = false;
    };
    auto hold_as_pending = [&] {
        commit_batch();
        if (holding) {
            AppendLatin1(pending_name_, bytes + taken.name, bytes + taken.name_end);
            AppendLatin1(pending_value_, bytes + taken.value, bytes + taken.value_end);
            holding = false;
        }
    };
    while (has_space && p < end) {
        const std::size_t name_end = ScanName(bytes, p, end, utf8);
        if (name_end == p || name_end + 1 >= end || bytes[name_end] != '=' || bytes[name_end + 1] != '"')
            break;
        int lines = 0;
        const std::size_t value_end = ScanQuoted(bytes, name_end + 2, end, utf8, lines);
        if (value_end >= end || bytes[value_end] != '"')
            break;
        // The blank before the name, as the rules see it at the name's first character.
        if (!doing_attribute) {
            doing_attribute = true;
        } else if (holding) {
            if (batched == kBatch)
                commit_batch();
            batch[batched++] = taken;
            holding = false;
        } else if (!attribute_value || !pending_value_.empty() || got_end_quote) {
            CommitAttribute_(e);
        } else {
            break;  // "= name": the name would go on the value begun by "="
        }
        taken = {p, name_end, name_end + 2, value_end};
        holding = true;
        attribute_value = true;
        got_end_quote = true;
        unquoted_slash = false;
        line_number += lines;
        p = value_end + 1;
        const std::size_t blank = p;
        while (p < end && (of[bytes[p]] & kSpaceByte)) {
            if (bytes[p] == '\n')
                ++line_number;
            ++p;
        }
        has_space = p != blank;
        buffer_pos_ = p;
    }
    hold_as_pending();
}

void XMLParser::ResetRecord_(XMLElement& e) {
    // Since the previous element the open path has grown by one element or lost some: the
    // path left in the record is a prefix of the new one, or the new one a prefix of it.
    if (&e == given_record_ && e.path.data() == given_path_data_ && e.path.size() == given_path_size_) {
        if (open_path_chars_ >= e.path.size())
            AppendFromUtf8(e.path, std::string_view(open_path_).substr(given_path_bytes_));
        else
            e.path.resize(open_path_chars_);
    } else {
        AssignFromUtf8(e.path, open_path_);
    }
    e.ClearFields_();
    given_record_ = &e;
    given_path_data_ = e.path.data();
    given_path_size_ = e.path.size();
    given_path_bytes_ = open_path_.size();
}

// Makes room for the rest of a quoted text that goes on past the read-ahead buffer: the file is
// scanned ahead to the next quote byte and put back, so that a long value is built in one
// allocation instead of growing by doubling (which would need up to three times its size at
// once). Every character takes at least one byte, so the count of bytes is enough room.
template <class Text>
void XMLParser::ReserveQuoted_(Text& target, std::size_t in_buffer) {
    const long start = packlib::pak_ftell(file_);
    if (start < 0)
        return;
    std::vector<unsigned char> block(block_size_);
    std::size_t ahead = 0;
    for (;;) {
        const std::size_t n = packlib::pak_fread(block.data(), 1, block.size(), file_);
        if (n == 0)
            break;
        const void* quote = std::memchr(block.data(), '"', n);
        ahead +=
            quote ? static_cast<std::size_t>(static_cast<const unsigned char*>(quote) - block.data()) : n;
        if (quote)
            break;
    }
    if (packlib::pak_fseek(file_, start, SEEK_SET) != 0) {
        failed = true;  // the file cannot be put back: stop rather than read on from elsewhere
        error_text = L"Unable to read file " + ostra::lark::to_wide_string(file_name);
        return;
    }
    target.reserve(target.size() + in_buffer + ahead + 1);  // 1: a slash the rules may add
}

namespace {

// What a fast path or a character rule tells NextElement: read on, or return false or true.
enum : int { kReadOn = -1, kReturnFalse = 0, kReturnTrue = 1 };

inline int Answer(bool result) {
    return result ? kReturnTrue : kReturnFalse;
}

// The classes of the characters outside quotes, for the character rules' table.
enum CharacterClass : unsigned char { kVisible, kOpen, kClose, kSlash, kQuestion, kSpace, kControl };

constexpr std::array<CharacterClass, 128> kCharacterClasses = [] {
    std::array<CharacterClass, 128> classes{};
    for (int c = 0; c < 128; ++c)
        classes[c] = c > 0x20 ? kVisible : kControl;
    for (int c = 0x09; c <= 0x0D; ++c)
        classes[c] = kSpace;
    classes[' '] = kSpace;
    classes['<'] = kOpen;
    classes['>'] = kClose;
    classes['/'] = kSlash;
    classes['?'] = kQuestion;
    return classes;
}();

inline CharacterClass ClassOf(wchar_t c) {
    const std::uint32_t v = static_cast<std::uint32_t>(c);
    return v < 128 ? kCharacterClasses[v] : kVisible;
}

}  // namespace

// Empties the record and the pending attribute: a comment ends and reading starts over.
void XMLParser::Restart_(Reading& r) {
    ResetRecord_(r.e);
    r.ClearFlags();
    pending_name_.clear();
    pending_value_.clear();
    last_pending_ = false;
}

// Rule 12: a character that goes into the element's name, its text or an attribute.
void XMLParser::Process_(Reading& r, wchar_t c) {
    XMLElement& e = r.e;
    if (e.type == ElementNone)
        e.type = ElementText;
    if (e.type != ElementStart) {
        if (r.has_space) {
            e.value.push_back(L' ');
            r.has_space = false;
        }
        e.value.push_back(c);
        return;
    }
    if (r.has_space) {
        if (!r.doing_attribute) {
            r.doing_attribute = true;
            r.attribute_value = false;
        } else if ((!r.attribute_value && c != L'=') ||
                   (r.attribute_value && (!pending_value_.empty() || r.got_end_quote))) {
            CommitAttribute_(e);
            r.attribute_value = false;
        }
        r.has_space = false;
    }
    r.unquoted_slash = (c == L'/' && !r.in_quote);
    if (!r.doing_attribute) {
        e.value.push_back(c);
    } else if (c == L'=' && !r.in_quote) {
        r.attribute_value = true;
        r.got_end_quote = false;
    } else if (r.attribute_value) {
        AppendUtf8(pending_value_, c);
    } else {
        AppendUtf8(pending_name_, c);
    }
}

// ---- The fast paths --------------------------------------------------------------------------
//
// Runs of plain characters taken straight from the read-ahead buffer: white space and whole tags
// between elements, quoted stretches and names of a start tag, text, a comment's body. Each
// takes exactly what the character rules would, and leaves every other character to them.

// A comment's body up to its next ">", which the rules take to see whether it ends the comment.
int XMLParser::FastCommentBody_(Reading& r) {
    const bool utf8 = encoding_ != Encoding8Bit;
    std::size_t pos = buffer_pos_;
    while (pos < buffer_end_) {
        const unsigned char b = buffer_[pos];
        if (b == '>' || (utf8 && b >= 0x80))
            break;
        if (b == '\n')
            ++line_number;
        ++pos;
    }
    AppendBytes(r.e.instruction, buffer_.data() + buffer_pos_, buffer_.data() + pos);
    buffer_pos_ = pos;
    return kReadOn;
}

// Whole attributes after white space, as in a tag too long for FastTag_.
int XMLParser::FastAttributes_(Reading& r) {
    TakeAttributes_(r);
    return kReadOn;
}

// White space between elements, then a whole tag when FastTag_ can take it.
int XMLParser::FastBetweenElements_(Reading& r) {
    std::size_t pos = buffer_pos_;
    while (pos < buffer_end_) {
        const unsigned char b = buffer_[pos];
        if (b != ' ' && (b < 0x09 || b > 0x0D))
            break;
        if (b == '\n')
            ++line_number;
        ++pos;
    }
    buffer_pos_ = pos;
    if (pos < buffer_end_ && buffer_[pos] == '<')
        return FastTag_(r.e);
    return kReadOn;
}

// A stretch inside quotes in a start tag, into the name, the pending attribute's name or value.
int XMLParser::FastQuoted_(Reading& r) {
    const unsigned char limit = encoding_ == Encoding8Bit ? 0xFF : 0x7F;
    std::size_t pos = buffer_pos_;
    while (pos < buffer_end_) {
        const unsigned char b = buffer_[pos];
        if (b == '"' || b == '\n' || b > limit)
            break;
        ++pos;
    }
    if (pos != buffer_pos_)
        r.unquoted_slash = false;
    auto take = [&](auto& target) {
        // A text that must grow and goes on past the buffer gets its whole room at once.
        if (target.capacity() - target.size() < pos - buffer_pos_ &&
            !std::memchr(buffer_.data() + pos, '"', buffer_end_ - pos)) {
            ReserveQuoted_(target, buffer_end_ - buffer_pos_);
            if (failed)
                return false;
        }
        AppendBytes(target, buffer_.data() + buffer_pos_, buffer_.data() + pos);
        return true;
    };
    if (!(r.doing_attribute ? take(r.attribute_value ? pending_value_ : pending_name_) : take(r.e.value)))
        return kReturnFalse;
    buffer_pos_ = pos;
    return kReadOn;
}

// Names and unquoted values of a start tag whose name has begun; every character with a rule of
// its own stops.
int XMLParser::FastNames_(Reading& r) {
    if (r.e.value.empty())
        return kReadOn;
    const unsigned char limit = encoding_ == Encoding8Bit ? 0xFF : 0x7F;
    std::size_t pos = buffer_pos_;
    while (pos < buffer_end_) {
        const unsigned char b = buffer_[pos];
        if (b <= 0x20 || b > limit || b == '"' || b == '<' || b == '>' || b == '/' || b == '?' || b == '=')
            break;
        ++pos;
    }
    if (pos != buffer_pos_)
        r.unquoted_slash = false;
    const unsigned char* const from = buffer_.data() + buffer_pos_;
    if (!r.doing_attribute)
        AppendBytes(r.e.value, from, buffer_.data() + pos);
    else
        AppendBytes(r.attribute_value ? pending_value_ : pending_name_, from, buffer_.data() + pos);
    buffer_pos_ = pos;
    return kReadOn;
}

// Text, its white space runs collapsed to one blank; "<" ends it and stays in the input for the
// next element.
int XMLParser::FastText_(Reading& r) {
    const unsigned char limit = encoding_ == Encoding8Bit ? 0xFF : 0x7F;
    XMLElement& e = r.e;
    std::size_t pos = buffer_pos_;
    while (pos < buffer_end_) {
        const unsigned char b = buffer_[pos];
        if (b > 0x20 && b != '<' && b != '>' && b != '"' && b <= limit) {
            if (r.has_space) {
                e.value.push_back(L' ');
                r.has_space = false;
            }
            std::size_t end = pos + 1;
            while (end < buffer_end_) {
                const unsigned char n = buffer_[end];
                if (n <= 0x20 || n == '<' || n == '>' || n == '"' || n > limit)
                    break;
                ++end;
            }
            AppendBytes(e.value, buffer_.data() + pos, buffer_.data() + end);
            pos = end;
        } else if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
            if (b == '\n')
                ++line_number;
            r.has_space = true;
            ++pos;
        } else {
            break;
        }
    }
    buffer_pos_ = pos;
    if (pos < buffer_end_ && buffer_[pos] == '<')
        return Answer(Finish_(e));
    return kReadOn;
}

// The fast path for the element's type and the flags has_space (2) and in_quote (1); null where
// none applies.
const XMLParser::FastPath XMLParser::kFastPaths[6][4] = {
    // ElementNone: between elements.
    {&XMLParser::FastBetweenElements_, &XMLParser::FastBetweenElements_, nullptr, nullptr},
    // ElementStart: names, quoted stretches, whole attributes after white space.
    {&XMLParser::FastNames_, &XMLParser::FastQuoted_, &XMLParser::FastAttributes_, nullptr},
    // ElementEnd: the character rules alone.
    {nullptr, nullptr, nullptr, nullptr},
    // ElementText: text outside quotes.
    {&XMLParser::FastText_, nullptr, nullptr, nullptr},
    // ElementInstruction: the character rules alone.
    {nullptr, nullptr, nullptr, nullptr},
    // ElementComment: the body, whatever the flags.
    {&XMLParser::FastCommentBody_, &XMLParser::FastCommentBody_, &XMLParser::FastCommentBody_,
     &XMLParser::FastCommentBody_},
};

// ---- The character rules -------------------------------------------------------------------

// Rules 1 and 2: inside a comment or an instruction every character is taken as it is.
int XMLParser::CommentRule_(Reading& r, wchar_t c) {
    r.e.instruction.push_back(c);
    if (c == L'>' && EndsWith(r.e.instruction, L"-->", 3))
        Restart_(r);
    return kReadOn;
}

int XMLParser::InstructionRule_(Reading& r, wchar_t c) {
    XMLElement& e = r.e;
    std::wstring& target = (e.instruction.empty() && !IsSpace(c)) ? e.value : e.instruction;
    target.push_back(c);
    if (c == L'>' && EndsWith(target, L"?>", 2)) {
        target.resize(target.size() - 2);
        return Answer(Finish_(e));
    }
    return kReadOn;
}

// Rule 3: a quote toggles the quotation; it stays in text and vanishes from tags.
int XMLParser::QuoteRule_(Reading& r, wchar_t c) {
    r.in_quote = !r.in_quote;
    if (!r.in_quote)
        r.got_end_quote = true;
    if (r.e.type == ElementNone || r.e.type == ElementText)
        Process_(r, c);
    return kReadOn;
}

// Rules 5 to 11 for the characters outside quotes, by class.
int XMLParser::OpenRule_(Reading& r, wchar_t c) {
    XMLElement& e = r.e;
    if (e.type == ElementText) {
        pushed_back_.push_back(c);
        return Answer(Finish_(e));
    }
    if (e.type != ElementNone)
        return Answer(Fail_(L"Unexpected '<'"));
    e.type = ElementStart;
    return kReadOn;
}

int XMLParser::CloseRule_(Reading& r, wchar_t) {
    if (r.e.type == ElementStart)
        return Answer(FinishStartTag_(r.e, r.unquoted_slash));
    if (r.e.type == ElementEnd)
        return Answer(FinishEndTag_(r.e));
    return Answer(Fail_(L"Unexpected '>'"));
}

// "/" and "?" right after "<" make an end tag or an instruction; elsewhere they are characters.
int XMLParser::SlashRule_(Reading& r, wchar_t c) {
    if (r.e.type == ElementStart && r.e.value.empty()) {
        r.e.type = ElementEnd;
        return kReadOn;
    }
    return VisibleRule_(r, c);
}

int XMLParser::QuestionRule_(Reading& r, wchar_t c) {
    if (r.e.type == ElementStart && r.e.value.empty()) {
        r.e.type = ElementInstruction;
        return kReadOn;
    }
    return VisibleRule_(r, c);
}

int XMLParser::SpaceRule_(Reading& r, wchar_t) {
    XMLElement& e = r.e;
    if (!e.value.empty())
        r.has_space = true;
    if (e.type == ElementStart && e.value.size() == 3 && e.value == L"!--")
        e.type = ElementComment;
    return kReadOn;
}

int XMLParser::VisibleRule_(Reading& r, wchar_t c) {
    Process_(r, c);
    return kReadOn;
}

int XMLParser::ControlRule_(Reading&, wchar_t) {
    return Answer(Fail_(L"Illegal Character"));
}

// The rule of each class of character outside quotes (CharacterClass order).
const XMLParser::CharacterRule XMLParser::kCharacterRules[7] = {
    &XMLParser::VisibleRule_,  &XMLParser::OpenRule_,  &XMLParser::CloseRule_,   &XMLParser::SlashRule_,
    &XMLParser::QuestionRule_, &XMLParser::SpaceRule_, &XMLParser::ControlRule_,
};

int XMLParser::CharacterRuleFor_(Reading& r, wchar_t c) {
    if (r.e.type == ElementComment)
        return CommentRule_(r, c);
    if (r.e.type == ElementInstruction)
        return InstructionRule_(r, c);
    if (c == L'"')
        return QuoteRule_(r, c);
    if (r.in_quote)
        return VisibleRule_(r, c);  // rule 4: white space included
    return (this->*kCharacterRules[ClassOf(c)])(r, c);
}

bool XMLParser::NextElement(XMLElement* element) {
    if (failed)
        return false;
    XMLElement& e = *element;
    ResetRecord_(e);
    if (made_up_end_) {
        made_up_end_ = false;
        return MadeUpEndTag_(e);
    }
    Reading r(e);
    pending_name_.clear();
    pending_value_.clear();
    last_pending_ = false;
    const bool fast_encoding = encoding_ == Encoding8Bit || encoding_ == EncodingUtf8;
    for (;;) {
        if (fast_encoding && pushed_back_.empty() && buffer_pos_ < buffer_end_ &&
            (encoding_ == Encoding8Bit || !first_char_)) {
            const FastPath fast = kFastPaths[e.type][(r.has_space ? 2 : 0) + (r.in_quote ? 1 : 0)];
            if (fast) {
                const int result = (this->*fast)(r);
                if (result != kReadOn)
                    return result == kReturnTrue;
            }
        }

        wchar_t c;
        bool invalid = false;
        if (!ReadChar_(c, invalid)) {
            if (invalid)
                Fail_(L"Illegal Character");
            if (e.type != ElementNone)
                Fail_(L"Unexpected End of File");
            return false;
        }
        if (c == L'\n')
            ++line_number;
        const int result = CharacterRuleFor_(r, c);
        if (result != kReadOn)
            return result == kReturnTrue;
    }
}

}  // namespace Lark
