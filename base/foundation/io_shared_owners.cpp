#include "base/foundation/io_shared_owners.h"

namespace ostra::io {

stream::BoostRegistry::~BoostRegistry() {
    entries_.clear();
    for (PtrRefs* refs : held_refs_) {
        if (--refs->weak == 0)
            refs->destroy();
    }
    for (PtrRefs* refs : orphan_refs_)
        refs->destroy();
    for (Object* object : orphan_objects_)
        delete object;
}

void stream::BoostRegistry::keep_orphan(Object* object) {
    if (object)
        orphan_objects_.push_back(object);
}

void stream::BoostRegistry::keep_orphan(PtrRefs* refs) {
    if (!refs)
        return;
    // Never adopted by a pointer: a later reference to it does not pass the consistency check.
    refs->strong = 0;
    refs->weak = 0;
    orphan_refs_.push_back(refs);
}

void stream::BoostRegistry::hold_counter(const Object* object, PtrRefs* refs) {
    if (!object || !refs)
        return;
    PtrRefs*& held = counter_of_[object];
    if (held == refs)
        return;
    // An object its readers let go while the stream read on may give its address to one read
    // later: both blocks stay held, the address answers for the later one.
    held = refs;
    ++refs->weak;
    held_refs_.push_back(refs);
}

bool stream::BoostRegistry::released(const void* object) const {
    const auto found = counter_of_.find(object);
    return found != counter_of_.end() && found->second->strong <= 0;
}

}  // namespace ostra::io
