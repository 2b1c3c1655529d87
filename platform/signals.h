// The stop signals: a program that catches them is asked to stop (SIGTERM from the system or a
// session manager, SIGINT from a terminal's Ctrl+C) instead of being ended where it stands, so
// that it can close as its window's close button closes it and keep what it has to keep. The
// program's loop takes the request; a second signal of the same kind ends the process as the
// system's default would, so that a stop that hangs can still be forced.
//
//     platform::catch_stop_signals();             // once, at the program's start
//     ...
//     if (platform::take_stop_request()) close(); // in the loop
//
// The handler only sets a flag (any thread may take it) and wakes the threads that wait: a
// program that sleeps until its next step or its next input (sleep_unless_stopped, the window
// system's waits) hears a stop at once, however long it meant to sleep. Installed before the
// window system starts, the handlers are the ones the process keeps (SDL leaves handlers it
// finds alone).
#pragma once

#include <functional>

#include "platform/types.h"

namespace platform {

// From now on SIGTERM and SIGINT ask the program to stop instead of ending it. Answers false when
// the system refused to install a handler.
bool catch_stop_signals();

// True when a stop was asked for since the last call; the request is taken (cleared).
bool take_stop_request();

// True while a stop is asked for and not yet taken (a modal wait ends on it and leaves the
// request to the program's loop).
bool stop_requested();

// Asks for a stop as the signals do (for the program's own use and for tests).
void request_stop();

// The signal (SIGTERM or SIGINT) that asked for the last stop, so that a program stopped by one
// can say so; 0 when no signal has, or when the last stop was asked for by request_stop. Taking
// the request leaves it.
int stop_signal();

// Sleeps for the milliseconds (under the virtual clock: moves it on and returns), or less when a
// stop is asked for meanwhile or was already; answers whether one is.
bool sleep_unless_stopped(DWORD milliseconds);

namespace detail {

// What wakes the window system's wait when a stop is asked for (called on any thread); the
// window driver that waits in a call of its own sets it, and clears it with an empty function.
void set_stop_waker(std::function<void()> waker);

}  // namespace detail

}  // namespace platform
