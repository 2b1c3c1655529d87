/*
 * Joins the three parts of a resource request into one string that can serve as a map key.
 */
#include "base/resources/group_resource_desc.h"

#include <utility>

namespace ostra::resources {

// The key is joined from the members, since the parameters are moved from by then; key has to stay
// declared last.
GroupResourceDesc::GroupResourceDesc(std::string resource_kind, std::string resource_file,
                                     std::string resource_object)
    : kind(std::move(resource_kind)),
      file(std::move(resource_file)),
      object(std::move(resource_object)),
      key(make_key(kind, file, object)) {}

std::string GroupResourceDesc::make_key(const std::string& kind, const std::string& file,
                                        const std::string& object) {
    return kind + "_f?_" + file + "_o?_" + object;
}

}  // namespace ostra::resources
