/*
 * Builds exception messages, reports failures to the log and, when enabled, in a message box, and
 * throws them. Apart from throw_exception, which only throws, the throwing functions build the
 * failure, pass it to report_failure, break into the debugger if that answers true, and then
 * throw. report_failure first gets an answer from the box, then writes the log record, and acts on
 * the answer last, because that step may end the process. Button codes from report_error are
 * translated by show_assertion_message into the answers that map_answer understands.
 */
#include "base/foundation/exception.h"

#include <cxxabi.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/foundation/log.h"
#include "base/foundation/path.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/shell.h"

namespace ostra {
namespace {

LogChannel exception_log("exception", kLogErrorFlag, 0);
LogChannel assertion_log("assertion", kLogErrorFlag, 0);

bool assertion_box_on = false;

// The assertion box's lock and nesting counter; the lock is recursive so that a failure
// reported by the same thread while its box waits is seen by the counter.
std::recursive_mutex& box_lock() {
    // Allocated once and never freed, so a failure reported while static objects are being
    // destroyed still finds a living lock.
    static auto* lock = new std::recursive_mutex;
    return *lock;
}
// At -1 no box is open. The first box raises it to 0, and a failure reported from inside that box
// raises it to 1, which counts as nested. Changed only while box_lock is held.
int box_nesting = -1;

std::string demangle(const char* name) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, hence free as the deleter. A name it cannot
    // decode is returned in its mangled form.
    std::unique_ptr<char, void (*)(void*)> text(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && text ? std::string(text.get()) : std::string(name);
}

// The qualified name inside a compiler's full function signature: "void a::B::f(int) const"
// gives "a::B::f". A text without a parameter list is returned as it is.
std::string qualified_function_name(const char* function) {
    const std::string text(function);
    // Depth inside template brackets. In "a::f<void (int)>(int)" the first "(" lies at depth 1 and
    // is passed over; the second, at depth 0, starts the parameter list.
    int angle = 0;
    std::size_t end = std::string::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<')
            ++angle;
        else if (c == '>' && angle > 0)
            --angle;
        else if (c == '(' && angle == 0) {
            // "operator()" names the call operator; its parameter list is the next "(".
            if (i >= 8 && text.compare(i - 8, 8, "operator") == 0 && i + 1 < text.size() &&
                text[i + 1] == ')') {
                ++i;
                continue;
            }
            end = i;
            break;
        }
    }
    if (end == std::string::npos)
        return text;
    std::size_t begin = 0;
    angle = 0;
    // The name begins after the last space outside template brackets, which drops the return type:
    // in "std::map<int, long> a::f(int)" the space after the comma is ignored, leaving "a::f".
    for (std::size_t i = 0; i < end; ++i) {
        const char c = text[i];
        if (c == '<')
            ++angle;
        else if (c == '>' && angle > 0)
            --angle;
        else if (c == ' ' && angle == 0)
            begin = i + 1;
    }
    return text.substr(begin, end - begin);
}

// Maps an answer of the box: 0 break, 1 go on, anything else ends the process.
bool map_answer(int answer) {
    if (answer == 0)
        return true;
    if (answer == 1)
        return false;
    std::raise(SIGABRT);
    // Reached when a handler for the raised signal returns, so that this path still never gets
    // back to the caller.
    std::abort();
}

// The last lines of the log file for the error box: at most eight, oldest first; a line
// longer than 258 characters is cut there, so one long record cannot hide the newer ones.
void append_recent_log_lines(std::ostream& text) {
    LogStream* stream = anonymous_log2.current_stream();
    if (!stream)
        return;
    const std::string path = stream->log_buffer().opened_path();
    if (path.empty())
        return;
    stream->log_buffer().write_to_file();  // the records still gathered in memory too
    text << "Recent log entries (\"" << path << "\"):\n";
    std::ifstream in(system_path(path.c_str()));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 258)
            line.resize(258);
        lines.push_back(line);
        if (lines.size() > 8)
            lines.erase(lines.begin());
    }
    // Empty lines took a place among the eight, so fewer than eight may be printed.
    for (const auto& each : lines)
        if (!each.empty())
            text << each << '\n';
    text << '\n';
}

// The reported object has the same type as the thrown one, so the log names the type that a catch
// clause will see. It is destroyed at the end of the inner block, and a fresh one is thrown. A
// null message becomes the empty text.
template <class Standard>
[[noreturn]] void report_and_throw(const SourceLocation& where, const char* message) {
    {
        const Standard failure(message ? message : "");
        if (report_failure(where, failure))
            detail::break_into_debugger();
    }
    throw Standard(message ? message : "");
}

}  // namespace

Exception::Exception() noexcept {
    message_[0] = '\0';
}

Exception::Exception(const char* message) noexcept {
    message_[0] = '\0';
    if (message)
        set_message(message, std::strlen(message));
}

Exception::Exception(const std::string& message) noexcept {
    message_[0] = '\0';
    set_message(message.data(), message.size());
}

