// The software Direct3D device's draw entry points with arbitrary states and vertex data: the
// input is a script of operations (set a state, make a texture, draw from memory or a vertex
// buffer, clear, copy, present) whose arguments come from the following bytes. Vertex data is
// taken as it comes, so positions, colours and coordinates are any float bit pattern (NaN,
// infinities, huge values). Nothing may crash, read outside a buffer or hang.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/d3d9.h"
#include "platform/driver_choice.h"

namespace {

// Turns the fuzz input into a stream of arguments with a single read position that only moves
// forward. Running out of input is not an error: every read then yields zeros, so an operation cut
// off in the middle still gets a full set of arguments. The bytes are borrowed, not copied, so
// they must outlive the object.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Least significant byte first: input bytes 01 02 00 00 give 0x201. With fewer than four bytes
    // left, the missing high bytes are zero.
    std::uint32_t word() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= std::uint32_t(byte()) << (8 * i);
        return v;
    }
    // Up to `n` bytes as they come, zero-padded to `n`.
    std::vector<std::uint8_t> bytes(std::size_t n) {
        std::vector<std::uint8_t> out(n, 0);
        // Clamping to what is left keeps pos_ from passing size_, so the subtraction cannot wrap
        // on a later call. With 3 bytes left and n = 8, three are copied and five stay zero.
        const std::size_t take = pos_ < size_ ? std::min(n, size_ - pos_) : 0;
        if (take)
            std::memcpy(out.data(), data_ + pos_, take);
        pos_ += take;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// The last entry makes texture creation face a format that names no layout.
constexpr D3DFORMAT kFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                                  D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8,     D3DFMT_L8,
                                  D3DFMT_A8L8,     D3DFMT_P8,       D3DFMT_DXT1,   D3DFMT_UNKNOWN};
