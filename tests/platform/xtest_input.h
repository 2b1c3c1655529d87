// Real X input for the SDL back-end's tests, through XTest. Kept apart from the test sources
// because the X headers define macros (None, Bool, Status) that clash with GoogleTest.
#pragma once

namespace xtest {

struct Connection;

// A connection to the display, or null when it cannot be opened.
Connection* open(const char* display);
void close(Connection* connection);
bool has_xtest(Connection* connection);
// Moves the pointer to screen coordinates; presses and releases the key of the letter "a".
void move_pointer(Connection* connection, int x, int y);
void type_letter_a(Connection* connection);

}  // namespace xtest
