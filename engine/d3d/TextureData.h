// Lark::TextureData: an image's grid of Direct3D textures (its pieces), built from the image's
// pixels in one of the texture formats and re-filled whenever the image's change count moves.
// Owned by its MemoryImage (mTextureData) and made by D3DInterface::PrepareTexture; deleting it
// releases every piece texture. The drawing of a textured image piece by piece (blits,
// transformed blits, triangles) is here too, called by D3DInterface after it has set the state.
// Main thread only. Device-layer failures of texture creation (ExcD3d) propagate.
#pragma once

#include <cstdint>
#include <vector>

#include "base/device/device.h"
#include "engine/d3d/D3DApplication.h"
#include "engine/d3d/TextureLayout.h"
#include "engine/d3d/TriangleGeometry.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/Rect.h"
#include "platform/d3d9.h"

namespace Lark {

class Graphics;
class Matrix3;

// The Direct3D format of a texture format code (D3DFMT_UNKNOWN for none).
D3DFORMAT D3DFormatOf(int format);

// Converts the part of the image's pixels at (x, y) covered by a piece into the texture's level 0.
// A failed lock or unlock is reported through CheckDXError ("Lock Texture", "Texture Unlock"); the
// piece then keeps its texels.
void UploadTexturePiece(IDirect3DTexture9* texture, const PixelSource& source, int x, int y, int pieceWidth,
                        int pieceHeight, int format, D3DApplication* app = nullptr);

class TextureData : public ImageTextureData {
public:
    struct Piece {
        IDirect3DTexture9* mTexture = nullptr;  // one reference owned
        int mWidth = 0;
        int mHeight = 0;
    };

    TextureData() = default;
    TextureData(const TextureData&) = delete;
    TextureData& operator=(const TextureData&) = delete;
    ~TextureData() override;

    // Chooses the format, lays the image out again when its size, format or flags changed, and
    // creates and fills the piece textures. A texture the device does not make sets the format to
    // none and stops.
    void create_direct3d_textures(MemoryImage* image, ostra::g::d3d::Device& device,
                                  D3DApplication* app = nullptr);
    // The grid for the image's size and texture flags with the process-wide limits.
    void CreateLayout(MemoryImage* image);
    // Releases every piece texture and empties the piece list.
    void ReleaseTextures();
    // The texture of the piece holding pixel (x, y); width and height are cut to the piece and
    // the four floats give the covered rectangle in the piece's texture coordinates. Null outside
    // the image or without textures.
    IDirect3DTexture9* GetPieceAt(int x, int y, int& width, int& height, float& leftU, float& topV,
                                  float& rightU, float& bottomV);

    // ImageTextureData: the pixel read back from its piece; the bytes the textures hold.
    uint32_t ReadPixel(int x, int y) override;
    int64_t GetTextureBytes() override { return mTextureBytes; }

    // The layout as the drawing code walks it.
    TextureLayout Layout() const;

    // Drawing on the device, piece by piece (the state is set by the caller); the triangles are
    // drawn as wireframes when the application asks for it.
    void Blt(ostra::g::d3d::Device& device, float x, float y, const Rect& srcRect, std::uint32_t colour);
    void BltTransformed(ostra::g::d3d::Device& device, const Matrix3& matrix, const Rect& srcRect,
                        std::uint32_t colour, const Rect* clipRect, float x, float y, bool centred);
    template <class V>
    void DrawTrianglesOf(ostra::g::d3d::Device& device, const D3DApplication& app, const TriVertex* triangles,
                         int count, std::uint32_t colour, float x, float y, const TexMapping& stage0,
                         const TexMapping& stage1);

    std::vector<Piece> mPieces;
    int mImageWidth = 0;
    int mImageHeight = 0;
    int mColumns = 0;
    int mRows = 0;
    int mPieceWidth = 64;
    int mPieceHeight = 64;
    int mChangeCount = 0;
    int64_t mTextureBytes = 0;
    float mMaxU = 0.0f;
    float mMaxV = 0.0f;
    int mFormat = kTextureNone;
    int mImageFlags = 0;
    bool mRenderTarget = false;
};

}  // namespace Lark
