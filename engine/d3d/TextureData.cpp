/*
 * Turns an image's pixels into a grid of Direct3D textures and draws rectangles or triangles of
 * the image from that grid. create_direct3d_textures prepares it: it picks a format, has
 * CreateLayout size the pieces, makes their textures and fills them through UploadTexturePiece.
 * The drawing methods and GetPieceAt then work from the recorded sizes and the piece list, which
 * runs row by row, left to right. Blits walk the parts of pieces under the source rectangle, while
 * triangles are drawn straight from a lone piece or first cut along piece edges. With an empty
 * piece list the drawing methods return without drawing.
 */
#include "engine/d3d/TextureData.h"

#include <algorithm>
#include <cstring>

#include "base/foundation/profiler.h"
#include "engine/d3d/BatchRenderer.h"
#include "engine/d3d/DXError.h"
#include "engine/d3d/internal.h"
#include "engine/graphics/Matrix3.h"

namespace Lark {

using detail::BindTexture;
using detail::SetFVF;
using detail::SetRS;
using detail::SetSS;

D3DFORMAT D3DFormatOf(int format) {
    switch (format) {
        case kTextureA8R8G8B8:
            return D3DFMT_A8R8G8B8;
        case kTextureA4R4G4B4:
            return D3DFMT_A4R4G4B4;
        case kTextureR5G6B5:
            return D3DFMT_R5G6B5;
        case kTexturePalette8:
            return D3DFMT_P8;
        default:
            return D3DFMT_UNKNOWN;
    }
}

// Locks the whole of level 0 and passes the returned pitch on, because a locked row may be longer
// than pieceWidth times the texel size. A failed lock returns before the unlock, as there is then
// no lock to undo.
void UploadTexturePiece(IDirect3DTexture9* texture, const PixelSource& source, int x, int y, int pieceWidth,
                        int pieceHeight, int format, D3DApplication* app) {
    if (texture == nullptr)
        return;
    D3DLOCKED_RECT locked{};
    if (CheckDXError(texture->LockRect(0, &locked, nullptr, 0), "Lock Texture", app))
        return;
    ConvertTexturePiece(static_cast<std::uint8_t*>(locked.pBits), locked.Pitch, source, x, y, pieceWidth,
                        pieceHeight, format);
    CheckDXError(texture->UnlockRect(0), "Texture Unlock", app);
}

TextureData::~TextureData() {
    ReleaseTextures();
}

// Leaves mFormat and the recorded image size as they are; the emptied list alone makes the next
// create_direct3d_textures rebuild. Clearing the list along with the releases keeps a texture from
// being released twice, since the destructor runs this too.
void TextureData::ReleaseTextures() {
    for (Piece& p : mPieces) {
        if (p.mTexture != nullptr)
            p.mTexture->Release();
    }
    mPieces.clear();
    mTextureBytes = 0;
}

// Expects an emptied list: resize keeps existing entries with their texture pointers and only the
// sizes are overwritten, so old textures would stay attached to pieces of a new size. New entries
// start with a null texture, which create_direct3d_textures fills in.
void TextureData::CreateLayout(MemoryImage* image) {
    const TextureLayout layout =
        LayoutTexture(image->GetWidth(), image->GetHeight(), int(image->mD3DFlags), GetTextureLimits());
    mPieceWidth = layout.pieceWidth;
    mPieceHeight = layout.pieceHeight;
    mColumns = layout.columns;
    mRows = layout.rows;
    mPieces.resize(layout.pieces.size());
    for (std::size_t i = 0; i < mPieces.size(); ++i) {
        mPieces[i].mWidth = layout.pieces[i].width;
        mPieces[i].mHeight = layout.pieces[i].height;
    }
    mMaxU = layout.maxU;
    mMaxV = layout.maxV;
}

TextureLayout TextureData::Layout() const {
    TextureLayout l;
    l.pieceWidth = mPieceWidth;
    l.pieceHeight = mPieceHeight;
    l.columns = mColumns;
    l.rows = mRows;
    l.pieces.reserve(mPieces.size());
    for (const Piece& p : mPieces)
        l.pieces.push_back({p.mWidth, p.mHeight});
    l.maxU = mMaxU;
    l.maxV = mMaxV;
    return l;
}

// Works in two modes. With rebuild set, the old textures go, the grid is laid out anew and each
// texture is created just before it is filled; otherwise the existing textures stay and only their
// texels are written again. An empty image or a texture that was not made leaves mFormat at
// kTextureNone.
void TextureData::create_direct3d_textures(MemoryImage* image, ostra::g::d3d::Device& device,
                                           D3DApplication* app) {
    ostra::ProfileScope scope("TextureData::create_direct3d_textures");
    image->FreeDerivedBuffers();
    const TextureLimits& limits = GetTextureLimits();
    const int flags = int(image->mD3DFlags);
    int format = kTextureA8R8G8B8;
    // R5G6B5 has no alpha bits, so it is open only to images without any transparency, and then
    // only if the device offers it and the image's flags do not forbid it.
    if (!image->HasAlpha() && !image->HasTrans() && (limits.formats & kTextureR5G6B5) &&
        !(flags & kTextureNo565))
        format = kTextureR5G6B5;
    if (format == kTextureA8R8G8B8) {
        const bool has8888 = limits.formats & kTextureA8R8G8B8, has4444 = limits.formats & kTextureA4R4G4B4;
        // An image that prefers 4444 still gets 8888 when the device offers only that. With
        // neither format offered the choice ends at 4444, and the texture creation below decides
        // the outcome.
        if ((flags & kTexturePrefer4444) ? (has4444 || !has8888) : !has8888)
            format = kTextureA4R4G4B4;
    }
    const int width = image->GetWidth(), height = image->GetHeight();
    if (width <= 0 || height <= 0) {
        // No pixels, no pieces: nothing to draw, and no texture to hand to a drawing call.
        ReleaseTextures();
        mFormat = kTextureNone;
        return;
    }
    // A change of size, format or flags makes the old textures unusable. The empty list covers a
    // first call or one after ReleaseTextures; the loop that follows catches null textures left by
    // a creation that stopped partway.
    bool rebuild = width != mImageWidth || height != mImageHeight || format != mFormat ||
                   flags != mImageFlags || mPieces.empty();
    for (const Piece& p : mPieces)
        rebuild = rebuild || p.mTexture == nullptr;
    if (rebuild) {
        ReleaseTextures();
        mFormat = format;
        mImageFlags = flags;
        CreateLayout(image);
    }
    // The pixels are read once for all the pieces. An image purged after each upload is unpacked
    // into this thread's scratch buffer, which only grows, rather than into bits of its own that
    // the purge would free again at once.
    thread_local std::vector<uint32_t> scratch;
    PixelSource source;
    source.width = width;
    source.height = height;
    source.palette = image->GetPalette();
    source.indices = image->GetColorIndices();
    // Palette and indices are useful only as a pair; with either missing, the full-colour pixels
    // are fetched instead.
    if (source.palette == nullptr || source.indices == nullptr)
        source.bits = image->ReadBitsOnce(scratch);
    const int bytes = TextureFormatBytes(format);
    std::size_t index = 0;
    // x and y are image pixels stepped by the regular piece size, while index follows the
    // row-by-row order of the layout, so the two stay in step. A 300 by 200 image with 256 by 256
    // pieces is visited at x = 0 and x = 256, for pieces 0 and 1.
    for (int y = 0; y < height; y += mPieceHeight) {
        for (int x = 0; x < width && index < mPieces.size(); x += mPieceWidth, ++index) {
            Piece& piece = mPieces[index];
            if (rebuild) {
                if (device.texture(0) != nullptr)
                    device.set_texture(0, nullptr);
                // One level means no mipmaps. The managed pool keeps a system-memory copy, so the
                // texture can be locked for filling and for ReadPixel, and it survives a device
                // reset.
                piece.mTexture = device.create_direct3d_texture(UINT(piece.mWidth), UINT(piece.mHeight),
                                                                D3DFormatOf(format), 1, 0, D3DPOOL_MANAGED);
                // Stopping here leaves this piece and the later ones with null textures, so the
                // next call with pixels to show rebuilds the whole grid. The pieces already made
                // stay owned by the list until they are released.
                if (piece.mTexture == nullptr) {
                    mFormat = kTextureNone;
                    return;
                }
                // Counts plain texel bytes without row padding: a 256 by 256 piece in a 2-byte
                // format adds 131072.
                mTextureBytes += int64_t(piece.mWidth) * piece.mHeight * bytes;
            }
            UploadTexturePiece(piece.mTexture, source, x, y, piece.mWidth, piece.mHeight, format, app);
        }
    }
    // Recorded only once the loop has run to its end. Both blits clip their source rectangle to
    // this size, not to the image's current one.
    mImageWidth = width;
    mImageHeight = height;
    mChangeCount = image->mBitsChangedCount;
    mFormat = format;
}

// width and height go in as the wanted extent and come out as what this one piece can supply, so a
// larger area takes further calls. With a 256-wide piece followed by a 64-wide one, x = 270 and
// width = 100 give piece 1, lx = 14, right = min(114, 64) = 64, width = 50, leftU = 0.21875 and
// rightU = 1. A null return leaves the reference arguments untouched.
IDirect3DTexture9* TextureData::GetPieceAt(int x, int y, int& width, int& height, float& leftU, float& topV,
                                           float& rightU, float& bottomV) {
    if (x < 0 || y < 0 || mPieceWidth <= 0 || mPieceHeight <= 0 || mColumns <= 0)
        return nullptr;
    const std::size_t index = std::size_t(y / mPieceHeight) * mColumns + x / mPieceWidth;
    // The column needs its own test: an x past the last column would otherwise give the index of a
    // piece in the next row, which passes the size check.
    if (x / mPieceWidth >= mColumns || index >= mPieces.size())
        return nullptr;
    const Piece& piece = mPieces[index];
    const int lx = x % mPieceWidth, ly = y % mPieceHeight;
    const int right = std::min(lx + width, piece.mWidth), bottom = std::min(ly + height, piece.mHeight);
    width = right - lx;
    height = bottom - ly;
    leftU = float(lx) / float(piece.mWidth);
    topV = float(ly) / float(piece.mHeight);
    rightU = float(right) / float(piece.mWidth);
    bottomV = float(bottom) / float(piece.mHeight);
    return piece.mTexture;
}

// Asks GetPieceAt for a one-pixel area, then decodes the texel at the same offset within the piece
// to A8R8G8B8. The result is 0 where there is no piece, where the lock fails, or where mFormat is
// none of the three decoded formats.
uint32_t TextureData::ReadPixel(int x, int y) {
    int w = 1, h = 1;
    float lu = 0, tv = 0, ru = 0, bv = 0;
    IDirect3DTexture9* texture = GetPieceAt(x, y, w, h, lu, tv, ru, bv);
    // An x beyond a narrow last piece can still find that piece, but with a negative extent: with
    // pieces of 256 and 64, x = 330 gives lx = 74, right = 64 and w = -10.
    if (texture == nullptr || w < 1 || h < 1)
        return 0;
    D3DLOCKED_RECT locked{};
    // A read-only lock tells Direct3D that the texels stay unchanged, so a managed texture is not
    // uploaded to the device again after the unlock.
    if (FAILED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)) || locked.pBits == nullptr)
        return 0;
    const int lx = x % mPieceWidth, ly = y % mPieceHeight;
    const std::uint8_t* row = static_cast<const std::uint8_t*>(locked.pBits) + std::size_t(ly) * locked.Pitch;
    uint32_t v = 0;
    switch (mFormat) {
        case kTextureA8R8G8B8:
            std::memcpy(&v, row + lx * 4, 4);
            break;
        case kTextureA4R4G4B4: {
            std::uint16_t t;
            std::memcpy(&t, row + lx * 2, 2);
            // Multiplying by 17 repeats the four bits in both halves of the byte: 0x8 becomes 0x88
            // and 0xF becomes 255, where a plain shift would stop at 240.
            v = (uint32_t((t >> 12) & 0xF) * 17u << 24) | (uint32_t((t >> 8) & 0xF) * 17u << 16) |
                (uint32_t((t >> 4) & 0xF) * 17u << 8) | (uint32_t(t & 0xF) * 17u);
            break;
        }
        case kTextureR5G6B5: {
            std::uint16_t t;
            std::memcpy(&t, row + lx * 2, 2);
            const uint32_t r = (t >> 11) & 0x1F, g = (t >> 5) & 0x3F, b = t & 0x1F;
            // The top bits of each channel are repeated in the low bits left free by the shift, so
            // 31 becomes 248 | 7 = 255 and 0 stays 0. The format stores no alpha, hence the fixed
            // opaque value.
            v = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) |
                ((b << 3) | (b >> 2));
            break;
        }
        default:
            break;
    }
    texture->UnlockRect(0);
    return v;
}

