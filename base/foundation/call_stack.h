// Call-stack logging: walks a thread's stack and writes every frame as
// "name(parameter, ...);" under a "CallStack:" header.
#pragma once

#include <ucontext.h>

#include <iosfwd>
#include <memory>

#include "base/foundation/typed_value.h"

namespace ostra {

class CallStack {
public:
    // How long a walk may take before it is abandoned, unless set_time_limit says otherwise.
    static constexpr unsigned kTimeoutMs = 5000;
    // Frames written at most.
    static constexpr int kMaxFrames = 512;

    // Frames named from the program's symbol tables; parameters from the platform's symbol
    // source (which has no types here, so frames carry names only).
    CallStack();
    // Parameters from the given source, which must outlive every walk started here.
    explicit CallStack(const SymbolSource& source);
    ~CallStack();
    CallStack(const CallStack&) = delete;
    CallStack& operator=(const CallStack&) = delete;

    // The walk starts from this machine context (for example a signal's) instead of the
    // calling thread's current one. The context must stay valid until log returns.
    void set_context(const ucontext_t* context);

    // The time a walk may take before it is abandoned (kTimeoutMs until set); 0 waits for the
    // walk however long it takes.
    void set_time_limit(unsigned ms);

    // Walks on a worker thread and writes the frames into the stream. A walk that takes longer
    // than the time limit is abandoned with the line "CallStack - log timeout error ( 5000 ms )"
    // (the limit in milliseconds).
    std::ostream& log(std::ostream& out);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// The demangled name of a symbol without its parameter list ("ns::Type::method"); the mangled
// name as it is when it does not demangle.
std::string readable_symbol_name(const char* mangled);

}  // namespace ostra
