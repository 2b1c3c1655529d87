// Which back-end the platform subsystems run on: SDL (a screen, sound, the desktop) or headless
// (tests and tools: a virtual clock, scripted answers, records instead of side effects). Every
// subsystem front end asks `chosen_backend()` for its driver; nothing else branches on the
// back-end. Thread-safe.
//
//     auto& driver = platform::chosen_backend() == platform::Backend::sdl ? sdl_driver() : headless_driver();
#pragma once

namespace platform {

enum class Backend { headless, sdl };

// The back-end, decided on the first call: headless when VARNWICK_HEADLESS is "1", SDL otherwise.
Backend chosen_backend();

// Called by a subsystem when it creates something that belongs to one back-end (a window, a
// device, an audio stream); from then on the back-end can no longer be switched.
void note_backend_in_use();

// For tools and tests: chooses the back-end explicitly. Answers false with the last error
// ERROR_BUSY, and keeps the back-end, once a window, device or audio stream has been made.
bool set_backend(Backend backend);

// For test programs that run many tests in one process: forgets the choice and that the back-end
// is in use, so that the next call decides afresh, as in a new process. Only for when nothing of
// the back-end (window, device, audio stream) exists any more.
void reset_backend_choice();

}  // namespace platform
