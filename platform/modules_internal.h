// The stand-in modules the module table holds from its first use, so that LoadLibraryA("dsound.dll")
// works without any set-up: each subsystem that offers one defines its exports beside its own code.
#pragma once

#include <vector>

#include "platform/modules.h"

namespace platform::detail {

std::vector<ModuleExport> sound_module_exports();  // "dsound.dll" (sound/sound.cpp)
std::vector<ModuleExport> music_module_exports();  // "bass.dll" (music/music.cpp)
std::vector<ModuleExport> fmod_module_exports();   // "fmod.dll" (music/fmod.cpp)
std::vector<ModuleExport> j2k_codec_exports();     // "j2k-codec.dll" (j2k.cpp)

}  // namespace platform::detail
