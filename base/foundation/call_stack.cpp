/*
 * Walks a stack with libunwind on a worker thread, while log() waits for it up to a time limit.
 * The walker adds finished lines to a shared WalkText, and only the calling thread writes them to
 * the stream. Impl and WalkText are held by shared pointers, so a walker that is given up on can
 * still use them after log() has returned and the CallStack is gone.
 */
#include "base/foundation/call_stack.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <dlfcn.h>
#include <libunwind.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>

namespace ostra {

namespace {

// The text of one walk, shared by the waiting caller and the walking thread. Once the caller
// gives up, whatever the walker still finds is dropped.
struct WalkText {
    // Guards text, finished and abandoned.
    std::mutex lock;
    std::condition_variable finished_signal;
    std::string text;
    bool finished = false;
    bool abandoned = false;

    // Adds a piece of the walk; false once the caller has given up on it, so that an abandoned
    // walker stops at its next frame instead of walking on, perhaps while the program ends.
    bool append(const std::string& piece) {
        std::lock_guard guard(lock);
        if (!abandoned)
            text += piece;
        return !abandoned;
    }
    void finish() {
        {
            // Setting the flag under the lock keeps the waiter from missing the signal between its
            // check and its sleep.
            std::lock_guard guard(lock);
            finished = true;
        }
        finished_signal.notify_all();
    }
};

constexpr std::size_t kNameCapacity = 992;

std::string hex_address(std::uint64_t address) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(address));
    return text;
}

// Tries libunwind first, then the dynamic symbol table, and falls back to the address as 16 hex
// digits.
std::string frame_name(unw_cursor_t& cursor, std::uint64_t instruction) {
    char name[kNameCapacity + 1];
    unw_word_t offset = 0;
    const int found = unw_get_proc_name(&cursor, name, sizeof name, &offset);
    // -UNW_ENOMEM means the name was cut to fit the buffer; the cut name is still used.
    if ((found == 0 || found == -UNW_ENOMEM) && name[0] != '\0') {
        name[kNameCapacity] = '\0';
        return readable_symbol_name(name);
    }
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(instruction), &info) != 0 && info.dli_sname != nullptr)
        return readable_symbol_name(info.dli_sname);
    return hex_address(instruction);
}

}  // namespace

std::string readable_symbol_name(const char* mangled) {
    int status = -1;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || demangled == nullptr) {
        std::free(demangled);
        return mangled;
    }
    std::string name = demangled;
    std::free(demangled);

    // The parameter list is the last top-level "(...)" group; "(anonymous namespace)::" in a
    // qualified name is not.
    const std::size_t close = name.rfind(')');
    // A "::" after the last ")" means that group is a qualifier, as in "(anonymous
    // namespace)::counter", so there is no list to cut.
    if (close == std::string::npos || name.find("::", close) != std::string::npos)
        return name;
    int depth = 0;
    // Scans back from the last ")" to the "(" that matches it, so nested groups are skipped. For
    // "ns::run(void (*)(int)) const" the depth goes 1, 2, 1, 2, 1, 0 and "ns::run" is left; the
    // trailing const goes too.
    for (std::size_t i = close + 1; i-- > 0;) {
        if (name[i] == ')') {
            ++depth;
        } else if (name[i] == '(' && --depth == 0) {
            // A group that starts the name would leave nothing, so the name is kept whole.
            return i == 0 ? name : name.substr(0, i);
        }
    }
    return name;
}

struct CallStack::Impl {
    // Borrowed, and also read by a walker that log() has abandoned.
    const SymbolSource* source;
    TypeNameTable type_names;
    // Null means the walk starts from the thread that calls log().
    const ucontext_t* context = nullptr;
    unsigned time_limit_ms = kTimeoutMs;

    void walk(unw_context_t context, bool from_signal, WalkText& out) const;
    std::string parameters(const CallFrame& frame) const;
};

