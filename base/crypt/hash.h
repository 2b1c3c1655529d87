// The library's message-digest interface with checked states, and the failure it throws.
#pragma once

#include <cstddef>
#include <string>

#include "base/foundation/exception.h"

namespace ostra::crypt {

// A failure of a hash computation.
class Exception : public ostra::Exception {
public:
    using ostra::Exception::Exception;
};

// Builds an Exception with the message, reports it with the location, breaks into the debugger
// when the report asks for it, and throws it.
[[noreturn]] void report_and_throw(const SourceLocation& where, const char* message);

// A message digest. init opens a computation, update feeds it, finish closes it and publishes
// the digest until the next init. Every misuse is reported and thrown as crypt::Exception.
class Hash {
public:
    virtual ~Hash();

    void init();
    void update(const void* data, std::size_t length);
    const unsigned char* finish();

    // The digest as lower-case hexadecimal text of its first size() / 2 bytes, so the text has
    // size() characters. This short form is the identifier the statistics service expects.
    std::string value() const;
    unsigned int size() const;

protected:
    explicit Hash(unsigned int size) noexcept : size_(size) {}

    virtual void do_init() = 0;
    virtual void do_update(const void* data, std::size_t length) = 0;
    // The finished digest; null or unset() when it cannot finish.
    virtual const unsigned char* do_finish() = 0;

    // The digest value before the first init.
    static const unsigned char* unset() noexcept;

private:
    bool published_() const noexcept;

    const unsigned char* digest_ = unset();
    unsigned int size_;
};

}  // namespace ostra::crypt
