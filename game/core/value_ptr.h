// An owning pointer with value semantics: copying copies the pointee. The descriptor handles
// keep their private implementations in one, so a copied descriptor never shares state with its
// source. The pointee may be incomplete where the handle is declared; the handle then declares
// its special members and defaults them where the implementation is complete.
#pragma once

#include <memory>

namespace ostra::varnwick::core {

template <class T>
class ValuePtr {
public:
    ValuePtr() : p_(std::make_unique<T>()) {}
    explicit ValuePtr(std::unique_ptr<T> p) : p_(std::move(p)) {}
    ValuePtr(const ValuePtr& other) : p_(std::make_unique<T>(*other.p_)) {}
    // Copies into the existing pointee; self-assignment does nothing.
    ValuePtr& operator=(const ValuePtr& other) {
        if (this != &other)
            *p_ = *other.p_;
        return *this;
    }
    ~ValuePtr() = default;

    T* operator->() noexcept { return p_.get(); }
    const T* operator->() const noexcept { return p_.get(); }
    T& operator*() noexcept { return *p_; }
    const T& operator*() const noexcept { return *p_; }

private:
    std::unique_ptr<T> p_;
};

}  // namespace ostra::varnwick::core
