// Window-layer helpers for tests: feeding neutral input events to the headless back-end, exactly as
// its own injector (platform/headless.h) and the SDL driver's conversion produce them.
#pragma once

#include "platform/window/driver.h"

namespace platform::detail {

// Queues an event for the headless driver; the next PeekMessage translates it.
void inject_input_event(const InputEvent& event);

}  // namespace platform::detail
