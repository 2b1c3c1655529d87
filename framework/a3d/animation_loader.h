// The loader through which an animation's maps get their images, and the default loader: the
// application's shared images, reached through an image source the application installs.
//
//     ostra::lark::a3d::set_image_source([](const std::string& path) { return shared_image(path); });
//     ostra::lark::a3d::DefaultAnimationLoader loader;   // asks the installed source
//
// A loader answers an empty image for a path it cannot give. The image source may be installed
// and read from any thread (it is locked); the source itself runs outside the lock.
#pragma once

#include <functional>
#include <string>

#include <boost/shared_ptr.hpp>

namespace Lark {
class Image;
}

namespace ostra::lark::a3d {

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

}  // namespace ostra::lark::a3d
