#include "base/foundation/io_shared_owners.h"

namespace ostra::io {

stream::BoostRegistry::~BoostRegistry() {
    entries_.clear();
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

}  // namespace ostra::io
