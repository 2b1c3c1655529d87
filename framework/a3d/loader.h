// Loading animations: the loader interface through which maps get their images, the default
// loader (the application's shared images, reached through an installed image source), and the
// functions that load an ".a3d" file with its textures, its ".snd" sound list and the sound
// variants the list names.
//
//     auto animation = ostra::lark::a3d::load_animation("data/anim/logo.a3d", 2);
//     if (!animation) ...  // missing or unopenable file
//
// A damaged file throws or leaves the animation partly read, as its stream's exception mask
// decides; the animation keeps what was read before.
#pragma once

#include <functional>
#include <memory>

#include <boost/shared_ptr.hpp>
#include <string>

namespace Lark {
class Image;
}

namespace ostra::lark::a3d {

class Animation;

class AnimationLoaderBase {
public:
    virtual ~AnimationLoaderBase();
    // The image of the path (without extension: the loader picks the file); empty when none.
    virtual boost::shared_ptr<Lark::Image> load_image(const std::string& path) = 0;
};

// The application's image query; installed by the application core.
using ImageSource = std::function<boost::shared_ptr<Lark::Image>(const std::string& path)>;
void set_image_source(ImageSource source);

class DefaultAnimationLoader : public AnimationLoaderBase {
public:
    // The installed image source's answer; empty without a source.
    boost::shared_ptr<Lark::Image> load_image(const std::string& path) override;
};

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
