#include "xtest_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace xtest {

struct Connection {
    Display* display;
};

Connection* open(const char* display) {
    Display* d = XOpenDisplay(display);
    return d ? new Connection{d} : nullptr;
}

void close(Connection* connection) {
    if (!connection)
        return;
    XCloseDisplay(connection->display);
    delete connection;
}

bool has_xtest(Connection* connection) {
    int event = 0, error = 0, major = 0, minor = 0;
    return XTestQueryExtension(connection->display, &event, &error, &major, &minor) != 0;
}

void move_pointer(Connection* connection, int x, int y) {
    XTestFakeMotionEvent(connection->display, 0, x, y, CurrentTime);
    XFlush(connection->display);
}

void warp_pointer(Connection* connection, int x, int y) {
    Display* d = connection->display;
    XWarpPointer(d, 0, DefaultRootWindow(d), 0, 0, 0, 0, x, y);
    XFlush(d);
}

void type_letter_a(Connection* connection) {
    const KeyCode a = XKeysymToKeycode(connection->display, XK_a);
    XTestFakeKeyEvent(connection->display, a, True, CurrentTime);
    XTestFakeKeyEvent(connection->display, a, False, CurrentTime);
    XFlush(connection->display);
}

}  // namespace xtest
