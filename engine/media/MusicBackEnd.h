// The choice of the music back-end at start-up: the silent one (MusicInterface), BASS or FMOD, by
// the application's flags and by which music library is present. Apart from MusicInterface.h
// because it knows every back-end, while each back-end derives from that header's base class.
// Main thread only.
//
//     std::unique_ptr<Lark::MusicInterface> music = Lark::CreateMusicInterface(false, false, window);
#pragma once

#include <memory>

#include "engine/media/MusicInterface.h"
#include "platform/types.h"

namespace Lark {

// The back-end for the application's flags: the silent one when sound is off; else FMOD when
// asked and present, else BASS; a library that is missing gives the silent back-end (logged).
std::unique_ptr<MusicInterface> CreateMusicInterface(bool noSound, bool useFMod, HWND window);

}  // namespace Lark
