// The software Direct3D 9 device: state, vertex processing (pre-transformed and world x view x
// projection with near and far clipping), primitive assembly, culling and the copies between
// surfaces. Drawing goes to the rasteriser's queue and runs when something reads the pixels.
//
// Supported: the primitive types, states and formats of platform/d3d9.h; one render target; no
// depth or stencil buffer (depth states are kept but nothing is depth-tested); no lighting (the
// state is kept; vertex colours are used as given); texture stages 0 and 1 (later stages are
// kept but not drawn); level 0 of each texture is sampled.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/internal.h"
#include "platform/d3d9/raster/pixels.h"
#include "platform/present.h"

namespace platform::d3d9 {
namespace {

constexpr int kMaxSize = 4096;

D3DMATRIX identity() {
    D3DMATRIX m{};
    for (int i = 0; i < 4; ++i)
        m.m[i][i] = 1.0f;
    return m;
}

D3DMATRIX multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
    D3DMATRIX r{};
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.m[i][k] * b.m[k][j];
            r.m[i][j] = s;
        }
    }
    return r;
}

float bits_to_float(DWORD v) {
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

DWORD float_to_bits(float f) {
    DWORD v;
    std::memcpy(&v, &f, 4);
    return v;
}

raster::Factor factor_of(DWORD v, raster::Factor fallback) {
    using F = raster::Factor;
    static constexpr F kTable[] = {
        F::zero,          F::one,        F::src_color,      F::inv_src_color, F::src_alpha,
        F::inv_src_alpha, F::dest_alpha, F::inv_dest_alpha, F::dest_color,    F::inv_dest_color,
        F::src_alpha_sat};
    return v >= 1 && v <= 11 ? kTable[v - 1] : fallback;
}

raster::BlendOp blend_op_of(DWORD v) {
    using B = raster::BlendOp;
    static constexpr B kTable[] = {B::add, B::subtract, B::rev_subtract, B::min, B::max};
    return v >= 1 && v <= 5 ? kTable[v - 1] : B::add;
}

raster::Op op_of(DWORD v) {
    using O = raster::Op;
    static constexpr O kTable[] = {O::disable,    O::select1,    O::select2, O::modulate,
                                   O::modulate2x, O::modulate4x, O::add};
    return v >= 1 && v <= 7 ? kTable[v - 1] : O::select1;
}

raster::Arg arg_of(DWORD v) {
    using A = raster::Arg;
    switch (v & D3DTA_SELECTMASK) {
        case D3DTA_DIFFUSE:
            return A::diffuse;
        case D3DTA_CURRENT:
            return A::current;
        case D3DTA_TEXTURE:
            return A::texture;
        case D3DTA_TFACTOR:
            return A::tfactor;
        case D3DTA_SPECULAR:
            return A::specular;
        default:
            return A::current;
    }
}

raster::Address address_of(DWORD v) {
    return v == D3DTADDRESS_WRAP || v == D3DTADDRESS_MIRROR ? raster::Address::wrap : raster::Address::clamp;
}

// How a primitive type makes its primitives: each of `corners` vertices (1 a point, 2 a line, 3 a
// triangle); a count of primitives takes count * step + extra vertices.
struct Assembly {
    D3DPRIMITIVETYPE type;
    int corners;
    UINT step, extra;
    // The vertex indices of primitive k.
    void (*indices)(int k, int out[3]);
};

constexpr Assembly kAssemblies[] = {
    {D3DPT_POINTLIST, 1, 1, 0, [](int k, int out[3]) { out[0] = k; }},
    {D3DPT_LINELIST, 2, 2, 0,
     [](int k, int out[3]) {
         out[0] = 2 * k;
         out[1] = 2 * k + 1;
     }},
    {D3DPT_LINESTRIP, 2, 1, 1,
     [](int k, int out[3]) {
         out[0] = k;
         out[1] = k + 1;
     }},
    {D3DPT_TRIANGLELIST, 3, 3, 0,
     [](int k, int out[3]) {
         out[0] = 3 * k;
         out[1] = 3 * k + 1;
         out[2] = 3 * k + 2;
     }},
    // Every second triangle of a strip is turned round so all keep the first one's winding.
    {D3DPT_TRIANGLESTRIP, 3, 1, 2,
     [](int k, int out[3]) {
         out[0] = k + (k & 1);
         out[1] = k + 1 - (k & 1);
         out[2] = k + 2;
     }},
    {D3DPT_TRIANGLEFAN, 3, 1, 2,
     [](int k, int out[3]) {
         out[0] = 0;
         out[1] = k + 1;
         out[2] = k + 2;
     }},
};

const Assembly* assembly_of(D3DPRIMITIVETYPE type) {
    for (const Assembly& a : kAssemblies) {
        if (a.type == type)
            return &a;
    }
    return nullptr;
}

int vertices_for(D3DPRIMITIVETYPE type, UINT count) {
    const Assembly* a = assembly_of(type);
    return a ? static_cast<int>(count * a->step + a->extra) : -1;
}

}  // namespace

// A vertex after the vertex stage: clip-space position (untransformed input) and the attributes
// the rasteriser interpolates.
struct Processed {
    double clip[4] = {0, 0, 0, 1};
    raster::Vertex v;
};

namespace {

Processed lerp(const Processed& a, const Processed& b, double t) {
    Processed r;
    for (int i = 0; i < 4; ++i)
        r.clip[i] = a.clip[i] + (b.clip[i] - a.clip[i]) * t;
    auto mix = [t](float x, float y) { return static_cast<float>(x + (y - x) * t); };
    for (int i = 0; i < 4; ++i)
        r.v.color[i] = mix(a.v.color[i], b.v.color[i]);
    for (int s = 0; s < 2; ++s) {
        r.v.uv[s][0] = mix(a.v.uv[s][0], b.v.uv[s][0]);
        r.v.uv[s][1] = mix(a.v.uv[s][1], b.v.uv[s][1]);
    }
    r.v.fog_depth = mix(a.v.fog_depth, b.v.fog_depth);
    return r;
}

// Keeps the part of the polygon with z >= 0 (near) and z <= w (far), w > 0.
std::vector<Processed> clip_near_far(std::vector<Processed> poly) {
    auto pass = [](const std::vector<Processed>& in, auto distance) {
        std::vector<Processed> out;
        const std::size_t n = in.size();
        for (std::size_t i = 0; i < n; ++i) {
            const Processed& p = in[(i + n - 1) % n];
            const Processed& c = in[i];
            const double dp = distance(p), dc = distance(c);
            if ((dp >= 0) != (dc >= 0))
                out.push_back(lerp(p, c, dp / (dp - dc)));
            if (dc >= 0)
                out.push_back(c);
        }
        return out;
    };
    poly = pass(poly, [](const Processed& p) { return p.clip[2]; });
    poly = pass(poly, [](const Processed& p) { return p.clip[3] - p.clip[2]; });
    poly = pass(poly, [](const Processed& p) { return p.clip[3] - 1e-6; });
    return poly;
}

bool inside_near_far(const Processed& p) {
    return p.clip[2] >= 0 && p.clip[2] <= p.clip[3] && p.clip[3] >= 1e-6;
}

// Primitive assembly over the fetched vertices: projects the untransformed ones that lie
// between the near and far planes, clips the primitives that cross them, culls, and hands
// points, lines and triangles (or a triangle's outline or corners in the wireframe and point
// fill modes) to the queue.
class Assembler {
public:
    Assembler(raster::Queue& queue, std::shared_ptr<const raster::Compiled> state, bool transformed,
              DWORD cull, DWORD fill)
        : queue_(queue),
          state_(std::move(state)),
          transformed_(transformed),
          cull_(cull),
          wireframe_(fill == D3DFILL_WIREFRAME),
          points_(fill == D3DFILL_POINT) {}

