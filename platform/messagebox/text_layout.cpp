// The text of a message box broken into lines for a back-end whose box grows as wide as its
// longest line: a long line would make the box wider than the screen.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/messagebox/driver.h"

namespace {

bool continues_character(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Characters (UTF-8 code points) of the text.
std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (char byte : text)
        count += continues_character(byte) ? 0 : 1;
    return count;
}

// The byte offset after the first `count` characters (the text's size when it has fewer).
std::size_t offset_after(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at) {
        if (!continues_character(text[at]) && seen++ == count)
            break;
    }
    return at;
}

// Where a word longer than a line breaks: after the last path separator or hyphen that leaves a
// line of at most `columns` characters, else after `columns` characters.
std::size_t word_break(std::string_view word, std::size_t columns) {
    const std::size_t limit = offset_after(word, columns);
    const std::size_t separator = word.substr(0, limit).find_last_of("/\\-");
    return separator != std::string_view::npos && separator > 0 ? separator + 1 : limit;
}

void wrap_paragraph(std::string_view paragraph, std::size_t columns, std::vector<std::string>& lines) {
    std::string line;
    std::size_t line_characters = 0;
    std::size_t at = 0;
    while (at < paragraph.size()) {
        if (paragraph[at] == ' ') {
            ++at;
            continue;
        }
        const std::size_t end = std::min(paragraph.find(' ', at), paragraph.size());
        std::string_view word = paragraph.substr(at, end - at);
        at = end;
        std::size_t length = characters(word);
        if (line_characters > 0 && line_characters + 1 + length > columns) {
            lines.push_back(line);
            line.clear();
            line_characters = 0;
        }
        while (length > columns) {
            const std::size_t cut = word_break(word, columns);
            lines.emplace_back(word.substr(0, cut));
            word.remove_prefix(cut);
            length = characters(word);
        }
        if (word.empty())
            continue;
        if (line_characters > 0) {
            line += ' ';
            ++line_characters;
        }
        line.append(word);
        line_characters += length;
    }
    lines.push_back(line);
}

}  // namespace

namespace platform::detail {

std::string wrap_message_text(const std::string& text, std::size_t columns) {
    if (columns == 0)
        return text;
    std::vector<std::string> lines;
    std::string_view rest = text;
    for (;;) {
        const std::size_t end = rest.find('\n');
        std::string_view paragraph = rest.substr(0, end);
        if (!paragraph.empty() && paragraph.back() == '\r')
            paragraph.remove_suffix(1);
        wrap_paragraph(paragraph, columns, lines);
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    std::string wrapped;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            wrapped += '\n';
        wrapped += lines[i];
    }
    return wrapped;
}

}  // namespace platform::detail
