/*
 * Holds the size, usage and pool of a vertex buffer apart from the Direct3D buffer, which
 * create_video() makes from them when lock() or bind() first needs it. init() must come before
 * either. free_video() drops a default-pool buffer but keeps the three values, so the next use
 * makes another of the same size.
 */
#include "base/device/vertex_buffer.h"

#include "base/device/result.h"
#include "base/foundation/exception.h"

namespace ostra::g::d3d {

VertexBuffer::VertexBuffer(Device* device) {
    attach(device);
}

VertexBuffer::~VertexBuffer() = default;

void VertexBuffer::init(std::uint32_t size, DWORD usage, D3DPOOL pool) {
    // Above 0xFFFFFFE0, adding 31 would wrap around 32 bits. A size of 100 becomes 131 & ~31 =
    // 128.
    if (size == 0 || size > 0xFFFFFFE0u)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    set_d3d_resource(nullptr);
    lock_count_ = 0;
    size_ = (size + 31) & ~31u;
    usage_ = usage;
    pool_ = pool;
    write_position_ = 0;
}

IDirect3DVertexBuffer9* VertexBuffer::buffer() const {
    return static_cast<IDirect3DVertexBuffer9*>(resource_);
}

void VertexBuffer::create_video() {
    if (resource_)
        return;
    if (!device() || size_ == 0)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    IDirect3DVertexBuffer9* made = device()->create_vertex_buffer(size_, usage_, 0, pool_);
    if (!made)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    set_d3d_resource(made);
}

void VertexBuffer::free_video() {
    if (resource_ && pool_ == D3DPOOL_DEFAULT) {
        set_d3d_resource(nullptr);
        // The buffer and any lock on it are gone.
        lock_count_ = 0;
    }
}

void* VertexBuffer::lock(std::uint32_t offset, std::uint32_t size, DWORD flags) {
    if (size_ == 0)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    const std::uint32_t length = (offset == 0 && size == 0) ? size_ : size;
    // Checking the offset first keeps size_ - offset from wrapping. With 128 bytes, offset 96 and
    // size 64 fail because only 32 remain; size 0 passes only with offset 0.
    if (offset > size_ || length > size_ - offset || length == 0)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    create_video();
    void* data = nullptr;
    const HRESULT hr = buffer()->Lock(offset, size, &data, flags);
    check_res(hr);
    if (!data)
        throw_failure(FAILED(hr) ? hr : D3DERR_INVALIDCALL, OSTRA_HERE);
    ++lock_count_;
    // Locks without either flag leave the streaming position where it was.
    if (flags & (D3DLOCK_DISCARD | D3DLOCK_NOOVERWRITE))
        write_position_ = offset + length;
    return data;
}

void VertexBuffer::unlock() {
    if (!resource_ || lock_count_ <= 0)
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    check_res(buffer()->Unlock());
    --lock_count_;
}

void VertexBuffer::bind(UINT stride, UINT offset) {
    if (!device())
        throw_failure(D3DERR_INVALIDCALL, OSTRA_HERE);
    create_video();
    device()->set_stream_source_if_changed(0, buffer(), stride, offset);
}

}  // namespace ostra::g::d3d
