// The attribute table of a start tag and the element record the parser fills.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "base/properties/xml_parser.h"
#include "base/properties/xml_parser_internal.h"

namespace Lark {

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

void XMLAttributeTable::Clear_() {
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
    if (detail::IsAscii(name, name_length) && detail::IsAscii(value, value_length)) {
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
    detail::AppendLatin1(text_, name, name + name_length);
    const std::size_t name_end = text_.size();
    detail::AppendLatin1(text_, value, value + value_length);
    if (text_.size() > 0xFFFFFFFFu) {
        text_.resize(at);
        throw std::length_error("XMLAttributeTable: the attributes of one tag exceed 4 GB");
    }
    records_.push_back(Record{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(name_end - at),
                              static_cast<std::uint32_t>(name_end),
                              static_cast<std::uint32_t>(text_.size() - name_end)});
    settled_ = materialized_ = false;
}

void XMLAttributeTable::AddAsciiTag_(const unsigned char* bytes, const Span* spans, int count,
                                     bool last_again) {
    const std::size_t first = spans[0].name;
    const std::size_t length = spans[count - 1].value_end - first;
    if (length > 0xFFFFFFFFu - text_.size())
        throw std::length_error("XMLAttributeTable: the attributes of one tag exceed 4 GB");
    // Offsets in the tag become offsets in the store.
    const std::size_t shift = text_.size() - first;
    text_.append(reinterpret_cast<const char*>(bytes + first), length);
    const std::size_t old = records_.size();
    records_.resize(old + static_cast<std::size_t>(count) + (last_again ? 1 : 0));
    Record* record = records_.data() + old;
    for (int i = 0; i < count; ++i) {
        const Span& s = spans[i];
        record[i] = Record{
            static_cast<std::uint32_t>(s.name + shift), static_cast<std::uint32_t>(s.name_end - s.name),
            static_cast<std::uint32_t>(s.value + shift), static_cast<std::uint32_t>(s.value_end - s.value)};
    }
    if (last_again)
        record[count] = record[count - 1];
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

// More attributes than a tag of the game's files ever has: the table keeps no scratch for them.
constexpr std::uint32_t kLargeTable = 4096;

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
    groups_.reserve(n);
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
    if (n > kLargeTable) {
        // A tag of very many attributes: the sort's scratch lists go back at once rather than
        // stay beside the entries made from the table.
        std::vector<KeyedRecord>().swap(keyed_);
        std::vector<KeyedRecord>().swap(spare_);
    }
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
            detail::AssignFromUtf8(entry.first, NameOf_(records_[first]), false);
            detail::AssignFromUtf8(entry.second, ValueOf_(records_[last]), false);
            sorted_.push_back(&entry);
        }
        materialized_ = true;
        return;
    }
    // Many entries (a tag of thousands of attributes): written in the order of their places, so
    // that the table and the strings it allocates are walked in address order, not in name
    // order. The scratch list holds per place the last record of the entry that starts there.
    constexpr std::uint32_t kNoEntry = ~std::uint32_t{0};
    std::vector<std::uint32_t> last_at(slots, kNoEntry);
    for (const auto& [first, last] : groups_)
        last_at[first] = last;
    for (std::uint32_t place = 0; place < slots; ++place) {
        if (last_at[place] == kNoEntry)
            continue;
        value_type& entry = entries_[place];
        detail::AssignFromUtf8(entry.first, NameOf_(records_[place]), false);
        detail::AssignFromUtf8(entry.second, ValueOf_(records_[last_at[place]]), false);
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
    detail::AppendUtf8(name_bytes, name);
    detail::AppendUtf8(value_bytes, value);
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

}  // namespace Lark
