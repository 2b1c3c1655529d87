#include "game/core/file_check.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/crypt/md5.h"
#include "base/foundation/path.h"

namespace ostra::varnwick::core {

namespace {

// The first line of every check file: the format and its version.
constexpr std::string_view kCheckHeader = "Varnwick check 1\n";
constexpr std::string_view kFileWord = "file";
constexpr std::string_view kPreviousWord = "previous";
constexpr std::string_view kSelfWord = "self";
constexpr std::size_t kDigestDigits = 32;

// The library's MD5 over the bytes, as 32 lower-case hexadecimal digits. A digest of 128 bits
// misses a damaged file with a chance of one in 2^128, whatever the damage: a flipped bit, bytes
// swapped or zeroed, a file cut or grown. The files are a few kilobytes, read once at the start.
std::string md5_text(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    crypt::Md5 md5;
    md5.init();
    md5.update(bytes.data(), bytes.size());
    const unsigned char* digest = md5.finish();
    std::string text;
    for (unsigned i = 0; i < crypt::Md5::kDigestSize; ++i) {
        text += kDigits[digest[i] >> 4];
        text += kDigits[digest[i] & 0x0F];
    }
    return text;
}

bool is_digest(std::string_view text) {
    if (text.size() != kDigestDigits)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// A length as written: decimal digits without a sign or leading zeros.
bool read_length(std::string_view text, std::uint64_t& length) {
    if (text.empty() || (text.size() > 1 && text[0] == '0'))
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
    return error == std::errc() && end == text.data() + text.size();
}

// "<word> <length> <digest>\n"
void append_value(std::string& text, std::string_view word, const CheckValue& value) {
    text.append(word);
    text += ' ';
    text += std::to_string(value.length);
    text += ' ';
    text += value.md5;
    text += '\n';
}

bool lists_value(const std::vector<CheckValue>& values, const CheckValue& value) {
    for (const CheckValue& listed : values)
        if (listed == value)
            return true;
    return false;
}

// What the values allow, in words: "420", "420 or 436".
std::string lengths_text(const std::vector<CheckValue>& values) {
    std::string text;
    for (const CheckValue& value : values)
        text += (text.empty() ? "" : " or ") + std::to_string(value.length);
    return text;
}

// The file at `path` against the values its check file lists for it (`previous`: the copy's).
FileCheck check_against(const std::string& path, const std::string& checked_by, bool previous) {
    FileCheck check;
    const std::string check_path = check_file_path(checked_by);
    std::string text;
    if (!read_whole_file(check_path, text))
        return check;  // saved before there were check files
    CheckRecord record;
    if (!parse_check_file(text, record)) {
        check.check_damaged = "The check file " + check_path + " is damaged; " + path +
                              " is read without it, and the next save writes it again.";
        return check;
    }
    const std::vector<CheckValue>& allowed = previous ? record.previous : record.file;
    if (allowed.empty())
        return check;  // a previous copy kept before there were check files
    std::string bytes;
    if (!read_whole_file(path, bytes))
        return check;  // what cannot be read is told by its reader
    const CheckValue value = check_value_of(bytes);
    if (lists_value(allowed, value)) {
        check.verdict = FileCheck::Verdict::passed;
        return check;
    }
    check.verdict = FileCheck::Verdict::failed;
    bool same_length = false;
    for (const CheckValue& listed : allowed)
        same_length = same_length || listed.length == value.length;
    check.reason = same_length ? "its bytes are not those its last save wrote"
                               : "it holds " + std::to_string(value.length) + " bytes, not the " +
                                     lengths_text(allowed) + " its last save wrote";
    check.reason += ", by its check file " + check_path;
    return check;
}

}  // namespace

CheckValue check_value_of(std::string_view bytes) {
    return CheckValue{bytes.size(), md5_text(bytes)};
}

std::string check_file_path(const std::string& path) {
    return path + ".check";
}

std::string check_file_text(const CheckRecord& record) {
    std::string text(kCheckHeader);
    for (const CheckValue& value : record.file)
        append_value(text, kFileWord, value);
    for (const CheckValue& value : record.previous)
        append_value(text, kPreviousWord, value);
    const std::string self = md5_text(text);
    text.append(kSelfWord);
    text += ' ';
    text += self;
    text += '\n';
    return text;
}

bool parse_check_file(std::string_view text, CheckRecord& record) {
    record = CheckRecord();
    if (text.substr(0, kCheckHeader.size()) != kCheckHeader)
        return false;
    CheckRecord read;
    std::size_t at = kCheckHeader.size();
    for (;;) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos)
            return false;  // cut inside a line, or no self line
        const std::string_view line = text.substr(at, end - at);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return false;
        const std::string_view word = line.substr(0, space);
        const std::string_view rest = line.substr(space + 1);
        if (word == kSelfWord) {
            // The last line: the digest of everything before it, then nothing more.
            if (end + 1 != text.size() || !is_digest(rest) || rest != md5_text(text.substr(0, at)))
                return false;
            record = std::move(read);
            return true;
        }
        std::vector<CheckValue>* values = word == kFileWord       ? &read.file
                                          : word == kPreviousWord ? &read.previous
                                                                  : nullptr;
        const std::size_t gap = rest.find(' ');
        CheckValue value;
        if (!values || values->size() == kMostCheckValues || gap == std::string_view::npos ||
            !read_length(rest.substr(0, gap), value.length) || !is_digest(rest.substr(gap + 1)))
            return false;
        value.md5 = std::string(rest.substr(gap + 1));
        values->push_back(std::move(value));
        at = end + 1;
    }
}

bool read_whole_file(const std::string& path, std::string& bytes) {
    bytes.clear();
    const std::string system = ostra::system_path(path.c_str());
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(system, ignored))
        return false;
    std::ifstream in(system, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

FileCheck check_saved_file(const std::string& path) {
    return check_against(path, path, false);
}

FileCheck check_previous_copy(const std::string& path, const std::string& previous) {
    return check_against(previous, path, true);
}

}  // namespace ostra::varnwick::core
