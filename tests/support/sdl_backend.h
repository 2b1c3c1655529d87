// The SDL back-end for a test that opens real windows on an X server, in a test program whose
// other tests run headless. CTest runs each suite in a process of its own; a whole run of the
// program goes through them one after another in one process, so the guard chooses the back-end
// afresh (nothing of the headless one is alive between tests) and gives it back when it goes:
// the tests after it find the back-end their environment names.
//
//     test_support::XvfbDisplay x;
//     test_support::SdlBackend sdl;    // after the display, before any window
//     ASSERT_TRUE(sdl.chosen());
#pragma once

#include <cstdlib>

#include "platform/driver_choice.h"

namespace test_support {

class SdlBackend {
public:
    SdlBackend() {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        platform::reset_backend_choice();
        chosen_ = platform::set_backend(platform::Backend::sdl);
    }
    ~SdlBackend() { platform::reset_backend_choice(); }
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    bool chosen() const { return chosen_; }

private:
    bool chosen_ = false;
};

}  // namespace test_support