    std::vector<Processed> vertices;

    void project_all(const D3DVIEWPORT9& viewport, bool perspective_fog) {
        vx_ = viewport.X;
        vy_ = viewport.Y;
        vw_ = viewport.Width;
        vh_ = viewport.Height;
        zmin_ = viewport.MinZ;
        zscale_ = double(viewport.MaxZ) - viewport.MinZ;
        perspective_fog_ = perspective_fog;
        projected_.assign(vertices.size(), 0);
        for (std::size_t i = 0; i < vertices.size(); ++i) {
            if (inside_near_far(vertices[i])) {
                project(vertices[i]);
                projected_[i] = 1;
            }
        }
    }

    void primitive(int corners, const int* indices) {
        if (corners == 1)
            point(indices[0]);
        else if (corners == 2)
            line(indices[0], indices[1]);
        else
            triangle(indices[0], indices[1], indices[2]);
    }

private:
    bool projected(int i) const { return transformed_ || projected_[static_cast<std::size_t>(i)]; }
    Processed& at(int i) { return vertices[static_cast<std::size_t>(i)]; }

    void project(Processed& p) const {
        const double w = p.clip[3];
        const double inv = 1.0 / w;
        p.v.x = static_cast<float>(vx_ + (1.0 + p.clip[0] * inv) * vw_ * 0.5);
        p.v.y = static_cast<float>(vy_ + (1.0 - p.clip[1] * inv) * vh_ * 0.5);
        p.v.z = static_cast<float>(zmin_ + p.clip[2] * inv * zscale_);
        p.v.rhw = static_cast<float>(inv);
        p.v.fog_depth = static_cast<float>(perspective_fog_ ? w : p.clip[2] * inv);
    }

    void point(int i) {
        if (projected(i))
            queue_.line(at(i).v, at(i).v, state_);
    }

    void line(int a, int b) {
        Processed pa = at(a);
        Processed pb = at(b);
        if (!projected(a) || !projected(b)) {
            for (auto distance : {+[](const Processed& p) { return p.clip[2]; },
                                  +[](const Processed& p) { return p.clip[3] - p.clip[2]; },
                                  +[](const Processed& p) { return p.clip[3] - 1e-6; }}) {
                const double da = distance(pa), db = distance(pb);
                if (da < 0 && db < 0)
                    return;
                if (da < 0)
                    pa = lerp(pa, pb, da / (da - db));
                if (db < 0)
                    pb = lerp(pb, pa, db / (db - da));
            }
            project(pa);
            project(pb);
        }
        queue_.line(pa.v, pb.v, state_);
    }

    void triangle(int a, int b, int c) {
        if (projected(a) && projected(b) && projected(c)) {
            const raster::Vertex* corners[3] = {&at(a).v, &at(b).v, &at(c).v};
            emit_polygon(corners, 3);
            return;
        }
        std::vector<Processed> poly = clip_near_far({at(a), at(b), at(c)});
        std::vector<const raster::Vertex*> corners;
        for (Processed& p : poly) {
            project(p);
            corners.push_back(&p.v);
        }
        emit_polygon(corners.data(), corners.size());
    }

    void emit_polygon(const raster::Vertex* const* poly, std::size_t count) {
        if (count < 3)
            return;
        double area = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const raster::Vertex& p = *poly[i];
            const raster::Vertex& q = *poly[(i + 1) % count];
            area += double(p.x) * q.y - double(q.x) * p.y;
        }
        // With y pointing down, a positive area runs clockwise on screen.
        if ((cull_ == D3DCULL_CCW && area < 0) || (cull_ == D3DCULL_CW && area > 0))
            return;
        if (wireframe_) {
            for (std::size_t i = 0; i < count; ++i)
                queue_.line(*poly[i], *poly[(i + 1) % count], state_);
        } else if (points_) {
            for (std::size_t i = 0; i < count; ++i)
                queue_.line(*poly[i], *poly[i], state_);
        } else {
            for (std::size_t i = 2; i < count; ++i)
                queue_.triangle(*poly[0], *poly[i - 1], *poly[i], state_);
        }
    }

    raster::Queue& queue_;
    std::shared_ptr<const raster::Compiled> state_;
    bool transformed_;
    DWORD cull_;
    bool wireframe_, points_;
    std::vector<char> projected_;
    double vx_ = 0, vy_ = 0, vw_ = 0, vh_ = 0, zmin_ = 0, zscale_ = 0;
    bool perspective_fog_ = false;
};

}  // namespace

// ---- creation and lifetime ----

Device::Device(Direct3D* d3d, HWND focus, const D3DPRESENT_PARAMETERS& params)
    : d3d_(d3d), focus_(focus), params_(params) {
    d3d_->AddRef();
    make_back_buffer();
    set_defaults();
    software_vp_ = true;
}

Device::~Device() {
    queue_.flush();
    for (auto& t : textures_) {
        if (t)
            t->Release();
        t = nullptr;
    }
    for (auto& s : streams_) {
        if (s.buffer)
            s.buffer->Release();
        s.buffer = nullptr;
    }
    if (target_ && target_->owner())
        target_->owner()->Release();
    target_ = nullptr;
    if (depth_)
        depth_->Release();
    depth_ = nullptr;
    for (Texture* t : textures_alive_)
        t->detach();
    for (VertexBuffer* b : buffers_alive_)
        b->detach();
    if (back_buffer_->external_refs() == 0) {
        delete back_buffer_;
    } else {
        back_buffer_->detach();
    }
    d3d_->Release();
}

