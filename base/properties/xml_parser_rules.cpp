// The parser's fast paths and character rules: what NextElement does with the read-ahead buffer and
// with each character it reads.
#include <emmintrin.h>
#include <immintrin.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "base/pak/PakInterface.h"
#include "base/properties/text_convert.h"
#include "base/properties/xml_parser.h"
#include "base/properties/xml_parser_internal.h"

namespace Lark {

namespace {

// White space of the C locale: U+0009 to U+000D and the blank. Other Unicode spaces are
// ordinary characters, so the result does not depend on the user's locale.
inline bool IsSpace(wchar_t c) {
    return c == L' ' || (c >= 0x09 && c <= 0x0D);
}

inline bool EndsWith(const std::wstring& text, const wchar_t* suffix, std::size_t length) {
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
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
        detail::AppendUtf8(pending_value_, c);
    } else {
        detail::AppendUtf8(pending_name_, c);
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
    detail::AppendBytes(r.e.instruction, buffer_.data() + buffer_pos_, buffer_.data() + pos);
    buffer_pos_ = pos;
    return detail::kReadOn;
}

// Whole attributes after white space, as in a tag too long for FastTag_.
int XMLParser::FastAttributes_(Reading& r) {
    TakeAttributes_(r);
    return detail::kReadOn;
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
        detail::AppendBytes(target, buffer_.data() + buffer_pos_, buffer_.data() + pos);
        return true;
    };
    if (!(r.doing_attribute ? take(r.attribute_value ? pending_value_ : pending_name_) : take(r.e.value)))
        return detail::kReturnFalse;
    buffer_pos_ = pos;
    return detail::kReadOn;
}

// Names and unquoted values of a start tag whose name has begun; every character with a rule of
// its own stops.
int XMLParser::FastNames_(Reading& r) {
    if (r.e.value.empty())
        return detail::kReadOn;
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
        detail::AppendBytes(r.e.value, from, buffer_.data() + pos);
    else
        detail::AppendBytes(r.attribute_value ? pending_value_ : pending_name_, from, buffer_.data() + pos);
    buffer_pos_ = pos;
    return detail::kReadOn;
}

namespace {

inline bool IsWhiteByte(unsigned char b) {
    return b == ' ' || (b >= 0x09 && b <= 0x0D);
}

constexpr std::size_t kTextBlock = 1024;  // the characters a text scan gathers before it appends
constexpr std::size_t kTextSlack = 32;    // what the scan's steps may write past them

// What a text scan gives back besides the place where it stopped.
struct TextScan {
    wchar_t* out;                 // the end of what the block holds
    int lines = 0;                // the line feeds passed
    bool ampersand = false;       // whether a byte taken was "&"
    bool trailing_space = false;  // whether it ended after white space that becomes a blank
                                  // only if more text follows
};

// The vector steps of a text scan, sixteen bytes at a time.
namespace sse2 {

#define TEXT_SCAN

// Which of 16 bytes are at most `bound` (as unsigned values), as a vector of 0xFF and 0 bytes.
inline __m128i AtMost(__m128i v, unsigned char bound) {
    return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(static_cast<char>(bound))), v);
}

struct V {
    using T = __m128i;
    static constexpr unsigned kBytes = 16;
    static constexpr unsigned kAll = 0xFFFF;

