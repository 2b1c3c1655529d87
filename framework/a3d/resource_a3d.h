// Animations as resources of the kind "a3d::animation": the resource holds one loaded animation,
// reports its memory and whether instances still use it, and reloads it when its file changes.
// A reload reads into a fresh animation and hands its content over only when the file was read
// whole, so a half-written file never breaks the instances that share the animation.
//
//     manager.register_loader(ostra::resources::kAnimationKind,
//                             std::make_shared<ostra::lark::ResourceA3dLoader>());
//     ostra::lark::set_a3d_resource_manager(&manager);
//     auto logo = ostra::lark::get_a3d_animation("data/anim/logo.a3d");
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/resources/resource.h"

namespace ostra::resources {
class ResourceManager;
}

namespace ostra::lark {

namespace a3d {
class Animation;
}

class ResourceA3d : public resources::Resource {
public:
    // Loads the animation of the path (flags 2: missing textures are not reported).
    ResourceA3d(std::string path, std::string data);
    ~ResourceA3d() override;

    std::uint64_t memory_size() const override;
    bool is_empty() const override;
    bool is_in_use() const override;
    // Reloads once when the file's last-write time changed since the last look.
    void reload_if_changed() override;

    const std::shared_ptr<a3d::Animation>& animation() const { return animation_; }

private:
    void reload_();

    std::shared_ptr<a3d::Animation> animation_;
    std::string watched_path_;
    std::uint64_t write_time_ = 0;
};

class ResourceA3dLoader : public resources::ResourceLoader {
public:
    std::shared_ptr<resources::Resource> load(const std::string& path, const std::string& data) override;
};

// The resource manager get_a3d_animation asks (installed by the application; null removes it).
void set_a3d_resource_manager(resources::ResourceManager* manager);
// The animation of the path through the installed manager; empty without a manager, or when the
// resource is not an animation resource or holds none. An animation the manager could not make
// is logged as an error naming the file ("<path>: animation file not found").
std::shared_ptr<a3d::Animation> get_a3d_animation(const std::string& path);

}  // namespace ostra::lark