std::string CallStack::Impl::parameters(const CallFrame& frame) const {
    std::string text;
    bool first = true;
    for (const auto& entry : source->frame_symbols(frame)) {
        // The source may list other symbols of the frame; only parameters are printed.
        if ((entry.symbol.flags & kSymbolFlagParameter) == 0)
            continue;
        if (!first)
            text += ", ";
        first = false;
        text += TypeAndValue(*source, entry.symbol, entry.value_address, &type_names).text();
    }
    return text;
}

// The context is taken by value because the cursor refers to it for the whole walk.
void CallStack::Impl::walk(unw_context_t context, bool from_signal, WalkText& out) const {
    unw_cursor_t cursor;
    // The signal flag tells libunwind that the instruction pointer is the interrupted instruction
    // itself, not a return address.
    const int ready = from_signal ? unw_init_local2(&cursor, &context, UNW_INIT_SIGNAL_FRAME)
                                  : unw_init_local(&cursor, &context);
    if (ready < 0)
        return;  // no usable context: nothing is written

    out.append("\nCallStack:\n\n");
    for (int n = 0; n < kMaxFrames; ++n) {
        unw_word_t instruction = 0, stack = 0, frame_pointer = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &instruction);
        unw_get_reg(&cursor, UNW_REG_SP, &stack);
#if defined(__x86_64__)
        unw_get_reg(&cursor, UNW_X86_64_RBP, &frame_pointer);
#endif
        // A frame without an instruction address gets no line but still counts towards kMaxFrames.
        if (instruction != 0) {
            CallFrame frame{instruction, 0, frame_pointer, stack};
            std::string line = frame_name(cursor, instruction);
            line += '(';
            line += parameters(frame);
            line += ");\n";
            if (!out.append(line))
                return;
        }
        // Zero means the outermost frame was reached, a negative value that unwinding failed; the
        // lines gathered so far stay.
        if (unw_step(&cursor) <= 0)
            break;
    }
    out.append("\n");
}

CallStack::CallStack() : CallStack(UntypedSymbolSource::instance()) {}

CallStack::CallStack(const SymbolSource& source) : impl_(std::make_shared<Impl>()) {
    impl_->source = &source;
    add_default_type_names(impl_->type_names);
}

CallStack::~CallStack() = default;

void CallStack::set_context(const ucontext_t* context) {
    // Only the pointer is kept here; log() makes the copy.
    impl_->context = context;
}

void CallStack::set_time_limit(unsigned ms) {
    impl_->time_limit_ms = ms;
}

std::ostream& CallStack::log(std::ostream& out) {
    unw_context_t context;
    const bool from_signal = impl_->context != nullptr;
    // The walker gets its own copy: an abandoned walk may outlive the caller's context.
    if (from_signal)
        context = *impl_->context;
    else
        unw_getcontext(&context);

    auto text = std::make_shared<WalkText>();
    std::thread walker;
    try {
        walker = std::thread([impl = impl_, text, context, from_signal] {
            impl->walk(context, from_signal, *text);
            text->finish();
        });
    } catch (const std::system_error&) {
        return out;  // no thread to walk on
    }

    const unsigned limit = impl_->time_limit_ms;
    std::unique_lock guard(text->lock);
    // Checking the flag also covers a walk that finishes before the wait begins.
    const auto walked_through = [&] { return text->finished; };
    bool finished = true;
    if (limit == 0)
        text->finished_signal.wait(guard, walked_through);
    else
        finished = text->finished_signal.wait_for(guard, std::chrono::milliseconds(limit), walked_through);
    // Set under the same lock as the copy below, so no later piece is added to the text.
    if (!finished)
        text->abandoned = true;
    const std::string walked = text->text;
    // An abandoned walker needs this lock in append() to learn that it should stop.
    guard.unlock();
    // A finished walker has only its return left, so the join is short. An unfinished one must be
    // detached, because destroying a joinable std::thread ends the program.
    if (finished)
        walker.join();
    else
        walker.detach();

    // After a timeout, the frames found so far are written before the error line.
    out << walked;
    if (!finished)
        out << std::endl << "CallStack - log timeout error ( " << limit << " ms )" << std::endl;
    return out << std::flush;
}

}  // namespace ostra
