// What the engine's resource code needs of the application, until the application core exists to
// provide it: the group resource manager that shares images and fonts, the purge setting of loaded
// images, and the sound manager that takes the sounds a resource description names. The
// application installs each at start-up; without them images and fonts are still loaded (each
// request makes its own, nothing is shared), loaded images are purged, and sounds are left
// unloaded.
//
// Set on the main thread before any loading thread runs; read from every thread afterwards.
#pragma once

#include <string>

namespace ostra::resources {
class ResourceManager;
}

namespace Lark {

// The registry through which GetSharedImage and GetSharedFont load (the application's group
// resource manager); null at start.
ostra::resources::ResourceManager* GetSharedResourceManager();
void SetSharedResourceManager(ostra::resources::ResourceManager* manager);

// Whether loaded images give up their pixels once uploaded (the application's purge setting); on
// at start.
bool GetPurgeLoadedImages();
void SetPurgeLoadedImages(bool purge);

// The sound manager's part that the resource description uses.
class ResourceSoundHost {
public:
    virtual ~ResourceSoundHost() = default;
    // A free sound id, or a negative number when none is left.
    virtual int GetFreeSoundId() = 0;
    // Loads the file into the id; false when it cannot be loaded.
    virtual bool LoadSoundFileAt(int id, const std::string& path) = 0;
    virtual void SetBaseVolume(int id, double volume) = 0;
    virtual void SetBasePan(int id, int pan) = 0;
    virtual void ReleaseSound(int id) = 0;
};

}  // namespace Lark
