// The library's reference-counted pointer: an object pointer plus a counter block holding a
// strong and a weak count, changed without atomic operations (one thread at a time).
//
// Every Ptr holds one strong and one weak reference of its block. Releasing the last strong
// reference disposes the object; releasing the last weak one destroys the block.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>

namespace ostra {

// The two counts, first in every counter block, so that the address of the strong count (the
// identity of a block in archives) leads back to its block.
struct PtrCounts {
    std::int32_t strong = 0;
    std::int32_t weak = 0;
};

// A counter block. The object it owns is known by its address only; PtrRefsImpl knows its type.
class PtrRefs : public PtrCounts {
public:
    explicit PtrRefs(const void* object) noexcept : object_(object) {}
    PtrRefs(const PtrRefs&) = delete;
    PtrRefs& operator=(const PtrRefs&) = delete;

    // Destroys the object.
    virtual void dispose() noexcept = 0;
    // Deletes this counter block.
    virtual void destroy() noexcept = 0;
    virtual ~PtrRefs();

    void add_ref() noexcept {
        ++strong;
        ++weak;
    }
    // Drops one strong and one weak reference: disposes at strong 0, destroys at weak 0.
    void release() noexcept {
        if (--strong == 0)
            dispose();
        if (--weak == 0)
            destroy();
    }

    // The address of the object this block owns.
    const void* object_address() const noexcept { return object_; }
    std::int32_t* strong_address() noexcept { return &strong; }
    // The block whose strong count lives at the address (made by strong_address).
    static PtrRefs* from_strong_address(std::int32_t* strong) noexcept {
        return static_cast<PtrRefs*>(reinterpret_cast<PtrCounts*>(strong));
    }

private:
    const void* object_;
};

// Deletes a complete object.
struct CheckedDeleter {
    template <class T>
    void operator()(T* object) const noexcept {
        static_assert(sizeof(T) > 0, "deleting an incomplete type");
        delete object;
    }
};

// The counter block of a T* that disposes the object with the deleter.
template <class P, class D = CheckedDeleter>
class PtrRefsImpl : public PtrRefs {
public:
    explicit PtrRefsImpl(P object) noexcept : PtrRefs(object), object_(object) {}
    void dispose() noexcept override {
        P object = object_;
        object_ = nullptr;
        if (object)
            D()(object);
    }
    void destroy() noexcept override { delete this; }

private:
    P object_;
};

template <class T>
class Ptr {
public:
    Ptr() noexcept = default;
    // Takes ownership of the object with a new counter block (both counts 1).
    template <class U>
    explicit Ptr(U* object) {
        if (object)
            reset(object, new PtrRefsImpl<U*>(object));
    }
    // Shares the given counter block (both counts incremented).
    Ptr(T* object, PtrRefs* refs) noexcept { reset(object, refs); }

    Ptr(const Ptr& other) noexcept { reset(other.object_, other.refs_); }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ptr(const Ptr<U>& other) noexcept {
        reset(other.get(), other.refs());
    }
    Ptr(Ptr&& other) noexcept
        : object_(std::exchange(other.object_, nullptr)), refs_(std::exchange(other.refs_, nullptr)) {}
    Ptr& operator=(const Ptr& other) noexcept {
        reset(other.object_, other.refs_);
        return *this;
    }
    Ptr& operator=(Ptr&& other) noexcept {
        if (this != &other) {
            Ptr old(std::move(*this));
            object_ = std::exchange(other.object_, nullptr);
            refs_ = std::exchange(other.refs_, nullptr);
        }
        return *this;
    }
    ~Ptr() { reset(); }

    void reset() noexcept {
        PtrRefs* refs = std::exchange(refs_, nullptr);
        object_ = nullptr;
        if (refs)
            refs->release();
    }
    // Points at the object through the block; a null object or block leaves the pointer null.
    void reset(T* object, PtrRefs* refs) noexcept {
        if (object && refs)
            refs->add_ref();
        PtrRefs* old = refs_;
        object_ = (object && refs) ? object : nullptr;
        refs_ = (object && refs) ? refs : nullptr;
        if (old)
            old->release();
    }

    T* get() const noexcept { return object_; }
    PtrRefs* refs() const noexcept { return refs_; }
    std::int32_t use_count() const noexcept { return refs_ ? refs_->strong : 0; }
    T* operator->() const noexcept { return object_; }
    template <class U = T, class = std::enable_if_t<!std::is_void_v<U>>>
    U& operator*() const noexcept {
        return *object_;
    }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T* object_ = nullptr;
    PtrRefs* refs_ = nullptr;
};

template <class T, class U>
bool operator==(const Ptr<T>& a, const Ptr<U>& b) noexcept {
    return a.get() == b.get();
}

// A Ptr of another static type sharing the same block.
template <class T, class U>
Ptr<T> static_pointer_cast(const Ptr<U>& p) noexcept {
    return Ptr<T>(static_cast<T*>(p.get()), p.refs());
}

}  // namespace ostra
