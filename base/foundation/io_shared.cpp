/*
 * Stores and restores the counter half of a shared-pointer record and settles whether it belongs
 * to the object half. The object record comes first, then read_counter, then check_shared_records,
 * which compares the two. Whatever a failed step has just made goes to the stream's shared-owner
 * table, because the registry may still name it.
 */
#include "base/foundation/io_shared.h"

#include "base/foundation/error_info.h"

namespace ostra {

namespace {
// Only the address matters: it is the identity that marks a block as a counter block. The value is
// not read.
const char kRefsBlockKindTag = 0;
}

const void* refs_block_kind() noexcept {
    return &kRefsBlockKindTag;
}

namespace io {

void detail::write_counter(OStream& out, PtrRefs* refs) {
    if (!refs) {
        out.write_block(nullptr, 4, kCounterFactoryName);
        return;
    }
    // The count is stored as 0; a reader counts its own pointers. The block's address is the
    // record's key, so the 0 goes in place and the count comes back even when the write throws.
    struct RestoreCount {
        PtrRefs* refs;
        std::int32_t count;
        ~RestoreCount() { refs->strong = count; }
    } restore{refs, refs->strong};
    refs->strong = 0;
    out.write_block(refs->strong_address(), 4, kCounterFactoryName);
}

void* detail::read_counter(IStream& in, AbstractFactory& factory, Object* object, bool object_created,
                           bool& counter_created) {
    try {
        return in.read_block(&factory, counter_created);
    } catch (...) {
        if (object_created)
            in.boost_registry().keep_orphan(object);
        throw;
    }
}

bool detail::check_shared_records(IStream& in, Object* object, bool object_created, const void* typed,
                                  void* counter, bool counter_created) {
    PtrRefs* refs = counter ? PtrRefs::from_strong_address(static_cast<std::int32_t*>(counter)) : nullptr;
    if (!object) {
        if (refs && counter_created)
            in.boost_registry().keep_orphan(refs);
        return true;
    }
    bool consistent = false;
    // The block must have been made for this very address. A typed pointer that is null, as after
    // a failed cast, can therefore not pass, and a counter belonging to another object is refused.
    if (typed && refs && refs->object_address() == typed) {
        consistent =
            object_created ? (counter_created && refs->strong == 0) : (!counter_created && refs->strong > 0);
    }
    if (consistent) {
        in.boost_registry().hold_counter(object, refs);
        return true;
    }
    if (refs && counter_created)
        in.boost_registry().keep_orphan(refs);
    if (object_created)
        in.boost_registry().keep_orphan(object);
    const TextualErrorInfo info("Inconsistent shared pointer record.");
    in.set_failed(&info);
    return false;
}

}  // namespace io
}  // namespace ostra
