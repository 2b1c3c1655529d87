// Helpers the 3D interface's files share: device states set only when the device's cache holds a
// different value, a scoped render state, and the drawing of a polygon cut to a rectangle.
#pragma once

#include "base/device/device.h"
#include "engine/d3d/Clipper.h"
#include "engine/graphics/Rect.h"
#include "platform/d3d9.h"

namespace Lark::detail {

inline void SetRS(ostra::g::d3d::Device& d, D3DRENDERSTATETYPE state, DWORD value) {
    if (d.render_state(state) != value)
        d.set_render_state(state, value);
}

inline void SetTSS(ostra::g::d3d::Device& d, DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
    if (d.texture_stage_state(stage, state) != value)
        d.set_texture_stage_state(stage, state, value);
}

inline void SetSS(ostra::g::d3d::Device& d, DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) {
    if (d.sampler_state(sampler, state) != value)
        d.set_sampler_state(sampler, state, value);
}

inline void BindTexture(ostra::g::d3d::Device& d, DWORD stage, IDirect3DBaseTexture9* texture) {
    if (d.texture(stage) != texture)
        d.set_texture(stage, texture);
}

inline void SetFVF(ostra::g::d3d::Device& d, DWORD fvf) {
    if (d.fvf() != fvf)
        d.set_fvf(fvf);
}

// Cuts the polygon to the rectangle and draws what is left as a fan with the bound texture;
// nothing when fewer than three corners are left.
inline void DrawPolygonClippedToRect(ostra::g::d3d::Device& d, const Rect& clipRect,
                                     const VertexArray<_D3DTLVERTEX>& polygon) {
    VertexArray<_D3DTLVERTEX> work = polygon;
    ClipPolygonToRectangle(work, float(clipRect.mX), float(clipRect.mY), float(clipRect.mWidth),
                           float(clipRect.mHeight));
    if (work.Size() <= 2)
        return;
    SetFVF(d, kTLVertexFormat);
    d.draw_primitive_up(D3DPT_TRIANGLEFAN, UINT(work.Size() - 2), work.Data(), sizeof(_D3DTLVERTEX));
}

// Puts a render state back to the saved value when it goes (only when the cache differs).
class RenderStateRestorer {
public:
    RenderStateRestorer(ostra::g::d3d::Device& device, D3DRENDERSTATETYPE state)
        : mDevice(device), mState(state), mSaved(device.render_state(state)) {}
    ~RenderStateRestorer() {
        try {
            if (mDevice.device() != nullptr)
                SetRS(mDevice, mState, mSaved);
        } catch (...) {
            // The device layer has reported the failure; a destructor must not throw.
        }
    }
    RenderStateRestorer(const RenderStateRestorer&) = delete;
    RenderStateRestorer& operator=(const RenderStateRestorer&) = delete;

private:
    ostra::g::d3d::Device& mDevice;
    D3DRENDERSTATETYPE mState;
    DWORD mSaved;
};

}  // namespace Lark::detail
