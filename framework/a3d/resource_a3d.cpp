/*
 * Loads an animation when its resource is built, then polls the file's write time and swaps new
 * content into the same animation object, so holders of the shared pointer see the change without
 * asking again. get_a3d_animation goes through the installed manager, so it returns null until
 * set_a3d_resource_manager has been called.
 */
#include "framework/a3d/resource_a3d.h"

#include <atomic>

#include "base/foundation/log.h"
#include "base/foundation/path.h"
#include "base/pak/PakInterface.h"
#include "base/resources/resource_manager.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/loader.h"

namespace ostra::lark {

namespace {

constexpr int kQuietTextures = 2;  // missing textures of resources are not reported

// Not owned: whoever installs the manager keeps it alive while it is set here.
std::atomic<resources::ResourceManager*> installed_manager{nullptr};

const LogChannel& animation_errors() {
    static const LogChannel channel("ostra.a3d", kLogErrorFlag, 0);
    return channel;
}

}  // namespace

ResourceA3d::ResourceA3d(std::string path, std::string data) : Resource(std::move(path), std::move(data)) {
    animation_ = a3d::load_animation(this->path(), kQuietTextures);
    // The path is watched only after a successful load, so an empty resource never reloads and
    // reload_ can rely on animation_ being non-null.
    if (animation_) {
        watched_path_ = this->path();
        write_time_ = file_write_time(watched_path_.c_str());
    }
}

ResourceA3d::~ResourceA3d() = default;

std::uint64_t ResourceA3d::memory_size() const {
    return animation_ ? static_cast<std::uint64_t>(animation_->memory_size()) : 0;
}

bool ResourceA3d::is_empty() const {
    return !animation_;
}

bool ResourceA3d::is_in_use() const {
    // The resource holds one reference itself, so a count of 2 means one outside holder; an empty
    // resource counts 0.
    return animation_.use_count() > 1;
}

void ResourceA3d::reload_if_changed() {
    if (watched_path_.empty())
        return;
    const std::uint64_t now = file_write_time(watched_path_.c_str());
    if (now == write_time_)
        return;
    // Stored before the reload, so a file that fails to load is not retried on every call, only
    // after its write time changes again.
    write_time_ = now;
    reload_();
}

void ResourceA3d::reload_() {
    a3d::Animation fresh;
    bool complete = false;
    try {
        a3d::DefaultAnimationLoader loader;
        if (!a3d::load_animation(fresh, path(), kQuietTextures, loader, complete))
            return;
    } catch (const std::exception&) {
        return;  // the stream reported it; the animation stays as it was
    }
    if (!complete)
        return;
    // Swapping content instead of the pointer keeps existing holders valid; the old content leaves
    // with fresh on return. Listeners are told only after the new content is in place.
    animation_->swap_content(fresh);
    notify_listeners();
}

std::shared_ptr<resources::Resource> ResourceA3dLoader::load(const std::string& path,
                                                             const std::string& data) {
    return std::make_shared<ResourceA3d>(path, data);
}

void set_a3d_resource_manager(resources::ResourceManager* manager) {
    installed_manager = manager;
}

std::shared_ptr<a3d::Animation> get_a3d_animation(const std::string& path) {
    // Read once, so the null check and the call use the same pointer even if another thread
    // replaces the manager.
    resources::ResourceManager* manager = installed_manager;
    if (!manager)
        return nullptr;
    auto resource = manager->load(resources::kAnimationKind, path, std::string());
    auto* animation = dynamic_cast<ResourceA3d*>(resource.get());
    // A non-empty resource of another type falls past both tests and gives null without a log
    // line.
    if (animation && !animation->is_empty())
        return animation->animation();
    // Whoever asked falls back to showing nothing; the log says which file was wanted.
    if (!resource || resource->is_empty())
        animation_errors().record() << path
                                    << (packlib::pak_file_exists(path.c_str())
                                            ? ": animation file cannot be read"
                                            : ": animation file not found")
                                    << std::endl;
    return nullptr;
}

}  // namespace ostra::lark
