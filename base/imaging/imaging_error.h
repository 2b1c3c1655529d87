#pragma once
// Failures of the software imaging code. The library stands on the standard library alone, so
// it throws its own exception type; callers catch it as std::exception (or ImagingError).

#include <stdexcept>

namespace ostra::g {

// The message of a pixel-format combination (or a filter kind) that has no body.
inline constexpr const char* kNotImplemented = "NOT IMPLEMENTED";

class ImagingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Throws ImagingError("NOT IMPLEMENTED"); never returns.
[[noreturn]] void throw_not_implemented();

}  // namespace ostra::g
