// Window-layer helpers for tests and fuzz targets: feeding neutral input events to the headless
// back-end, exactly as its own injector (platform/headless.h) and the SDL driver's conversion
// produce them, and the single-instance notice's wire form.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/driver.h"

namespace platform::detail {

// Queues an event for the headless driver; the next PeekMessage translates it.
void inject_input_event(const InputEvent& event);

// The single-instance notice as it travels between programs: exactly 280 bytes (magic "VWN1", a
// zero word, the message name as 128 UTF-16 units padded with zeros, wParam, lParam). Parsing
// answers false for anything else, including an empty name.
bool parse_notice(const void* bytes, std::size_t size, std::u16string& name, std::uint64_t& wparam,
                  std::int64_t& lparam);
std::string make_notice(const std::u16string& name, std::uint64_t wparam, std::int64_t lparam);

}  // namespace platform::detail
