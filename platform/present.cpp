// Frames from the software device to their windows, through the window driver: SDL streams the
// frame into the window and shows it (a handle it does not know is refused); headless keeps the
// picture of each handle, including stand-in handles of device tests, for pixel checks: the parts
// handed over laid on the frames before, as a window's surface takes them.

#include "platform/present.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/internal.h"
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

// What each window shows: the size and a hash of the pixels of its last frame, and whether that
// frame differed from the one before.
struct Shown {
    int width = 0;
    int height = 0;
    std::uint64_t hash = 0;
    bool hashed = false;           // the hash is of the frame shown (parts handed over leave it behind)
    const void* source = nullptr;  // the pixels the frame shown came from
    bool changed = true;
};

std::mutex shown_lock;
void forget_all_presented();
std::map<HWND, Shown>& shown_frames() {
    static auto* frames = [] {
        detail::add_headless_reset(&forget_all_presented);
        return new std::map<HWND, Shown>;
    }();
    return *frames;
}
void forget_all_presented() {
    std::lock_guard<std::mutex> hold(shown_lock);
    shown_frames().clear();
}

// A 64-bit hash of the frame's pixels, four words at a time (a frame is hashed at every present:
// it has to cost far less than showing it).
std::uint64_t frame_hash(const FrameView& frame) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t lanes[4] = {1, 2, 3, 4};
    const auto* row = reinterpret_cast<const unsigned char*>(frame.pixels);
    const std::size_t bytes = static_cast<std::size_t>(frame.width) * 4;
    for (int y = 0; y < frame.height; ++y, row += frame.pitch) {
        std::size_t i = 0;
        for (; i + 32 <= bytes; i += 32) {
            for (int lane = 0; lane < 4; ++lane) {
                std::uint64_t word;
                std::memcpy(&word, row + i + lane * 8, 8);
                lanes[lane] = (lanes[lane] ^ word) * kMultiplier;
                lanes[lane] ^= lanes[lane] >> 29;
            }
        }
        for (; i < bytes; i += 4) {
            std::uint32_t word;
            std::memcpy(&word, row + i, 4);
            lanes[0] = (lanes[0] ^ word) * kMultiplier;
        }
    }
    std::uint64_t hash = 0;
    for (std::uint64_t lane : lanes)
        hash = (hash ^ lane) * kMultiplier + (hash >> 31);
    return hash;
}

}  // namespace

namespace detail {

void keep_frame(HWND window, const FrameView& frame, const RECT& area) {
    std::lock_guard<std::mutex> hold(kept_lock);
    Kept& kept = kept_frames()[window];
    // A part lands on the frame kept before, as on a window's surface; any other frame is taken
    // whole.
    const bool part =
        kept.width == frame.width && kept.height == frame.height &&
        !(area.left <= 0 && area.top <= 0 && area.right >= frame.width && area.bottom >= frame.height);
    RECT copied{0, 0, frame.width, frame.height};
    if (part)
        copied = area;
    kept.width = frame.width;
    kept.height = frame.height;
    kept.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    const auto* row = reinterpret_cast<const unsigned char*>(frame.pixels) +
                      static_cast<std::size_t>(copied.top) * frame.pitch +
                      static_cast<std::size_t>(copied.left) * 4;
    for (LONG y = copied.top; y < copied.bottom; ++y, row += frame.pitch) {
        std::memcpy(&kept.pixels[static_cast<std::size_t>(y) * frame.width + copied.left], row,
                    static_cast<std::size_t>(copied.right - copied.left) * 4);
    }
}

void forget_presented_frame(HWND window) {
    std::lock_guard<std::mutex> hold(shown_lock);
    shown_frames().erase(window);
}

}  // namespace detail

bool present_frame(HWND window, const FrameView& frame, const RECT* changed) {
    if (window == nullptr || frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
        frame.pitch < frame.width * 4) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // Only a window that shows a frame of this size can take a part of the next one.
    RECT area{0, 0, frame.width, frame.height};
    bool part = false;
    {
        std::lock_guard<std::mutex> hold(shown_lock);
        auto found = shown_frames().find(window);
        const bool same_size = found != shown_frames().end() && found->second.width == frame.width &&
                               found->second.height == frame.height && found->second.source == frame.pixels;
        if (same_size && changed) {
            area = RECT{std::max<LONG>(changed->left, 0), std::max<LONG>(changed->top, 0),
                        std::min(changed->right, static_cast<LONG>(frame.width)),
                        std::min(changed->bottom, static_cast<LONG>(frame.height))};
            if (area.left >= area.right || area.top >= area.bottom) {
                found->second.changed = false;
                return true;
            }
            part = true;
        }
    }
    std::uint64_t hash = 0;
    if (!part) {
        hash = frame_hash(frame);
        std::lock_guard<std::mutex> hold(shown_lock);
        auto found = shown_frames().find(window);
        if (found != shown_frames().end() && found->second.width == frame.width &&
            found->second.height == frame.height && found->second.hashed && found->second.hash == hash) {
            found->second.changed = false;
            return true;
        }
    }
    if (!detail::window_driver().present(window, frame, area)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return false;
    }
    std::lock_guard<std::mutex> hold(shown_lock);
    shown_frames()[window] = Shown{frame.width, frame.height, hash, !part, frame.pixels, true};
    return true;
}

bool last_present_changed(HWND window) {
    std::lock_guard<std::mutex> hold(shown_lock);
    auto found = shown_frames().find(window);
    return found == shown_frames().end() || found->second.changed;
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
