// Lark::MemoryImage: an image whose pixels live in memory as 32-bit 0xAARRGGBB words (or, after
// Palletize, as a 256-colour palette and one index byte per pixel), drawn into by the software
// blitters. It also keeps what the Direct3D layer needs: a change count that tells when textures
// must be rebuilt, the layer's per-image texture record, and a compressed copy of the pixels so
// that the bits can be dropped while a texture holds the picture (PurgeBits) and recreated on
// demand (GetBits).
//
// Ownership: the image owns its bits, packed copy, palette, indices and derived buffers. The
// texture record belongs to the Direct3D layer. The image's owner (MemoryImageOwner, normally the
// application) lists every memory image and drops its textures when it goes.
//
// Threads: PurgeBits and the restore in GetBits run under the image's own lock, so two threads may
// restore one purged image at once; drawing and locking take no lock.
//
// Failures: buffer sizes are computed in 64 bits; a size that does not fit in 32 bits throws
// std::bad_alloc, as any failed allocation does. Blits and fills cut their rectangles to both
// images and never touch memory outside them.
#pragma once

#include <cstdint>
#include <vector>

#include "base/util/Utilities.h"
#include "engine/graphics/Image.h"

namespace Lark {

class MemoryImage;

// What a memory image needs of its owning application: the set of all memory images and the
// Direct3D interface's texture drop. The application core implements it and installs itself with
// SetDefaultMemoryImageOwner; until then images made without an owner belong to none.
class MemoryImageOwner {
public:
    virtual ~MemoryImageOwner() = default;
    virtual void AddMemoryImage(MemoryImage* image) = 0;
    // Erases the image from the set and drops its textures.
    virtual void RemoveMemoryImage(MemoryImage* image) = 0;
    // Drops the image's textures only.
    virtual void FreeImageTextures(MemoryImage* image) = 0;
};

// The owner that default-constructed memory images register with; null at start.
MemoryImageOwner* GetDefaultMemoryImageOwner();
void SetDefaultMemoryImageOwner(MemoryImageOwner* owner);

// The saturation table of additive drawing: entry i holds i below 256 and 255 from 256 to 511.
const uint8_t* GetSaturationTable();

// The Direct3D layer's per-image texture record, as a memory image sees it. The layer derives its
// record from this and stores it in mTextureData.
class ImageTextureData {
public:
    virtual ~ImageTextureData() = default;
    // The pixel (x, y) read back from the texture piece covering it, as 0xAARRGGBB.
    virtual uint32_t ReadPixel(int x, int y) = 0;
    // Bytes held by the textures.
    virtual int64_t GetTextureBytes() = 0;
};

// The packing of native alpha data: per colour channel the mask, bit count and shift of the
// destination format. Alpha stays in the top byte.
struct NativePixelFormat {
    uint32_t mRedMask, mGreenMask, mBlueMask;
    int mRedBits, mGreenBits, mBlueBits;
    int mRedShift, mGreenShift, mBlueShift;

    bool operator==(const NativePixelFormat&) const = default;
    // 8-8-8 at 16, 8, 0 (the identity packing of 0xAARRGGBB).
    static NativePixelFormat Argb8888();
};

class MemoryImage : public Image {
public:
    // Registers with the default owner (none when it is null).
    MemoryImage();
    // Registers with the given owner (none when null).
    explicit MemoryImage(MemoryImageOwner* owner);
    // Copies pixels in every form the other image holds; restores a purged source first and purges
    // it again afterwards.
    MemoryImage(const MemoryImage& other);
    MemoryImage& operator=(const MemoryImage&) = delete;
    ~MemoryImage() override;

    // ---- Slots of Image -------------------------------------------------------------------------

