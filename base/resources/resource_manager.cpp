/*
 * Keeps the loaders and the localiser behind one shared mutex and makes a new resource for each
 * request. A request runs through do_load, which fetches the loader, localises the path and calls
 * the loader with the lock released, so slow loads hold up neither each other nor a registration.
 */
#include "base/resources/resource_manager.h"

#include <mutex>
#include <utility>

#include "base/foundation/exception.h"

namespace ostra::resources {
namespace {

// What a loader that answered nothing stands for: a resource that could not be made.
class MissingResource : public Resource {
public:
    using Resource::Resource;
    bool is_empty() const override { return true; }
};

std::shared_ptr<Resource> made_or_missing(std::shared_ptr<Resource> made, const std::string& path,
                                          const std::string& data) {
    if (made)
        return made;
    return std::make_shared<MissingResource>(path, data);
}

}  // namespace

ResourceManager::ResourceManager() = default;

ResourceManager::~ResourceManager() = default;

void ResourceManager::register_loader(const std::string& kind, std::shared_ptr<ResourceLoader> loader) {
    std::unique_lock lock(mutex_);
    loaders_[kind] = std::move(loader);
}

std::shared_ptr<ResourceLoader> ResourceManager::loader(const std::string& kind) const {
    std::shared_lock lock(mutex_);
    const auto found = loaders_.find(kind);
    return found == loaders_.end() ? nullptr : found->second;
}

void ResourceManager::set_path_localizer(std::unique_ptr<PathLocalizer> localizer) {
    // Receives the previous localiser so that it is destroyed after the lock is released; its
    // destructor may then call the manager without a deadlock.
    std::unique_ptr<PathLocalizer> old;
    {
        std::unique_lock lock(mutex_);
        old = std::exchange(localizer_, std::move(localizer));
    }
}

std::string ResourceManager::localize(const std::string& path) const {
    // Held during the localiser's call, so it cannot be replaced meanwhile. A localiser must not
    // call register_loader or set_path_localizer from here, as both wait for this lock.
    std::shared_lock lock(mutex_);
    return localizer_ ? localizer_->localize(path) : path;
}

std::shared_ptr<Resource> ResourceManager::load(const std::string& kind, const std::string& path,
                                                const std::string& data) {
    return do_load(kind, path, data);
}

std::shared_ptr<Resource> ResourceManager::do_load(const std::string& kind, const std::string& path,
                                                   const std::string& data) {
    // A counted reference: the loader stays alive for this call even when it is replaced.
    const std::shared_ptr<ResourceLoader> found = loader(kind);
    // Also true when null was registered for the kind. The text is joined without a space:
    // "lark::font" gives "no loader for typelark::font".
    if (!found)
        OSTRA_REPORT_AND_THROW(ostra::Exception(std::string(kNoLoaderText) + kind));

    // If data/x.png becomes data_de/x.png and that gives an empty resource, data/x.png is loaded
    // next. An unchanged path is tried once.
    const std::string effective = localize(path);
    std::shared_ptr<Resource> resource = made_or_missing(found->load(effective, data), effective, data);
    // A localised asset that is missing falls back to the common one.
    if (resource->is_empty() && effective != path)
        resource = made_or_missing(found->load(path, data), path, data);
    return resource;
}

}  // namespace ostra::resources
