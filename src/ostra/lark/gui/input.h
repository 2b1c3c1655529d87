// The input state every input event of the maker's controls carries: the cursor position in
// logical coordinates and one down/up byte per virtual-key code. The input processor keeps one
// for the whole run. Main thread only.
#pragma once

#include <array>
#include <cstdint>

namespace ostra::lark {

class Input {
public:
    Input() = default;
    virtual ~Input() = default;

    void set_cursor(int x, int y) noexcept {
        x_ = x;
        y_ = y;
    }
    void move_cursor(int dx, int dy) noexcept {
        x_ += dx;
        y_ += dy;
    }
    int cursor_x() const noexcept { return x_; }
    int cursor_y() const noexcept { return y_; }
    // Codes outside 0..255 are ignored (never down).
    void set_key(int code, bool down) noexcept {
        if (code >= 0 && code < 256)
            keys_[static_cast<std::size_t>(code)] = down ? 1 : 0;
    }
    bool is_key_down(int code) const noexcept {
        return code >= 0 && code < 256 && keys_[static_cast<std::size_t>(code)] == 1;
    }

private:
    std::int32_t x_ = 0;
    std::int32_t y_ = 0;
    std::array<std::uint8_t, 256> keys_{};
};

}  // namespace ostra::lark
