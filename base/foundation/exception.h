// Failures: the source-location record of a check site, the library's exception base, the
// throw helpers that report a failure before throwing, and the report and assertion boxes.
//
// How the maker's library and the game fail: they throw, through the OSTRA_* macros below, so
// that every failure carries the site OSTRA_HERE gives and is reported once on its way out. A
// record text that must stay fixed (a stored file or a peer reads it) is a named constant with a
// one-line reason, never a file name or line typed into a call. Answers from the layers below
// (FALSE and the last error of the platform, an engine result) are turned into a throw where the
// call is made, and nowhere else.
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

#include "base/foundation/debugger.h"

namespace ostra {

class ErrorInfo;

// Where a check failed. Built from constants at the check site; nothing owns the texts.
struct SourceLocation {
    const char* file;      // source path as the build knows it
    int line;              // line of the check
    const char* function;  // function text of the check site
};

// The library's exception base: a standard exception with a fixed message buffer, so a message
// keeps at most its first 2047 characters.
class Exception : public std::exception {
public:
    static constexpr std::size_t kMessageSize = 2048;

    Exception() noexcept;
    explicit Exception(const char* message) noexcept;
    explicit Exception(const std::string& message) noexcept;
    // The message is the chain's description (error_info.h; defined beside the chain).
    explicit Exception(const ErrorInfo& info) noexcept;
    ~Exception() override;

    // The message; when it is still empty, fill_message writes one first.
    const char* what() const noexcept override;

protected:
    // Writes the default message into the buffer: the exception's type name.
    virtual void fill_message(char* buffer) const noexcept;
    void set_message(const char* text, std::size_t length) noexcept;

private:
    mutable char message_[kMessageSize];
};

// A game data file that is missing or does not load. The message says what asked for the file and
// why it failed; file() names the file on its own as it lies on disk (relative to the game's
// folder as the game looks for it, with "/" separators and none doubled, every folder and the
// file in their case on disk; a missing file resolved as far as its folders are, with the rest
// as given), so that the screens can tell the player which file it is and the player can find
// it. missing() tells a file that is not there from one that is there and does not load.
class DataFileError : public std::runtime_error {
public:
    DataFileError(const std::string& message, const std::string& file, bool missing = true);
    const std::string& file() const noexcept { return file_; }
    bool missing() const noexcept { return missing_; }

private:
    std::string file_;
    bool missing_;
};

// Reports the failure at `where`, as the helpers below do, then throws DataFileError with the
// message, the file and whether it is missing.
[[noreturn]] void throw_data_file_error(const SourceLocation& where, const std::string& message,
                                        const std::string& file, bool missing = true);

// Button mask bits of report_error.
inline constexpr int kButtonAbort = 1;
inline constexpr int kButtonRetry = 2;
inline constexpr int kButtonIgnore = 4;

// Report a failure, then throw the standard exception of the helper's kind. Never return.
[[noreturn]] void throw_logic_error(const SourceLocation& where, const char* message);
[[noreturn]] void throw_logic_error(const SourceLocation& where, const std::string& message);
[[noreturn]] void throw_domain_error(const SourceLocation& where, const char* message);
[[noreturn]] void throw_domain_error(const SourceLocation& where, const std::string& message);
[[noreturn]] void throw_runtime_error(const SourceLocation& where, const char* message);
[[noreturn]] void throw_runtime_error(const SourceLocation& where, const std::string& message);
[[noreturn]] void throw_overflow_error(const SourceLocation& where, const char* message);
[[noreturn]] void throw_overflow_error(const SourceLocation& where, const std::string& message);
// Throws an ostra::Exception with the message, without a report.
[[noreturn]] void throw_exception(const char* message);

// Writes the failure record on the "exception" channel and, when the assertion box is on, asks
// the user. True when the caller shall break into the debugger before throwing. An abort answer
// ends the process with SIGABRT.
bool report_failure(const SourceLocation& where, const std::exception& failure);
// The same for a handler that caught something of unknown type.
bool report_unknown_failure(const SourceLocation& where);

// The assertion box: 0 break into the debugger, 1 go on, 2 abort.
int show_assertion_message(const SourceLocation& where, const char* message);

// The error box. Answers 1 abort or cancel, 2 retry, 4 ignore, 0 anything else (OK).
// owner is the owner window handle (may be null); details may be null.
int report_error(const char* message, const char* caption, int buttons, void* owner, const char* details);
// report_error with the exception's message and its type name as caption.
int report_exception(const std::exception& failure, int buttons, void* owner, const char* details);

// The assertion-box switch: off at start.
void set_assertion_box_enabled(bool enabled);
bool assertion_box_enabled();

// The location text: "file(line) : function : ", each part left out when empty. The function
// part is the qualified name: a compiler's full signature is cut to it.
std::string location_text(const SourceLocation& where);

// The type name of an exception object as written in records and captions.
std::string type_name_of(const std::exception& failure);

}  // namespace ostra

// The location of the current check site.
#define OSTRA_HERE (::ostra::SourceLocation{__FILE__, __LINE__, __PRETTY_FUNCTION__})

#define OSTRA_THROW_LOGIC(message) ::ostra::throw_logic_error(OSTRA_HERE, (message))
#define OSTRA_THROW_DOMAIN(message) ::ostra::throw_domain_error(OSTRA_HERE, (message))
#define OSTRA_THROW_RUNTIME(message) ::ostra::throw_runtime_error(OSTRA_HERE, (message))
#define OSTRA_THROW_OVERFLOW(message) ::ostra::throw_overflow_error(OSTRA_HERE, (message))
#define OSTRA_THROW_DATA_FILE(message, file) ::ostra::throw_data_file_error(OSTRA_HERE, (message), (file))

// Checks: when the condition fails, report and throw a logic (OSTRA_CHECK) or runtime
// (OSTRA_CHECK_RUNTIME) error with the message.
#define OSTRA_CHECK(condition, message) \
    do {                                \
        if (!(condition))               \
            OSTRA_THROW_LOGIC(message); \
    } while (0)
#define OSTRA_CHECK_RUNTIME(condition, message) \
    do {                                        \
        if (!(condition))                       \
            OSTRA_THROW_RUNTIME(message);       \
    } while (0)

// Reports an exception object of the library's own types and throws it.
#define OSTRA_REPORT_AND_THROW(exception_object)                 \
    do {                                                         \
        auto&& ostra_failure_ = (exception_object);              \
        if (::ostra::report_failure(OSTRA_HERE, ostra_failure_)) \
            ::ostra::detail::break_into_debugger();              \
        throw ostra_failure_;                                    \
    } while (0)