    static T load(const unsigned char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    // The 16 bytes at `p` as 16 characters at `out`.
    static void widen(const unsigned char* p, wchar_t* out) {
        static_assert(sizeof(wchar_t) == 4);
        const __m128i zero = _mm_setzero_si128();
        const __m128i v = load(p);
        const __m128i low = _mm_unpacklo_epi8(v, zero), high = _mm_unpackhi_epi8(v, zero);
        __m128i* to = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
    }
    // The bytes that stop a run of text in `v` (with `next`, the bytes one further on): "<",
    // ">", a quote, a control character, for the UTF-8 reader a byte from 0x80 up, and white
    // space other than a lone blank between two bytes that are no white space (a blank is
    // written as it is; any other run of white space becomes one blank, or ends the text).
    static unsigned stops(T v, T next, bool utf8) {
        const __m128i blank = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
        // "<" (0x3C) and ">" (0x3E) are the two bytes that read 0x3E with bit 1 set.
        __m128i stop = _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(2)), _mm_set1_epi8('>'));
        stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        stop = _mm_or_si128(stop, _mm_andnot_si128(blank, AtMost(v, 0x20)));
        stop = _mm_or_si128(stop, _mm_and_si128(blank, AtMost(next, 0x20)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(stop));
        if (utf8)
            mask |= static_cast<unsigned>(_mm_movemask_epi8(v));
        return mask;
    }
    static unsigned equal(T v, char c) {
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))));
    }
    // The white space bytes: U+0009 to U+000D and the blank.
    static unsigned white(T v) {
        const __m128i controls = _mm_sub_epi8(v, _mm_set1_epi8(0x09));
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), AtMost(controls, 0x0D - 0x09))));
    }
};

#include "base/properties/xml_text_scan.inl"

#undef TEXT_SCAN

}  // namespace sse2

// The same 32 bytes at a time, for processors with AVX2.
namespace avx2 {

#define TEXT_SCAN __attribute__((target("avx2")))

TEXT_SCAN inline __m256i AtMost(__m256i v, unsigned char bound) {
    return _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(static_cast<char>(bound))), v);
}

struct V {
    using T = __m256i;
    static constexpr unsigned kBytes = 32;
    static constexpr unsigned kAll = 0xFFFFFFFF;

    TEXT_SCAN static T load(const unsigned char* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    TEXT_SCAN static void widen(const unsigned char* p, wchar_t* out) {
        __m256i* to = reinterpret_cast<__m256i*>(out);
        for (int i = 0; i < 4; ++i) {
            const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8 * i));
            _mm256_storeu_si256(to + i, _mm256_cvtepu8_epi32(eight));
        }
    }
    TEXT_SCAN static unsigned stops(T v, T next, bool utf8) {
        const __m256i blank = _mm256_cmpeq_epi8(v, _mm256_set1_epi8(' '));
        __m256i stop = _mm256_cmpeq_epi8(_mm256_or_si256(v, _mm256_set1_epi8(2)), _mm256_set1_epi8('>'));
        stop = _mm256_or_si256(stop, _mm256_cmpeq_epi8(v, _mm256_set1_epi8('"')));
        stop = _mm256_or_si256(stop, _mm256_blendv_epi8(AtMost(v, 0x20), AtMost(next, 0x20), blank));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(stop));
        if (utf8)
            mask |= static_cast<unsigned>(_mm256_movemask_epi8(v));
        return mask;
    }
    TEXT_SCAN static unsigned equal(T v, char c) {
        return static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(c))));
    }
    TEXT_SCAN static unsigned white(T v) {
        const __m256i controls = _mm256_sub_epi8(v, _mm256_set1_epi8(0x09));
        return static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(' ')), AtMost(controls, 0x0D - 0x09))));
    }
};

#include "base/properties/xml_text_scan.inl"

#undef TEXT_SCAN

}  // namespace avx2

}  // namespace

namespace detail {

bool text_scan_avx2 = __builtin_cpu_supports("avx2");

}  // namespace detail

// Text, its white space runs collapsed to one blank; "<" ends it and stays in the input for the
// next element.
//
// One pass over the buffer: sixteen bytes at a time (32 where the processor has AVX2) are
// widened into a block of characters on the stack while the bytes that need a look of their own
// are found; the block is appended to the text whenever it fills, so the text grows by what it
// gets and is never filled twice.
int XMLParser::FastText_(Reading& r) {
    XMLElement& e = r.e;
    const unsigned char* const bytes = buffer_.data();
    const std::size_t end = buffer_end_;
    const bool utf8 = encoding_ != Encoding8Bit;
    const std::size_t had = e.value.size();
    wchar_t block[kTextBlock + kTextSlack];
    TextScan scan{block};
    std::size_t p = buffer_pos_;
    if (p < end && r.has_space && detail::IsTextByte(bytes[p], utf8)) {
        *scan.out++ = L' ';
        r.has_space = false;
    }
    p = detail::text_scan_avx2 ? avx2::ScanText(bytes, p, end, utf8, block, e.value, scan)
                               : sse2::ScanText(bytes, p, end, utf8, block, e.value, scan);
    e.value.append(block, static_cast<std::size_t>(scan.out - block));
    line_number += scan.lines;
    const bool took = e.value.size() > had;
    if (took)
        r.has_space = false;
    r.has_space = r.has_space || scan.trailing_space;
    buffer_pos_ = p;
    if (p < end && bytes[p] == '<') {
        // The text is whole (a text has no pending attribute); only one that holds "&", in
        // this run or in what it held already, needs decoding.
        if (scan.ampersand || (had > 0 && std::wmemchr(e.value.data(), L'&', had)))
            detail::DecodeEntities(e.value);
        return detail::kReturnTrue;
    }
    return detail::kReadOn;
}

