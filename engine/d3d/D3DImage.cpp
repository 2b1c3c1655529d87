/*
 * Finds the image and coordinates behind a view, and turns the device towards a texture for
 * drawing. A source rectangle is moved into the holding image, or a view becomes a scale and
 * offset within its parent. Before the switch the old viewport, target and depth surface go into
 * `saved`, from which the caller can restore them.
 */
#include "engine/d3d/D3DImage.h"

namespace Lark {

namespace detail {

MemoryImage* ResolveSource(Image* src, Rect& srcRect) {
    if (src == nullptr)
        return nullptr;
    int dx = 0, dy = 0;
    Image* holder = src->ResolveView(dx, dy);
    srcRect.mX += dx;
    srcRect.mY += dy;
    // Null when the holder is no MemoryImage; srcRect is already shifted by then.
    return dynamic_cast<MemoryImage*>(holder);
}

TexMapping ViewMapping(Image*& image) {
    TexMapping mapping;
    Image* parent = image != nullptr ? image->GetParent() : nullptr;
    if (parent == nullptr || parent->GetWidth() <= 0 || parent->GetHeight() <= 0)
        return mapping;
    // A view at x 64, 32 wide, in a parent 256 wide gives uOffset 0.25 and uScale 0.125.
    const Rect& r = image->GetSourceRect();
    const float pw = float(parent->GetWidth()), ph = float(parent->GetHeight());
    mapping.uOffset = float(r.mX) / pw;
    mapping.vOffset = float(r.mY) / ph;
    mapping.uScale = float(r.mWidth) / pw;
    mapping.vScale = float(r.mHeight) / ph;
    image = parent;
    return mapping;
}

bool BeginDrawingIntoTexture(D3DInterface& d3d, IDirect3DTexture9* texture, const D3DVIEWPORT9& viewport,
                             Graphics* g, std::shared_ptr<ostra::g::d3d::Surface>& surface,
                             SavedRenderTarget& saved) {
    ostra::g::d3d::Device& device = d3d.GetDevice();
    IDirect3DSurface9* level = nullptr;
    if (CheckDXError(texture->GetSurfaceLevel(0, &level), "", &d3d.GetApplication()) || level == nullptr)
        return false;
    surface = std::make_shared<ostra::g::d3d::Surface>(level, nullptr);
    saved.mViewport = device.get_viewport();
    saved.mTarget = device.get_render_target(0);
    saved.mDepth = device.get_depth_stencil_surface();
    device.set_render_target(surface.get(), nullptr);
    // Must follow the target change, since Direct3D 9 resets the viewport when the render target
    // is set.
    device.set_viewport(viewport);
    d3d.SetupDrawState(g);
    d3d.EnterScene();
    return true;
}

}  // namespace detail

D3DImage::D3DImage(MemoryImageOwner* owner, D3DInterface* d3d)
    : D3DForwardingImage<MemoryImage>(d3d, owner != nullptr ? owner : GetDefaultMemoryImageOwner()) {}

D3DImage::D3DImage(D3DInterface* d3d) : D3DImage(nullptr, d3d) {}

D3DImage::~D3DImage() = default;

void D3DImage::ReAttach() {
    mD3D = GetAppD3DInterface();
}

}  // namespace Lark
