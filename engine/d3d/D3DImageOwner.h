// A MemoryImageOwner that keeps the set of live memory images and drops an image's textures from
// the 3D interface when the image goes or asks for it, so that no texture record outlives its
// image. The application object plays this part in the game; tools and tests install this one
// (SetDefaultMemoryImageOwner). Guarded by the interface's lock, as the application's set is.
#pragma once

#include <set>

#include "engine/d3d/D3DInterface.h"
#include "engine/graphics/MemoryImage.h"

namespace Lark {

class D3DImageOwner : public MemoryImageOwner {
public:
    // The interface may be set later (SetInterface) and may be null: then only the set is kept.
    explicit D3DImageOwner(D3DInterface* d3d = nullptr) : mD3D(d3d) {}
    void SetInterface(D3DInterface* d3d) { mD3D = d3d; }

    void AddMemoryImage(MemoryImage* image) override {
        AutoCrit lock(mLock);
        mImages.insert(image);
    }
    void RemoveMemoryImage(MemoryImage* image) override {
        {
            AutoCrit lock(mLock);
            mImages.erase(image);
        }
        FreeImageTextures(image);
    }
    void FreeImageTextures(MemoryImage* image) override {
        if (mD3D != nullptr)
            mD3D->RemoveTexture(image);
    }
    std::size_t GetImageCount() {
        AutoCrit lock(mLock);
        return mImages.size();
    }

private:
    D3DInterface* mD3D;
    CriticalSection mLock;
    std::set<MemoryImage*> mImages;
};

}  // namespace Lark
