// The resources the device makes for itself: its font, and the pool of dynamic vertex buffers
// it hands to streaming writers. Apart from device.cpp because these resources (a texture, vertex
// buffers) are built on the device.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "base/device/device.h"
#include "base/device/font.h"
#include "base/device/log.h"
#include "base/device/result.h"
#include "base/device/vertex_buffer.h"
#include "base/foundation/exception.h"

namespace ostra::g::d3d {

// ---- the device font ----

void Device::make_font_() {
    font_ = std::make_shared<Font>();
    font_->create(this, "Arial", 11, true, false, 32, 128);
}

Font* Device::font() {
    if (!font_ && device())
        make_font_();
    return font_.get();
}

// ---- vertex buffers ----

VertexBuffer* Device::dynamic_vertex_buffer(std::uint32_t vertex_size, std::uint32_t vertex_count,
                                            DWORD usage) {
    const std::uint64_t n = std::max<std::uint32_t>(vertex_count, 10000);
    const std::uint64_t need = std::uint64_t{vertex_size} * n;
    // The grown size must still round to a 32-bit multiple of 32.
    if (need == 0 || need + 500 > 0xFFFFFF00u)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    auto& pool = resources_->dynamic_vertex_buffers;
    auto summary = [&] {
        std::uint64_t total = 0;
        for (const auto& vb : pool)
            total += vb->size();
        d3d_log("Summary size of dynamic vertex buffers = %d in %d buffers\n", static_cast<int>(total),
                static_cast<int>(pool.size()));
    };
    for (auto& vb : pool) {
        if (vb->lock_count() != 0)
            continue;
        if (vb->size() >= need)
            return vb.get();
        auto fresh = std::make_shared<VertexBuffer>(this);
        fresh->init(static_cast<std::uint32_t>(need), usage | D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                    D3DPOOL_DEFAULT);
        vb = fresh;
        summary();
        return fresh.get();
    }
    auto fresh = std::make_shared<VertexBuffer>(this);
    fresh->init(static_cast<std::uint32_t>(need + 500), usage | D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                D3DPOOL_DEFAULT);
    pool.push_back(fresh);
    summary();
    return fresh.get();
}

void Device::declare_dynamic_buffers_full_() {
    for (const auto& vb : resources_->dynamic_vertex_buffers)
        vb->declare_full();
}

}  // namespace ostra::g::d3d