    int64_t GetMemorySize() override;
    void do_lock(Lock* lock, const Rect& rect, int mode) override;
    void do_unlock(Lock* lock) override;
    Color do_get_pixel(int x, int y) override;
    void FillRect(const Rect& rect, const Color& color, int drawMode) override;
    // Sets the rectangle (cut to the image) to transparent black.
    void ClearRect(const Rect& rect) override;
    void DrawLine(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void DrawLineAA(double x1, double y1, double x2, double y2, const Color& color, int drawMode) override;
    void FillSpansWithCoverage(const Span* spans, int count, const Color& color, const uint8_t* coverage,
                               int mapX, int mapY, int mapStride) override;
    void Blt(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
    void BltF(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
              int drawMode) override;
    void BltRotated(Image* src, float x, float y, const Rect& srcRect, const Rect& clip, const Color& color,
                    int drawMode, double angle, float centerX, float centerY) override;
    void StretchBlt(Image* src, const Rect& destRect, const Rect& srcRect, const Rect& clip,
                    const Color& color, int drawMode, bool fastStretch) override;
    void BltMatrix(Image* src, float x, float y, const Matrix3& matrix, const Rect& clip, const Color& color,
                   int drawMode, const Rect& srcRect, bool linearFilter) override;
    void BltTrianglesTex(Image* src, const TriVertex* triangles, int count, const Rect& clip,
                         const Color& color, int drawMode, float offsetX, float offsetY,
                         bool linearFilter) override;
    void BltMirror(Image* src, int x, int y, const Rect& srcRect, const Color& color, int drawMode) override;
    // Frees the bits and sets the size; the image becomes fully transparent (its pixels come into
    // being, cleared, at the next GetBits).
    void Create(int width, int height) override;

    // ---- Slots of its own, in table order -------------------------------------------------------

    // The pixels premultiplied by alpha and packed in the format (256 words for a palettised
    // image); cached until the next change.
    virtual uint32_t* GetNativeAlphaData(const NativePixelFormat& format);
    // Per row, the number of pixels left in the run of one alpha class (0, 255, other) counting
    // the pixel itself, capped at 255; cached until the next change.
    virtual uint8_t* GetRLAlphaData();
    // The same runs over "colour bits zero or not" of the native alpha data.
    virtual uint8_t* GetRLAdditiveData(const NativePixelFormat& format);
    // Keeps a compressed copy and frees the bits (when that makes the image smaller).
    virtual void PurgeBits();
    virtual void FreeDerivedBuffers();
    virtual void FreeTextures();
    virtual void FreeAllBuffers();
    virtual void RestorePalletized();
    // Every pixel change ends here: raises the change count, marks the alpha analysis stale, drops
    // the derived buffers and a packed copy that the bits have outdated.
    virtual void BitsChanged();
    virtual void AnalyzeAlpha();
    virtual void FreeNativeBuffers();
    virtual void Clear();
    // Copies width x height pixels in; nothing when the pixels are the image's own.
    virtual void SetBits(const uint32_t* bits, int width, int height, bool analyze = true);
    // Takes over width x height pixels followed by one spare word, allocated with new[]: the
    // image owns them from now on, as SetBits would have left a copy.
    void AdoptBits(uint32_t* bits, int width, int height, bool analyze = true);
    // The pixels, restored from the packed copy or allocated (cleared) when needed; null only for
    // an image of no pixels.
    virtual uint32_t* GetBits();
    // The pixels for one read right away (a texture upload): the bits when the image has them;
    // when only the packed copy holds them and the image is purged after each upload, that copy
    // unpacked into `scratch` (grown to fit, never shrunk), and the image stays purged. Otherwise
    // GetBits(). Valid until the image or `scratch` changes.
    const uint32_t* ReadBitsOnce(std::vector<uint32_t>& scratch);
    virtual void SetAlphaFlags(bool hasTrans, bool hasAlpha);
    virtual void SetVolatile(bool isVolatile);
    // Turns the pixels into a palette and indices; false when there are more than 256 colours
    // (the bits are then untouched).
    virtual bool Palletize();

    // ---- Non-virtual helpers --------------------------------------------------------------------

    uint32_t* GetPalette() const { return mColorTable; }
    uint8_t* GetColorIndices() const { return mColorIndices; }
    bool HasTrans() const { return mHasTrans; }
    bool HasAlpha() const { return mHasAlpha; }
    MemoryImageOwner* GetOwner() const { return mOwner; }

    // ---- Fields ---------------------------------------------------------------------------------

    CriticalSection mLock;
    uint32_t* mBits = nullptr;       // width x height + 1 words (a guard word after the pixels)
    uint8_t* mPackedBits = nullptr;  // the compressed copy
    int mBitsChangedCount = 0;
    uint32_t mPackedSize = 0;
    ImageTextureData* mTextureData = nullptr;  // the Direct3D layer's
    uint32_t mD3DFlags = 0;
    uint32_t* mColorTable = nullptr;   // 256 words
    uint8_t* mColorIndices = nullptr;  // width x height bytes
    bool mForcedMode = false;
    bool mHasTrans = false;
    bool mHasAlpha = false;
    bool mIsVolatile = false;
    bool mPurgeAfterUpload = true;
    bool mWantPal = false;  // palletized
    uint32_t* mNativeAlphaData = nullptr;
    uint8_t* mRLAlphaData = nullptr;
    uint8_t* mRLAdditiveData = nullptr;
    bool mBitsChanged = false;
    MemoryImageOwner* mOwner = nullptr;

    // The value written after the last pixel of every allocation of the bits.
    static constexpr uint32_t kGuardWord = 0xDEADBEEF;

private:
    void CommonReset();
    // After new pixels of count words went in: the guard word after them, the packed copy of the
    // old ones gone, the change counted and (with analyze) the alpha flags read again.
    void PixelsReplaced(size_t count, bool analyze);
    // Unpacks the packed copy into count words at out; false when it does not give exactly them.
    // Under mLock.
    bool Unpack(uint32_t* out, size_t count);
    NativePixelFormat mNativeFormat{};  // the format mNativeAlphaData is packed in
    bool mHaveNativeFormat = false;
};

}  // namespace Lark
