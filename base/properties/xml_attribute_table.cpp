// The attribute table of a start tag and the element record the parser fills.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "base/properties/xml_parser.h"
#include "base/properties/xml_parser_internal.h"

namespace Lark {

// ---- XMLAttributeText ---------------------------------------------------------------------------

namespace {

// The header of a text in the store: its byte length and whether a byte is 0x80 or above.
inline const unsigned char* ReadHeader(const unsigned char* at, std::size_t& length, bool& wide) {
    std::size_t header = *at & 0x7F;
    for (int shift = 7; *at++ & 0x80; shift += 7)
        header |= std::size_t(*at & 0x7F) << shift;
    length = header >> 1;
    wide = header & 1;
    return at;
}

}  // namespace

std::string_view XMLAttributeText::Bytes_() const {
    if (!at_)
        return {};
    std::size_t length;
    bool wide;
    const unsigned char* bytes = ReadHeader(at_, length, wide);
    return std::string_view(reinterpret_cast<const char*>(bytes), length);
}

bool XMLAttributeText::Wide_() const {
    return at_ && (at_[0] & 1);
}

std::size_t XMLAttributeText::size() const {
    const std::string_view bytes = Bytes_();
    return Wide_() ? detail::Utf8Length(bytes) : bytes.size();
}

std::wstring XMLAttributeText::str() const {
    std::wstring wide;
    detail::AssignFromUtf8(wide, Bytes_(), false);
    return wide;
}

int XMLAttributeText::compare(const std::wstring& text) const {
    const std::string_view bytes = Bytes_();
    if (!Wide_()) {
        // Code units of ASCII texts compare as their bytes.
        const std::size_t n = std::min(bytes.size(), text.size());
        for (std::size_t i = 0; i < n; ++i) {
            const wchar_t c = static_cast<unsigned char>(bytes[i]);
            if (c != text[i])
                return c < text[i] ? -1 : 1;
        }
        return bytes.size() < text.size() ? -1 : bytes.size() > text.size() ? 1 : 0;
    }
    return str().compare(text);
}

void PrintTo(const XMLAttributeText& text, std::ostream* out) {
    *out << '"' << text.Bytes_() << '"';
}

// ---- XMLAttributeTable --------------------------------------------------------------------------

namespace {

// The first block of a table's store: enough for the tags of most files.
constexpr std::size_t kFirstBlock = 512;
// The largest block made for small texts: a tag of many attributes fills blocks of this size.
constexpr std::size_t kLargestBlock = 64 * 1024;

}  // namespace

XMLAttributeTable::XMLAttributeTable() = default;
XMLAttributeTable::~XMLAttributeTable() = default;
XMLAttributeTable::XMLAttributeTable(XMLAttributeTable&&) noexcept = default;
XMLAttributeTable& XMLAttributeTable::operator=(XMLAttributeTable&&) noexcept = default;

XMLAttributeTable::XMLAttributeTable(const XMLAttributeTable& other) {
    for (std::size_t i = 0; i < other.records_.size(); ++i) {
        const value_type& record = other.records_[i];
        const XMLAttributeText name = Put_(record.first.Bytes_(), record.first.Wide_());
        records_.push_back({name, Put_(record.second.Bytes_(), record.second.Wide_())});
    }
    settled_ = records_.empty();
}

XMLAttributeTable& XMLAttributeTable::operator=(const XMLAttributeTable& other) {
    if (this != &other)
        *this = XMLAttributeTable(other);
    return *this;
}

namespace {

// Writes a text in the store's form at `at` and answers where the next one goes.
inline unsigned char* WriteText(unsigned char* at, const unsigned char* bytes, std::size_t length,
                                bool wide) {
    std::size_t header = length * 2 + (wide ? 1 : 0);
    while (header >= 0x80) {
        *at++ = static_cast<unsigned char>(header | 0x80);
        header >>= 7;
    }
    *at++ = static_cast<unsigned char>(header);
    if (length != 0)
        std::memcpy(at, bytes, length);
    return at + length;
}

// The most bytes a header takes.
constexpr std::size_t kHeaderBytes = 10;
// The size of the moves that copy the texts of a tag.
constexpr std::size_t kCopyBlock = 16;

}  // namespace

unsigned char* XMLAttributeTable::NewBlock_(std::size_t needed) {
    if (needed > std::numeric_limits<std::size_t>::max() / 4)
        throw std::length_error("XMLAttributeTable: a text too long to store");
    std::size_t size = blocks_.empty() ? kFirstBlock : std::min(blocks_.back().size * 2, kLargestBlock);
    size = std::max(size, needed);
    blocks_.push_back(Block{std::make_unique_for_overwrite<unsigned char[]>(size), size});
    used_ = 0;
    return blocks_.back().bytes.get();
}

void XMLAttributeTable::Records::AddChunk_() {
    chunks_.push_back(std::make_unique<value_type[]>(kChunkMask + 1));
}

XMLAttributeText XMLAttributeTable::Put_(std::string_view bytes, bool wide) {
    unsigned char* const at = Room_(bytes.size() + kHeaderBytes);
    const unsigned char* const end =
        WriteText(at, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), wide);
    used_ += static_cast<std::size_t>(end - at);
    return XMLAttributeText(at);
}