constexpr DWORD kFvfs[] = {0x2C4, 0x2C2, 0x144, 0x142, 0x004, 0x002, 0x244};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::set_backend(platform::Backend::headless);
    Input in(data, size);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d)
        return 0;
    D3DPRESENT_PARAMETERS p{};
    // The added 1 keeps both sides within 1 to 64, because Direct3D takes a zero size in windowed
    // mode to mean the window's own size. A byte of 200 gives 200 % 64 + 1 = 9.
    p.BackBufferWidth = 1 + in.byte() % 64;
    p.BackBufferHeight = 1 + in.byte() % 64;
    p.BackBufferFormat = D3DFMT_X8R8G8B8;
    p.SwapEffect = D3DSWAPEFFECT_FLIP;
    // A made-up handle; no window is created here.
    p.hDeviceWindow = reinterpret_cast<HWND>(0x99);
    p.Windowed = TRUE;
    IDirect3DDevice9* dev = nullptr;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, p.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p,
                          &dev) != D3D_OK) {
        d3d->Release();
        return 0;
    }
    std::vector<IDirect3DTexture9*> textures;
    IDirect3DVertexBuffer9* vb = nullptr;
    dev->BeginScene();
    // The cap of 64 operations bounds the work per input, however long the input is.
    for (int op = 0; op < 64 && !in.empty(); ++op) {
        switch (in.byte() % 12) {
            case 0:
                dev->SetRenderState(in.byte(), in.word());
                break;
            case 1:
                // Stages run from 0 to 7 in Direct3D 9, so the modulo of 9 also yields one stage
                // past the end.
                dev->SetTextureStageState(in.byte() % 9, in.byte() % 34, in.word());
                break;
            case 2:
                // State numbers 0 and 14 lie just outside the sampler states that Direct3D 9
                // defines, so both ends of the range are tried.
                dev->SetSamplerState(in.byte() % 9, in.byte() % 15, in.word());
                break;
            case 3: {
                // Sides run from 0 to 39, so empty textures are requested as well. A refused
                // creation adds nothing to the list.
                const UINT w = in.byte() % 40, h = in.byte() % 40;
                const D3DFORMAT f = kFormats[in.byte() % (sizeof kFormats / sizeof kFormats[0])];
                const DWORD usage = in.byte() & 1 ? D3DUSAGE_RENDERTARGET : 0;
                // Direct3D 9 accepts render targets only in the default pool. Such textures are
                // not filled below, since they cannot be locked.
                const D3DPOOL pool = usage ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED;
                IDirect3DTexture9* t = nullptr;
                if (dev->CreateTexture(w, h, in.byte() % 3, usage, f, pool, &t, nullptr) == D3D_OK) {
                    textures.push_back(t);
                    if (!usage) {
                        D3DLOCKED_RECT lr{};
                        if (t->LockRect(0, &lr, nullptr, 0) == D3D_OK) {
                            D3DSURFACE_DESC desc{};
                            t->GetLevelDesc(0, &desc);
                            const auto bytes = in.bytes(static_cast<std::size_t>(lr.Pitch) * desc.Height);
                            std::memcpy(lr.pBits, bytes.data(), bytes.size());
                            t->UnlockRect(0);
                        }
                    }
                }
                break;
            }
            case 4:
                // The check also keeps the modulo from dividing by zero. Only stages 0 and 1 are
                // ever bound, and the cleanup after the loop relies on that.
                if (!textures.empty())
                    dev->SetTexture(in.byte() % 2, textures[in.byte() % textures.size()]);
                break;
            case 5: {
                // From memory: the count always matches the data handed over.
                dev->SetFVF(kFvfs[in.byte() % (sizeof kFvfs / sizeof kFvfs[0])]);
                const auto type = static_cast<D3DPRIMITIVETYPE>(1 + in.byte() % 6);
                const UINT stride = 16 + in.byte() % 48;
                const UINT vertices = in.byte() % 24;
                const auto bytes = in.bytes(std::size_t(stride) * vertices);
                // The count is in primitives, not vertices. Ten vertices make 10 points, 5
                // separate lines, 9 strip segments, 3 separate triangles, or 8 triangles in a
                // strip or fan.
                UINT count = 0;
                switch (type) {
                    case D3DPT_POINTLIST:
                        count = vertices;
                        break;
                    case D3DPT_LINELIST:
                        count = vertices / 2;
                        break;
                    case D3DPT_LINESTRIP:
                        // The subtraction is unsigned: without the test, zero vertices would wrap
                        // to a count of about four billion.
                        count = vertices > 0 ? vertices - 1 : 0;
                        break;
                    case D3DPT_TRIANGLELIST:
                        count = vertices / 3;
                        break;
                    default:
                        count = vertices > 1 ? vertices - 2 : 0;
                        break;
                }
                if (count)
                    dev->DrawPrimitiveUP(type, count, bytes.data(), stride);
                break;
            }
            case 6: {
                // Created on first use and kept for later fills and draws. If creation fails, vb
                // stays null and the next fill tries again.
                if (!vb)
                    dev->CreateVertexBuffer(40 * 32, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT, &vb, nullptr);
                void* dst = nullptr;
                if (vb && vb->Lock(0, 0, &dst, D3DLOCK_DISCARD) == D3D_OK) {
                    // The zero padding makes this the full 1280 bytes that the copy needs. A fill
                    // with fewer bytes left uses up the input, so the script ends after it.
                    const auto bytes = in.bytes(40 * 32);
                    std::memcpy(dst, bytes.data(), bytes.size());
                    vb->Unlock();
                }
                break;
            }
            case 7:
                // From a buffer: any start and count; the device refuses what runs past its end.
                if (vb) {
                    dev->SetFVF(kFvfs[in.byte() % (sizeof kFvfs / sizeof kFvfs[0])]);
                    // Offset, stride and start are independent of the buffer's size: start 255 at
                    // stride 16 is already byte 4080 of 1280.
                    dev->SetStreamSource(0, vb, in.byte(), 16 + in.byte() % 48);
                    dev->DrawPrimitive(static_cast<D3DPRIMITIVETYPE>(1 + in.byte() % 6), in.byte(),
                                       in.byte() % 80);
                }
                break;
            case 8: {
                // Each edge lands between -100 and 99. The cast to LONG comes before the
                // subtraction, which would otherwise wrap as unsigned. Edges may be reversed or
                // lie outside the target.
                D3DRECT r{LONG(in.word() % 200) - 100, LONG(in.word() % 200) - 100,
                          LONG(in.word() % 200) - 100, LONG(in.word() % 200) - 100};
                dev->Clear(in.byte() % 2, &r, D3DCLEAR_TARGET, in.word(), 1.0f, 0);
                break;
            }
            case 9: {
                D3DMATRIX m;
                const auto bytes = in.bytes(sizeof m);
                std::memcpy(&m, bytes.data(), sizeof m);
                const DWORD kinds[] = {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION, D3DTS_TEXTURE0,
                                       D3DTS_TEXTURE0 + 1};
                dev->SetTransform(kinds[in.byte() % 5], &m);
                break;
            }
            case 10: {
                // Left and top start at -10, and right may be less than left. The viewport below
                // can likewise reach far beyond a back buffer of at most 64 by 64.
                const RECT r{LONG(in.byte()) - 10, LONG(in.byte()) - 10, LONG(in.byte()), LONG(in.byte())};
                dev->SetScissorRect(&r);
                D3DVIEWPORT9 vp{in.byte(), in.byte(), in.byte(), in.byte(), 0.0f, 1.0f};
                dev->SetViewport(&vp);
                break;
            }
            case 11:
                if (!textures.empty()) {
                    IDirect3DSurface9* s = nullptr;
                    // Success hands over a reference, which the Release at the end of this block
                    // gives back.
                    if (textures[in.byte() % textures.size()]->GetSurfaceLevel(0, &s) == D3D_OK) {
                        if (in.byte() & 1) {
                            // The same texture may still be bound for sampling, so later draws can
                            // read from and write to one surface.
                            dev->SetRenderTarget(0, s);
                        } else {
                            IDirect3DSurface9* back = nullptr;
                            dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
                            dev->StretchRect(s, nullptr, back, nullptr,
                                             in.byte() & 1 ? D3DTEXF_LINEAR : D3DTEXF_POINT);
                            back->Release();
                        }
                        s->Release();
                    }
                }
                break;
        }
    }
    dev->EndScene();
    // The only present for each input, placed after EndScene because Direct3D does not allow it
    // inside a scene.
    dev->Present(nullptr, nullptr, nullptr, nullptr);
    // The script may have left textures, the vertex buffer or a texture's surface bound to the
    // device. They are unbound, and the back buffer is made the target again, before their own
    // references are released; the device and then its creator go last.
    dev->SetTexture(0, nullptr);
    dev->SetTexture(1, nullptr);
    dev->SetStreamSource(0, nullptr, 0, 0);
    IDirect3DSurface9* back = nullptr;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    dev->SetRenderTarget(0, back);
    back->Release();
    for (IDirect3DTexture9* t : textures)
        t->Release();
    if (vb)
        vb->Release();
    dev->Release();
    d3d->Release();
    return 0;
}
