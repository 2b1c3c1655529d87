// Frames from the software device to their windows, through the window driver: SDL streams the
// frame into the window and shows it (a handle it does not know is refused); headless keeps the
// last frame of each handle, including stand-in handles of device tests, for pixel checks.

#include "platform/present.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/window.h"
#include "platform/window/driver.h"

namespace platform {
namespace {

struct Kept {
    std::vector<std::uint32_t> pixels;
    int width = 0;
    int height = 0;
};

std::mutex kept_lock;
std::map<HWND, Kept>& kept_frames() {
    static std::map<HWND, Kept> frames;
    return frames;
}

}  // namespace

namespace detail {

void keep_frame(HWND window, const FrameView& frame) {
    std::lock_guard<std::mutex> hold(kept_lock);
    Kept& kept = kept_frames()[window];
    kept.width = frame.width;
    kept.height = frame.height;
    kept.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    const auto* row = reinterpret_cast<const unsigned char*>(frame.pixels);
    for (int y = 0; y < frame.height; ++y, row += frame.pitch) {
        std::memcpy(&kept.pixels[static_cast<std::size_t>(y) * frame.width], row,
                    static_cast<std::size_t>(frame.width) * 4);
    }
}

}  // namespace detail

bool present_frame(HWND window, const FrameView& frame) {
    if (window == nullptr || frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
        frame.pitch < frame.width * 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    if (!detail::window_driver().present(window, frame)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    return true;
}

bool last_presented_frame(HWND window, std::vector<std::uint32_t>& pixels, int& width, int& height) {
    std::lock_guard<std::mutex> hold(kept_lock);
    auto found = kept_frames().find(window);
    if (found == kept_frames().end()) {
        return false;
    }
    pixels = found->second.pixels;
    width = found->second.width;
    height = found->second.height;
    return true;
}

}  // namespace platform
