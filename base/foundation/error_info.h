// Error information: small chains of detail objects that describe a failure as text (a fixed
// text, a system error code, a bad factory id or name length), optionally wrapped with a context
// text such as a path; and the exceptions of the archive streams built from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "base/foundation/exception.h"

namespace ostra {

// Base of the chain: a context text and a cause, neither owned. Short-lived stack values; the
// texts they point to must outlive the description.
class ErrorInfo {
public:
    explicit ErrorInfo(const char* context = nullptr, const ErrorInfo* cause = nullptr) noexcept
        : context_(context), cause_(cause) {}
    virtual ~ErrorInfo();

    // Writes a NUL-terminated text of at most size - 1 characters and returns its length: the
    // own text (subclasses), then the cause's text, then " ('context')" when the context is set.
    // A null buffer or a size of 0 writes nothing and returns 0.
    virtual std::size_t describe(char* buffer, std::size_t size) const noexcept;

    const char* context() const noexcept { return context_; }
    const ErrorInfo* cause() const noexcept { return cause_; }
    void set_context(const char* context) noexcept { context_ = context; }
    void set_cause(const ErrorInfo* cause) noexcept { cause_ = cause; }

protected:
    // The base description (cause and context) written into the buffer's rest.
    std::size_t describe_base_(char* buffer, std::size_t size) const noexcept;

private:
    const char* context_;
    const ErrorInfo* cause_;
};

// A fixed text (not owned).
class TextualErrorInfo : public ErrorInfo {
public:
    explicit TextualErrorInfo(const char* text, const char* context = nullptr,
                              const ErrorInfo* cause = nullptr) noexcept
        : ErrorInfo(context, cause), text_(text) {}
    std::size_t describe(char* buffer, std::size_t size) const noexcept override;
    const char* text() const noexcept { return text_; }

private:
    const char* text_;
};

// A system error code (errno here); its text is the system's message for the code, without
// trailing line ends. Code 0 describes as the empty text.
class SystemErrorInfo : public ErrorInfo {
public:
    explicit SystemErrorInfo(std::uint32_t code = 0) noexcept : code_(code) {}
    // Stores the code; 0 means the calling thread's last error (errno).
    void set(std::uint32_t code = 0) noexcept;
    std::uint32_t code() const noexcept { return code_; }
    std::size_t describe(char* buffer, std::size_t size) const noexcept override;

private:
    std::uint32_t code_;
};

// Inserts the description (at most 4095 characters).
std::ostream& operator<<(std::ostream& out, const ErrorInfo& info);

namespace io {

class InvalidFactoryNameLengthError : public ErrorInfo {
public:
    explicit InvalidFactoryNameLengthError(std::uint32_t length) noexcept : length_(length) {}
    std::size_t describe(char* buffer, std::size_t size) const noexcept override;

private:
    std::uint32_t length_;
};

class InvalidFactoryIdError : public ErrorInfo {
public:
    InvalidFactoryIdError(std::uint32_t id, std::uint32_t factories) noexcept
        : id_(id), factories_(factories) {}
    std::size_t describe(char* buffer, std::size_t size) const noexcept override;

private:
    std::uint32_t id_;
    std::uint32_t factories_;
};

// The failure of the archive streams. From a text (null or empty gives "i/o error") or from
// an error info, whose description becomes the message.
class Failure : public Exception {
public:
    explicit Failure(const char* message = nullptr) noexcept;
    explicit Failure(const std::string& message) noexcept;
    explicit Failure(const ErrorInfo& info) noexcept;
};

// A newer format version than the reader knows; made from its full message.
class IOVersionException : public Exception {
public:
    explicit IOVersionException(const char* message) noexcept : Exception(message) {}
    explicit IOVersionException(const std::string& message) noexcept : Exception(message) {}
};

// What a stream's throw_failure_ does once it knows its display name: wraps the detail (or a
// textual "i/o error" when null) in an error info whose context is the display name (unless the
// detail has a context of its own), reports the failure and throws an io::Failure with the
// chain's text. display_name may be null or empty.
[[noreturn]] void throw_stream_failure(const ErrorInfo* detail, const char* display_name);

}  // namespace io
}  // namespace ostra
