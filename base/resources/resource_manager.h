// The resource registry: loaders by kind name and the optional path localiser. A request names a
// kind, a path and a data text; the registry asks the kind's loader for the localised path and,
// when that gives an empty resource, for the path as given. It keeps nothing: every request makes
// a new resource (the group manager, GroupResourceManager, adds the sharing).
//
// Loaders and the localiser are set on the main thread during start-up; requests come from any
// thread.
//
//     manager.register_loader("lark::image", std::make_shared<Lark::ResourceImageLoader>());
//     auto image = manager.load("lark::image", "data/gui/back.png", "");
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>

#include "base/resources/resource.h"

namespace ostra::resources {

// The kind names of the resources this program registers.
inline constexpr const char* kImageKind = "lark::image";
inline constexpr const char* kFontKind = "lark::font";
inline constexpr const char* kSoundKind = "ostra::lark::sound";
inline constexpr const char* kAnimationKind = "a3d::animation";

// The start of the failure text for a kind without a loader; the kind follows directly.
inline constexpr const char* kNoLoaderText = "no loader for type";

class ResourceManager {
public:
    ResourceManager();
    virtual ~ResourceManager();
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // Stores the loader under the kind, replacing an earlier one.
    void register_loader(const std::string& kind, std::shared_ptr<ResourceLoader> loader);
    // The loader of a kind, or null.
    std::shared_ptr<ResourceLoader> loader(const std::string& kind) const;
    // Takes the localiser over, deleting the previous one; null removes it.
    void set_path_localizer(std::unique_ptr<PathLocalizer> localizer);
    // The path as the localiser maps it (the path itself without one).
    std::string localize(const std::string& path) const;

    // A resource for the request; the group manager overrides this to share resources.
    virtual std::shared_ptr<Resource> load(const std::string& kind, const std::string& path,
                                           const std::string& data = std::string());

    // Makes a new resource: the kind's loader with the localised path, then with the plain path
    // when the localised one gives an empty resource. The result may be empty (is_empty).
    // A kind without a loader is reported and thrown as ostra::Exception with the text
    // "no loader for type" followed by the kind.
    std::shared_ptr<Resource> do_load(const std::string& kind, const std::string& path,
                                      const std::string& data);

private:
    mutable std::shared_mutex mutex_;
    std::map<std::string, std::shared_ptr<ResourceLoader>> loaders_;
    std::unique_ptr<PathLocalizer> localizer_;
};

}  // namespace ostra::resources
