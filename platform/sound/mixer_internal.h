// The mixer's output driver choice for the sound tests (and the fuzz targets and benchmarks that
// play sound): running the same cases on the SDL driver (under SDL_AUDIODRIVER=dummy) as on the
// headless one.
#pragma once

#include <optional>

namespace platform::detail {

enum class SoundDriverKind { headless, sdl };

// Chooses the output driver for the next time the output opens (nullopt: the process's
// back-end). Refused (false) while the output is open.
bool force_sound_driver(std::optional<SoundDriverKind> kind);

}  // namespace platform::detail
