// Visibility controllers: fade a scene object in and out by setting its visibility from a key
// curve (linear or held keys).
#pragma once

#include "framework/a3d/controller.h"
#include "framework/a3d/type_names.h"

namespace ostra::lark::a3d {

template <class Track, const char* Name>
class VisibilityControllerBase : public g::Controller {
public:
    Ptr<Track> keys;
    float track_start = 0.0f;
    float track_end = 1.0f;

    // Sets the target object's visibility; nothing when disabled, without keys, or when the
    // target is not a scene object.
    void apply(float time) override;
    const char* type_name() const override { return Name; }
    void write(io::OStream& out) const override;
    void read(io::IStream& in) override;
};

using VisibilityController = VisibilityControllerBase<g::LinearVisibilityTrack, names::kVisibility>;
using DiscreteVisibilityController =
    VisibilityControllerBase<g::DiscreteVisibilityTrack, names::kDiscreteVisibilityController>;

}  // namespace ostra::lark::a3d
