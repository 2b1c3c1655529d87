// The maker's resource manager: the engine's manager with counters for the loading screen's bar,
// the language-local variant of sound files, and images by path through the application.
//
//     ostra::lark::ResourceManager resources(&sounds);
//     resources.ParseResourcesFile("data/resources.xml");
//     resources.start_loading("Common");
//     while (resources.loaded_count() < resources.total_count()) resources.load_next();
//
// Failures: load_next throws std::runtime_error "Can't load resources" followed by the engine's
// error text. Main thread only.
#pragma once

#include <functional>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/resources/LoadingManager.h"
#include "engine/resources/ResourceManager.h"

namespace ostra::lark {

class ResourceManager : public Lark::ResourceManager, public GroupLoader {
public:
    using LocalPath = std::function<std::string(const std::string& path)>;

    // local_path maps a resource path to its language-local variant; empty takes the skins'
    // image source (the identity without one).
    explicit ResourceManager(Lark::ResourceSoundHost* sounds = nullptr, LocalPath local_path = {});

    // Clears the error, begins the group; loaded becomes 0 and total the group's image, sound
    // and font records.
    void start_loading(const std::string& group) override;
    // One resource of the started group; when none is left the group becomes loaded.
    void load_next() override;
    int loaded_count() const override { return loaded_; }
    int total_count() const override { return total_; }

    // The image of the path's language-local variant, else of the path; empty when neither loads.
    boost::shared_ptr<Lark::Image> image(const std::string& path) const;

    // The language-local variant of the sound's file replaces its path when that file exists
    // (on disk or in the pack), then the engine loads it.
    bool LoadSound(SoundRes* res) override;

private:
    std::string local_path_(const std::string& path) const;

    LocalPath local_path_function_;
    std::string group_;
    int loaded_ = 0;
    int total_ = 0;
};

// Whether a file of the path exists on disk or in the pack; a path without an extension
// matches a file of that name with any extension.
bool local_file_exists(const std::string& path);

}  // namespace ostra::lark
