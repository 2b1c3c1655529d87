// Factories: objects that make, copy and destroy objects of one class, known by a name. Archives
// store that name and the reader finds the factory again by it.
//
// Archived classes register their factory under a fixed type-name text, in a static
// initialiser of their source file:
//
//     OSTRA_REGISTER_FACTORY(ostra::varnwick::core::Profile,
//                            "class ostra::varnwick::core::Profile");
//
// The texts are part of the file formats; they never come from the compiler's type information.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

#include "base/foundation/exception.h"
#include "base/foundation/io_object.h"
#include "base/foundation/ptr.h"

namespace ostra {

class AbstractFactory {
public:
    // Registers the factory under the name (an empty name registers nothing). A factory
    // registered earlier under the same name is chained and comes back when this one goes.
    explicit AbstractFactory(std::string name);
    // Unregisters: the chained factory (if any) takes the name again. Factories sharing a name
    // must be destroyed in the reverse order of their registration.
    virtual ~AbstractFactory();
    AbstractFactory(const AbstractFactory&) = delete;
    AbstractFactory& operator=(const AbstractFactory&) = delete;

    // Raw storage for one object, not constructed; null on failure.
    virtual void* allocate_obj() = 0;
    // Destroys an object this factory made.
    virtual void delete_obj(void* object) = 0;
    // A new default-constructed object; null on failure.
    virtual void* create_obj() = 0;
    // Copy-constructs the source into storage from allocate_obj. Both point at the class
    // itself (not at an io::Object base), as deep copies pass them.
    virtual void uninitialized_copy(void* storage, const void* source) = 0;
    // The size of the objects made (a raw block read into one may not be longer).
    virtual std::size_t object_size() const = 0;
    // Whether the objects made are io::Object (and the pointers given out point at that base).
    virtual bool makes_objects() const = 0;
    // Identifies the kind of blocks the factory makes: blocks loaded by one kind are given back
    // by reference only to a reader of the same kind.
    virtual const void* block_kind() const { return this; }

    const std::string& name() const noexcept { return name_; }
    AbstractFactory* next() const noexcept { return next_; }

private:
    std::string name_;
    AbstractFactory* next_ = nullptr;
};

// The factory registered under the name, or, when none is, under the name with its long
// namespace spellings abbreviated; null when neither is registered.
AbstractFactory* find_factory(const std::string& name);
AbstractFactory* find_factory(const char* name);

// Replaces every "windows::", "graphics::", "mathematics::", "scene_graph::" and "direct3d::" by
// "win::", "g::", "math::", "sg::" and "d3d::", in that order. True when anything changed.
bool abbreviate_namespaces(std::string& name);

// Keeps a factory made on the heap until the program ends; factories kept this way are deleted
// in the order they were added.
void keep_factory(AbstractFactory* factory);

// "Factory<name> not found".
class FactoryExc : public Exception {
public:
    explicit FactoryExc(std::string name) noexcept;
    ~FactoryExc() override;
    const std::string& name() const noexcept { return name_; }
    int code() const noexcept { return code_; }

protected:
    void fill_message(char* buffer) const noexcept override;

private:
    std::string name_;
    int code_ = 0;
};

// Reports the failure and throws FactoryExc with the name.
[[noreturn]] void throw_factory_exception(const std::string& name);
[[noreturn]] void throw_factory_exception(const char* name);

// The factory of T, a process-wide singleton registered under a fixed name text. Every factory
// of the system has kind 3.
template <class T, int Kind = 3>
class Factory : public AbstractFactory {
public:
    // The singleton, created and registered under the name at the first call.
    static Factory& instance(const char* name) {
        static Factory factory(name);
        return factory;
    }

    void* allocate_obj() override { return ::operator new(sizeof(T), std::nothrow); }
    void delete_obj(void* object) override {
        if constexpr (std::is_base_of_v<io::Object, T>) {
            delete static_cast<io::Object*>(object);
        } else {
            delete static_cast<T*>(object);
        }
    }
    void* create_obj() override { return out_(new T()); }
    void uninitialized_copy(void* storage, const void* source) override {
        if constexpr (std::is_copy_constructible_v<T>) {
            ::new (storage) T(*static_cast<const T*>(source));
        } else {
            throw_factory_exception(
                "o::Factory::uninitialized_copy(): The factory does not support this method.");
        }
    }
    std::size_t object_size() const override { return sizeof(T); }
    bool makes_objects() const override { return std::is_base_of_v<io::Object, T>; }

    // Objects of archived classes travel as their io::Object base; others as themselves.
    static void* out_(T* object) {
        if constexpr (std::is_base_of_v<io::Object, T>) {
            return static_cast<io::Object*>(object);
        } else {
            return object;
        }
    }

private:
    explicit Factory(const char* name) : AbstractFactory(name ? name : "") {}
};

// One deep copy in progress: objects shared in the source graph are copied once and shared the
// same way in the copy. Copy constructors of copied classes ask find_clone for each shared
// sub-object and copy it through clone when it has none yet.
class CloneContext {
public:
    // Gives the factory name of a source object.
    using NameFunction = std::function<std::string(const void*)>;

    CloneContext();
    ~CloneContext();
    CloneContext(const CloneContext&) = delete;
    CloneContext& operator=(const CloneContext&) = delete;

    // The clone of the source made so far in this context, or null.
    void* find_clone(const void* source) const;
    // Copies one object through its factory and records it as the source's clone.
    void* clone(const void* source, const NameFunction& name_of);

    // Keep one reference of a counter block, or any shared owner, until the context ends.
    void keep(PtrRefs* refs);
    void keep(std::shared_ptr<void> owner);

private:
    struct Impl_;
    std::unique_ptr<Impl_> impl_;
};

// The context in force, or null.
CloneContext* current_clone_context();

// A deep copy of the source (see CloneContext); the previous context is current again afterwards,
// also when the copy throws.
void* clone_obj(const void* source, const CloneContext::NameFunction& name_of);

}  // namespace ostra

#define OSTRA_FACTORY_CONCAT_(a, b) a##b
#define OSTRA_FACTORY_CONCAT(a, b) OSTRA_FACTORY_CONCAT_(a, b)
// Registers the factory of a class under its fixed name text at static initialisation.
#define OSTRA_REGISTER_FACTORY(Type, name_text)                             \
    [[maybe_unused]] static ::ostra::AbstractFactory& OSTRA_FACTORY_CONCAT( \
        ostra_factory_registration_, __LINE__) = ::ostra::Factory<Type>::instance(name_text)
