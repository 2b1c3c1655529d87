// Cursor helpers the tests reach: the conversion of Windows-style AND/XOR cursor masks into the
// image and mask bits the drivers take, and the recorded caret.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/window.h"

namespace platform::detail {

// Converts `bytes` bytes of AND and XOR masks into image (`data`: set for black and inverted
// pixels) and mask (`mask`: set for black and white pixels) bits.
void monochrome_cursor_bits(const std::uint8_t* and_mask, const std::uint8_t* xor_mask, std::size_t bytes,
                            std::vector<std::uint8_t>& data, std::vector<std::uint8_t>& mask);

// The caret's show count and window (null when there is no caret).
int caret_shown_count();
HWND caret_window();

}  // namespace platform::detail
