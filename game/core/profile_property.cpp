/*
 * Converts between the std::shared_ptr that profiles hold and the pointer types the archive
 * functions take. Neither direction copies the object: each builds a second pointer whose deleter
 * captures the first owner, so the object lives until the last of either kind is gone.
 */
#include "game/core/profile_property.h"

#include <boost/shared_ptr.hpp>

#include "base/foundation/io_shared.h"
#include "base/foundation/io_stream.h"

namespace ostra::varnwick::core {

ProfileProperty::~ProfileProperty() = default;

void write_shared_object(ostra::io::OStream& out, const std::shared_ptr<const ostra::io::Object>& object,
                         const char* factory_name) {
    boost::shared_ptr<ostra::io::Object> shared;
    if (object) {
        // The archive's shared-owner table keeps the object alive while the stream lives.
        shared = boost::shared_ptr<ostra::io::Object>(const_cast<ostra::io::Object*>(object.get()),
                                                      [keeper = object](ostra::io::Object*) {});
    }
    // A null object arrives here as an empty pointer.
    ostra::io::write_shared(out, shared, factory_name);
}

std::shared_ptr<ostra::io::Object> read_shared_object(ostra::io::IStream& in) {
    ostra::Ptr<ostra::io::Object> pointer;
    if (!ostra::io::read_ptr(in, pointer))
        return {};
    ostra::io::Object* object = pointer.get();
    // The deleter ignores the raw pointer and drops the captured owner instead.
    return std::shared_ptr<ostra::io::Object>(
        object, [keeper = pointer](ostra::io::Object*) mutable { keeper.reset(); });
}

}  // namespace ostra::varnwick::core
