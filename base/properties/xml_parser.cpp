#include "base/properties/xml_parser.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string_view>

#include "base/pak/PakInterface.h"
#include "base/properties/text_convert.h"
#include "base/properties/xml_parser_internal.h"

namespace Lark {

namespace {

constexpr std::size_t kReadBlock = 64 * 1024;
constexpr std::size_t kScanSlack = 64;  // what the text scan may read past the end: 33 bytes

}  // namespace

// ---- XMLText ------------------------------------------------------------------------------------

XMLText::XMLText(XMLText&& other) noexcept {
    Swap_(other);
}

XMLText& XMLText::operator=(XMLText&& other) noexcept {
    if (this != &other) {
        clear();
        Swap_(other);
    }
    return *this;
}

void XMLText::Swap_(XMLText& other) noexcept {
    wide_.swap(other.wide_);
    bytes_.swap(other.bytes_);
    std::swap(narrow_, other.narrow_);
    std::swap(stale_, other.stale_);
    std::swap(wide_bytes_, other.wide_bytes_);
    std::swap(wide_chars_, other.wide_chars_);
}

XMLText& XMLText::operator=(const std::wstring& text) {
    clear();
    wide_ = text;
    return *this;
}

XMLText& XMLText::operator=(std::wstring&& text) {
    clear();
    wide_ = std::move(text);
    return *this;
}

XMLText& XMLText::operator=(const wchar_t* text) {
    clear();
    wide_ = text;
    return *this;
}

void XMLText::clear() {
    wide_.clear();
    bytes_.clear();
    narrow_ = stale_ = false;
    keeper_.parser = nullptr;
}

void XMLText::Widen_() const {
    wide_.resize(wide_chars_);
    detail::AppendFromUtf8(wide_, std::string_view(bytes_).substr(wide_bytes_));
    wide_bytes_ = bytes_.size();
    wide_chars_ = wide_.size();
    stale_ = false;
}

bool operator==(const XMLText& a, const XMLText& b) {
    // The bytes' form is one-to-one.
    if (a.narrow_ && b.narrow_)
        return a.bytes_ == b.bytes_;
    return a.str() == b.str();
}

void PrintTo(const XMLText& text, std::ostream* out) {
    std::string bytes;
    detail::AppendUtf8(bytes, text.str());
    *out << '"' << bytes << '"';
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
    given_record_ = nullptr;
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

std::string XMLParser::NarrowText(const XMLAttributeText& text) const {
    // ASCII is the same in either narrow form and the table keeps it as those bytes.
    if (!text.Wide_())
        return std::string(text.Bytes_());
    return NarrowText(text.str());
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
    detail::DecodeInPlace(pending_name_);
    detail::DecodeInPlace(pending_value_);
    e.attributes.Add_(pending_name_, pending_value_);
    pending_name_.clear();
    pending_value_.clear();
    last_pending_ = false;
}

bool XMLParser::Finish_(XMLElement& e) {
    if (!pending_name_.empty())
        CommitAttribute_(e);
    detail::DecodeInPlace(e.value);
    return true;
}

bool XMLParser::FinishStartTag_(XMLElement& e, bool unquoted_slash) {
    bool empty = false;
    if (pending_name_.size() == 1 && pending_name_[0] == '/') {
        empty = true;
    } else if (!pending_name_.empty()) {
        detail::DecodeInPlace(pending_name_);
        detail::DecodeInPlace(pending_value_);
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
    detail::MakeRoom(open_path_, open_path_.size() + 1 + name.size());
    if (!open_path_.empty()) {
        open_path_.push_back('/');
        ++open_path_chars_;
    }
    const std::size_t before = open_path_.size();
    detail::AppendUtf8(open_path_, name);
    open_path_chars_ += name.size();
    made_up_length_ = open_path_.size() - before;
    made_up_chars_ = name.size();
}

void XMLParser::PushPathBytes_(const unsigned char* name, std::size_t length, bool ascii) {
    detail::MakeRoom(open_path_, open_path_.size() + 1 + 2 * length);
    if (!open_path_.empty()) {
        open_path_.push_back('/');
        ++open_path_chars_;
    }
    const std::size_t before = open_path_.size();
    if (ascii)
        open_path_.append(reinterpret_cast<const char*>(name), length);
    else
        detail::AppendLatin1(open_path_, name, name + length);
    open_path_chars_ += length;
    made_up_length_ = open_path_.size() - before;
    made_up_chars_ = length;
}

bool XMLParser::ClosePlainStartTag_(bool empty, const unsigned char* name, std::size_t length, bool ascii) {
    // Read whole from the buffer: the name reads back as itself, nothing is pending and nothing
    // needs decoding.
    made_up_end_ = empty;
    made_up_decode_ = false;
    PushPathBytes_(name, length, ascii);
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
        detail::AppendUtf8(end_name_, e.value);
        same = open_path_.compare(start, std::string::npos, end_name_) == 0;
    }
    if (!same) {
        std::wstring open_name;
        detail::AppendFromUtf8(open_name, std::string_view(open_path_).substr(start));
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
    const std::string_view name = std::string_view(open_path_).substr(start);
    // A record given back as the start tag left it holds the name already: an ASCII name that
    // needs no decoding is the same text, and is not made again.
    bool same = !made_up_decode_ && e.value.size() == name.size();
    for (std::size_t i = 0; same && i < name.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(name[i]);
        same = byte < 0x80 && e.value[i] == static_cast<wchar_t>(byte);
    }
    ResetRecord_(e, same);
    e.type = ElementEnd;
    if (!same)
        detail::AppendFromUtf8(e.value, name, false);
    open_path_.resize(start == 0 ? 0 : start - 1);
    open_path_chars_ -= e.value.size() + (start == 0 ? 0 : 1);
    if (made_up_decode_)
        detail::DecodeInPlace(e.value);
    return true;
}

namespace {

// Bytes of the read-ahead buffer by their role in a tag, for the 8-bit and the UTF-8 reader
// (which takes bytes from 0x80 up to the character rules).
enum : unsigned char {
    kNameByte = 1,   // a character of a name: above the blank, without a rule of its own
    kSpaceByte = 2,  // white space
    kAmpByte = 4,    // "&": the tag needs its entities decoded
    kHighByte = 8    // from 0x80 up (8-bit reader): the attribute table's form differs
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
        if (b == '&')
            k |= kAmpByte;
        if (b >= 0x80)
            k |= kHighByte;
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
// the UTF-8 reader a byte from 0x80 up); adds the line feeds in the run to lines, and to marks
// kAmpByte and kHighByte where the run holds such bytes. Sixteen bytes at a time: `bytes` has
// kScanSlack readable bytes past `end`.
inline std::size_t ScanQuoted(const unsigned char* bytes, std::size_t p, std::size_t end, bool utf8,
                              int& lines, unsigned char& marks) {
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i ampersand = _mm_set1_epi8('&');
    unsigned amps = 0, highs = 0;
    while (p < end) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
        const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v));
        const unsigned amp = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, ampersand)));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, line_feed))));
        if (utf8)
            mask |= high;
        if (mask == 0) {
            amps |= amp;
            highs |= high;
            p += 16;
            continue;
        }
        const unsigned at = static_cast<unsigned>(__builtin_ctz(mask));
        const unsigned before = (1u << at) - 1;
        amps |= amp & before;
        highs |= high & before;
        p += at;
        if (p >= end || bytes[p] != '\n')
            break;
        ++lines;
        ++p;
    }
    // Bytes past the end may have been seen; the caller stops there anyway.
    if (amps)
        marks |= kAmpByte;
    if (highs)
        marks |= kHighByte;
    return std::min(p, end);
}

}  // namespace

