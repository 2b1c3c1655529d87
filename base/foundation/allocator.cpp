/*
 * Links the live allocators through next_, with g_current at the head, and routes the static
 * allocate() and free() to that head. Allocators must be destroyed in reverse order of
 * construction, and a block must be freed while an allocator able to release it is current.
 */
#include "base/foundation/allocator.h"

#include <new>

#include "base/foundation/exception.h"

namespace ostra {

namespace {

Allocator* g_current = nullptr;

}  // namespace

Allocator::Allocator() noexcept : next_(g_current) {
    g_current = this;
}

Allocator::~Allocator() {
    if (next_)
        g_current = next_;
    else if (g_current == this)
        g_current = nullptr;
}

Allocator& Allocator::current() noexcept {
    if (!g_current) {
        // Its constructor sets g_current, so nothing is assigned here.
        static Allocator default_allocator;
        (void)default_allocator;
    }
    return *g_current;
}

void* Allocator::allocate(std::size_t size) {
    void* memory = current().do_allocate(size);
    if (!memory) {
        const SourceLocation where{"..\\src\\ostra\\Allocator", 25, "ostra::Allocator::allocate"};
        Exception failure("Allocator: Memory allocation failed.");
        if (report_failure(where, failure))
            detail::break_into_debugger();
        throw failure;
    }
    return memory;
}

void Allocator::free(void* memory) noexcept {
    current().do_free(memory);
}

void* Allocator::do_allocate(std::size_t size) noexcept {
    // Failure must come back as null for allocate() to report, since this function is noexcept.
    return ::operator new(size == 0 ? 1 : size, std::nothrow);
}

void Allocator::do_free(void* memory) noexcept {
    ::operator delete(memory);
}

}  // namespace ostra
