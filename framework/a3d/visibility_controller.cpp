/*
 * Sets the visibility of a target object from a track of keys, and stores and loads that track.
 * Linear and held keys share one template: read() takes the playing range from the keys, and
 * apply() looks up the value at the controller's local time.
 */
#include "framework/a3d/visibility_controller.h"

#include "framework/a3d/object.h"

namespace ostra::lark::a3d {

template <class Track, const char* Name>
void VisibilityControllerBase<Track, Name>::apply(float time) {
    if (!enabled)
        return;
    const float local = compute_local_time(time);
    if (!keys)
        return;
    if (auto* object = dynamic_cast<a3d::Object*>(target))
        object->visibility = keys->value_at(local);
}

template <class Track, const char* Name>
void VisibilityControllerBase<Track, Name>::write(io::OStream& out) const {
    Controller::write(out);
    out.write_int32(std::uint32_t{0});
    constexpr bool linear = std::is_same_v<Track, g::LinearVisibilityTrack>;
    g::detail::write_handle(out, keys, linear ? names::kLinearVisibility : names::kDiscreteVisibility);
}

template <class Track, const char* Name>
void VisibilityControllerBase<Track, Name>::read(io::IStream& in) {
    Controller::read(in);
    std::uint32_t version = 0;
    in.read_int32(version);
    g::detail::read_handle(in, keys);
    // Starting bounds that the keys replace: keys from 2 to 5 give the range 2 to 5.
    track_start = 100000.0f;
    track_end = 0.0f;
    if (keys) {
        if (keys->begin_time < 100000.0f)
            track_start = keys->begin_time;
        if (keys->end_time > 0.0f)
            track_end = keys->end_time;
    }
    range_start = track_start;
    range_end = track_end;
}

// The bodies are in this file, so other files can link only against these two combinations.
template class VisibilityControllerBase<g::LinearVisibilityTrack, names::kVisibility>;
template class VisibilityControllerBase<g::DiscreteVisibilityTrack, names::kDiscreteVisibilityController>;

}  // namespace ostra::lark::a3d
