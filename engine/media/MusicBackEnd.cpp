/*
 * Builds the wanted back-end first, since only a constructed object can answer IsAvailable, and
 * returns the silent base class in its place on a no; a missing FMOD does not lead on to BASS.
 */
#include "engine/media/MusicBackEnd.h"

#include "engine/media/BassMusicInterface.h"
#include "engine/media/FModMusicInterface.h"

namespace Lark {

std::unique_ptr<MusicInterface> CreateMusicInterface(bool noSound, bool useFMod, HWND window) {
    if (noSound)
        return std::make_unique<MusicInterface>();
    if (useFMod) {
        auto fmod = std::make_unique<FModMusicInterface>();
        if (fmod->IsAvailable())
            return fmod;
        return std::make_unique<MusicInterface>();
    }
    auto bass = std::make_unique<BassMusicInterface>(window);
    if (bass->IsAvailable())
        return bass;
    return std::make_unique<MusicInterface>();
}

}  // namespace Lark
