// X protocol errors for the SDL driver under X11. A request can name one of our windows after the
// window is destroyed (SDL wakes a wait for events by sending an event to one of its windows, and
// under load the window can go between its choice and the send); libX11's own handler ends the
// program for any error. The guard lets such an error pass with a record, and hands every other
// error to the handler that was there before. Main thread only, but for the handler itself, which
// runs on whichever thread reads the error.
#pragma once

struct SDL_Window;

namespace platform::detail {

// Installs the guard over the process's X error handler, once: answers whether it is in place
// (false where libX11 or SDL's window information cannot be reached).
bool x11_guard_destroyed_windows();

// Notes the X window of an SDL window about to be destroyed, so that an error naming it later
// passes. The last few dozen are kept; nothing is noted before the guard is in place.
void x11_note_window_destroyed(SDL_Window* window);

}  // namespace platform::detail