void TextureData::Blt(ostra::g::d3d::Device& device, float x, float y, const Rect& srcRect,
                      std::uint32_t colour) {
    const Rect src = srcRect.Intersection(Rect(0, 0, mImageWidth, mImageHeight));
    if (!src.HasArea() || mPieces.empty())
        return;
    detail::RenderStateRestorer restore(device, D3DRS_SRCBLEND);
    // Blending by source alpha onto transparent black leaves colours already multiplied by alpha,
    // and doing it again here would apply alpha twice: white at alpha 0.5 is stored as 0.5 and
    // would contribute only 0.25. With any colour but opaque white the caller's source blend
    // stays.
    if (mRenderTarget && colour == 0xFFFFFFFFu)
        SetRS(device, D3DRS_SRCBLEND, D3DBLEND_ONE);
    SetFVF(device, kTLVertexFormat);
    // Moves the destination by whatever was cut off at the left and top, so the remaining pixels
    // keep their place: a srcRect starting at -5 and drawn at x = 100 begins at 105.
    const float dx = x + float(src.mX - srcRect.mX), dy = y + float(src.mY - srcRect.mY);
    auto size = [&](int i) {
        return TextureLayout::Size{mPieces[std::size_t(i)].mWidth, mPieces[std::size_t(i)].mHeight};
    };
    ForEachPiecePart(mPieceWidth, mPieceHeight, mColumns, size, src.mX, src.mY, src.mWidth, src.mHeight,
                     [&](const PiecePart& part) {
                         _D3DTLVERTEX v[4];
                         MakeBltQuad(part, dx, dy, colour, v);
                         BindTexture(device, 0, mPieces[std::size_t(part.piece)].mTexture);
                         device.draw_primitive_up(D3DPT_TRIANGLESTRIP, 2, v, sizeof(_D3DTLVERTEX));
                     });
}

