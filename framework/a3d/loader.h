// Loading animations: the functions that load an ".a3d" file with its textures (through a loader,
// animation_loader.h), its ".snd" sound list and the sound variants the list names.
//
//     auto animation = ostra::lark::a3d::load_animation("data/anim/logo.a3d", 2);
//     if (!animation) ...  // missing or unopenable file
//
// A damaged file throws or leaves the animation partly read, as its stream's exception mask
// decides; the animation keeps what was read before.
#pragma once

#include <memory>
#include <string>

#include "framework/a3d/animation_loader.h"

namespace ostra::lark::a3d {

class Animation;

// Loads the file into the animation. False when the file does not exist or does not open.
bool load_animation(Animation& animation, const std::string& path, int flags, AnimationLoaderBase& loader);
bool load_animation(Animation& animation, const std::string& path, int flags);
// As load_animation; complete tells whether the ".a3d" record was read to its end without a
// stream failure (a stream that throws counts as incomplete and the exception is passed on).
bool load_animation(Animation& animation, const std::string& path, int flags, AnimationLoaderBase& loader,
                    bool& complete);
// A new animation loaded from the file; empty when loading returned false.
std::shared_ptr<Animation> load_animation(const std::string& path, int flags, AnimationLoaderBase& loader);
std::shared_ptr<Animation> load_animation(const std::string& path, int flags);

}  // namespace ostra::lark::a3d
