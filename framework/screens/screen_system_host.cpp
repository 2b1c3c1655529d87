/*
 * Keeps one host pointer for the whole program without owning it, so a host must be replaced or
 * reset to null before it is destroyed.
 */
#include "framework/screens/screen_system_host.h"

namespace ostra::lark {

namespace {

ScreenSystemHost* g_host = nullptr;

}  // namespace

void set_screen_system_host(ScreenSystemHost* host) noexcept {
    g_host = host;
}

ScreenSystemHost* screen_system_host() noexcept {
    return g_host;
}

int host_width() {
    return g_host ? g_host->width() : kDefaultScreenWidth;
}

int host_height() {
    return g_host ? g_host->height() : kDefaultScreenHeight;
}

}  // namespace ostra::lark
