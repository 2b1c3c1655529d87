// ostra::g::d3d::BatchRenderer: a streaming writer of vertices into one of the device's dynamic
// vertex buffers. Lock hands out room for `capacity` vertices after what was written before
// (no-overwrite) or, when the buffer is full, from its start (discard); Flush draws what was
// written with one draw call. Ending a renderer (its destructor or End) unlocks and draws what is
// pending. The buffer belongs to the device's pool. Main thread only; device-layer failures throw
// ExcD3d.
//
//     BatchRenderer<_D3DTLVERTEX> batch(D3DPT_TRIANGLELIST);
//     batch.Begin(&device, 100);               // room for 100 triangles per lock
//     _D3DTLVERTEX* v = batch.Reserve(3);      // flushes and relocks when full
//     ... write 3 vertices ...
//     batch.End();
#pragma once

#include <cstdint>

#include "base/device/device.h"
#include "base/device/vertex_buffer.h"
#include "engine/d3d/Clipper.h"
#include "platform/d3d9.h"

namespace ostra::g::d3d {

template <class V>
class BatchRenderer {
public:
    static constexpr std::uint32_t kVertexSize = sizeof(V);

    explicit BatchRenderer(std::int32_t primitiveType = 0x7FFFFFFF) : mPrimitiveType(primitiveType) {}
    BatchRenderer(const BatchRenderer&) = delete;
    BatchRenderer& operator=(const BatchRenderer&) = delete;
    virtual ~BatchRenderer() { End(); }

    // Takes a dynamic buffer for `primitives` triangles per lock (3 vertices each, at most 60000
    // vertices), sets the vertex format and binds the buffer as stream 0. Nothing when begun.
    void Begin(Device* device, int primitives) {
        if (mBegun || device == nullptr || device->device() == nullptr)
            return;
        mDevice = device;
        const std::uint32_t wanted = 3u * std::uint32_t(primitives > 0 ? primitives : 1);
        mCapacity = std::uint16_t(wanted > 65534 ? 60000 : wanted);
        mBuffer =
            device->dynamic_vertex_buffer(kVertexSize, mCapacity, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
        const std::uint32_t fvf = Lark::VertexFormatOf<V>::value;
        if (device->fvf() != fvf)
            device->set_fvf(fvf);
        mBuffer->bind(kVertexSize, 0);
        mFirstVertex = 0;
        mBegun = true;
    }

    // Room for `capacity` vertices: after the buffer's write position, or from its start when
    // that does not fit.
    void Lock() {
        if (!mBegun || mLocked)
            return;
        const std::uint32_t bytes = std::uint32_t(mCapacity) * kVertexSize;
        const std::uint32_t next = mBuffer->write_position() / kVertexSize + 1;
        const std::uint32_t nextByte = next * kVertexSize;
        if (nextByte + bytes < mBuffer->size()) {
            mAddress = static_cast<V*>(mBuffer->lock(nextByte, bytes, D3DLOCK_NOOVERWRITE));
            mFirstVertex = std::int32_t(next);
            mFirstByte = nextByte;
        } else {
            mAddress = static_cast<V*>(mBuffer->lock(0, bytes, D3DLOCK_DISCARD));
            mFirstVertex = 0;
            mFirstByte = 0;
        }
        mWritten = 0;
        mLocked = true;
    }

    void Unlock() {
        if (!mLocked)
            return;
        mBuffer->unlock();
        mLocked = false;
        mAddress = nullptr;
    }

    // One draw call of what was written since the lock.
    void Flush() {
        if (!mBegun || mWritten == 0)
            return;
        // A draw from user memory between two batches unbinds the stream; bind is free when the
        // device's cache already has it.
        mBuffer->bind(kVertexSize, 0);
        UINT count = 0;
        if (mPrimitiveType == D3DPT_LINELIST)
            count = mWritten / 2;
        else if (mPrimitiveType == D3DPT_TRIANGLELIST)
            count = mWritten / 3;
        else
            count = mWritten >= 2 ? mWritten - 2u : 0u;
        if (count > 0)
            mDevice->draw_primitive(D3DPRIMITIVETYPE(mPrimitiveType), UINT(mFirstVertex), count);
        mWritten = 0;
    }

    // Room for n vertices in the locked range: a full range is drawn and a new one locked (a
    // capacity below n is raised to n first). Null when not begun.
    V* Reserve(int n) {
        if (!mBegun)
            return nullptr;
        if (mCapacity < n) {
            if (mLocked) {
                Unlock();
                Flush();
            }
            mCapacity = std::uint16_t(n);
        }
        if (mLocked && mCapacity < mWritten + n) {
            Unlock();
            Flush();
        }
        if (!mLocked) {
            Flush();
            Lock();
        }
        V* at = mAddress + mWritten;
        mWritten = std::uint16_t(mWritten + n);
        return at;
    }

    // Unlocks and draws what is pending (one draw call); the next Reserve locks again.
    void Submit() {
        if (mLocked) {
            Unlock();
            Flush();
        }
    }

    // Unlocks, draws what is pending and ends; the buffer stays in the device's pool.
    void End() {
        if (!mBegun)
            return;
        if (mLocked) {
            Unlock();
            Flush();
        }
        mBegun = false;
    }

    bool IsBegun() const { return mBegun; }
    bool IsLocked() const { return mLocked; }
    int GetWritten() const { return mWritten; }
    int GetCapacity() const { return mCapacity; }

private:
    Device* mDevice = nullptr;
    std::uint16_t mCapacity = 0;
    std::int32_t mFirstVertex = 0;
    std::uint32_t mFirstByte = 0;
    std::uint16_t mWritten = 0;
    std::int32_t mPrimitiveType;
    bool mBegun = false;
    VertexBuffer* mBuffer = nullptr;
    V* mAddress = nullptr;
    bool mLocked = false;
};

}  // namespace ostra::g::d3d