void TextureData::BltTransformed(ostra::g::d3d::Device& device, const Matrix3& matrix, const Rect& srcRect,
                                 std::uint32_t colour, const Rect* clipRect, float x, float y, bool centred) {
    const Rect src = srcRect.Intersection(Rect(0, 0, mImageWidth, mImageHeight));
    if (!src.HasArea() || mPieces.empty())
        return;
    detail::RenderStateRestorer restore(device, D3DRS_SRCBLEND);
    if (mRenderTarget && colour == 0xFFFFFFFFu)
        SetRS(device, D3DRS_SRCBLEND, D3DBLEND_ONE);
    // The half size comes from the uncut srcRect, so trimming at the image border does not shift
    // the centre: a 40-wide srcRect starting at -10 gives -20 + 10 = -10.
    const float originX = (centred ? -float(srcRect.mWidth) * 0.5f : 0.0f) + float(src.mX - srcRect.mX);
    const float originY = (centred ? -float(srcRect.mHeight) * 0.5f : 0.0f) + float(src.mY - srcRect.mY);
    const float shift = centred ? 0.0f : 0.5f;
    auto size = [&](int i) {
        return TextureLayout::Size{mPieces[std::size_t(i)].mWidth, mPieces[std::size_t(i)].mHeight};
    };
    ForEachPiecePart(mPieceWidth, mPieceHeight, mColumns, size, src.mX, src.mY, src.mWidth, src.mHeight,
                     [&](const PiecePart& part) {
                         _D3DTLVERTEX v[4];
                         MakeTransformedQuad(part, matrix, originX, originY, x, y, shift, colour, v);
                         IDirect3DTexture9* texture = mPieces[std::size_t(part.piece)].mTexture;
                         bool outside = false;
                         if (clipRect != nullptr) {
                             const float left = float(clipRect->mX), top = float(clipRect->mY);
                             const float right = left + float(clipRect->mWidth);
                             const float bottom = top + float(clipRect->mHeight);
                             // One corner outside is enough to take the clipping path. The
                             // rectangle is convex, so a quad with all four corners inside needs
                             // no clipping. The right and bottom edges are exclusive: for a clip
                             // from 0 to 100, x = 100 counts as outside.
                             for (const auto& c : v)
                                 outside =
                                     outside || c.x < left || c.x >= right || c.y < top || c.y >= bottom;
                         }
                         BindTexture(device, 0, texture);
                         if (outside) {
                             VertexArray<_D3DTLVERTEX> poly;
                             // The quad is in strip order, which zigzags, while a polygon needs
                             // its corners in order around the rim, so the last two are swapped.
                             // Pushed as 0, 1, 2, 3 the outline would cross itself.
                             poly.Push(v[0]);
                             poly.Push(v[1]);
                             poly.Push(v[3]);
                             poly.Push(v[2]);
                             detail::DrawPolygonClippedToRect(device, *clipRect, poly);
                         } else {
                             SetFVF(device, kTLVertexFormat);
                             device.draw_primitive_up(D3DPT_TRIANGLESTRIP, 2, v, sizeof(_D3DTLVERTEX));
                         }
                     });
}

