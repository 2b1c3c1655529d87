/*
 * Holds the shared resource manager's pointer and the purge flag in atomics, so threads read them
 * without a lock; the pointer is stored without taking ownership.
 */
#include "engine/resources/ResourceHooks.h"

#include <atomic>

namespace Lark {
namespace {

std::atomic<ostra::resources::ResourceManager*> gSharedManager{nullptr};
std::atomic<bool> gPurgeLoadedImages{true};

}  // namespace

ostra::resources::ResourceManager* GetSharedResourceManager() {
    return gSharedManager.load();
}

void SetSharedResourceManager(ostra::resources::ResourceManager* manager) {
    gSharedManager.store(manager);
}

bool GetPurgeLoadedImages() {
    return gPurgeLoadedImages.load();
}

void SetPurgeLoadedImages(bool purge) {
    gPurgeLoadedImages.store(purge);
}

}  // namespace Lark