void XMLAttributeTable::Clear_() {
    records_.clear();
    sorted_.clear();
    listed_.clear();
    // The first block stays for the next tag unless a long text made it larger.
    if (blocks_.size() > 1 || (!blocks_.empty() && blocks_.front().size != kFirstBlock))
        DropBlocks_();
    used_ = 0;
    settled_ = true;
}

void XMLAttributeTable::DropBlocks_() {
    if (blocks_.front().size == kFirstBlock)
        blocks_.resize(1);
    else
        blocks_.clear();
}

void XMLAttributeTable::Records::DropChunks_() {
    chunks_.resize(1);
}

void XMLAttributeTable::Add_(std::string_view name, std::string_view value) {
    const XMLAttributeText stored_name = Put_(name, !detail::IsAscii(name));
    records_.push_back({stored_name, Put_(value, !detail::IsAscii(value))});
    settled_ = false;
}

void XMLAttributeTable::AddBytes_(const unsigned char* name, std::size_t name_length,
                                  const unsigned char* value, std::size_t value_length) {
    auto put = [this](const unsigned char* bytes, std::size_t length) {
        if (detail::IsAscii(bytes, length))
            return Put_(std::string_view(reinterpret_cast<const char*>(bytes), length), false);
        std::string form;
        detail::AppendLatin1(form, bytes, bytes + length);
        return Put_(form, true);
    };
    const XMLAttributeText stored_name = put(name, name_length);
    records_.push_back({stored_name, put(value, value_length)});
    settled_ = false;
}

void XMLAttributeTable::AddAsciiTag_(const unsigned char* bytes, const Span* spans, int count,
                                     bool last_again) {
    // The tag's bytes from the blank before its first name to the end of its last value go into
    // the store in one piece, and each text's header (one byte for a text of up to 63 bytes)
    // takes the place of the blank before its name or of the quote before its value; the
    // records go in a row into their chunk. Else (a longer text, records that would cross from
    // one chunk into the next) the texts are stored one by one.
    const std::size_t first = spans[0].name - 1;
    const std::size_t length = spans[count - 1].value_end - first;
    auto has_long_text = [spans, count] {
        for (int i = 0; i < count; ++i)
            if (spans[i].name_end - spans[i].name >= 64 || spans[i].value_end - spans[i].value >= 64)
                return true;
        return false;
    };
    value_type* room = nullptr;
    if (spans[0].name > 0 && (length < 64 || !has_long_text())) {
        unsigned char* const start = Room_(length);
        room = records_.Extend(static_cast<std::size_t>(count));
        if (room) {
            std::memcpy(start, bytes + first, length);
            used_ += length;
            for (int i = 0; i < count; ++i) {
                const Span& s = spans[i];
                unsigned char* const name = start + (s.name - 1 - first);
                unsigned char* const value = start + (s.value - 1 - first);
                *name = static_cast<unsigned char>((s.name_end - s.name) * 2);
                *value = static_cast<unsigned char>((s.value_end - s.value) * 2);
                room[i] = value_type(XMLAttributeText(name), XMLAttributeText(value));
            }
            settled_ = false;
        }
    }
    if (!room)
        AddAsciiPacked_(bytes, spans, count);
    if (last_again)
        records_.push_back(records_.back());
}

