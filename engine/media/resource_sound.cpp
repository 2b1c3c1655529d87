/*
 * Ties a sound's reference count to the lifetime of a shared record. ResourceSound acquires the id
 * when it is built, and the deleter from make_sound releases it once neither the resource nor a
 * caller of get_sound holds the record.
 */
#include "engine/media/resource_sound.h"

#include "base/resources/resource_manager.h"
#include "engine/media/sounds_internal.h"

namespace ostra::lark {

std::shared_ptr<Sound> make_sound(int id) {
    return std::shared_ptr<Sound>(new Sound{id}, [](Sound* sound) {
        // The id is read at destruction, so a record made with -1 and filled in later releases the
        // id it finally holds.
        release_sound(sound->id);
        delete sound;
    });
}

ResourceSound::ResourceSound(const std::string& name, const std::string& data)
    : ostra::resources::Resource(name, data), sound_(make_sound(-1)) {
    sound_->id = acquire_sound(name, false);
}

ResourceSound::~ResourceSound() = default;

std::uint64_t ResourceSound::memory_size() const {
    return sound_ && sound_->id != -1 ? sound_byte_size(sound_->id) : 0;
}

bool ResourceSound::is_empty() const {
    return !sound_ || sound_->id == -1;
}

bool ResourceSound::is_in_use() const {
    // A count of 1 is the resource's own hold.
    return !sound_ || sound_.use_count() > 1;
}

void ResourceSound::reload_if_changed() {}

std::shared_ptr<ostra::resources::Resource> ResourceSoundLoader::load(const std::string& name,
                                                                      const std::string& data) {
    return std::make_shared<ResourceSound>(name, data);
}

std::shared_ptr<Sound> get_sound(const std::string& name, bool makePlaceholder) {
    SoundHost* host = sound_host();
    ostra::resources::ResourceManager* resources = host ? host->resource_registry() : nullptr;
    if (!resources)
        return nullptr;
    const auto resource =
        std::dynamic_pointer_cast<ResourceSound>(resources->load(kSoundResourceKind, name, ""));
    if (!resource || !resource->sound())
        return std::make_shared<Sound>();
    // The name is normalized first because the placeholder writer looks for ".." between
    // backslashes only.
    if (makePlaceholder && resource->sound()->id == -1)
        detail::write_placeholder_sound(normalize_sound_name(name));
    return resource->sound();
}

}  // namespace ostra::lark
