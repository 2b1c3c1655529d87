// The ".log.ini" reader: sections name a level set ("!" global, "*" default, else a channel),
// kind keys (e, w, i) pick a kind, and levels ("*", "-*", "=3", "+5", "-4") change thresholds.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <istream>
#include <iterator>
#include <string>

#include "base/foundation/file.h"
#include "base/foundation/file_buf.h"
#include "base/foundation/log.h"
#include "base/foundation/log_registry.h"

namespace ostra {
namespace {

// Reader hands out bytes as 0 to 255, so -1 cannot be mistaken for a character of the text: a 0xFF
// byte reads as 255.
constexpr int kEnd = -1;

// The parser uses these to decide whether a kind key still holds for the next token: it outlives a
// line_comment and nothing else.
enum class Token { end, section, kind_key, level, hash_comment, line_comment, ignored };

// A character reader over the whole settings text.
class Reader {
public:
    explicit Reader(std::string text) : text_(std::move(text)) {}
    int get() { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : kEnd; }
    int peek() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : kEnd; }
    // get() does not advance at the end of the text, so unget() after kEnd would bring back the
    // last real character a second time. Callers check for kEnd first.
    void unget() {
        if (pos_ > 0)
            --pos_;
    }
    void skip_space() {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }
    void skip_line() {
        for (int c = get(); c != kEnd && c != '\n'; c = get()) {
        }
    }

private:
    std::string text_;
    std::size_t pos_ = 0;
};

// A character without a special meaning stands for itself, which is how a quote, a backslash or
// "]" gets into a section name: [a\]b] names "a]b".
char escaped(int c) {
    switch (c) {
        case 'a':
            return '\a';
        case 'b':
            return '\b';
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        default:
            return static_cast<char>(c);
    }
}

// The name after "[": quoted up to the same quote, "]" or the end (then whitespace and one
// more character are consumed); otherwise up to the next "]" or the end, spaces included.
std::string read_section_name(Reader& in) {
    // Only leading whitespace is dropped. In an unquoted name the spaces before "]" stay part of
    // it, so "[ net ]" gives "net " with the space.
    in.skip_space();
    std::string name;
    const int first = in.peek();
    const bool quoted = first == '"' || first == '\'';
    if (quoted)
        in.get();
    for (int c = in.get(); c != kEnd; c = in.get()) {
        if (quoted && (c == first || c == ']'))
            break;
        if (!quoted && c == ']')
            return name;
        if (c == '\\') {
            const int next = in.get();
            if (next == kEnd)
                break;
            name += escaped(next);
        } else {
            name += static_cast<char>(c);
        }
    }
    // The loop stopped at the closing quote, so the "]" after it is still unread; it is taken
    // here, or the main loop would meet it as a stray character.
    if (quoted) {
        in.skip_space();
        in.get();
    }
    return name;
}

// The level text after "=", "+" or "-": "+*", "-*", a signed number, or a sign with "*".
std::string read_level(Reader& in, char sign) {
    // A sign of 0 means the caller read "=", which may carry a sign of its own: "=-4" comes back
    // as "-4". After "+" or "-" the sign is already known and a second one is not accepted.
    if (sign == 0) {
        in.skip_space();
        const int c = in.get();
        if (c == '+' || c == '-')
            sign = static_cast<char>(c);
        else if (c != kEnd)
            in.unget();
    }
    in.skip_space();
    const int c = in.get();
    if (c == '*')
        return sign == '-' ? "-*" : "+*";
    if (c != kEnd && std::isdigit(c)) {
        std::string text;
        if (sign)
            text += sign;
        text += static_cast<char>(c);
        while (in.peek() != kEnd && std::isdigit(in.peek()))
            text += static_cast<char>(in.get());
        return text;
    }
    // What follows is no level, so it goes back for the main loop to read as a token of its own.
    // In "-e" the sign alone becomes "-*" and the "e" is still seen as a kind key.
    if (c != kEnd)
        in.unget();
    return sign ? std::string(1, sign) + "*" : std::string("*");
}

// "-*" is none, any other two-character text ending in "*" is all, anything else a decimal
// number (clamped to the int range; "*" alone reads as 0).
long long level_value(const std::string& text) {
    if (text == "-*")
        return kLogLevelNone;
    if (text.size() == 2 && text[1] == '*')
        return kLogLevelAll;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    return std::clamp<long long>(value, INT_MIN, INT_MAX);
}

// Changes one kind's threshold, or all three when kind_key is -1. A positive value only raises and
// a negative one only lowers, to just below the level named: from 2, "+5" gives 5, then "-4" gives
// min(5, 3) = 3. "=3" arrives as plain 3, so it raises too and leaves a 5 alone; 0 is set exactly.
void apply_level(const std::string& section, int kind_key, long long value) {
    LogLevels* set = log_levels_for(section.c_str());
    for (int kind = 0; kind < 3; ++kind) {
        if (kind_key >= 0 && kind != kind_key)
            continue;
        int& threshold = set->threshold[kind];
        // Tested before the sign of the value, so that the marker gives -1 whatever number it is.
        if (value == kLogLevelNone)
            threshold = -1;
        else if (value > 0)
            threshold = std::max<long long>(threshold, value);
        else if (value == 0)
            threshold = 0;
        else
            threshold = static_cast<int>(std::min<long long>(threshold, -value - 1));
    }
    // The copy runs after each level in a "*" section and replaces what the entries held, so a
    // channel's own levels must come later in the text than the default ones.
    if (section == "*")
        detail::copy_default_levels_to_entries();
}

}  // namespace