void Device::make_back_buffer() {
    int w = static_cast<int>(params_.BackBufferWidth), h = static_cast<int>(params_.BackBufferHeight);
    if (w <= 0 || h <= 0) {
        w = back_storage_ ? back_storage_->width : 640;
        h = back_storage_ ? back_storage_->height : 480;
        params_.BackBufferWidth = static_cast<UINT>(w);
        params_.BackBufferHeight = static_cast<UINT>(h);
    }
    const Format f = params_.BackBufferFormat == D3DFMT_A8R8G8B8 ? Format::a8r8g8b8 : Format::x8r8g8b8;
    params_.BackBufferFormat = static_cast<D3DFORMAT>(d3d_from_format(f));
    back_storage_ = make_storage(f, w, h);
    if (!back_buffer_) {
        back_buffer_ = new Surface(this, back_storage_);
    } else {
        back_buffer_->replace_storage(back_storage_);
    }
    back_buffer_->lockable_back_buffer_ = (params_.Flags & D3DPRESENTFLAG_LOCKABLE_BACKBUFFER) != 0;
    if (target_ && target_->owner())
        target_->owner()->Release();
    target_ = back_buffer_;
    queue_.set_target(back_storage_->target());
}

// The documented initial state of a Direct3D 9 device.
void Device::set_defaults() {
    std::fill(std::begin(render_), std::end(render_), 0);
    render_[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? 1 : 0;
    render_[D3DRS_FILLMODE] = D3DFILL_SOLID;
    render_[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    render_[D3DRS_ZWRITEENABLE] = 1;
    render_[D3DRS_LASTPIXEL] = 1;
    render_[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    render_[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    render_[D3DRS_CULLMODE] = D3DCULL_CCW;
    render_[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    render_[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    render_[D3DRS_FOGEND] = float_to_bits(1.0f);
    render_[D3DRS_FOGDENSITY] = float_to_bits(1.0f);
    render_[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    render_[D3DRS_CLIPPING] = 1;
    render_[D3DRS_LIGHTING] = 1;
    render_[D3DRS_COLORWRITEENABLE] = 0xF;
    render_[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    render_[D3DRS_SRCBLENDALPHA] = D3DBLEND_ONE;
    render_[D3DRS_DESTBLENDALPHA] = D3DBLEND_ZERO;
    render_[D3DRS_BLENDOPALPHA] = D3DBLENDOP_ADD;
    render_[52 /* stencil function and masks */ + 4] = D3DCMP_ALWAYS;
    render_[58] = 0xFFFFFFFF;             // stencil mask
    render_[59] = 0xFFFFFFFF;             // stencil write mask
    render_[141] = 1;                     // colour vertex
    render_[154] = float_to_bits(1.0f);   // point size
    render_[159] = float_to_bits(1.0f);   // point scale A
    render_[166] = float_to_bits(64.0f);  // point size max
    render_[162] = 0xFFFFFFFF;            // multisample mask
    for (int s = 0; s < kStages; ++s) {
        std::fill(std::begin(stage_[s]), std::end(stage_[s]), 0);
        stage_[s][D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        stage_[s][D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        stage_[s][D3DTSS_COLORARG2] = D3DTA_CURRENT;
        stage_[s][D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        stage_[s][D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        stage_[s][D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        stage_[s][D3DTSS_TEXCOORDINDEX] = static_cast<DWORD>(s);
        stage_[s][D3DTSS_COLORARG0] = D3DTA_CURRENT;
        stage_[s][D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
        stage_[s][D3DTSS_RESULTARG] = D3DTA_CURRENT;
        std::fill(std::begin(sampler_[s]), std::end(sampler_[s]), 0);
        sampler_[s][D3DSAMP_ADDRESSU] = D3DTADDRESS_WRAP;
        sampler_[s][D3DSAMP_ADDRESSV] = D3DTADDRESS_WRAP;
        sampler_[s][D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
        sampler_[s][D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
        sampler_[s][D3DSAMP_MINFILTER] = D3DTEXF_POINT;
        sampler_[s][D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
        sampler_[s][D3DSAMP_MAXANISOTROPY] = 1;
        if (textures_[s])
            textures_[s]->Release();
        textures_[s] = nullptr;
    }
    for (auto& s : streams_) {
        if (s.buffer)
            s.buffer->Release();
        s = Stream{};
    }
    world_ = view_ = projection_ = identity();
    for (auto& m : texture_matrix_)
        m = identity();
    viewport_ = {
        0,    0,   static_cast<DWORD>(back_storage_->width), static_cast<DWORD>(back_storage_->height),
        0.0f, 1.0f};
    scissor_ = {0, 0, back_storage_->width, back_storage_->height};
    fvf_ = 0;
    current_palette_ = 0xFFFF;
    if (depth_)
        depth_->Release();
    depth_ = nullptr;
    state_dirty_ = true;
}

void Device::attach(Texture* texture) {
    textures_alive_.insert(texture);
}
void Device::detach(Texture* texture) {
    textures_alive_.erase(texture);
}
void Device::attach(VertexBuffer* buffer) {
    buffers_alive_.insert(buffer);
}
void Device::detach(VertexBuffer* buffer) {
    buffers_alive_.erase(buffer);
}

void Device::finish_drawing_with(Surface* surface) {
    // The queue may read a render-target texture in place, and it writes the current target.
    if (surface == target_ || (surface->owner() && (surface->owner()->usage() & D3DUSAGE_RENDERTARGET))) {
        queue_.flush();
    }
}

int Device::live_default_resources() const {
    int n = 0;
    for (Texture* t : textures_alive_)
        n += t->pool() == D3DPOOL_DEFAULT ? 1 : 0;
    for (VertexBuffer* b : buffers_alive_)
        n += b->pool() == D3DPOOL_DEFAULT ? 1 : 0;
    return n;
}

// ---- loss, reset and present ----

HRESULT Device::TestCooperativeLevel() {
    if (!lost_)
        return D3D_OK;
    if (lost_answers_ > 0) {
        --lost_answers_;
        return D3DERR_DEVICELOST;
    }
    return D3DERR_DEVICENOTRESET;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params) {
    if (!params)
        return D3DERR_INVALIDCALL;
    if (lost_ && lost_answers_ > 0)
        return D3DERR_DEVICELOST;
    if (params->BackBufferWidth > 16384 || params->BackBufferHeight > 16384)
        return D3DERR_INVALIDCALL;
    const D3DFORMAT bb = params->BackBufferFormat;
    if (bb != D3DFMT_UNKNOWN && bb != D3DFMT_X8R8G8B8 && bb != D3DFMT_A8R8G8B8)
        return D3DERR_INVALIDCALL;
    if (bb == D3DFMT_UNKNOWN && !params->Windowed)
        return D3DERR_INVALIDCALL;
    queue_.flush();
    // A reset drops every binding; what the program still holds in the default pool blocks it.
    for (auto& t : textures_) {
        if (t)
            t->Release();
        t = nullptr;
    }
    for (auto& s : streams_) {
        if (s.buffer)
            s.buffer->Release();
        s = Stream{};
    }
    if (target_ && target_->owner())
        target_->owner()->Release();
    target_ = back_buffer_;
    queue_.set_target(back_storage_->target());
    if (live_default_resources() > 0 || back_buffer_->external_refs() > 0)
        return D3DERR_INVALIDCALL;
    params_ = *params;
    make_back_buffer();
    *params = params_;
    set_defaults();
    in_scene_ = false;
    lost_ = false;
    lost_answers_ = 0;
    return D3D_OK;
}

HRESULT Device::Present(const RECT*, const RECT*, HWND override_window, const void*) {
    LossControl& loss = loss_control();
    if (loss.pending.exchange(false)) {
        lost_ = true;
        lost_answers_ = loss.lost_answers.load();
    }
    if (lost_)
        return D3DERR_DEVICELOST;
    if (in_scene_)
        return D3DERR_INVALIDCALL;
    // Only the rows where this frame's drawing differs from the last one's are drawn, and only
    // the rectangle where it may differ is handed to the window.
    HWND window =
        override_window ? override_window : (params_.hDeviceWindow ? params_.hDeviceWindow : focus_);
    if (window != presented_window_)
        queue_.forget_frame();  // another window: this frame is drawn and shown whole
    presented_window_ = window;
    const raster::Rect drawn = queue_.flush_frame();
    turn_draw_notes();
    Storage& s = *back_storage_;
    const FrameView frame{s.argb(), s.width, s.height, s.pitch};
    // A frame drawn whole is compared with the one shown by the window layer.
    const RECT changed{drawn.left, drawn.top, drawn.right, drawn.bottom};
    const bool whole = drawn == raster::Rect{0, 0, s.width, s.height};
    if (!present_frame(window, frame, whole ? nullptr : &changed))
        return D3DERR_INVALIDCALL;
    ++frames_;
    if (const char* dir = std::getenv("VARNWICK_SCREENSHOT_DIR"); dir && *dir) {
        char name[64];
        std::snprintf(name, sizeof name, "/frame_%06llu.png", static_cast<unsigned long long>(frames_));
        std::string error;
        if (!write_png_file(std::string(dir) + name, s.argb(), s.width, s.height, s.pitch / 4, &error)) {
            platform::diagnostic(("screenshot not written: " + error).c_str());
        }
    }
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps) {
    if (!caps)
        return D3DERR_INVALIDCALL;
    fill_caps(D3DDEVTYPE_HAL, *caps);
    return D3D_OK;
}

HRESULT Device::GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE, IDirect3DSurface9** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (chain != 0 || index != 0)
        return D3DERR_INVALIDCALL;
    back_buffer_->AddRef();
    *surface = back_buffer_;
    return D3D_OK;
}

// ---- resources ----

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                              D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) {
    if (!texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    if (shared)
        return D3DERR_INVALIDCALL;
    if (width == 0 || height == 0 || width > kMaxSize || height > kMaxSize)
        return D3DERR_INVALIDCALL;
    const Format f = format_from_d3d(format);
    if (f == Format::unknown || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if (usage & D3DUSAGE_DEPTHSTENCIL)
        return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_RENDERTARGET) &&
        (pool != D3DPOOL_DEFAULT || (f != Format::a8r8g8b8 && f != Format::x8r8g8b8))) {
        return D3DERR_INVALIDCALL;
    }
    if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED)
        return D3DERR_INVALIDCALL;
    UINT full = 1;
    for (UINT w = width, h = height; w > 1 || h > 1; w = std::max(1u, w / 2), h = std::max(1u, h / 2))
        ++full;
    if (levels == 0 || (usage & D3DUSAGE_AUTOGENMIPMAP))
        levels = (usage & D3DUSAGE_AUTOGENMIPMAP) ? 1 : full;
    if (levels > full)
        return D3DERR_INVALIDCALL;
    *texture = new Texture(this, static_cast<int>(width), static_cast<int>(height), static_cast<int>(levels),
                           usage, f, pool);
    return D3D_OK;
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                   IDirect3DVertexBuffer9** buffer, HANDLE* shared) {
    if (!buffer)
        return D3DERR_INVALIDCALL;
    *buffer = nullptr;
    if (shared || length == 0 || length > (64u << 20) || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    if (fvf != 0 && !layout_of(fvf).valid)
        return D3DERR_INVALIDCALL;
    *buffer = new VertexBuffer(this, length, usage, fvf, pool);
    return D3D_OK;
}

namespace {

Surface* surface_of(IDirect3DSurface9* s) {
    return static_cast<Surface*>(s);
}
Texture* texture_of(IDirect3DBaseTexture9* t) {
    return static_cast<Texture*>(t);
}

bool inside(const RECT& r, int w, int h) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom && r.right <= w && r.bottom <= h;
}

void copy_rect(const Storage& src, const RECT& r, Storage& dst, int dx, int dy) {
    const int bpp = bytes_per_pixel(src.format);
    const std::size_t row = static_cast<std::size_t>(r.right - r.left) * bpp;
    for (int y = r.top; y < r.bottom; ++y) {
        std::memcpy(dst.bytes.data() + static_cast<std::size_t>(dy + y - r.top) * dst.pitch +
                        static_cast<std::size_t>(dx) * bpp,
                    src.bytes.data() + static_cast<std::size_t>(y) * src.pitch +
                        static_cast<std::size_t>(r.left) * bpp,
                    row);
    }
}

}  // namespace

HRESULT Device::UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) {
    if (!source || !dest || source == dest)
        return D3DERR_INVALIDCALL;
    Texture* src = texture_of(source);
    Texture* dst = texture_of(dest);
    if (src->device() != this || dst->device() != this)
        return D3DERR_INVALIDCALL;
    if (src->pool() != D3DPOOL_SYSTEMMEM || dst->pool() != D3DPOOL_DEFAULT ||
        src->format() != dst->format()) {
        return D3DERR_INVALIDCALL;
    }
    if (src->width() != dst->width() || src->height() != dst->height() ||
        src->level_count() < dst->level_count()) {
        return D3DERR_INVALIDCALL;
    }
    for (int i = 0; i < dst->level_count(); ++i) {
        finish_drawing_with(&dst->level(i));
        dst->level(i).before_write();
        Storage& s = src->level(i).storage();
        // Rows keep the source's layout (its pitch may differ when textures are padded).
        dst->level(i).storage().bytes = s.bytes;
        dst->level(i).storage().pitch = s.pitch;
        dst->level(i).changed();
    }
    return D3D_OK;
}

HRESULT Device::UpdateSurface(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                              const POINT* dest_point) {
    if (!source || !dest || source == dest)
        return D3DERR_INVALIDCALL;
    Surface* src = surface_of(source);
    Surface* dst = surface_of(dest);
    if (src->device() != this || dst->device() != this)
        return D3DERR_INVALIDCALL;
    if (src->pool() != D3DPOOL_SYSTEMMEM || dst->pool() != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    if (src->storage().format != dst->storage().format)
        return D3DERR_INVALIDCALL;
    const RECT r = source_rect ? *source_rect : RECT{0, 0, src->storage().width, src->storage().height};
    if (!inside(r, src->storage().width, src->storage().height))
        return D3DERR_INVALIDCALL;
    const POINT p = dest_point ? *dest_point : POINT{0, 0};
    const RECT placed{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
    if (!inside(placed, dst->storage().width, dst->storage().height))
        return D3DERR_INVALIDCALL;
    finish_drawing_with(dst);
    dst->before_write();
    copy_rect(src->storage(), r, dst->storage(), p.x, p.y);
    dst->changed();
    return D3D_OK;
}

HRESULT Device::GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest) {
    if (!render_target || !dest || render_target == dest)
        return D3DERR_INVALIDCALL;
    Surface* src = surface_of(render_target);
    Surface* dst = surface_of(dest);
    if (src->device() != this || dst->device() != this || !src->render_target())
        return D3DERR_INVALIDCALL;
    if (dst->pool() != D3DPOOL_SYSTEMMEM)
        return D3DERR_INVALIDCALL;
    const Storage& s = src->storage();
    const Storage& d = dst->storage();
    if (s.width != d.width || s.height != d.height || s.format != d.format)
        return D3DERR_INVALIDCALL;
    finish_drawing_with(src);
    dst->before_write();
    copy_rect(s, RECT{0, 0, s.width, s.height}, dst->storage(), 0, 0);
    dst->changed();
    return D3D_OK;
}

// Point: each destination pixel reads the source texel under its centre. Linear: the four texels
// around that point, weighted in 1/256 steps (a 2:1 reduction averages 2 x 2 texels).
HRESULT Device::StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                            const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) {
    if (!source || !dest)
        return D3DERR_INVALIDCALL;
    Surface* src = surface_of(source);
    Surface* dst = surface_of(dest);
    if (src->device() != this || dst->device() != this)
        return D3DERR_INVALIDCALL;
    if (dst->pool() != D3DPOOL_DEFAULT || src->pool() != D3DPOOL_DEFAULT)
        return D3DERR_INVALIDCALL;
    const Storage& s = src->storage();
    const Storage& d = dst->storage();
    if (bytes_per_pixel(s.format) != 4 || bytes_per_pixel(d.format) != 4)
        return D3DERR_INVALIDCALL;
    if (filter > D3DTEXF_LINEAR)
        return D3DERR_INVALIDCALL;
    const RECT sr = source_rect ? *source_rect : RECT{0, 0, s.width, s.height};
    const RECT dr = dest_rect ? *dest_rect : RECT{0, 0, d.width, d.height};
    if (!inside(sr, s.width, s.height) || !inside(dr, d.width, d.height))
        return D3DERR_INVALIDCALL;
    if (src == dst)
        return D3DERR_INVALIDCALL;
    finish_drawing_with(src);
    finish_drawing_with(dst);
    dst->before_write();
    const int sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const int dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const std::uint32_t* sp = s.argb();
    const int spitch = s.pitch / 4;
    // The destination as it is after before_write (it may have taken a copy to write in).
    Storage& written = dst->storage();
    std::uint32_t* dp = written.argb();
    const int dpitch = written.pitch / 4;
    const bool opaque = s.format == Format::x8r8g8b8;
    auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, sw - 1);
        y = std::clamp(y, 0, sh - 1);
        const std::uint32_t t = sp[static_cast<std::size_t>(sr.top + y) * spitch + sr.left + x];
        return opaque ? t | 0xFF000000u : t;
    };
    auto lerp = [](std::uint32_t a, std::uint32_t b, std::uint32_t f) {
        const std::uint32_t g = 256 - f;
        const std::uint32_t rb = ((a & 0x00FF00FF) * g + (b & 0x00FF00FF) * f + 0x00800080) >> 8;
        const std::uint32_t ag = ((a >> 8) & 0x00FF00FF) * g + ((b >> 8) & 0x00FF00FF) * f + 0x00800080;
        return (rb & 0x00FF00FF) | (ag & 0xFF00FF00);
    };
    for (int y = 0; y < dh; ++y) {
        std::uint32_t* row = dp + static_cast<std::size_t>(dr.top + y) * dpitch + dr.left;
        for (int x = 0; x < dw; ++x) {
            if (filter != D3DTEXF_LINEAR) {
                const int tx = static_cast<int>((static_cast<std::int64_t>(2 * x + 1) * sw) / (2 * dw));
                const int ty = static_cast<int>((static_cast<std::int64_t>(2 * y + 1) * sh) / (2 * dh));
                row[x] = texel(tx, ty);
            } else {
                // Texel space position of the pixel centre, minus half a texel, in 1/256 steps.
                const std::int64_t u = ((static_cast<std::int64_t>(2 * x + 1) * sw * 256) / dw - 256) / 2;
                const std::int64_t v = ((static_cast<std::int64_t>(2 * y + 1) * sh * 256) / dh - 256) / 2;
                const int tx = static_cast<int>(u >> 8), ty = static_cast<int>(v >> 8);
                const std::uint32_t fu = static_cast<std::uint32_t>(u & 255),
                                    fv = static_cast<std::uint32_t>(v & 255);
                row[x] = lerp(lerp(texel(tx, ty), texel(tx + 1, ty), fu),
                              lerp(texel(tx, ty + 1), texel(tx + 1, ty + 1), fu), fv);
            }
        }
    }
    dst->changed();
    return D3D_OK;
}

// ---- targets ----

void Device::use_target(Surface* surface) {
    if (surface == target_)
        return;
    if (surface->owner())
        surface->owner()->AddRef();
    if (target_ && target_->owner())
        target_->owner()->Release();
    target_ = surface;
    queue_.set_target(surface->storage().target());
}

HRESULT Device::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    if (index != 0 || !surface)
        return D3DERR_INVALIDCALL;
    Surface* s = surface_of(surface);
    if (s->device() != this || !s->render_target() || bytes_per_pixel(s->storage().format) != 4) {
        return D3DERR_INVALIDCALL;
    }
    use_target(s);
    // A new target resets the viewport and the scissor rectangle to its whole area.
    viewport_ = {0,    0,   static_cast<DWORD>(s->storage().width), static_cast<DWORD>(s->storage().height),
                 0.0f, 1.0f};
    scissor_ = {0, 0, s->storage().width, s->storage().height};
    state_dirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = nullptr;
    if (index != 0)
        return D3DERR_NOTFOUND;
    target_->AddRef();
    *surface = target_;
    return D3D_OK;
}

HRESULT Device::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    // Kept for GetDepthStencilSurface; nothing is depth-tested.
    if (surface)
        surface->AddRef();
    if (depth_)
        depth_->Release();
    depth_ = surface;
    return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface9** surface) {
    if (!surface)
        return D3DERR_INVALIDCALL;
    *surface = depth_;
    if (!depth_)
        return D3DERR_NOTFOUND;
    depth_->AddRef();
    return D3D_OK;
}

// ---- scene and clear ----

HRESULT Device::BeginScene() {
    if (in_scene_)
        return D3DERR_INVALIDCALL;
    in_scene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!in_scene_)
        return D3DERR_INVALIDCALL;
    in_scene_ = false;
    return D3D_OK;
}

raster::Rect Device::clip_rect() const {
    raster::Rect r;
    r.left = static_cast<int>(std::min<DWORD>(viewport_.X, 1u << 20));
    r.top = static_cast<int>(std::min<DWORD>(viewport_.Y, 1u << 20));
    r.right =
        static_cast<int>(std::min<std::uint64_t>(std::uint64_t(viewport_.X) + viewport_.Width, 1u << 20));
    r.bottom =
        static_cast<int>(std::min<std::uint64_t>(std::uint64_t(viewport_.Y) + viewport_.Height, 1u << 20));
    if (render_[D3DRS_SCISSORTESTENABLE]) {
        r.left = std::max<int>(r.left, scissor_.left);
        r.top = std::max<int>(r.top, scissor_.top);
        r.right = std::min<int>(r.right, scissor_.right);
        r.bottom = std::min<int>(r.bottom, scissor_.bottom);
    }
    const Storage& s = target_->storage();
    r.right = std::min(r.right, s.width);
    r.bottom = std::min(r.bottom, s.height);
    return r;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float, DWORD) {
    if ((count > 0 && !rects) || (flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) != 0) {
        return D3DERR_INVALIDCALL;
    }
    if (lost_)
        return D3D_OK;
    if (!(flags & D3DCLEAR_TARGET))
        return D3D_OK;
    const raster::Rect clip = clip_rect();
    auto one = [&](raster::Rect r) {
        r.left = std::max(r.left, clip.left);
        r.top = std::max(r.top, clip.top);
        r.right = std::min(r.right, clip.right);
        r.bottom = std::min(r.bottom, clip.bottom);
        if (r.left < r.right && r.top < r.bottom)
            queue_.clear(r, color);
    };
    if (count == 0) {
        one(clip);
    } else {
        for (DWORD i = 0; i < count; ++i)
            one({rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
    }
    return D3D_OK;
}

// ---- states ----

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
    if (!matrix)
        return D3DERR_INVALIDCALL;
    if (type == D3DTS_WORLD) {
        world_ = *matrix;
    } else if (type == D3DTS_VIEW) {
        view_ = *matrix;
    } else if (type == D3DTS_PROJECTION) {
        projection_ = *matrix;
    } else if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) {
        texture_matrix_[type - D3DTS_TEXTURE0] = *matrix;
    } else {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
    if (!matrix)
        return D3DERR_INVALIDCALL;
    if (type == D3DTS_WORLD) {
        *matrix = world_;
    } else if (type == D3DTS_VIEW) {
        *matrix = view_;
    } else if (type == D3DTS_PROJECTION) {
        *matrix = projection_;
    } else if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7) {
        *matrix = texture_matrix_[type - D3DTS_TEXTURE0];
    } else {
        return D3DERR_INVALIDCALL;
    }
    return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT9* viewport) {
    if (!viewport)
        return D3DERR_INVALIDCALL;
    const Storage& s = target_->storage();
    if (viewport->Width == 0 || viewport->Height == 0 ||
        std::uint64_t(viewport->X) + viewport->Width > DWORD(s.width) ||
        std::uint64_t(viewport->Y) + viewport->Height > DWORD(s.height) || !std::isfinite(viewport->MinZ) ||
        !std::isfinite(viewport->MaxZ)) {
        return D3DERR_INVALIDCALL;
    }
    viewport_ = *viewport;
    state_dirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* viewport) {
    if (!viewport)
        return D3DERR_INVALIDCALL;
    *viewport = viewport_;
    return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    if (state >= 256)
        return D3DERR_INVALIDCALL;
    render_[state] = value;
    state_dirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
    if (state >= 256 || !value)
        return D3DERR_INVALIDCALL;
    *value = render_[state];
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
    if (stage >= kStages)
        return D3DERR_INVALIDCALL;
    Texture* t = texture_of(texture);
    if (t && t->device() != this)
        return D3DERR_INVALIDCALL;
    if (t)
        t->AddRef();
    if (textures_[stage])
        textures_[stage]->Release();
    textures_[stage] = t;
    state_dirty_ = true;
    return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
    if (stage >= kStages || type >= kStageStates)
        return D3DERR_INVALIDCALL;
    stage_[stage][type] = value;
    state_dirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
    if (stage >= kStages || type >= kStageStates || !value)
        return D3DERR_INVALIDCALL;
    *value = stage_[stage][type];
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    if (sampler >= kStages || type >= kSamplerStates)
        return D3DERR_INVALIDCALL;
    sampler_[sampler][type] = value;
    state_dirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
    if (sampler >= kStages || type >= kSamplerStates || !value)
        return D3DERR_INVALIDCALL;
    *value = sampler_[sampler][type];
    return D3D_OK;
}

HRESULT Device::SetPaletteEntries(UINT palette, const PALETTEENTRY* entries) {
    if (!entries || palette >= 0x10000)
        return D3DERR_INVALIDCALL;
    auto& p = palettes_[palette];
    for (int i = 0; i < 256; ++i) {
        p[i] = (DWORD(entries[i].peFlags) << 24) | (DWORD(entries[i].peRed) << 16) |
               (DWORD(entries[i].peGreen) << 8) | entries[i].peBlue;
    }
    ++palette_version_;
    state_dirty_ = true;
    return D3D_OK;
}

HRESULT Device::SetCurrentTexturePalette(UINT palette) {
    if (palettes_.find(palette) == palettes_.end())
        return D3DERR_INVALIDCALL;
    current_palette_ = palette;
    state_dirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetCurrentTexturePalette(UINT* palette) {
    if (!palette)
        return D3DERR_INVALIDCALL;
    *palette = current_palette_;
    return D3D_OK;
}

HRESULT Device::SetScissorRect(const RECT* rect) {
    if (!rect || rect->left > rect->right || rect->top > rect->bottom)
        return D3DERR_INVALIDCALL;
    scissor_ = *rect;
    state_dirty_ = true;
    return D3D_OK;
}

HRESULT Device::GetScissorRect(RECT* rect) {
    if (!rect)
        return D3DERR_INVALIDCALL;
    *rect = scissor_;
    return D3D_OK;
}

HRESULT Device::SetSoftwareVertexProcessing(BOOL software) {
    software_vp_ = software != FALSE;
    return D3D_OK;
}

HRESULT Device::SetFVF(DWORD fvf) {
    fvf_ = fvf;
    return D3D_OK;
}

HRESULT Device::GetFVF(DWORD* fvf) {
    if (!fvf)
        return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    return shader ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    return shader ? D3DERR_INVALIDCALL : D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    if (stream >= 16)
        return D3DERR_INVALIDCALL;
    auto* b = static_cast<VertexBuffer*>(buffer);
    if (b)
        b->AddRef();
    if (streams_[stream].buffer)
        streams_[stream].buffer->Release();
    streams_[stream] = {b, offset, stride};
    return D3D_OK;
}

// ---- drawing ----

std::shared_ptr<const raster::Compiled> Device::draw_state() {
    const std::uint32_t* palette = nullptr;
    if (auto p = palettes_.find(current_palette_); p != palettes_.end())
        palette = p->second.data();
    std::shared_ptr<const raster::TexelImage> images[2];
    for (int s = 0; s < 2; ++s) {
        if (textures_[s])
            images[s] = textures_[s]->texels(palette, palette_version_);
    }
    if (!state_dirty_ && compiled_ && compiled_->state.sampler[0].image == images[0] &&
        compiled_->state.sampler[1].image == images[1]) {
        return compiled_;
    }
    raster::State st;
    for (int s = 0; s < 2; ++s) {
        raster::Sampler& sm = st.sampler[s];
        sm.image = images[s];
        sm.filter =
            sampler_[s][D3DSAMP_MAGFILTER] >= D3DTEXF_LINEAR ? raster::Filter::linear : raster::Filter::point;
        sm.address_u = address_of(sampler_[s][D3DSAMP_ADDRESSU]);
        sm.address_v = address_of(sampler_[s][D3DSAMP_ADDRESSV]);
        sm.coord_set = s;
        raster::Stage& sg = st.stage[s];
        sg.color_op = op_of(stage_[s][D3DTSS_COLOROP]);
        sg.color1 = arg_of(stage_[s][D3DTSS_COLORARG1]);
        sg.color2 = arg_of(stage_[s][D3DTSS_COLORARG2]);
        sg.alpha_op = op_of(stage_[s][D3DTSS_ALPHAOP]);
        sg.alpha1 = arg_of(stage_[s][D3DTSS_ALPHAARG1]);
        sg.alpha2 = arg_of(stage_[s][D3DTSS_ALPHAARG2]);
    }
    st.tfactor = render_[D3DRS_TEXTUREFACTOR];
    st.blend = render_[D3DRS_ALPHABLENDENABLE] != 0;
    st.src = factor_of(render_[D3DRS_SRCBLEND], raster::Factor::one);
    st.dst = factor_of(render_[D3DRS_DESTBLEND], raster::Factor::zero);
    st.op = blend_op_of(render_[D3DRS_BLENDOP]);
    st.separate_alpha = render_[D3DRS_SEPARATEALPHABLENDENABLE] != 0;
    st.src_alpha = factor_of(render_[D3DRS_SRCBLENDALPHA], raster::Factor::one);
    st.dst_alpha = factor_of(render_[D3DRS_DESTBLENDALPHA], raster::Factor::zero);
    st.op_alpha = blend_op_of(render_[D3DRS_BLENDOPALPHA]);
    st.alpha_test = render_[D3DRS_ALPHATESTENABLE] != 0;
    const DWORD func = render_[D3DRS_ALPHAFUNC];
    st.alpha_func = func >= 1 && func <= 8 ? static_cast<raster::Compare>(func - 1) : raster::Compare::always;
    st.alpha_ref = static_cast<std::uint8_t>(render_[D3DRS_ALPHAREF] & 0xFF);
    const DWORD fog_mode = render_[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? render_[D3DRS_FOGTABLEMODE]
                                                                      : render_[D3DRS_FOGVERTEXMODE];
    st.fog = render_[D3DRS_FOGENABLE] != 0 && fog_mode >= D3DFOG_EXP && fog_mode <= D3DFOG_LINEAR;
    st.fog_mode = fog_mode == D3DFOG_EXP    ? raster::FogMode::exp
                  : fog_mode == D3DFOG_EXP2 ? raster::FogMode::exp2
                                            : raster::FogMode::linear;
    st.fog_density = bits_to_float(render_[D3DRS_FOGDENSITY]);
    st.fog_start = bits_to_float(render_[D3DRS_FOGSTART]);
    st.fog_end = bits_to_float(render_[D3DRS_FOGEND]);
    if (!std::isfinite(st.fog_density) || !std::isfinite(st.fog_start) || !std::isfinite(st.fog_end))
        st.fog = false;
    st.fog_color = render_[D3DRS_FOGCOLOR];
    st.gouraud = render_[D3DRS_SHADEMODE] != D3DSHADE_FLAT;
    st.last_pixel = render_[D3DRS_LASTPIXEL] != 0;
    st.clip = clip_rect();
    compiled_ = raster::compile(st);
    state_dirty_ = false;
    return compiled_;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) {
    const Stream& s = streams_[0];
    if (!s.buffer || s.stride == 0)
        return D3DERR_INVALIDCALL;
    const auto& bytes = s.buffer->bytes();
    const std::uint64_t offset = std::uint64_t(s.offset) + std::uint64_t(start_vertex) * s.stride;
    if (offset > bytes.size())
        return D3DERR_INVALIDCALL;
    return draw(type, primitive_count, bytes.data() + offset, bytes.size() - offset, s.stride);
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices,
                                UINT stride) {
    if (!vertices || stride == 0)
        return D3DERR_INVALIDCALL;
    const int n = vertices_for(type, primitive_count);
    if (n < 0)
        return D3DERR_INVALIDCALL;
    HRESULT hr = draw(type, primitive_count, static_cast<const std::uint8_t*>(vertices),
                      static_cast<std::size_t>(n) * stride, stride);
    // Drawing from user memory leaves stream 0 unset.
    if (streams_[0].buffer)
        streams_[0].buffer->Release();
    streams_[0] = Stream{};
    return hr;
}

HRESULT Device::draw(D3DPRIMITIVETYPE type, UINT primitive_count, const std::uint8_t* data,
                     std::size_t available, UINT stride) {
    const Assembly* assembly = assembly_of(type);
    if (!assembly || primitive_count > 0xFFFFF)
        return D3DERR_INVALIDCALL;
    const int n = vertices_for(type, primitive_count);
    if (!layout_known_ || layout_fvf_ != fvf_) {
        layout_ = layout_of(fvf_);
        layout_fvf_ = fvf_;
        layout_known_ = true;
    }
    const VertexLayout& layout = layout_;
    if (!layout.valid || stride < static_cast<UINT>(layout.size))
        return D3DERR_INVALIDCALL;
    if (!in_scene_)
        return D3DERR_INVALIDCALL;
    if (primitive_count == 0)
        return D3D_OK;
    if (std::uint64_t(n - 1) * stride + layout.size > available)
        return D3DERR_INVALIDCALL;
    if (lost_)
        return D3D_OK;

    std::shared_ptr<const raster::Compiled> state = draw_state();
    const std::size_t bytes = std::size_t(n - 1) * stride + layout.size;
    const DrawInput input{type,
                          primitive_count,
                          stride,
                          fvf_,
                          render_[D3DRS_CULLMODE],
                          render_[D3DRS_FILLMODE],
                          {stage_[0][D3DTSS_TEXCOORDINDEX], stage_[1][D3DTSS_TEXCOORDINDEX]}};
    auto same_input = [&](const NotedDraw& d) {
        return d.input == input && (d.state == state || d.state->state == state->state) &&
               d.vertices.size() == bytes && std::memcmp(d.vertices.data(), data, bytes) == 0;
    };
    // Only pre-transformed draws are noted (the others depend on the matrices and the viewport
    // too); one that cannot be noted ends the notes of the frame.
    bool note = draws_comparable_ && layout.transformed && queue_.flushes() == draws_flushes_;
    if (!note)
        draws_comparable_ = false;
    const std::size_t begin = queue_.recorded();
    bool repeated = false;
    if (note && draws_noted_ < previous_noted_) {
        const NotedDraw& before = previous_draws_[draws_noted_];
        repeated = same_input(before) && queue_.repeat_previous(before.begin, before.end);
        if (repeated)
            state = before.state;
    }
    if (!repeated) {
        Assembler assembler(queue_, state, layout.transformed, render_[D3DRS_CULLMODE],
                            render_[D3DRS_FILLMODE]);
        fetch_vertices(data, n, stride, layout, assembler.vertices);
        if (!layout.transformed)
            assembler.project_all(viewport_, projection_.m[2][3] != 0.0f);
        int indices[3];
        for (UINT k = 0; k < primitive_count; ++k) {
            assembly->indices(static_cast<int>(k), indices);
            assembler.primitive(assembly->corners, indices);
        }
    }
    if (note) {
        if (draws_.size() <= draws_noted_)
            draws_.resize(draws_noted_ + 1);
        NotedDraw& d = draws_[draws_noted_++];
        d.state = std::move(state);
        d.vertices.assign(data, data + bytes);
        d.input = input;
        d.begin = begin;
        d.end = queue_.recorded();
    }
    return D3D_OK;
}

void Device::turn_draw_notes() {
    // Notes past this frame's draws (of a longer frame before) would keep their textures alive.
    draws_.resize(draws_noted_);
    if (draws_comparable_ && queue_.flushes() == draws_flushes_) {
        std::swap(draws_, previous_draws_);
        previous_noted_ = draws_noted_;
    } else {
        previous_draws_.clear();
        previous_noted_ = 0;
    }
    draws_noted_ = 0;
    draws_comparable_ = true;
    draws_flushes_ = queue_.flushes();
}

// Vertex fetch: position, diffuse colour and the two stages' texture coordinates (through the
// texture matrix on the untransformed path); untransformed positions go to clip space.
void Device::fetch_vertices(const std::uint8_t* data, int n, UINT stride, const VertexLayout& layout,
                            std::vector<Processed>& verts) const {
    // Pre-transformed vertices (the common case) skip the matrices.
    const D3DMATRIX wvp = layout.transformed ? D3DMATRIX{} : multiply(multiply(world_, view_), projection_);
    verts.assign(static_cast<std::size_t>(n), Processed{});
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* p = data + static_cast<std::size_t>(i) * stride;
        float pos[4] = {0, 0, 0, 1};
        std::memcpy(pos, p, layout.transformed ? 16 : 12);
        Processed& out = verts[static_cast<std::size_t>(i)];
        DWORD diffuse = 0xFFFFFFFF;
        if (layout.diffuse >= 0)
            std::memcpy(&diffuse, p + layout.diffuse, 4);
        for (int c = 0; c < 4; ++c)
            out.v.color[c] = static_cast<float>((diffuse >> (8 * c)) & 0xFF);
        for (int s = 0; s < 2; ++s) {
            const DWORD index = stage_[s][D3DTSS_TEXCOORDINDEX] & 0xFFFF;
            float uv[2] = {0, 0};
            if (index < static_cast<DWORD>(layout.texcoord_count)) {
                std::memcpy(uv, p + layout.texcoord[index], layout.texcoord_floats[index] >= 2 ? 8 : 4);
            }
            const DWORD flags = stage_[s][D3DTSS_TEXTURETRANSFORMFLAGS];
            if (!layout.transformed && (flags & 0xFF) != D3DTTFF_DISABLE) {
                // Two coordinates enter the texture matrix as (u, v, 1, 1).
                const D3DMATRIX& m = texture_matrix_[s];
                const float in[4] = {uv[0], uv[1], 1.0f, 1.0f};
                float r[4] = {};
                for (int j = 0; j < 4; ++j) {
                    for (int k = 0; k < 4; ++k)
                        r[j] += in[k] * m.m[k][j];
                }
                const int count = static_cast<int>(flags & 0xFF);
                if ((flags & D3DTTFF_PROJECTED) && count >= 2 && count <= 4 && r[count - 1] != 0.0f) {
                    r[0] /= r[count - 1];
                    r[1] /= r[count - 1];
                }
                uv[0] = r[0];
                uv[1] = r[1];
            }
            out.v.uv[s][0] = uv[0];
            out.v.uv[s][1] = uv[1];
        }
        if (layout.transformed) {
            out.v.x = pos[0];
            out.v.y = pos[1];
            out.v.z = pos[2];
            out.v.rhw = pos[3];
            out.v.fog_depth = pos[2];
        } else {
            for (int j = 0; j < 4; ++j) {
                out.clip[j] = double(pos[0]) * wvp.m[0][j] + double(pos[1]) * wvp.m[1][j] +
                              double(pos[2]) * wvp.m[2][j] + wvp.m[3][j];
            }
        }
    }
}

}  // namespace platform::d3d9