Exception::~Exception() = default;

// The length decides how much is copied, so the text needs no terminator. The last byte is always
// set to NUL: a text of kMessageSize or more characters keeps its first kMessageSize - 1.
void Exception::set_message(const char* text, std::size_t length) noexcept {
    const std::size_t n = length < kMessageSize ? length : kMessageSize;
    if (n)
        std::memcpy(message_, text, n);
    if (n < kMessageSize)
        message_[n] = '\0';
    message_[kMessageSize - 1] = '\0';
}

const char* Exception::what() const noexcept {
    // The type name is filled in on demand because typeid(*this) inside the base constructor would
    // name Exception, not the derived class. It stays in message_ for later calls.
    if (message_[0] == '\0')
        fill_message(message_);
    return message_;
}

void Exception::fill_message(char* buffer) const noexcept {
    // Demangling allocates and may throw, which what() must not let out. The text then stays
    // empty, and the next what() tries again.
    try {
        const std::string name = demangle(typeid(*this).name());
        const std::size_t n = name.size() < kMessageSize - 1 ? name.size() : kMessageSize - 1;
        std::memcpy(buffer, name.data(), n);
        buffer[n] = '\0';
    } catch (...) {
        buffer[0] = '\0';
    }
}

void throw_logic_error(const SourceLocation& where, const char* message) {
    report_and_throw<std::logic_error>(where, message);
}
void throw_logic_error(const SourceLocation& where, const std::string& message) {
    // The string overloads pass c_str(), so a message ends at its first NUL character.
    report_and_throw<std::logic_error>(where, message.c_str());
}
void throw_domain_error(const SourceLocation& where, const char* message) {
    report_and_throw<std::domain_error>(where, message);
}
void throw_domain_error(const SourceLocation& where, const std::string& message) {
    report_and_throw<std::domain_error>(where, message.c_str());
}
void throw_runtime_error(const SourceLocation& where, const char* message) {
    report_and_throw<std::runtime_error>(where, message);
}
void throw_runtime_error(const SourceLocation& where, const std::string& message) {
    report_and_throw<std::runtime_error>(where, message.c_str());
}
void throw_overflow_error(const SourceLocation& where, const char* message) {
    report_and_throw<std::overflow_error>(where, message);
}
void throw_overflow_error(const SourceLocation& where, const std::string& message) {
    report_and_throw<std::overflow_error>(where, message.c_str());
}

namespace {

// The file as the player finds it: as it lies on disk (every folder and the file in their own
// case, as the resolver opens them), "/" separators, none doubled ("data//x.png" is
// "data/x.png"); a file that is not there is resolved as far as its folders are.
std::string plain_file_name(const std::string& file) {
    std::string plain;
    for (char c : file) {
        // Backslashes are converted before the check for doubles, so a mixed pair such as "\/"
        // also shrinks to one "/". This applies at the start too: "//x" becomes "/x".
        const char separator = c == '\\' ? '/' : c;
        if (separator != '/' || plain.empty() || plain.back() != '/')
            plain += separator;
    }
    // A mask or a name with a wildcard names no one file: its folders are still resolved.
    return plain.empty() ? plain : platform::resolve_path(plain);
}

}  // namespace

// Only the stored file name is normalized; the message keeps whatever spelling the caller put in
// it.
DataFileError::DataFileError(const std::string& message, const std::string& file, bool missing)
    : std::runtime_error(message), file_(plain_file_name(file)), missing_(missing) {}

void throw_data_file_error(const SourceLocation& where, const std::string& message, const std::string& file,
                           bool missing) {
    const DataFileError failure(message, file, missing);
    if (report_failure(where, failure))
        detail::break_into_debugger();
    throw failure;
}

void throw_exception(const char* message) {
    throw Exception(message);
}

std::string type_name_of(const std::exception& failure) {
    // typeid on a polymorphic reference gives the object's real type, so a std::domain_error
    // passed as std::exception is named "std::domain_error".
    return demangle(typeid(failure).name());
}

std::string location_text(const SourceLocation& where) {
    std::string text;
    if (where.file && *where.file) {
        text += where.file;
        text += '(';
        text += std::to_string(where.line);
        text += ") : ";
    }
    if (where.function && *where.function) {
        text += qualified_function_name(where.function);
        text += " : ";
    }
    return text;
}

bool report_failure(const SourceLocation& where, const std::exception& failure) {
    // With the box off the answer is 1, "go on": the failure is logged, false is returned and the
    // caller goes straight to its throw.
    const int answer = assertion_box_on ? show_assertion_message(where, failure.what()) : 1;
    try {
        exception_log.record() << type_name_of(failure) << "\n    " << location_text(where) << "\n    "
                               << failure.what() << std::endl;
    } catch (...) {
        // The report never throws to its caller.
    }
    return map_answer(answer);
}