void XMLAttributeTable::AddAsciiPacked_(const unsigned char* bytes, const Span* spans, int count) {
    // Room for the whole tag at once (its names and values lie within its bytes from the first
    // name to the last value), then each name and value written after the one before, copied in
    // moves of 16 bytes: the tag lies in the parser's buffer, which may be read past its end,
    // and the room asked for covers what the last move writes past the texts.
    const std::size_t needed = (spans[count - 1].value_end - spans[0].name) +
                               2 * kHeaderBytes * static_cast<std::size_t>(count) + kCopyBlock;
    unsigned char* const start = Room_(needed);
    unsigned char* at = start;
    auto write = [&at](const unsigned char* from, std::size_t length) {
        const unsigned char* const text = at;
        std::size_t header = length * 2;  // ASCII only
        while (header >= 0x80) {
            *at++ = static_cast<unsigned char>(header | 0x80);
            header >>= 7;
        }
        *at++ = static_cast<unsigned char>(header);
        for (std::size_t i = 0; i < length; i += kCopyBlock)
            std::memcpy(at + i, from + i, kCopyBlock);
        at += length;
        return XMLAttributeText(text);
    };
    for (int i = 0; i < count; ++i) {
        const Span& s = spans[i];
        const XMLAttributeText name = write(bytes + s.name, s.name_end - s.name);
        records_.push_back({name, write(bytes + s.value, s.value_end - s.value)});
    }
    used_ += static_cast<std::size_t>(at - start);
    settled_ = false;
}

void XMLAttributeTable::AddLastAgain_(bool drop_last_byte) {
    value_type& last = records_.back();
    const std::string_view value = last.second.Bytes_();
    if (drop_last_byte && !value.empty()) {
        // The value added last is seen only through its name's entry, which shows the value
        // added again: so the text is shortened where it lies (a long value is not copied), its
        // header for one byte less written just before its bytes. It takes no more bytes than
        // the header it replaces.
        unsigned char* const bytes =
            const_cast<unsigned char*>(reinterpret_cast<const unsigned char*>(value.data()));
        const std::size_t header = (value.size() - 1) * 2 + (last.second.Wide_() ? 1 : 0);
        std::size_t header_bytes = 1;
        for (std::size_t rest = header >> 7; rest != 0; rest >>= 7)
            ++header_bytes;
        unsigned char* const at = bytes - header_bytes;
        std::size_t h = header;
        for (std::size_t i = 0; i < header_bytes; ++i, h >>= 7)
            at[i] = static_cast<unsigned char>((h & 0x7F) | (i + 1 < header_bytes ? 0x80 : 0));
        last.second = XMLAttributeText(at);
    }
    records_.push_back(records_.back());
    settled_ = false;
}

