// The device layer's vertex buffer: a device resource whose Direct3D buffer is made at its first
// lock or bind, freed on device loss in the default pool, and which tracks how far it has been
// written so that streaming writers append with no-overwrite locks and discard when it is full.
//
// Failures throw ExcD3d (result.h). Main thread only.
//
//     VertexBuffer* vb = device.dynamic_vertex_buffer(sizeof(Vertex), 600, 0);
//     const bool fits = vb->write_position() + bytes <= vb->size();
//     void* p = vb->lock(fits ? vb->write_position() : 0, bytes, fits ? D3DLOCK_NOOVERWRITE :
//     D3DLOCK_DISCARD);
//     ... write ...
//     vb->unlock();
#pragma once

#include <cstdint>

#include "base/device/device.h"

namespace ostra::g::d3d {

class VertexBuffer : public ResourceD3D {
public:
    // Attached to `device`, no buffer.
    explicit VertexBuffer(Device* device);
    ~VertexBuffer() override;

    // Size rounded up to a multiple of 32 bytes; write position 0; the buffer itself is made
    // later. Throws ExcD3d (D3DERR_INVALIDCALL) for a size of 0 or one that does not round.
    void init(std::uint32_t size, DWORD usage, D3DPOOL pool);
    void create_video() override;
    // Releases the buffer in the default pool; other pools keep it.
    void free_video() override;
    // Locks [offset, offset + size) (0, 0: the whole buffer); with the discard or no-overwrite
    // flag the write position becomes offset + size. ExcD3d (D3DERR_INVALIDCALL) for a range
    // outside the buffer; a failed lock throws and is never answered with a null address.
    void* lock(std::uint32_t offset, std::uint32_t size, DWORD flags);
    void unlock();
    // Binds the buffer as stream 0 (only when the device's cache differs).
    void bind(UINT stride, UINT offset);
    // The write position becomes the size: the next writer discards.
    void declare_full() { write_position_ = size_; }

    IDirect3DVertexBuffer9* buffer() const;
    std::uint32_t write_position() const { return write_position_; }
    DWORD usage() const { return usage_; }
    D3DPOOL pool() const { return pool_; }
    std::uint32_t size() const { return size_; }
    std::int32_t lock_count() const { return lock_count_; }

private:
    std::uint32_t write_position_ = 0;
    DWORD usage_ = 0;
    D3DPOOL pool_ = D3DPOOL_DEFAULT;
    std::uint32_t size_ = 0;
    std::int32_t lock_count_ = 0;
};

}  // namespace ostra::g::d3d
