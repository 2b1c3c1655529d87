#include "ostra/properties/xml_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "engine/app/util/StringHelpers.h"
#include "engine/resources/pak/PakInterface.h"
#include "ostra/properties/text_convert.h"

namespace Lark {

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;

// White space of the C locale: U+0009 to U+000D and the blank. Other Unicode spaces are
// ordinary characters, so the result does not depend on the user's locale.
inline bool IsSpace(wchar_t c) {
    return c == L' ' || (c >= 0x09 && c <= 0x0D);
}

inline bool EndsWith(const std::wstring& text, const wchar_t* suffix, std::size_t length) {
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

// Most names and values hold no entity; skip the decoder's copy for them.
inline void DecodeInPlace(std::wstring& text) {
    for (wchar_t c : text) {
        if (c == L'&') {
            text = DecodeXmlEntities(text);
            return;
        }
    }
}

// Appends the bytes [first, last) as code units of the same values.
inline void AppendBytes(std::wstring& target, const unsigned char* first, const unsigned char* last) {
    const std::size_t old = target.size();
    target.resize(old + static_cast<std::size_t>(last - first));
    wchar_t* out = target.data() + old;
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

}  // namespace

// ---- XMLAttributeTable --------------------------------------------------------------------------

struct XMLAttributeTable::Index {
    std::unordered_map<std::wstring_view, value_type*> by_name;
};

XMLAttributeTable::XMLAttributeTable() = default;
XMLAttributeTable::~XMLAttributeTable() = default;
XMLAttributeTable::XMLAttributeTable(XMLAttributeTable&&) noexcept = default;
XMLAttributeTable& XMLAttributeTable::operator=(XMLAttributeTable&&) noexcept = default;

XMLAttributeTable::XMLAttributeTable(const XMLAttributeTable& other) {
    if (other.unsorted_)
        other.sort_();
    pool_.reserve(other.sorted_.size());
    sorted_.reserve(other.sorted_.size());
    for (const value_type* entry : other.sorted_) {
        pool_.push_back(std::make_unique<value_type>(*entry));
        sorted_.push_back(pool_.back().get());
    }
}

XMLAttributeTable& XMLAttributeTable::operator=(const XMLAttributeTable& other) {
    if (this != &other)
        *this = XMLAttributeTable(other);
    return *this;
}

namespace {

// From this many entries on, a table finds names through its index instead of keeping order
// on every insert.
constexpr std::size_t kIndexFrom = 32;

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
    sorted_.clear();
    unsorted_ = false;
    if (index_)
        index_->by_name.clear();
}

void XMLAttributeTable::sort_() const {
    // Names are unique in the table, so the order is fully determined.
    std::sort(sorted_.begin(), sorted_.end(),
              [](const value_type* a, const value_type* b) { return NameLess(a->first, b->first); });
    unsorted_ = false;
}

XMLAttributeTable::const_iterator XMLAttributeTable::find(const std::wstring& name) const {
    if (unsorted_)
        sort_();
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

void XMLAttributeTable::grow_() {
    pool_.push_back(std::make_unique<value_type>());
    sorted_.reserve(pool_.capacity());
}

const XMLAttributeTable::value_type* XMLAttributeTable::add_new_entry() {
    value_type* entry = pool_[sorted_.size()].get();
    if (sorted_.size() >= kIndexFrom || unsorted_) {
        // Many attributes: found by name, appended, and sorted once when the table is next read.
        // The key is the entry's own name text, which stays in place while it is in the table.
        if (!index_)
            index_ = std::make_unique<Index>();
        if (index_->by_name.empty())
            for (value_type* old : sorted_)
                index_->by_name.emplace(old->first, old);
        const auto [found, inserted] = index_->by_name.emplace(std::wstring_view(entry->first), entry);
        if (!inserted) {
            found->second->second.swap(entry->second);
            return found->second;
        }
        sorted_.push_back(entry);
        unsorted_ = true;
        return entry;
    }
    // Tags hold a few attributes, mostly in name order already: search from the back.
    auto it = sorted_.end();
    while (it != sorted_.begin() && NameLess(entry->first, (*(it - 1))->first))
        --it;
    if (it != sorted_.begin() && NameEqual((*(it - 1))->first, entry->first)) {
        (*(it - 1))->second.swap(entry->second);
        return *(it - 1);
    }
    sorted_.insert(it, entry);
    return entry;
}

const XMLAttributeTable::value_type* XMLAttributeTable::assign(const std::wstring& name,
                                                               const std::wstring& value) {
    value_type& entry = new_entry();
    entry.first = name;
    entry.second = value;
    return add_new_entry();
}

bool operator==(const XMLAttributeTable& a, const XMLAttributeTable& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// ---- XMLElement ---------------------------------------------------------------------------------

XMLElement::XMLElement(const XMLElement& other)
    : type(other.type),
      path(other.path),
      value(other.value),
      instruction(other.instruction),
      attributes(other.attributes) {
    attribute_order.reserve(other.attribute_order.size());
    for (const auto* entry : other.attribute_order)
        attribute_order.push_back(&*attributes.find(entry->first));
}

XMLElement& XMLElement::operator=(const XMLElement& other) {
    if (this != &other) {
        XMLElement copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void XMLElement::Reset(const std::wstring& open_path) {
    type = ElementNone;
    path = open_path;
    value.clear();
    instruction.clear();
    attribute_order.clear();
    attributes.clear();
}

void XMLElement::AddAttribute(const std::wstring& name, const std::wstring& text) {
    AddAttribute_(attributes.assign(name, text));
}

void XMLElement::TakeAttribute_(const std::wstring& name, std::wstring& text) {
    AttributeTable::value_type& entry = attributes.new_entry();
    entry.first = name;
    entry.second.swap(text);
    AddAttribute_(attributes.add_new_entry());
}

void XMLElement::ClearFields_() {
    type = ElementNone;
    value.clear();
    instruction.clear();
    attribute_order.clear();
    attributes.clear();
}

void XMLElement::AddAttribute_(const AttributeTable::value_type* entry) {
    if (!(entry->first.size() == 1 && entry->first[0] == L'/'))
        attribute_order.push_back(entry);
}

// ---- XMLParser ----------------------------------------------------------------------------------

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

    encoding_ = Encoding8Bit;
    Refill_();
    const unsigned char* bytes = buffer_.data();
    if (buffer_end_ > 1 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF)))
        encoding_ = EncodingUtf16;
    else if (buffer_end_ > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        encoding_ = EncodingUtf8;

    file_name = name;
    open_path_.clear();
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
    if (buffer_.size() < kReadBlock)
        buffer_.resize(kReadBlock);
    buffer_pos_ = 0;
    buffer_end_ = packlib::pak_fread(buffer_.data(), 1, buffer_.size(), file_);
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
    e.TakeAttribute_(pending_name_, pending_value_);
    pending_name_.clear();
    pending_value_.clear();
    last_name_.clear();
}

bool XMLParser::Finish_(XMLElement& e) {
    if (!pending_name_.empty())
        CommitAttribute_(e);
    DecodeInPlace(e.value);
    return true;
}

bool XMLParser::FinishStartTag_(XMLElement& e, bool unquoted_slash) {
    bool empty = false;
    if (pending_name_.size() == 1 && pending_name_[0] == L'/') {
        empty = true;
    } else if (!pending_name_.empty()) {
        DecodeInPlace(pending_name_);
        DecodeInPlace(pending_value_);
        last_name_ = pending_name_;
        e.TakeAttribute_(pending_name_, pending_value_);
        pending_name_.clear();
        pending_value_.clear();
    }
    if (!last_name_.empty()) {
        auto entry = e.attributes.find(last_name_);
        if (unquoted_slash && entry != e.attributes.end() && !entry->second.empty() &&
            entry->second.back() == L'/') {
            // The stored value is decoded already: only the slash goes, in place (the entry
            // belongs to the record's table), and the attribute is listed again as a re-add.
            auto* stored = const_cast<XMLAttributeTable::value_type*>(&*entry);
            stored->second.pop_back();
            e.AddAttribute_(stored);
            empty = true;
        }
    } else if (unquoted_slash && !e.value.empty() && e.value.back() == L'/') {
        e.value.pop_back();
        empty = true;
    }
    return CloseStartTag_(e, empty);
}

bool XMLParser::CloseStartTag_(XMLElement& e, bool empty, bool plain_tag) {
    if (plain_tag) {
        // Read whole from the buffer: the name reads back as itself, nothing is pending and
        // nothing needs decoding.
        made_up_end_ = empty;
        made_up_length_ = e.value.size();
        made_up_decode_ = false;
        if (!open_path_.empty())
            open_path_.push_back(L'/');
        open_path_ += e.value;
        return true;
    }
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
            made_up_length_ = e.value.size();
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
    if (!open_path_.empty())
        open_path_.push_back(L'/');
    open_path_ += e.value;
    return Finish_(e);
}

bool XMLParser::FinishEndTag_(XMLElement& e) {
    const std::size_t slash = open_path_.rfind(L'/');
    if (slash == std::wstring::npos && open_path_.empty())
        return Fail_(L"Unexpected End");
    const std::size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    if (open_path_.compare(start, std::wstring::npos, e.value) != 0)
        return Fail_(L"End '" + e.value + L"' Doesn't Match Start '" + open_path_.substr(start) + L"'");
    open_path_.resize(slash == std::wstring::npos ? 0 : slash);
    return Finish_(e);
}

bool XMLParser::MadeUpEndTag_(XMLElement& e) {
    // The innermost open element is the empty one, and its plain name matches itself. A plain
    // name holds no "/", so it is the last made_up_length_ characters of the path.
    const std::size_t start = open_path_.size() - made_up_length_;
    e.type = ElementEnd;
    e.value.assign(open_path_.data() + start, made_up_length_);
    open_path_.resize(start == 0 ? 0 : start - 1);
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
// the UTF-8 reader a byte from 0x80 up); adds the line feeds in the run to lines.
inline std::size_t ScanQuoted(const unsigned char* bytes, std::size_t p, std::size_t end, bool utf8,
                              int& lines) {
    const unsigned char* const of = (utf8 ? kBytesUtf8 : kBytes8Bit).of;
    for (;;) {
        while (p < end && (of[bytes[p]] & kQuotedPlainByte))
            ++p;
        if (p == end || bytes[p] != '\n')
            return p;
        ++lines;
        ++p;
    }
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
    struct Span {
        std::size_t name, name_end, value, value_end;
    } spans[kMaxAttributes];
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
        Span& span = spans[count++];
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
        for (int i = 0; i < count; ++i) {
            XMLAttributeTable::value_type& entry = e.attributes.new_entry();
            AppendBytes(entry.first, bytes + spans[i].name, bytes + spans[i].name_end);
            AppendBytes(entry.second, bytes + spans[i].value, bytes + spans[i].value_end);
            e.AddAttribute_(e.attributes.add_new_entry());
            if (i + 1 == count && slash_direct)
                e.AddAttribute_(e.attribute_order.back());
        }
        return CloseStartTag_(e, slash_direct || slash_after_space, true);
    }
    for (int i = 0; i < count; ++i) {
        pending_name_.clear();
        pending_value_.clear();
        AppendBytes(pending_name_, bytes + spans[i].name, bytes + spans[i].name_end);
        AppendBytes(pending_value_, bytes + spans[i].value, bytes + spans[i].value_end);
        // Each attribute is committed by the blank before the next one; the last one is left
        // pending for ">" unless a blank and "/" follow it.
        if (i + 1 < count || slash_after_space)
            CommitAttribute_(e);
    }
    if (slash_direct)
        (count == 0 ? e.value : pending_value_).push_back(L'/');
    if (slash_after_space)
        pending_name_.assign(1, L'/');
    return FinishStartTag_(e, slash_direct || slash_after_space) ? 1 : 0;
}

void XMLParser::ResetRecord_(XMLElement& e) {
    // Since the previous element the open path has grown by one element or lost some: the
    // path left in the record is a prefix of the new one, or the new one a prefix of it.
    if (&e == given_record_ && e.path.data() == given_path_data_ && e.path.size() == given_path_size_) {
        if (open_path_.size() >= e.path.size())
            e.path.append(open_path_, e.path.size(), std::wstring::npos);
        else
            e.path.resize(open_path_.size());
        e.ClearFields_();
    } else {
        e.Reset(open_path_);
    }
    given_record_ = &e;
    given_path_data_ = e.path.data();
    given_path_size_ = e.path.size();
}

// Makes room for the rest of a quoted text that goes on past the read-ahead buffer: the file is
// scanned ahead to the next quote byte and put back, so that a long value is built in one
// allocation instead of growing by doubling (which would need up to three times its size at
// once). Every character takes at least one byte, so the count of bytes is enough room.
void XMLParser::ReserveQuoted_(std::wstring& target, std::size_t in_buffer) {
    const long start = packlib::pak_ftell(file_);
    if (start < 0)
        return;
    std::vector<unsigned char> block(kReadBlock);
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

bool XMLParser::NextElement(XMLElement* element) {
    if (failed)
        return false;
    XMLElement& e = *element;
    ResetRecord_(e);
    if (made_up_end_) {
        made_up_end_ = false;
        return MadeUpEndTag_(e);
    }

    bool has_space = false;
    bool in_quote = false;
    bool got_end_quote = false;
    bool doing_attribute = false;
    bool attribute_value = false;
    // Whether the last character taken into a start tag was a "/" outside quotes: only such a
    // slash makes the element empty, so a quoted value may end in "/" (path="data/").
    bool unquoted_slash = false;
    std::wstring& name = pending_name_;
    std::wstring& value = pending_value_;
    name.clear();
    value.clear();
    last_name_.clear();

    auto restart = [&] {
        ResetRecord_(e);
        has_space = in_quote = got_end_quote = doing_attribute = attribute_value = unquoted_slash = false;
        name.clear();
        value.clear();
        last_name_.clear();
    };
    auto process = [&](wchar_t c) {
        if (e.type == ElementNone)
            e.type = ElementText;
        if (e.type != ElementStart) {
            if (has_space) {
                e.value.push_back(L' ');
                has_space = false;
            }
            e.value.push_back(c);
            return;
        }
        if (has_space) {
            if (!doing_attribute) {
                doing_attribute = true;
                attribute_value = false;
            } else if ((!attribute_value && c != L'=') ||
                       (attribute_value && (!value.empty() || got_end_quote))) {
                CommitAttribute_(e);
                attribute_value = false;
            }
            has_space = false;
        }
        unquoted_slash = (c == L'/' && !in_quote);
        if (!doing_attribute) {
            e.value.push_back(c);
        } else if (c == L'=' && !in_quote) {
            attribute_value = true;
            got_end_quote = false;
        } else if (attribute_value) {
            value.push_back(c);
        } else {
            name.push_back(c);
        }
    };

    for (;;) {
        // Fast paths over the read-ahead buffer for the long runs of plain characters: white
        // space and whole tags between elements, quoted stretches and names of a start tag, and
        // text. They take exactly what the rules below would, and leave every other character
        // to them.
        if (pushed_back_.empty() && buffer_pos_ < buffer_end_ && e.type == ElementComment &&
            (encoding_ == Encoding8Bit || (encoding_ == EncodingUtf8 && !first_char_))) {
            // A comment's body up to its next ">", which the rules below take to see whether
            // it ends the comment.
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
            AppendBytes(e.instruction, buffer_.data() + buffer_pos_, buffer_.data() + pos);
            buffer_pos_ = pos;
        } else if (pushed_back_.empty() && buffer_pos_ < buffer_end_ && !has_space &&
                   (encoding_ == Encoding8Bit || (encoding_ == EncodingUtf8 && !first_char_))) {
            const unsigned char limit = encoding_ == Encoding8Bit ? 0xFF : 0x7F;
            if (e.type == ElementNone) {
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
                if (pos < buffer_end_ && buffer_[pos] == '<') {
                    const int result = FastTag_(e);
                    if (result >= 0)
                        return result != 0;
                }
            } else if (in_quote && e.type == ElementStart) {
                std::wstring& target = !doing_attribute ? e.value : attribute_value ? value : name;
                std::size_t pos = buffer_pos_;
                while (pos < buffer_end_) {
                    const unsigned char b = buffer_[pos];
                    if (b == '"' || b == '\n' || b > limit)
                        break;
                    ++pos;
                }
                if (pos != buffer_pos_)
                    unquoted_slash = false;
                // A text that must grow and goes on past the buffer gets its whole room at once.
                if (target.capacity() - target.size() < pos - buffer_pos_ &&
                    !std::memchr(buffer_.data() + pos, '"', buffer_end_ - pos)) {
                    ReserveQuoted_(target, buffer_end_ - buffer_pos_);
                    if (failed)
                        return false;
                }
                AppendBytes(target, buffer_.data() + buffer_pos_, buffer_.data() + pos);
                buffer_pos_ = pos;
            } else if (!in_quote && e.type == ElementStart && !e.value.empty()) {
                // Names and unquoted values; every character with a rule of its own stops.
                std::wstring& target = !doing_attribute ? e.value : attribute_value ? value : name;
                std::size_t pos = buffer_pos_;
                while (pos < buffer_end_) {
                    const unsigned char b = buffer_[pos];
                    if (b <= 0x20 || b > limit || b == '"' || b == '<' || b == '>' || b == '/' || b == '?' ||
                        b == '=')
                        break;
                    ++pos;
                }
                if (pos != buffer_pos_)
                    unquoted_slash = false;
                AppendBytes(target, buffer_.data() + buffer_pos_, buffer_.data() + pos);
                buffer_pos_ = pos;
            } else if (!in_quote && e.type == ElementText) {
                std::size_t pos = buffer_pos_;
                while (pos < buffer_end_) {
                    const unsigned char b = buffer_[pos];
                    if (b > 0x20 && b != '<' && b != '>' && b != '"' && b <= limit) {
                        if (has_space) {
                            e.value.push_back(L' ');
                            has_space = false;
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
                        has_space = true;
                        ++pos;
                    } else {
                        break;
                    }
                }
                buffer_pos_ = pos;
                // "<" ends the text and stays in the input for the next element.
                if (pos < buffer_end_ && buffer_[pos] == '<')
                    return Finish_(e);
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

        if (e.type == ElementComment) {
            e.instruction.push_back(c);
            if (c == L'>' && EndsWith(e.instruction, L"-->", 3))
                restart();
            continue;
        }
        if (e.type == ElementInstruction) {
            std::wstring& target = (e.instruction.empty() && !IsSpace(c)) ? e.value : e.instruction;
            target.push_back(c);
            if (c == L'>' && EndsWith(target, L"?>", 2)) {
                target.resize(target.size() - 2);
                return Finish_(e);
            }
            continue;
        }
        if (c == L'"') {
            in_quote = !in_quote;
            if (!in_quote)
                got_end_quote = true;
            if (e.type == ElementNone || e.type == ElementText)
                process(c);
            continue;
        }
        if (in_quote) {
            process(c);
            continue;
        }
        switch (c) {
            case L'<':
                if (e.type == ElementText) {
                    pushed_back_.push_back(c);
                    return Finish_(e);
                }
                if (e.type != ElementNone)
                    return Fail_(L"Unexpected '<'");
                e.type = ElementStart;
                continue;
            case L'>':
                if (e.type == ElementStart)
                    return FinishStartTag_(e, unquoted_slash);
                if (e.type == ElementEnd)
                    return FinishEndTag_(e);
                return Fail_(L"Unexpected '>'");
            case L'/':
                if (e.type == ElementStart && e.value.empty()) {
                    e.type = ElementEnd;
                    continue;
                }
                break;
            case L'?':
                if (e.type == ElementStart && e.value.empty()) {
                    e.type = ElementInstruction;
                    continue;
                }
                break;
            default:
                break;
        }
        if (IsSpace(c)) {
            if (!e.value.empty())
                has_space = true;
            if (e.type == ElementStart && e.value.size() == 3 && e.value == L"!--")
                e.type = ElementComment;
            continue;
        }
        if (static_cast<std::uint32_t>(c) > 0x20) {
            process(c);
            continue;
        }
        return Fail_(L"Illegal Character");
    }
}

}  // namespace Lark