// Reads three consecutive vertices for each triangle, so the array must hold 3 * count entries.
template <class V>
void TextureData::DrawTrianglesOf(ostra::g::d3d::Device& device, const D3DApplication& app,
                                  const TriVertex* triangles, int count, std::uint32_t colour, float x,
                                  float y, const TexMapping& stage0, const TexMapping& stage1) {
    if (triangles == nullptr || count <= 0 || mPieces.empty())
        return;
    detail::RenderStateRestorer restore(device, D3DRS_SRCBLEND);
    if (mRenderTarget && colour == 0xFFFFFFFFu)
        SetRS(device, D3DRS_SRCBLEND, D3DBLEND_ONE);
    if (app.IsWireframe())
        SetRS(device, D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    auto vertex = [&](const TriVertex& in) {
        const TriangleVertex t{in.x, in.y, in.z, in.rhw, in.u, in.v, in.u2, in.v2, in.color};
        return MakeDeviceVertex<V>(t, colour, stage0, stage1, mMaxU, mMaxV, x, y);
    };
    ostra::g::d3d::BatchRenderer<V> batch(D3DPT_TRIANGLELIST);
    // Neither extent above 1 means that the image fits in its first piece, so the triangles go out
    // uncut with one texture bound. A 300-pixel width over 256-wide pieces gives mMaxU = 1.171875
    // and takes the splitting route below.
    if (mMaxU <= 1.0f && mMaxV <= 1.0f) {
        batch.Begin(&device, std::min(count, 100));
        BindTexture(device, 0, mPieces.front().mTexture);
        for (int i = 0; i < count; ++i) {
            V* out = batch.Reserve(3);
            if (out == nullptr)
                return;
            for (int k = 0; k < 3; ++k)
                out[k] = vertex(triangles[i * 3 + k]);
        }
        batch.End();
        return;
    }
    // Static, with one set for each vertex type, and reset to one empty list per piece on each
    // call that gets here; overlapping calls would overwrite each other's triangles.
    static std::vector<std::vector<V>> lists;
    lists.assign(mPieces.size(), {});
    const TextureLayout layout = Layout();
    for (int i = 0; i < count; ++i) {
        const V tri[3] = {vertex(triangles[i * 3]), vertex(triangles[i * 3 + 1]),
                          vertex(triangles[i * 3 + 2])};
        SplitTriangleOverPieces(tri, layout, lists);
    }
    // Cut triangles end exactly on piece edges, where wrapped addressing with filtering would
    // blend in texels from the opposite side of the piece and show as seams.
    for (DWORD s = 0; s < 2; ++s) {
        SetSS(device, s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        SetSS(device, s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }
    batch.Begin(&device, 100);
    // A draw call takes at most this many vertices (whole triangles).
    constexpr std::size_t kChunk = 30000;
    for (std::size_t p = 0; p < lists.size(); ++p) {
        const std::vector<V>& list = lists[p];
        if (list.empty())
            continue;
        BindTexture(device, 0, mPieces[p].mTexture);
        // As 30000 is a multiple of 3, a chunk boundary falls between triangles: 75000 vertices go
        // out as 30000, 30000 and 15000.
        for (std::size_t first = 0; first < list.size(); first += kChunk) {
            const std::size_t n = std::min(kChunk, list.size() - first);
            V* out = batch.Reserve(int(n));
            if (out == nullptr)
                return;
            std::memcpy(static_cast<void*>(out), list.data() + first, n * sizeof(V));
            // Submitted before the loop binds the next piece's texture, since vertices still
            // waiting in the batch would otherwise be drawn with the wrong one.
            batch.Submit();
        }
    }
    batch.End();
}

// The template body lives in this source file, so other files can link only against the vertex
// types instantiated here; a new vertex type needs its own line.
template void TextureData::DrawTrianglesOf<_D3DTLVERTEX>(ostra::g::d3d::Device&, const D3DApplication&,
                                                         const TriVertex*, int, std::uint32_t, float, float,
                                                         const TexMapping&, const TexMapping&);
template void TextureData::DrawTrianglesOf<_D3DVERTEX>(ostra::g::d3d::Device&, const D3DApplication&,
                                                       const TriVertex*, int, std::uint32_t, float, float,
                                                       const TexMapping&, const TexMapping&);

}  // namespace Lark