// For a failure with no std::exception at hand; a fixed text replaces the type name and message,
// and the answer is handled as in report_failure.
bool report_unknown_failure(const SourceLocation& where) {
    const int answer = assertion_box_on ? show_assertion_message(where, "Unknown Exception") : 1;
    try {
        exception_log.record() << "Unknown Exception: "
                               << "    " << location_text(where) << "..." << std::endl;
    } catch (...) {
    }
    return map_answer(answer);
}

int show_assertion_message(const SourceLocation& where, const char* message) {
    // Held for as long as the box is open, so failures from other threads wait for their turn,
    // while the same thread passes the lock and is stopped by the counter.
    std::lock_guard<std::recursive_mutex> guard(box_lock());
    if (++box_nesting > 0) {
        // The nested call takes back its own increment, then logs instead of opening a second box
        // and answers "go on".
        --box_nesting;
        try {
            assertion_log.record() << "Nested failed assertion: \n    " << location_text(where)
                                   << (message ? message : "") << std::endl;
        } catch (...) {
        }
        return 1;
    }
    int answer = 0;
    try {
        std::ostringstream details;
        if (where.file && *where.file)
            details << "File:     " << where.file << '\n';
        if (where.line != 0)
            details << "Line:     " << where.line << '\n';
        if (where.function && *where.function)
            details << "Function: " << qualified_function_name(where.function) << '\n';
        details << "\nPress 'Abort'  to stop program execution\n"
                   "Press 'Retry'  to debug program\n"
                   "Press 'Ignore' to continue program execution\n";
        // 7 asks for all three buttons, the combination that report_error shows as Abort, Retry
        // and Ignore.
        answer = report_error(message, "Assertion failed!", 7, nullptr, details.str().c_str());
    } catch (...) {
        // The exception skipped the decrement further down. Without this one the counter would
        // stay raised, and every later failure would be taken as nested and never shown.
        --box_nesting;
        try {
            assertion_log.record() << "\n    " << location_text(where) << std::endl
                                   << "    Unexpected exception within o::show_assertion_message()"
                                   << std::endl;
        } catch (...) {
        }
        return 2;
    }
    --box_nesting;
    // Ignore (4) becomes 1, go on; Retry (2) becomes 0, break. Anything else becomes 2, on which
    // map_answer ends the process, and that includes the 1 that report_error returns when it fails
    // to show its box.
    if (answer == 4)
        return 1;
    if (answer == 2)
        return 0;
    return 2;
}

int report_error(const char* message, const char* caption, int buttons, void* owner, const char* details) {
    try {
        // Abort makes sense only beside another choice. Without Retry or Ignore its bit is
        // dropped, which leaves a plain OK box.
        if ((buttons & (kButtonRetry | kButtonIgnore)) == 0)
            buttons &= ~kButtonAbort;
        std::ostringstream text;
        if (message)
            text << message << "\n\n";
        append_recent_log_lines(text);
        if (details)
            text << details;
        // Only the combinations 7 and 3 have a button set of their own; any other value shows OK
        // alone, whose answer ends up as 0 below.
        UINT style = MB_OK;
        if (buttons == 7)
            style = MB_ABORTRETRYIGNORE | MB_DEFBUTTON2;
        else if (buttons == 3)
            style = MB_RETRYCANCEL;
        style |= MB_TOPMOST | MB_SETFOREGROUND | MB_ICONERROR;
        const int answer =
            MessageBoxA(static_cast<HWND>(owner), text.str().c_str(), caption ? caption : "", style);
        switch (answer) {
            // Cancel counts as Abort because the box for combination 3 has no Abort button.
            case IDCANCEL:
            case IDABORT:
                return 1;
            case IDRETRY:
            case IDTRYAGAIN:
                return 2;
            case IDIGNORE:
            case IDCONTINUE:
                return 4;
            default:
                return 0;
        }
    } catch (const std::exception& failure) {
        // Logging may fail for the same reason as the box did, for instance lack of memory, so it
        // has its own guard and nothing is thrown to the caller.
        try {
            anonymous_log0.record() << "o::report_error() failed with std::exception: " << failure.what()
                                    << std::endl;
        } catch (...) {
        }
    } catch (...) {
        try {
            anonymous_log0.record() << "o::report_error() failed" << std::endl;
        } catch (...) {
        }
    }
    // Reached only after an exception; the caller sees the same code as for Abort.
    return 1;
}

int report_exception(const std::exception& failure, int buttons, void* owner, const char* details) {
    // The temporary caption string lives until report_error returns, so its c_str() stays valid
    // while the box is open.
    return report_error(failure.what(), type_name_of(failure).c_str(), buttons, owner, details);
}

void set_assertion_box_enabled(bool enabled) {
    // Consulted by report_failure and report_unknown_failure; a direct call of
    // show_assertion_message opens the box whatever this is set to.
    assertion_box_on = enabled;
}
bool assertion_box_enabled() {
    return assertion_box_on;
}

}  // namespace ostra
