// The sound resource of the resource registry: a shared, reference-counted sound id that the
// group manager loads (possibly on its worker threads) under the kind "ostra::lark::sound".
//
//     manager.register_loader(ostra::lark::kSoundResourceKind,
//     std::make_shared<ostra::lark::ResourceSoundLoader>()); std::shared_ptr<ostra::lark::Sound> click =
//     ostra::lark::get_sound("sounds/click", true); ostra::lark::play_sound_id(click->id, false);
#pragma once

#include <memory>
#include <string>

#include "base/resources/resource.h"
#include "engine/media/sounds.h"

namespace ostra::lark {

// The kind name sound resources are registered under.
inline constexpr const char* kSoundResourceKind = "ostra::lark::sound";

class ResourceSound : public ostra::resources::Resource {
public:
    // Acquires the named sound (without a placeholder); the id stays -1 when it cannot be loaded.
    ResourceSound(const std::string& name, const std::string& data);
    ~ResourceSound() override;

    // The sound's byte length; 0 without a sound.
    std::uint64_t memory_size() const override;
    bool is_empty() const override;
    // True while the sound record has holders besides the resource.
    bool is_in_use() const override;
    void reload_if_changed() override;

    const std::shared_ptr<Sound>& sound() const { return sound_; }

private:
    std::shared_ptr<Sound> sound_;
};

class ResourceSoundLoader : public ostra::resources::ResourceLoader {
public:
    std::shared_ptr<ostra::resources::Resource> load(const std::string& name,
                                                     const std::string& data) override;
};

// A sound record that releases its id when the last holder lets go.
std::shared_ptr<Sound> make_sound(int id);

// The sound resource of the name through the host's resource manager; with makePlaceholder a
// silent file is written for a sound that did not load (it loads in a later request). Null
// without a resource manager; a record with id -1 when the resource is not a sound.
std::shared_ptr<Sound> get_sound(const std::string& name, bool makePlaceholder);

}  // namespace ostra::lark
