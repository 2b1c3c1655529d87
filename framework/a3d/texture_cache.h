// The process-wide cache of animation textures: one shared image per texture path while anyone
// holds it. Keys are the folder and the name with "\" turned into "/", lower-cased, and the
// name's extension dropped, so "Tex\Wood.PNG" in "Data\Anim" and "tex/wood.jpg" in "data/anim/"
// share "data/anim/tex/wood". The cache holds weak references only.
//
// Thread-safe: the map is locked; the loader runs outside the lock.
#pragma once

#include <map>
#include <memory>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <mutex>
#include <string>

namespace Lark {
class Image;
}

namespace ostra::lark::a3d {

class AnimationLoaderBase;

class TextureCache {
public:
    static TextureCache& instance();

    // The image of the name in the folder: the held one, or the loader's. A missing image is
    // reported by flags: 0 a record on the log channel "animationA3d", 1 a message box, other
    // values nothing (and the empty answer is then remembered until asked again).
    boost::shared_ptr<Lark::Image> get(const std::string& name, const std::string& folder,
                                       AnimationLoaderBase& loader, int flags);
    void clear();

    // The key of a request.
    static std::string key_of(const std::string& name, const std::string& folder);

private:
    TextureCache() = default;
    std::mutex lock_;
    std::map<std::string, boost::weak_ptr<Lark::Image>> entries_;
};

}  // namespace ostra::lark::a3d
