/*
 * Turns a chain of error details into one text in a caller's buffer, and such texts into
 * exceptions. A subclass's describe writes its own part first and gives the rest of the buffer to
 * describe_base_, which lets the cause describe itself and then appends the context. Each step
 * returns the length without the terminator, so the next one continues at buffer + n and
 * overwrites the NUL. throw_stream_failure builds its chain on the stack; the Failure it throws
 * holds the finished text, not pointers into the chain.
 */
#include "base/foundation/error_info.h"

#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "platform/text.h"
#include "platform/types.h"

namespace ostra {
namespace {

// Copies the text into the buffer's rest, cut to it and terminated; the count written.
std::size_t copy_cut(char* buffer, std::size_t size, const char* text, std::size_t length) {
    if (!buffer || size == 0)
        return 0;
    // One byte stays reserved for the terminator: a size of 4 and "abcdef" copy "abc" and return
    // 3.
    const std::size_t n = length < size - 1 ? length : size - 1;
    if (n)
        std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return n;
}

// snprintf into the buffer, the count actually written (cut to the buffer).
template <class... Args>
std::size_t format_cut(char* buffer, std::size_t size, const char* format, Args... args) {
    if (!buffer || size == 0)
        return 0;
    const int n = std::snprintf(buffer, size, format, args...);
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // snprintf answers the length the uncut text would have had. Returned as it is, it would send
    // the caller's buffer + n past the end and make size - n wrap around.
    return static_cast<std::size_t>(n) < size ? static_cast<std::size_t>(n) : size - 1;
}

}  // namespace

ErrorInfo::~ErrorInfo() = default;

std::size_t ErrorInfo::describe(char* buffer, std::size_t size) const noexcept {
    return describe_base_(buffer, size);
}

std::size_t ErrorInfo::describe_base_(char* buffer, std::size_t size) const noexcept {
    if (!buffer || size == 0)
        return 0;
    buffer[0] = '\0';
    std::size_t n = 0;
    if (cause_)
        n = cause_->describe(buffer, size);
    if (context_ && *context_)
        n += format_cut(buffer + n, size - n, " ('%s')", context_);
    return n;
}

std::size_t TextualErrorInfo::describe(char* buffer, std::size_t size) const noexcept {
    if (!buffer || size == 0)
        return 0;
    const std::size_t n = copy_cut(buffer, size, text_ ? text_ : "", text_ ? std::strlen(text_) : 0);
    // n is at most size - 1, so the rest has room for at least the terminator.
    return n + describe_base_(buffer + n, size - n);
}

void SystemErrorInfo::set(std::uint32_t code) noexcept {
    // The last error is read at this moment, so another system call between the failure and set(0)
    // may replace it.
    code_ = code != 0 ? code : GetLastError();
}

std::size_t SystemErrorInfo::describe(char* buffer, std::size_t size) const noexcept {
    if (!buffer || size == 0)
        return 0;
    std::size_t n = 0;
    if (code_ != 0) {
        // Building the string can throw, and an exception leaving this noexcept function would end
        // the process; the code's text is then left out, but cause and context still follow.
        try {
            std::string text = platform::system_error_text(code_);
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
                text.pop_back();
            n = copy_cut(buffer, size, text.data(), text.size());
        } catch (...) {
            n = copy_cut(buffer, size, "", 0);
        }
    } else {
        buffer[0] = '\0';
    }
    return n + describe_base_(buffer + n, size - n);
}

std::ostream& operator<<(std::ostream& out, const ErrorInfo& info) {
    char text[4096];
    info.describe(text, sizeof text);
    return out << text;
}

// The library's exception built from a chain: its message is the chain's description. Defined
// here, beside the chain, so that the exception's own module does not depend on it.
Exception::Exception(const ErrorInfo& info) noexcept {
    // A chain that describes as empty leaves the message empty, and what() then answers the type's
    // name.
    message_[0] = '\0';
    info.describe(message_, kMessageSize);
}

namespace io {

std::size_t InvalidFactoryNameLengthError::describe(char* buffer, std::size_t size) const noexcept {
    const std::size_t n =
        format_cut(buffer, size, "Invalid factory name length (%u).", static_cast<unsigned>(length_));
    return n + describe_base_(buffer + n, size - n);
}

std::size_t InvalidFactoryIdError::describe(char* buffer, std::size_t size) const noexcept {
    const std::size_t n = format_cut(
        buffer, size,
        "Invalid factory id (%u) while loading object. There are %u factories loaded at this time.",
        static_cast<unsigned>(id_), static_cast<unsigned>(factories_));
    return n + describe_base_(buffer + n, size - n);
}

Failure::Failure(const char* message) noexcept : Exception(message && *message ? message : "i/o error") {}

Failure::Failure(const std::string& message) noexcept
    : Exception(message.empty() ? std::string("i/o error") : message) {}

Failure::Failure(const ErrorInfo& info) noexcept : Exception(info) {}

void throw_stream_failure(const ErrorInfo* detail, const char* display_name) {
    const TextualErrorInfo default_detail("i/o error");
    if (!detail)
        detail = &default_detail;
    // The wrapper adds no text of its own: the default detail with the display name "a.pak" gives
    // "i/o error ('a.pak')".
    ErrorInfo wrapper(nullptr, detail);
    if (!detail->context() || !*detail->context())
        wrapper.set_context(display_name);
    Failure failure(wrapper);
    static const SourceLocation where{"..\\src\\ostra\\stream", 75, "ostra::io::Stream::throw_failure_"};
    if (report_failure(where, failure))
        ostra::detail::break_into_debugger();
    throw failure;
}

}  // namespace io
}  // namespace ostra
