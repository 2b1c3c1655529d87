// The shared-owner table of an archive stream (Stream::boost_registry, io_stream.h): what lets a
// boost shared pointer and an ostra::Ptr to one object share one counter identity while the
// stream writes or reads shared-pointer records (io_shared.h), and what keeps the pieces of a
// broken record until the stream is done. One table per stream; the stream's thread only.
#pragma once

#include <boost/shared_ptr.hpp>
#include <map>
#include <vector>

#include "base/foundation/io_object.h"
#include "base/foundation/ptr.h"

namespace ostra::io {

namespace stream {

// The shared-owner table of a stream: per object address, a boost shared pointer and a Ptr that
// share one owner, so both kinds of pointer write and read one counter identity.
class BoostRegistry {
public:
    struct Entry {
        boost::shared_ptr<void> shared;
        Ptr<void> ptr;
    };

    Ptr<void> find_ptr(const void* object) const {
        auto found = entries_.find(object);
        return found != entries_.end() ? found->second.ptr : Ptr<void>();
    }
    boost::shared_ptr<void> find_shared(const void* object) const {
        auto found = entries_.find(object);
        return found != entries_.end() ? found->second.shared : boost::shared_ptr<void>();
    }
    void enter(const void* object, boost::shared_ptr<void> shared, Ptr<void> ptr) {
        entries_[object] = Entry{std::move(shared), std::move(ptr)};
    }

    BoostRegistry() = default;
    BoostRegistry(const BoostRegistry&) = delete;
    BoostRegistry& operator=(const BoostRegistry&) = delete;
    ~BoostRegistry();

    // Keeps what a broken shared-pointer record made, so that nothing the stream's registry
    // still names is freed before the stream is done: the object is deleted and the counter
    // block destroyed (without touching any object) with the table.
    void keep_orphan(Object* object);
    void keep_orphan(PtrRefs* refs);
    // Holds the counter block of a pointer the stream read (one weak reference, which leaves the
    // pointer's count alone) until the table goes, so that the block the stream's registry names
    // stays a counter block whatever its readers do: a later record naming it is checked against
    // it. The object, an Object record, is remembered with it.
    void hold_counter(const Object* object, PtrRefs* refs);
    // Whether the object was read as a pointer and every holder of that pointer has let it go:
    // the object is gone, and a record naming it must not reach it.
    bool released(const void* object) const;

private:
    std::map<const void*, Entry> entries_;
    std::map<const void*, PtrRefs*> counter_of_;  // the last block held for each object
    std::vector<PtrRefs*> held_refs_;
    std::vector<Object*> orphan_objects_;
    std::vector<PtrRefs*> orphan_refs_;
};

}  // namespace stream

}  // namespace ostra::io
