// What the software Direct3D device asks of the back-end: the desktop's display mode. Frames go
// to the window layer (platform/present.h), not through this driver.
#pragma once

namespace platform::d3d9 {

struct DesktopMode {
    int width = 0;
    int height = 0;
    int refresh = 0;  // Hz; 0 when unknown
};

class Driver {
public:
    virtual ~Driver() = default;
    // The desktop's mode; false when the back-end cannot tell.
    virtual bool desktop_mode(DesktopMode& mode) = 0;
};

// The driver of the chosen back-end.
Driver& driver();

Driver& sdl_driver();
Driver& headless_driver();

}  // namespace platform::d3d9
