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
    return dynamic_cast<MemoryImage*>(holder);
}

TexMapping ViewMapping(Image*& image) {
    TexMapping mapping;
    Image* parent = image != nullptr ? image->GetParent() : nullptr;
    if (parent == nullptr || parent->GetWidth() <= 0 || parent->GetHeight() <= 0)
        return mapping;
    const Rect& r = image->GetSourceRect();
    const float pw = float(parent->GetWidth()), ph = float(parent->GetHeight());
    mapping.uOffset = float(r.mX) / pw;
    mapping.vOffset = float(r.mY) / ph;
    mapping.uScale = float(r.mWidth) / pw;
    mapping.vScale = float(r.mHeight) / ph;
    image = parent;
    return mapping;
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
