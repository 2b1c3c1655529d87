// Memory for raw blocks read from archives. Allocators nest: constructing one makes it current,
// destroying it makes the one before current again.
#pragma once

#include <cstddef>

namespace ostra {

class Allocator {
public:
    Allocator() noexcept;
    virtual ~Allocator();
    Allocator(const Allocator&) = delete;
    Allocator& operator=(const Allocator&) = delete;

    // The current allocator allocates; a null result is reported and thrown as
    // ostra::Exception "Allocator: Memory allocation failed.".
    static void* allocate(std::size_t size);
    // The current allocator frees.
    static void free(void* memory) noexcept;
    // The allocator in force (a default one, created on first use, when none was made).
    static Allocator& current() noexcept;

protected:
    // The global allocation operator and its matching release.
    virtual void* do_allocate(std::size_t size) noexcept;
    virtual void do_free(void* memory) noexcept;

private:
    Allocator* next_;
};

}  // namespace ostra