inline void XMLParser::TakeName_(Reading& r, const unsigned char* name, std::size_t length) {
    std::wstring& value = r.e.value;
    if (r.stale_value) {
        // Consecutive elements often have the same name; another one is written over the old
        // value in its place.
        r.stale_value = false;
        if (value.size() != length || !detail::SameAsBytes(value.data(), name, length)) {
            value.resize(length);
            detail::AppendBytesAt(value.data(), name, length);
        }
        return;
    }
    detail::AppendBytes(value, name, name + length);
}

// A whole start or end tag of the common form, read straight from the read-ahead buffer:
// "<name", then attributes each as one blank run, a name, "=" and a double-quoted value, then
// optional white space and ">", "/>". The results are those the character rules give; -1
// leaves the input untouched for them (another form, a tag that crosses the end of the buffer,
// a UTF-8 sequence above ASCII).
int XMLParser::FastTag_(Reading& r) {
    XMLElement& e = r.e;
    const unsigned char* const bytes = buffer_.data();
    const unsigned char* const of = (encoding_ == Encoding8Bit ? kBytes8Bit : kBytesUtf8).of;
    const std::size_t end = buffer_end_;
    std::size_t p = buffer_pos_ + 1;  // past "<"
    int lines = 0;
    auto skip_space = [&] {
        const std::size_t from = p;
        while (p < end && (of[bytes[p]] & kSpaceByte)) {
            lines += bytes[p] == '\n';
            ++p;
        }
        return p != from;
    };
    const bool utf8 = encoding_ != Encoding8Bit;
    // The classes of the bytes of the names and values read, joined: whether the tag holds an
    // "&" or a byte from 0x80 up.
    unsigned char marks = 0;
    auto skip_name = [&] {
        const std::size_t from = p;
        for (unsigned char k; p < end && ((k = of[bytes[p]]) & kNameByte); ++p)
            marks |= k;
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
        TakeName_(r, bytes + name, name_end - name);
        line_number += lines;
        buffer_pos_ = p + 1;
        // A name of ASCII bytes without "&" is its own text in the path: the innermost open
        // element matches it when the path ends with those bytes after a "/" or is them.
        const std::size_t length = name_end - name, open = open_path_.size();
        if (!(marks & (kAmpByte | kHighByte)) && length <= open &&
            std::memcmp(open_path_.data() + open - length, bytes + name, length) == 0 &&
            (length == open || open_path_[open - length - 1] == '/')) {
            const std::size_t closed = length + (length < open ? 1 : 0);
            open_path_.resize(open - closed);
            open_path_chars_ -= closed;
            return 1;
        }
        return FinishEndTag_(e) ? 1 : 0;
    }

    const std::size_t name = p;
    if (!skip_name() || bytes[name] == '!')
        return -1;
    const std::size_t name_end = p;
    const unsigned char name_marks = marks;
    marks = 0;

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
        p = ScanQuoted(bytes, p, end, utf8, lines, marks);
        if (p >= end || bytes[p] != '"')
            return -1;
        span.value_end = p++;
    }

    // The tag is whole: take it as the character rules would.
    e.type = ElementStart;
    TakeName_(r, bytes + name, name_end - name);
    line_number += lines;
    buffer_pos_ = p + 1;
    if (!((name_marks | marks) & kAmpByte)) {
        // Nothing to decode: the attributes go straight into the record. Each is committed by
        // what follows it; the last one, followed by "/>", is taken with the slash and then
        // again without it, as the character rules do.
        if (count > 0 && !(marks & kHighByte)) {
            e.attributes.AddAsciiTag_(bytes, spans, count, slash_direct);
        } else {
            for (int i = 0; i < count; ++i) {
                e.attributes.AddBytes_(bytes + spans[i].name, spans[i].name_end - spans[i].name,
                                       bytes + spans[i].value, spans[i].value_end - spans[i].value);
            }
            if (count > 0 && slash_direct)
                e.attributes.AddLastAgain_(false);
        }
        return ClosePlainStartTag_(slash_direct || slash_after_space, bytes + name, name_end - name,
                                   !(name_marks & kHighByte));
    }
    for (int i = 0; i < count; ++i) {
        pending_name_.clear();
        pending_value_.clear();
        detail::AppendLatin1(pending_name_, bytes + spans[i].name, bytes + spans[i].name_end);
        detail::AppendLatin1(pending_value_, bytes + spans[i].value, bytes + spans[i].value_end);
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

// White space between elements, then a whole tag when FastTag_ can take it.
inline int XMLParser::FastBetweenElements_(Reading& r) {
    const unsigned char* const bytes = buffer_.data();
    const std::size_t end = buffer_end_;
    std::size_t pos = buffer_pos_;
    int lines = 0;
    for (; pos < end; ++pos) {
        const unsigned char b = bytes[pos];
        if (b != ' ' && (b < 0x09 || b > 0x0D))
            break;
        lines += b == '\n';
    }
    line_number += lines;
    buffer_pos_ = pos;
    if (pos >= end)
        return detail::kReadOn;
    if (bytes[pos] == '<')
        return FastTag_(r);
    if (detail::IsTextByte(bytes[pos], encoding_ != Encoding8Bit)) {
        // Text begins: its first character is taken as the rest, as the rules would take it.
        r.e.type = ElementText;
        if (r.stale_value) {
            r.stale_value = false;
            r.e.value.clear();
        }
        return FastText_(r);
    }
    return detail::kReadOn;
}

// The fast path for the element's type and the flags, if one applies.
inline int XMLParser::FastPath_(Reading& r) {
    switch (r.e.type) {
        case ElementNone:
            return r.has_space ? detail::kReadOn : FastBetweenElements_(r);
        case ElementStart:
            // Names, quoted stretches, whole attributes after white space.
            if (r.in_quote)
                return r.has_space ? detail::kReadOn : FastQuoted_(r);
            return r.has_space ? FastAttributes_(r) : FastNames_(r);
        case ElementText:
            return r.has_space || r.in_quote ? detail::kReadOn : FastText_(r);
        case ElementComment:
            return FastCommentBody_(r);
        default:
            return detail::kReadOn;  // end tags and instructions: the character rules alone
    }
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
        if (!std::memchr(bytes + first, '&', last - first) && detail::IsAscii(bytes + first, last - first)) {
            e.attributes.AddAsciiPacked_(bytes, batch, batched);
        } else {
            for (int i = 0; i < batched; ++i) {
                const XMLAttributeTable::Span& a = batch[i];
                if (std::memchr(bytes + a.name, '&', a.value_end - a.name)) {
                    detail::AppendLatin1(pending_name_, bytes + a.name, bytes + a.name_end);
                    detail::AppendLatin1(pending_value_, bytes + a.value, bytes + a.value_end);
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
            detail::AppendLatin1(pending_name_, bytes + taken.name, bytes + taken.name_end);
            detail::AppendLatin1(pending_value_, bytes + taken.value, bytes + taken.value_end);
            holding = false;
        }
    };
    while (has_space && p < end) {
        const std::size_t name_end = ScanName(bytes, p, end, utf8);
        if (name_end == p || name_end + 1 >= end || bytes[name_end] != '=' || bytes[name_end + 1] != '"')
            break;
        int lines = 0;
        unsigned char marks = 0;  // the batch looks at its bytes itself
        const std::size_t value_end = ScanQuoted(bytes, name_end + 2, end, utf8, lines, marks);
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

void XMLParser::ResetRecord_(XMLElement& e, bool keep_value) {
    // Since the previous element the open path has grown by one element or lost some: the
    // path this parser left in the record is a prefix of the new one, or the new one a prefix
    // of it. Anything else (another record, a path changed or assigned since) is copied whole.
    XMLText& path = e.path;
    if (&e == given_record_ && path.keeper_.parser == this && path.narrow_) {
        const std::size_t had = path.bytes_.size();
        if (open_path_.size() >= had)
            path.MoreBytes_().append(open_path_.data() + had, open_path_.size() - had);
        else
            path.Bytes_(open_path_.size(), open_path_chars_).resize(open_path_.size());
    } else {
        path.Bytes_() = open_path_;
    }
    path.keeper_.parser = this;
    if (keep_value)
        e.ClearAllButValue_();
    else
        e.ClearFields_();
    given_record_ = &e;
}

bool XMLParser::NextElement(XMLElement* element) {
    if (failed)
        return false;
    XMLElement& e = *element;
    if (made_up_end_) {
        made_up_end_ = false;
        return MadeUpEndTag_(e);
    }
    // The record keeps its value until a tag's name is taken (see TakeName_) or the character
    // rules begin.
    ResetRecord_(e, true);
    Reading r(e);
    r.stale_value = true;
    pending_name_.clear();
    pending_value_.clear();
    last_pending_ = false;
    const bool fast_encoding = encoding_ == Encoding8Bit || encoding_ == EncodingUtf8;
    for (;;) {
        if (fast_encoding && pushed_back_.empty() && buffer_pos_ < buffer_end_ &&
            (encoding_ == Encoding8Bit || !first_char_)) {
            const int result = FastPath_(r);
            if (result != detail::kReadOn)
                return result == detail::kReturnTrue;
        }
        if (r.stale_value) {
            r.stale_value = false;
            e.value.clear();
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
        if (result != detail::kReadOn)
            return result == detail::kReturnTrue;
    }
}

}  // namespace Lark
