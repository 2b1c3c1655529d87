// Shared-pointer records: an ostra::Ptr or a boost shared pointer is stored as the object record
// of the pointed-to object (shared) followed by a raw block record of its counter (factory name
// "long", 4 bytes, written as 0). Every pointer read for one object shares one counter block.
//
//     ostra::io::write_ptr(out, profile, "class ostra::varnwick::core::Profile");
//     ostra::Ptr<Profile> back;
//     ostra::io::read_ptr(in, back);
#pragma once

#include <boost/shared_ptr.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/foundation/factory.h"
#include "base/foundation/io_object.h"
#include "base/foundation/io_shared_owners.h"
#include "base/foundation/io_stream.h"
#include "base/foundation/ptr.h"

namespace ostra {

// The kind shared by all counter blocks read from archives.
const void* refs_block_kind() noexcept;

// The factory of counter blocks used while one shared-pointer record is read. Not registered.
template <class T>
class RefsIoFactory : public AbstractFactory {
public:
    explicit RefsIoFactory(T* object) : AbstractFactory(std::string()), object_(object) {}

    void* allocate_obj() override { return ::operator new(sizeof(PtrRefsImpl<T*>), std::nothrow); }
    // A new block for the object with both counts 0; the address of its strong count.
    void* create_obj() override { return (new PtrRefsImpl<T*>(object_))->strong_address(); }
    // Releases one reference of the block; a block no pointer has adopted yet (its weak count
    // is still 0, whatever a cut-short read left in the strong count) is destroyed without
    // touching the object.
    void delete_obj(void* strong) override {
        PtrRefs* refs = PtrRefs::from_strong_address(static_cast<std::int32_t*>(strong));
        if (refs->weak <= 0) {
            refs->destroy();
        } else {
            refs->release();
        }
    }
    void uninitialized_copy(void*, const void*) override {
        throw_factory_exception(
            "o::Factory::uninitialized_copy(): The factory does not support this method.");
    }
    std::size_t object_size() const override { return sizeof(std::int32_t); }
    bool makes_objects() const override { return false; }
    const void* block_kind() const override { return refs_block_kind(); }

private:
    T* object_;
};

namespace io {

inline constexpr char kCounterFactoryName[] = "long";

namespace detail {
// Writes the counter block record of a pointer (a null record for none). The count is stored
// as 0 and put back afterwards, also when the stream throws.
void write_counter(OStream& out, PtrRefs* refs);
// Reads the counter record that follows an object record. When the stream throws, an object
// the object record made is handed to the shared-owner table (the registry still names it), so
// it is neither leaked nor freed while the stream may hand it out again.
void* read_counter(IStream& in, AbstractFactory& factory, Object* object, bool object_created,
                   bool& counter_created);
// Checks that the object and counter records read make one consistent pointer: a new object
// with a new counter block stored as 0, or an object read before with the block already
// counting it. The block of a consistent pair is held by the shared-owner table until the stream
// is done, so that a later record naming it or its object is checked against live data, never
// read through freed memory (a record naming a pointer every reader let go is refused). A
// mismatch hands what was made to the shared-owner table, fails the stream and answers false; a
// null object with a new block keeps the block aside and leaves the stream as it is.
bool check_shared_records(IStream& in, Object* object, bool object_created, const void* typed, void* counter,
                          bool counter_created);

// A counter block that keeps a boost shared pointer alive.
class SharedOwnerRefs : public PtrRefs {
public:
    explicit SharedOwnerRefs(boost::shared_ptr<void> owner) noexcept
        : PtrRefs(owner.get()), owner_(std::move(owner)) {}
    void dispose() noexcept override { owner_.reset(); }
    void destroy() noexcept override { delete this; }

private:
    boost::shared_ptr<void> owner_;
};
}  // namespace detail

// Writes the pointer under the factory name of the object's dynamic type (for a null pointer,
// its static type's name).
template <class T>
void write_ptr(OStream& out, const Ptr<T>& pointer, const std::string& factory_name) {
    out.write_object(static_cast<const Object*>(pointer.get()), factory_name);
    detail::write_counter(out, pointer.refs());
}

// Reads a pointer; false (and the pointer null) on failure or for a null record.
template <class T>
bool read_ptr(IStream& in, Ptr<T>& pointer) {
    pointer.reset();
    bool object_created = false;
    Object* object = in.read_object(nullptr, object_created);
    T* typed = object ? dynamic_cast<T*>(object) : nullptr;
    RefsIoFactory<T> counter_factory(typed);
    bool counter_created = false;
    void* counter = (object && !typed)
                        ? nullptr
                        : detail::read_counter(in, counter_factory, object, object_created, counter_created);
    if (!detail::check_shared_records(in, object, object_created, typed, counter, counter_created))
        return false;
    if (!typed)
        return false;
    pointer.reset(typed, PtrRefs::from_strong_address(static_cast<std::int32_t*>(counter)));
    return true;
}

template <class T>
void write_shared(OStream& out, const boost::shared_ptr<T>& pointer, const std::string& factory_name) {
    Ptr<T> ptr;
    if (pointer) {
        stream::BoostRegistry& table = out.boost_registry();
        Ptr<void> known = table.find_ptr(pointer.get());
        if (!known) {
            known = Ptr<void>(const_cast<void*>(static_cast<const void*>(pointer.get())),
                              new detail::SharedOwnerRefs(pointer));
            table.enter(pointer.get(), pointer, known);
        }
        ptr = Ptr<T>(pointer.get(), known.refs());
    }
    write_ptr(out, ptr, factory_name);
}

template <class T>
bool read_shared(IStream& in, boost::shared_ptr<T>& pointer) {
    pointer.reset();
    Ptr<T> ptr;
    if (!read_ptr(in, ptr))
        return false;
    stream::BoostRegistry& table = in.boost_registry();
    if (boost::shared_ptr<void> known = table.find_shared(ptr.get())) {
        pointer = boost::static_pointer_cast<T>(known);
        return true;
    }
    Ptr<T> keeper = ptr;
    pointer = boost::shared_ptr<T>(ptr.get(), [keeper](T*) mutable { keeper.reset(); });
    table.enter(ptr.get(), pointer, Ptr<void>(ptr.get(), ptr.refs()));
    return true;
}

}  // namespace io
}  // namespace ostra
