// The parser's fast paths and character rules: what NextElement does with the read-ahead buffer and
// with each character it reads.
#include <emmintrin.h>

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

// Which of 16 bytes are at most `bound` (as unsigned values), as a vector of 0xFF and 0 bytes.
inline __m128i AtMost(__m128i v, unsigned char bound) {
    return _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(static_cast<char>(bound))), v);
}

// The bytes that stop a run of text in one pass over 16 bytes `v` (with `next`, the 16 bytes one
// further on): "<", ">", a quote, a control character, for the UTF-8 reader a byte from 0x80 up,
// and white space other than a lone blank between two bytes that are no white space (a blank
// is written as it is; any other run of white space becomes one blank, or ends the text).
inline unsigned TextStops(__m128i v, __m128i next, bool utf8) {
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

}  // namespace

// Text, its white space runs collapsed to one blank; "<" ends it and stays in the input for the
// next element.
//
// One pass over the buffer: sixteen bytes at a time are widened into a block of characters on the
// stack while the bytes that need a look of their own are found; the block is appended to the
// text whenever it fills, so the text grows by what it gets and is never filled twice.
int XMLParser::FastText_(Reading& r) {
    XMLElement& e = r.e;
    const unsigned char* const bytes = buffer_.data();
    const std::size_t end = buffer_end_;
    const bool utf8 = encoding_ != Encoding8Bit;
    const std::size_t had = e.value.size();
    constexpr std::size_t kBlock = 1024;
    wchar_t block[kBlock + 32];
    wchar_t* out = block;
    const std::size_t from = buffer_pos_;
    std::size_t p = from;
    int lines = 0;
    // Whether the run ended after white space that becomes a blank only if more text follows.
    bool trailing_space = false;
    if (p < end && r.has_space && detail::IsTextByte(bytes[p], utf8)) {
        *out++ = L' ';
        r.has_space = false;
    }
    const __m128i zero = _mm_setzero_si128();
    __m128i ampersands = zero;
    // The buffer has 32 readable bytes past `end` (17 are read from the last place): the bytes
    // there are written to the block but never counted, and stop the run.
    for (;;) {
        if (out >= block + kBlock) {
            e.value.append(block, static_cast<std::size_t>(out - block));
            out = block;
        }
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + p + 1));
        static_assert(sizeof(wchar_t) == 4);
        const __m128i low = _mm_unpacklo_epi8(v, zero), high = _mm_unpackhi_epi8(v, zero);
        __m128i* to = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
        _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
        _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
        _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
        unsigned stop = TextStops(v, next, utf8);
        const std::size_t left = end - p;
        if (left < 16)
            stop |= (0xFFFFu << left) & 0xFFFFu;  // the bytes past the end
        if (!stop) {
            ampersands = _mm_or_si128(ampersands, _mm_cmpeq_epi8(v, _mm_set1_epi8('&')));
            p += 16;
            out += 16;
            continue;
        }
        const unsigned at = static_cast<unsigned>(__builtin_ctz(stop));
        const __m128i before =
            _mm_cmplt_epi8(_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                           _mm_set1_epi8(static_cast<char>(at)));
        ampersands = _mm_or_si128(ampersands, _mm_and_si128(before, _mm_cmpeq_epi8(v, _mm_set1_epi8('&'))));
        p += at;
        out += at;
        if (p >= end || !IsWhiteByte(bytes[p])) {
            // A lone blank just before the end of the run was taken as it is: it becomes a
            // blank only if more text follows.
            if (p > from && bytes[p - 1] == ' ') {
                if (out > block)
                    --out;
                else
                    e.value.pop_back();
                trailing_space = true;
            }
            break;
        }
        // The run of white space: within the sixteen bytes where it ends there (the line feed
        // and the indentation of a line of prose), byte by byte past them.
        const __m128i controls = _mm_sub_epi8(v, _mm_set1_epi8(0x09));
        const unsigned white = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), AtMost(controls, 0x0D - 0x09))));
        unsigned beyond = ~white & (0xFFFFu << at) & 0xFFFFu;
        if (left < 16)
            beyond |= (0xFFFFu << left) & 0xFFFFu;
        const unsigned run_end = beyond ? static_cast<unsigned>(__builtin_ctz(beyond)) : 16;
        for (unsigned feeds =
                 static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n')))) &
                 ((1u << run_end) - 1) & ~((1u << at) - 1);
             feeds; feeds &= feeds - 1)
            ++lines;
        p += run_end - at;
        while (p < end && IsWhiteByte(bytes[p])) {
            lines += bytes[p] == '\n';
            ++p;
        }
        if (p >= end || !detail::IsTextByte(bytes[p], utf8)) {
            trailing_space = true;
            break;
        }
        *out++ = L' ';
    }
    e.value.append(block, static_cast<std::size_t>(out - block));
    line_number += lines;
    const bool took = e.value.size() > had;
    if (took)
        r.has_space = false;
    r.has_space = r.has_space || trailing_space;
    buffer_pos_ = p;
    if (p < end && bytes[p] == '<') {
        // The text is whole (a text has no pending attribute); only one that holds "&", in
        // this run or in what it held already, needs decoding.
        const bool ampersand = _mm_movemask_epi8(ampersands) != 0;
        if (ampersand || (had > 0 && std::wmemchr(e.value.data(), L'&', had)))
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
