// Real X input for the SDL back-end's tests, through XTest. Kept apart from the test sources
// because the X headers define macros (None, Bool, Status) that clash with GoogleTest.
#pragma once

#include <cstdint>
#include <vector>

namespace xtest {

struct Connection;

// A connection to the display, or null when it cannot be opened.
Connection* open(const char* display);
void close(Connection* connection);
bool has_xtest(Connection* connection);
// Moves the pointer to screen coordinates; presses and releases the key of the letter "a".
void move_pointer(Connection* connection, int x, int y);
// Puts the pointer at screen coordinates the way a program does (no device motion: the X server
// sends the motion to the window under it, but no raw input events), as xdotool's mousemove.
void warp_pointer(Connection* connection, int x, int y);
void type_letter_a(Connection* connection);
// Presses (down) or releases the Return key.
void key_return(Connection* connection, bool down);
// The pixels (0x00RRGGBB, rows top down) the X server holds for the window's top-left
// width x height; empty when it gives none.
std::vector<std::uint32_t> window_pixels(Connection* connection, unsigned long window, int width, int height);
// The X window of the first SDL window there is; 0 when there is none.
unsigned long first_sdl_window();
// The X window of the SDL window made last; 0 when there is none.
unsigned long newest_sdl_window();
// Whether the server has the window among the root window's children (the program's windows,
// where no window manager frames them).
bool top_level_window_exists(Connection* connection, unsigned long window);
// Sends the window an event of no meaning and waits for the server's answer to the request: true
// once answered, whatever the answer (an error goes to the process's X error handler).
bool send_event_and_wait(Connection* connection, unsigned long window);
// Presses and releases the left button where the pointer is.
void click_left(Connection* connection);
// Where the pointer is on the screen; false when the server does not say.
bool pointer_position(Connection* connection, int& x, int& y);
// The screen's pixels in the rectangle, row by row as 0x00RRGGBB (a screenshot); empty when the
// server gives none.
std::vector<std::uint32_t> screen_pixels(Connection* connection, int x, int y, int width, int height);

}  // namespace xtest
