// Vertex buffers: the device's pool of dynamic buffers, the write position, pools across a
// reset, and locks outside the buffer.
#include "base/device/vertex_buffer.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using namespace ostra::g::d3d;
using d3d_test::LayerTest;

class VertexBufferTest : public LayerTest {
protected:
    // Turns a thrown ExcD3d into its result code, and gives D3D_OK when the call returns normally.
    // Other exceptions pass through and fail the test.
    static HRESULT failure_of(const std::function<void()>& call) {
        try {
            call();
        } catch (const ExcD3d& e) {
            return e.result();
        }
        return D3D_OK;
    }
};

TEST_F(VertexBufferTest, DynamicPool) {
    Device& d = make_device();
    // A reference, so the later size checks see the pool as it grows.
    const auto& pool = d.resources().dynamic_vertex_buffers;
    VertexBuffer* first = d.dynamic_vertex_buffer(28, 20, 0);
    ASSERT_EQ(pool.size(), 1u);
    EXPECT_EQ(first->size(), 280512u) << "28 × 10000 + 500, rounded up to 32";
    EXPECT_EQ(first->usage(), DWORD{D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY});
    EXPECT_EQ(first->pool(), D3DPOOL_DEFAULT);
    EXPECT_EQ(first->buffer(), nullptr) << "made at the first lock";
    EXPECT_EQ(d.dynamic_vertex_buffer(28, 600, 0), first) << "free and large enough";

    // The lock stays open across the next request, because a locked buffer must not be handed out
    // again.
    first->lock(0, 0, D3DLOCK_DISCARD);
    VertexBuffer* second = d.dynamic_vertex_buffer(28, 20, 0);
    EXPECT_NE(second, first) << "the first is locked";
    EXPECT_EQ(pool.size(), 2u);
    second->lock(0, 28, D3DLOCK_DISCARD);
    first->unlock();

    // A larger request replaces the first free buffer that is too small.
    VertexBuffer* larger = d.dynamic_vertex_buffer(28, 20000, 0);
    // The second buffer is still locked, so the first is the one replaced, and its old pointer
    // must not be used from here on. 28 × 20000 = 560000 is already a multiple of 32, and no spare
    // 500 bytes are added.
    EXPECT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool[0].get(), larger);
    EXPECT_EQ(larger->size(), 560000u);
    second->unlock();
}

TEST_F(VertexBufferTest, WritePosition) {
    Device& d = make_device();
    VertexBuffer vb(&d);
    vb.init(100, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT);
    EXPECT_EQ(vb.size(), 128u);
    // Discarding and no-overwrite locks leave the position at offset plus size: 0 + 32 = 32 here,
    // then 32 + 64 = 96.
    ASSERT_NE(vb.lock(0, 32, D3DLOCK_DISCARD), nullptr);
    vb.unlock();
    EXPECT_EQ(vb.write_position(), 32u);
    vb.lock(32, 64, D3DLOCK_NOOVERWRITE);
    vb.unlock();
    EXPECT_EQ(vb.write_position(), 96u);
    vb.lock(0, 16, 0);
    vb.unlock();
    EXPECT_EQ(vb.write_position(), 96u) << "a plain lock does not move it";
    // Moves the position to the end of the buffer, 100 rounded up to 128, so no room is left for
    // appending.
    vb.declare_full();
    EXPECT_EQ(vb.write_position(), 128u);
    EXPECT_EQ(vb.lock_count(), 0);
}

TEST_F(VertexBufferTest, PoolsAcrossAReset) {
    Device& d = make_device();
    VertexBuffer managed(&d);
    managed.init(64, 0, D3DPOOL_MANAGED);
    VertexBuffer video(&d);
    video.init(64, D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT);
    managed.bind(16, 0);
    // Takes stream 0 over from the managed buffer, so the stream must be empty once the reset has
    // released this one.
    video.bind(16, 0);
    EXPECT_EQ(d.stream_source(0).buffer, video.buffer());
    IDirect3DVertexBuffer9* kept = managed.buffer();
    platform::headless::lose_device(0);
    // A single present call must notice the loss, reset the device and still report success.
    ASSERT_EQ(d.present(), D3D_OK);
    EXPECT_EQ(managed.buffer(), kept) << "a managed buffer survives";
    EXPECT_EQ(video.buffer(), nullptr) << "a default-pool buffer goes before the reset";
    EXPECT_EQ(d.stream_source(0).buffer, nullptr);
    ASSERT_NE(video.lock(0, 16, 0), nullptr);
    video.unlock();
    EXPECT_NE(video.buffer(), nullptr) << "made again at its next lock";
}

TEST_F(VertexBufferTest, BadLocksAreRefused) {
    Device& d = make_device();
    VertexBuffer vb(&d);
    EXPECT_EQ(failure_of([&] { vb.lock(0, 16, 0); }), D3DERR_INVALIDCALL) << "not initialised";
    EXPECT_EQ(failure_of([&] { vb.init(0, 0, D3DPOOL_MANAGED); }), D3DERR_INVALIDCALL);
    // Rounding this size up to a multiple of 32 would wrap past 32 bits to 0, so it has to be
    // refused.
    EXPECT_EQ(failure_of([&] { vb.init(0xFFFFFFF0u, 0, D3DPOOL_MANAGED); }), D3DERR_INVALIDCALL);
    vb.init(64, 0, D3DPOOL_MANAGED);
    struct Case {
        std::uint32_t offset, size;
    };
    // The cases are one byte too long, one byte starting at the end, an empty range starting past
    // the end, and a sum that wraps: 32 + 0xFFFFFFF0 is 16 in 32 bits, which would pass a plain
    // comparison with 64.
    for (const Case& c : {Case{0, 65}, Case{64, 1}, Case{65, 0}, Case{32, 0xFFFFFFF0u}})
        EXPECT_EQ(failure_of([&] { vb.lock(c.offset, c.size, 0); }), D3DERR_INVALIDCALL)
            << c.offset << "+" << c.size;
    EXPECT_EQ(vb.lock_count(), 0);
    EXPECT_EQ(failure_of([&] { vb.unlock(); }), D3DERR_INVALIDCALL) << "nothing locked";
    // 60 + 4 ends exactly at the buffer's size, which is allowed, and shows that the refused calls
    // left the buffer usable.
    EXPECT_NE(vb.lock(60, 4, 0), nullptr);
    vb.unlock();
}

TEST_F(VertexBufferTest, OutlivingItsDevice) {
    auto vb = std::make_unique<VertexBuffer>(&make_device());
    vb->init(64, 0, D3DPOOL_MANAGED);
    vb->lock(0, 0, 0);
    vb->unlock();
    // The fixture owns the device. Destroying it must clear the pointer held by the buffer, whose
    // own destructor then runs without a device.
    device.reset();
    EXPECT_EQ(vb->device(), nullptr);
    EXPECT_EQ(failure_of([&] { vb->bind(16, 0); }), D3DERR_INVALIDCALL) << "no device to bind to";
    vb.reset();
}

}  // namespace
