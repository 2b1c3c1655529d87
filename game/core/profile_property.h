// What a profile holds and how its parts are archived: the base of the profile's properties (the
// campaign player, the tutorial player), each of which the profile keeps at most once under its
// class's type name, and the shared-pointer records in which the profiles file stores profiles,
// properties and level results.
#pragma once

#include <memory>

#include "base/foundation/io_object.h"

namespace ostra::varnwick::core {

class ProfileProperty : public ostra::io::Object {
public:
    ~ProfileProperty() override;
    // A new property of the same class holding copies of every field.
    virtual std::shared_ptr<ProfileProperty> clone() const = 0;
    // Replaces every field by the other's (the other is of the same class).
    virtual void assign(const ProfileProperty& other) = 0;
    // The key and factory name of the property's class.
    virtual const char* type_name() const noexcept = 0;
};

using ProfilePropertyPtr = std::shared_ptr<ProfileProperty>;

// Shared-pointer records of archive objects held by std::shared_ptr: the object under the
// factory name, then its counter block (see ostra/io_shared.h). Reading gives an empty pointer
// for a null record or a failure.
void write_shared_object(ostra::io::OStream& out, const std::shared_ptr<const ostra::io::Object>& object,
                         const char* factory_name);
std::shared_ptr<ostra::io::Object> read_shared_object(ostra::io::IStream& in);

}  // namespace ostra::varnwick::core