// ---- The character rules -------------------------------------------------------------------

// Rules 1 and 2: inside a comment or an instruction every character is taken as it is.
int XMLParser::CommentRule_(Reading& r, wchar_t c) {
    r.e.instruction.push_back(c);
    if (c == L'>' && EndsWith(r.e.instruction, L"-->", 3))
        Restart_(r);
    return detail::kReadOn;
}

int XMLParser::InstructionRule_(Reading& r, wchar_t c) {
    XMLElement& e = r.e;
    std::wstring& target = (e.instruction.empty() && !IsSpace(c)) ? e.value : e.instruction;
    target.push_back(c);
    if (c == L'>' && EndsWith(target, L"?>", 2)) {
        target.resize(target.size() - 2);
        return detail::Answer(Finish_(e));
    }
    return detail::kReadOn;
}

// Rule 3: a quote toggles the quotation; it stays in text and vanishes from tags.
int XMLParser::QuoteRule_(Reading& r, wchar_t c) {
    r.in_quote = !r.in_quote;
    if (!r.in_quote)
        r.got_end_quote = true;
    if (r.e.type == ElementNone || r.e.type == ElementText)
        Process_(r, c);
    return detail::kReadOn;
}

// Rules 5 to 11 for the characters outside quotes, by class.
int XMLParser::OpenRule_(Reading& r, wchar_t c) {
    XMLElement& e = r.e;
    if (e.type == ElementText) {
        pushed_back_.push_back(c);
        return detail::Answer(Finish_(e));
    }
    if (e.type != ElementNone)
        return detail::Answer(Fail_(L"Unexpected '<'"));
    e.type = ElementStart;
    return detail::kReadOn;
}

int XMLParser::CloseRule_(Reading& r, wchar_t) {
    if (r.e.type == ElementStart)
        return detail::Answer(FinishStartTag_(r.e, r.unquoted_slash));
    if (r.e.type == ElementEnd)
        return detail::Answer(FinishEndTag_(r.e));
    return detail::Answer(Fail_(L"Unexpected '>'"));
}

// "/" and "?" right after "<" make an end tag or an instruction; elsewhere they are characters.
int XMLParser::SlashRule_(Reading& r, wchar_t c) {
    if (r.e.type == ElementStart && r.e.value.empty()) {
        r.e.type = ElementEnd;
        return detail::kReadOn;
    }
    return VisibleRule_(r, c);
}

int XMLParser::QuestionRule_(Reading& r, wchar_t c) {
    if (r.e.type == ElementStart && r.e.value.empty()) {
        r.e.type = ElementInstruction;
        return detail::kReadOn;
    }
    return VisibleRule_(r, c);
}

int XMLParser::SpaceRule_(Reading& r, wchar_t) {
    XMLElement& e = r.e;
    if (!e.value.empty())
        r.has_space = true;
    if (e.type == ElementStart && e.value.size() == 3 && e.value == L"!--")
        e.type = ElementComment;
    return detail::kReadOn;
}

int XMLParser::VisibleRule_(Reading& r, wchar_t c) {
    Process_(r, c);
    return detail::kReadOn;
}

int XMLParser::ControlRule_(Reading&, wchar_t) {
    return detail::Answer(Fail_(L"Illegal Character"));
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

}  // namespace Lark