void parse_log_settings(std::istream& stream) {
    Reader in{std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>())};
    std::string section;
    int kind_key = -1;  // the key's kind when the last key token was e, w or i
    for (;;) {
        in.skip_space();
        const int c = in.get();
        Token token = Token::ignored;
        if (c == kEnd) {
            token = Token::end;
        } else if (c == '[') {
            token = Token::section;
            section = read_section_name(in);
            // Done even if no level follows in the section. The result is dropped here, as
            // apply_level looks the set up again by name.
            if (section != "*" && section != "!")
                log_levels_for(section.c_str());
        } else if (c == 'e' || c == 'w' || c == 'i') {
            // The first letter decides and the rest of the word is skipped, so "w", "warn" and
            // "warning" are the same key. Capitals are not recognised.
            token = Token::kind_key;
            while (in.peek() != kEnd && std::isalpha(in.peek()))
                in.get();
        } else if (c == '*') {
            token = Token::level;
            apply_level(section, kind_key, kLogLevelAll);
        } else if (c == '=') {
            token = Token::level;
            apply_level(section, kind_key, level_value(read_level(in, 0)));
        } else if (c == '+' || c == '-') {
            // Whitespace may stand between sign and number, so "- 4" equals "-4". A sign that ends
            // the text changes nothing.
            in.skip_space();
            const int next = in.peek();
            if (next == '=') {
                // "+=" and "-=" are not supported: skip the token and read on.
                in.get();
            } else if (next != kEnd) {
                token = Token::level;
                apply_level(section, kind_key, level_value(read_level(in, static_cast<char>(c))));
            }
        } else if (c == '#') {
            token = Token::hash_comment;
            while (in.peek() != kEnd && std::isalpha(in.peek()))
                in.get();
            in.skip_space();
            in.skip_line();
        } else if (c == ';') {
            token = Token::line_comment;
            in.skip_line();
        } else if (c == '/') {
            if (in.get() == '/') {
                token = Token::line_comment;
                in.skip_line();
            }
        }
        if (token == Token::end)
            break;
        // Skips the reset below, so a key and its level may have a comment between them: "e ;
        // note" followed by "=3" on the next line still concerns errors alone.
        if (token == Token::line_comment)
            continue;
        // A key holds for one token: in "w=4 +6" the 4 goes to warnings, the 6 to all three kinds.
        kind_key = -1;
        if (token == Token::kind_key)
            kind_key = c == 'e' ? kLogError : c == 'w' ? kLogWarning : kLogInfo;
    }
}

// A settings file that does not open leaves the thresholds as they are, with nothing logged about
// it from this thread.
void load_log_settings() {
    detail::suspend_logging(true);
    try {
        io::FileBuf buffer;
        if (open_file(buffer.own_file(), log_settings_file_name().c_str(), open_mode::in)) {
            std::istream in(&buffer);
            parse_log_settings(in);
        }
    } catch (...) {
        // The suspension is a count kept for the thread, so the exception path must lower it as
        // well, or this thread would log nothing from then on.
        detail::suspend_logging(false);
        throw;
    }
    detail::suspend_logging(false);
}

}  // namespace ostra