namespace {

// Four bytes of a name from `at` on, the first one highest, zeros past its end: the keys of
// the bytes 0 to 3 and 4 to 7 order as the names they come from, and names equal in their
// first eight bytes leave the order to the whole names.
inline std::uint32_t NameKey(std::string_view name, std::size_t at) {
    std::uint32_t key = 0;
    for (std::size_t i = at; i < at + 4 && i < name.size(); ++i)
        key |= std::uint32_t(static_cast<unsigned char>(name[i])) << (24 - 8 * (i - at));
    return key;
}

using KeyedRecord = std::pair<std::uint32_t, std::uint32_t>;

// More attributes than a tag of the game's files ever has: the table keeps no scratch for them.
constexpr std::uint32_t kLargeTable = 4096;

// Sorts by key, equal keys kept in their order: a byte at a time from the lowest, passing over
// the bytes that are the same in every key (the high bytes of short names).
void RadixSortByKey(std::vector<KeyedRecord>& keyed, std::vector<KeyedRecord>& spare) {
    std::uint32_t all_or = 0, all_and = ~std::uint32_t{0};
    for (const KeyedRecord& k : keyed) {
        all_or |= k.first;
        all_and &= k.first;
    }
    spare.resize(keyed.size());
    for (int shift = 0; shift < 32; shift += 8) {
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

void XMLAttributeTable::SettleAll_() const {
    if (records_.size() > 0xFFFFFFFFu)
        throw std::length_error("XMLAttributeTable: too many attributes in one tag");
    const std::uint32_t n = static_cast<std::uint32_t>(records_.size());
    auto name_of = [this](std::uint32_t record) { return records_[record].first.Bytes_(); };
    // The records by name, those of one name in the order they were added.
    keyed_.resize(n);
    bool in_order = true;
    for (std::uint32_t i = 0; i < n; ++i) {
        keyed_[i] = {NameKey(name_of(i), 0), i};
        in_order = in_order && (i == 0 || keyed_[i - 1].first < keyed_[i].first);
    }
    // Keys that differ order their names; equal keys leave it to the whole names.
    auto by_name = [&name_of](const KeyedRecord& a, const KeyedRecord& b) {
        if (a.first != b.first)
            return a.first < b.first;
        const int order = name_of(a.second).compare(name_of(b.second));
        return order != 0 ? order < 0 : a.second < b.second;
    };
    if (in_order) {
        // Distinct first bytes, already in order: the common small tag.
    } else if (n <= 64) {
        std::sort(keyed_.begin(), keyed_.end(), by_name);
    } else {
        // Many names (a tag of thousands of attributes): in linear time by their bytes 4 to 7,
        // then (the order kept among equals) by their bytes 0 to 3; the few names alike in all
        // eight are then sorted by their whole names.
        for (KeyedRecord& k : keyed_)
            k.first = NameKey(name_of(k.second), 4);
        RadixSortByKey(keyed_, spare_);
        for (KeyedRecord& k : keyed_)
            k.first = NameKey(name_of(k.second), 0);
        RadixSortByKey(keyed_, spare_);
        if (n > kLargeTable)
            std::vector<KeyedRecord>().swap(spare_);
        auto alike = [&name_of](const KeyedRecord& a, const KeyedRecord& b) {
            if (a.first != b.first)
                return false;
            const std::string_view x = name_of(a.second), y = name_of(b.second);
            return x.size() >= 8 && y.size() >= 8 && x.compare(0, 8, y, 0, 8) == 0;
        };
        for (std::uint32_t i = 0; i < n;) {
            std::uint32_t j = i + 1;
            while (j < n && alike(keyed_[i], keyed_[j]))
                ++j;
            if (j - i > 1)
                std::sort(keyed_.begin() + i, keyed_.begin() + j, by_name);
            i = j;
        }
    }
    sorted_.clear();
    sorted_.reserve(n);
    listed_.resize(n);
    for (std::uint32_t i = 0; i < n;) {
        const std::uint32_t first = keyed_[i].second;
        std::uint32_t j = i + 1;
        if (!in_order) {
            const std::string_view name = name_of(first);
            while (j < n && keyed_[j].first == keyed_[i].first && name_of(keyed_[j].second) == name)
                ++j;
            // The entry is the first record of the name with the value of its last one.
            records_[first].second = records_[keyed_[j - 1].second].second;
        }
        sorted_.push_back(first);
        for (std::uint32_t k = i; k < j; ++k)
            listed_[keyed_[k].second] = first;
        i = j;
    }
    std::size_t kept = 0;
    for (std::uint32_t i = 0; i < n; ++i)
        if (name_of(i) != "/")
            listed_[kept++] = listed_[i];
    listed_.resize(kept);
    if (n > kLargeTable) {
        // A tag of very many attributes: the sort's scratch goes back at once rather than stay
        // beside the table.
        std::vector<KeyedRecord>().swap(keyed_);
        std::vector<KeyedRecord>().swap(spare_);
    }
    settled_ = true;
}

XMLAttributeTable::const_iterator XMLAttributeTable::find(const std::wstring& name) const {
    Settle_();
    std::string key;
    detail::AppendUtf8(key, name);
    auto it = std::lower_bound(sorted_.begin(), sorted_.end(), key,
                               [this](std::uint32_t entry, const std::string& k) {
                                   return records_[entry].first.Bytes_() < std::string_view(k);
                               });
    if (it == sorted_.end() || records_[*it].first.Bytes_() != std::string_view(key))
        return end();
    return const_iterator(this, sorted_.data() + (it - sorted_.begin()));
}

const XMLAttributeText& XMLAttributeTable::at(const std::wstring& name) const {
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
