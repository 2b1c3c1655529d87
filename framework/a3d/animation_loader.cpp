/*
 * Keeps one process-wide image source behind a mutex and lets the default loader forward its
 * requests to it.
 */
#include "framework/a3d/animation_loader.h"

#include <mutex>

namespace ostra::lark::a3d {

namespace {

std::mutex source_lock;
ImageSource& image_source() {
    static ImageSource source;
    return source;
}

}  // namespace

AnimationLoaderBase::~AnimationLoaderBase() = default;

void set_image_source(ImageSource source) {
    std::lock_guard<std::mutex> guard(source_lock);
    image_source() = std::move(source);
}

boost::shared_ptr<Lark::Image> DefaultAnimationLoader::load_image(const std::string& path) {
    // Calling a copy after the lock is released lets a source install another one without
    // deadlocking on the mutex.
    ImageSource source;
    {
        std::lock_guard<std::mutex> guard(source_lock);
        source = image_source();
    }
    return source ? source(path) : nullptr;
}

}  // namespace ostra::lark::a3d
