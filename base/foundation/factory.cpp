/*
 * Keeps a process-wide map from name to factory and runs deep copies through it. Factories enter
 * and leave the map in their constructor and destructor, with same-named ones chained behind the
 * newest. A deep copy finds the source's factory by name, takes raw storage from it and
 * copy-constructs into that. The contexts of nested copies form a stack through one shared
 * pointer, so they must end in reverse order.
 */
#include "base/foundation/factory.h"

#include <cstdio>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostra {

namespace {

// The registry by name. Never destroyed, so factories can unregister at exit in any order
// relative to it.
std::map<std::string, AbstractFactory*>& factory_registry() {
    static auto* map = new std::map<std::string, AbstractFactory*>();
    return *map;
}

// Factories handed over by keep_factory, deleted at exit in the order they were added.
struct KeptFactories {
    std::vector<AbstractFactory*> factories;
    ~KeptFactories() {
        for (AbstractFactory* factory : factories)
            delete factory;
    }
};

KeptFactories& kept_factories() {
    static KeptFactories kept;
    return kept;
}

CloneContext* g_current_clone_context = nullptr;

}  // namespace

AbstractFactory::AbstractFactory(std::string name) : name_(std::move(name)) {
    if (name_.empty())
        return;
    // A new name gives a null entry here, so next_ stays null and the destructor later erases the
    // name. If A and then B register as x, the entry is B and B's next_ is A.
    AbstractFactory*& entry = factory_registry()[name_];
    next_ = entry;
    entry = this;
}

AbstractFactory::~AbstractFactory() {
    if (name_.empty())
        return;
    if (next_) {
        factory_registry()[name_] = next_;
    } else {
        factory_registry().erase(name_);
    }
}

bool abbreviate_namespaces(std::string& name) {
    static const std::pair<std::string, std::string> kForms[] = {
        {"windows::", "win::"},    {"graphics::", "g::"},   {"mathematics::", "math::"},
        {"scene_graph::", "sg::"}, {"direct3d::", "d3d::"},
    };
    bool changed = false;
    for (const auto& [long_form, short_form] : kForms) {
        std::size_t at = 0;
        while ((at = name.find(long_form, at)) != std::string::npos) {
            name.replace(at, long_form.size(), short_form);
            changed = true;
        }
    }
    return changed;
}

AbstractFactory* find_factory(const std::string& name) {
    auto& map = factory_registry();
    auto found = map.find(name);
    if (found != map.end())
        return found->second;
    // An exact match wins. Only the name asked for is shortened, so a factory registered only
    // under a long form is not found by its short one.
    std::string abbreviated = name;
    if (!abbreviate_namespaces(abbreviated))
        return nullptr;
    found = map.find(abbreviated);
    return found != map.end() ? found->second : nullptr;
}

AbstractFactory* find_factory(const char* name) {
    return find_factory(std::string(name ? name : ""));
}

void keep_factory(AbstractFactory* factory) {
    if (factory)
        kept_factories().factories.push_back(factory);
}

FactoryExc::FactoryExc(std::string name) noexcept : name_(std::move(name)) {}

FactoryExc::~FactoryExc() = default;

void FactoryExc::fill_message(char* buffer) const noexcept {
    std::snprintf(buffer, kMessageSize, "Factory<%s> not found", name_.c_str());
}

namespace {

[[noreturn]] void throw_factory_failure(const char* name, int line) {
    // The location is fixed text, not OSTRA_HERE, so the record does not change when this source
    // moves. The line passed in tells the two overloads apart.
    const SourceLocation where{"..\\src\\ostra\\AbstractFactory", line, "ostra::throw_factory_exception"};
    FactoryExc failure(name ? name : "");
    if (report_failure(where, failure))
        detail::break_into_debugger();
    throw failure;
}

}  // namespace

void throw_factory_exception(const std::string& name) {
    throw_factory_failure(name.c_str(), 306);
}

void throw_factory_exception(const char* name) {
    throw_factory_failure(name, 301);
}

struct CloneContext::Impl_ {
    CloneContext* previous = nullptr;
    std::unordered_map<const void*, void*> clones;
    std::vector<PtrRefs*> refs;
    std::vector<std::shared_ptr<void>> owners;
};

CloneContext::CloneContext() : impl_(std::make_unique<Impl_>()) {
    impl_->previous = g_current_clone_context;
    g_current_clone_context = this;
}

CloneContext::~CloneContext() {
    // The clones themselves are left alone; the kept references and owners are let go while this
    // context is still current.
    for (PtrRefs* refs : impl_->refs)
        refs->release();
    impl_->owners.clear();
    g_current_clone_context = impl_->previous;
}

void* CloneContext::find_clone(const void* source) const {
    auto found = impl_->clones.find(source);
    return found != impl_->clones.end() ? found->second : nullptr;
}

// Does not look for an earlier clone: a second call for one source copies it again and replaces
// the entry, so callers ask find_clone first.
void* CloneContext::clone(const void* source, const NameFunction& name_of) {
    const std::string name = name_of(source);
    AbstractFactory* factory = find_factory(name);
    if (!factory)
        throw_factory_exception(name);
    void* storage = factory->allocate_obj();
    if (!storage)
        throw_factory_exception(factory->name());
    // Recorded before the copy, so a sub-object that points back to the source finds this address
    // instead of copying it again without end. Until the copy returns, only the address may be
    // used.
    impl_->clones[source] = storage;
    try {
        factory->uninitialized_copy(storage, source);
    } catch (...) {
        // The copy did not finish, so there is no object to destroy, only storage to free.
        // allocate_obj must therefore take it from operator new.
        impl_->clones.erase(source);
        ::operator delete(storage);
        throw;
    }
    return storage;
}

void CloneContext::keep(PtrRefs* refs) {
    if (!refs)
        return;
    refs->add_ref();
    impl_->refs.push_back(refs);
}

void CloneContext::keep(std::shared_ptr<void> owner) {
    impl_->owners.push_back(std::move(owner));
}

CloneContext* current_clone_context() {
    return g_current_clone_context;
}

void* clone_obj(const void* source, const CloneContext::NameFunction& name_of) {
    CloneContext context;
    return context.clone(source, name_of);
}

}  // namespace ostra
