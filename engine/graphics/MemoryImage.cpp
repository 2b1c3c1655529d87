/*
 * Keeps a picture in system memory as plain 32-bit bits, as a packed block, or as a palette with
 * one index per pixel, and converts between these forms on demand. GetBits rebuilds plain bits
 * from whatever form is left, and PurgeBits packs them away again. Whoever writes pixels must call
 * BitsChanged afterwards, which drops the copies that no longer match and leaves the alpha flags
 * to be worked out by AnalyzeAlpha. Premultiplied colours and run-length maps are built when first
 * asked for and kept until the pixels change. An image with an owner is registered with it from
 * construction to destruction.
 */
#include "engine/graphics/MemoryImage.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "base/foundation/profiler.h"
#include "engine/graphics/DrawRecord.h"
#include "engine/graphics/PurgeCompressor.h"

namespace Lark {

namespace {

std::atomic<MemoryImageOwner*> gDefaultOwner{nullptr};

// Clamps the sum of two colour bytes by lookup: 200 + 100 = 300 gives 255. The largest sum, 510,
// is still inside the table.
struct SaturationTable {
    uint8_t mTable[512];
    SaturationTable() {
        for (int i = 0; i < 512; ++i)
            mTable[i] = static_cast<uint8_t>(i < 256 ? i : 255);
    }
};

// Words for width x height pixels plus the guard word; sizes that do not fit in 32 bits of bytes
// are refused as a failed allocation.
size_t PixelWords(int width, int height) {
    // An empty image still gets one word, the guard, so its buffer is a real allocation and
    // PixelCount answers 0.
    if (width <= 0 || height <= 0)
        return 1;
    // Widened before multiplying, since the product could overflow an int. A 4 x 3 image needs 13
    // words; 32768 x 32768 goes over the limit and throws.
    const uint64_t words = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) + 1;
    if (words * 4 > 0xFFFFFFFFull)
        throw std::bad_alloc();
    return static_cast<size_t>(words);
}

size_t PixelCount(int width, int height) {
    return PixelWords(width, height) - 1;
}

// Only the guard word is set. The pixels are uninitialised, and each caller has to fill them.
uint32_t* AllocBits(int width, int height) {
    const size_t words = PixelWords(width, height);
    uint32_t* bits = new uint32_t[words];
    bits[words - 1] = MemoryImage::kGuardWord;
    return bits;
}

// What packing and unpacking the pixels need besides the image, kept by each thread for all its
// images: the coder's state records are large, and a block of an image's size made and dropped at
// every purge would cost fresh memory each time.
struct Scratch {
    purge::CompressState mCompress;
    purge::DecompressState mDecompress;
    std::vector<uint8_t> mBlock;  // only grows
};

// Created at a thread's first packing or unpacking and freed when the thread ends. No two threads
// share one, so it needs no lock.
Scratch& ThreadScratch() {
    thread_local auto scratch = std::make_unique<Scratch>();
    return *scratch;
}

// Null means "this form is not present" throughout the class, so a freed pointer must never keep
// its old value.
template <class T>
void FreeArray(T*& p) {
    delete[] p;
    p = nullptr;
}

// 0 transparent, 1 opaque, 2 translucent.
int AlphaClass(uint32_t pixel) {
    const uint32_t a = pixel >> 24;
    return a == 0 ? 0 : (a == 255 ? 1 : 2);
}

// Per row, each pixel gets the number of pixels left in its run of one class (itself counted),
// capped at 255.
template <class ClassOf>
void EncodeRuns(uint8_t* map, int width, int height, ClassOf classOf) {
    std::vector<int> classes(static_cast<size_t>(width));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = map + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            classes[x] = classOf(static_cast<size_t>(y) * width + x);
        int left = 0;
        for (int x = width - 1; x >= 0; --x) {
            // Going right to left lets each pixel extend the count of its right neighbour: classes
            // 1 1 0 give 2 1 1. Only the stored byte is capped, not the count, so the first pixel
            // of a run of 300 stores 255, and a reader that jumps 255 pixels finds the remaining
            // 45 there.
            left = (x + 1 < width && classes[x + 1] == classes[x]) ? left + 1 : 1;
            row[x] = static_cast<uint8_t>(std::min(left, 255));
        }
    }
}

}  // namespace

MemoryImageOwner* GetDefaultMemoryImageOwner() {
    return gDefaultOwner.load();
}
void SetDefaultMemoryImageOwner(MemoryImageOwner* owner) {
    gDefaultOwner = owner;
}

const uint8_t* GetSaturationTable() {
    // A function-local static is built once, on the first call, even when several threads arrive
    // together.
    static const SaturationTable table;
    return table.mTable;
}

NativePixelFormat NativePixelFormat::Argb8888() {
    return NativePixelFormat{0xFF0000, 0xFF00, 0xFF, 8, 8, 8, 16, 8, 0};
}

// ---- Construction -----------------------------------------------------------------------------

MemoryImage::MemoryImage() : MemoryImage(GetDefaultMemoryImageOwner()) {}

// mOwner has to be set before CommonReset runs, because that call registers the image with it.
MemoryImage::MemoryImage(MemoryImageOwner* owner) : mOwner(owner) {
    CommonReset();
}

// For construction only: the pointers are overwritten without being freed, and the image is added
// to its owner, so a call on an image in use would leak its buffers and register it again.
void MemoryImage::CommonReset() {
    mBits = nullptr;
    mPackedBits = nullptr;
    mColorTable = nullptr;
    mColorIndices = nullptr;
    mNativeAlphaData = nullptr;
    mRLAlphaData = nullptr;
    mRLAdditiveData = nullptr;
    mPackedSize = 0;
    mBitsChangedCount = 0;
    mTextureData = nullptr;
    mD3DFlags = 0;
    mForcedMode = false;
    mHasTrans = false;
    mHasAlpha = false;
    mIsVolatile = false;
    mWantPal = false;
    mBitsChanged = false;
    mPurgeAfterUpload = true;
    if (mOwner != nullptr)
        mOwner->AddMemoryImage(this);
}

MemoryImage::MemoryImage(const MemoryImage& other)
    : Image(other),
      mBitsChangedCount(other.mBitsChangedCount),
      mD3DFlags(other.mD3DFlags),
      mForcedMode(other.mForcedMode),
      mHasTrans(other.mHasTrans),
      mHasAlpha(other.mHasAlpha),
      mIsVolatile(other.mIsVolatile),
      mPurgeAfterUpload(other.mPurgeAfterUpload),
      mWantPal(other.mWantPal),
      mBitsChanged(other.mBitsChanged),
      mOwner(other.mOwner) {
    MemoryImage& source = const_cast<MemoryImage&>(other);
    // A purged source is unpacked for the duration of the copy and purged again at the end, so the
    // copy receives plain bits and never the packed block. A palettised source needs no unpacking,
    // since its palette and indices are copied directly.
    const bool restored = source.mBits == nullptr && source.mColorTable == nullptr;
    if (restored)
        source.GetBits();
    const size_t count = PixelCount(mWidth, mHeight);
    if (source.mBits != nullptr) {
        // One word more than the pixels, so that the guard word comes along.
        mBits = new uint32_t[count + 1];
        std::memcpy(mBits, source.mBits, (count + 1) * 4);
    }
    if (source.mColorTable != nullptr) {
        mColorTable = new uint32_t[256];
        std::memcpy(mColorTable, source.mColorTable, 1024);
    }
    if (source.mColorIndices != nullptr) {
        mColorIndices = new uint8_t[count];
        std::memcpy(mColorIndices, source.mColorIndices, count);
    }
    if (source.mNativeAlphaData != nullptr) {
        // Native data follows the form it was made from: one entry per palette colour for a
        // palettised image, otherwise one per pixel. The run-length maps below have one byte per
        // pixel in both cases.
        const size_t words = source.mColorTable != nullptr ? 256 : count;
        mNativeAlphaData = new uint32_t[words];
        std::memcpy(mNativeAlphaData, source.mNativeAlphaData, words * 4);
        mNativeFormat = source.mNativeFormat;
        mHaveNativeFormat = source.mHaveNativeFormat;
    }
    if (source.mRLAlphaData != nullptr) {
        mRLAlphaData = new uint8_t[count];
        std::memcpy(mRLAlphaData, source.mRLAlphaData, count);
    }
    if (source.mRLAdditiveData != nullptr) {
        mRLAdditiveData = new uint8_t[count];
        std::memcpy(mRLAdditiveData, source.mRLAdditiveData, count);
    }
    if (restored)
        source.PurgeBits();
    if (mOwner != nullptr)
        mOwner->AddMemoryImage(this);
}

MemoryImage::~MemoryImage() {
    // Unregistered first, while the buffers still exist, so that the owner does not list an image
    // that is half torn down.
    if (mOwner != nullptr)
        mOwner->RemoveMemoryImage(this);
    FreeArray(mBits);
    FreeArray(mNativeAlphaData);
    FreeArray(mRLAlphaData);
    FreeArray(mRLAdditiveData);
    FreeArray(mColorIndices);
    FreeArray(mColorTable);
    FreeArray(mPackedBits);
}

// ---- Pixels -------------------------------------------------------------------------------------

uint32_t* MemoryImage::GetBits() {
    // The pointer handed out stays valid only until the bits are purged, replaced or turned into a
    // palette.
    if (mBits != nullptr)
        return mBits;
    // The packed block is kept after unpacking, so purging an unchanged image again costs no
    // compression.
    if (mPackedBits != nullptr) {
        AutoCrit lock(mLock);
        // Another thread may have restored the bits while this one waited.
        if (mBits == nullptr) {
            ostra::ProfileScope scope("MemoryImage::GetBits::qlz_decompressed");
            const size_t count = PixelCount(mWidth, mHeight);
            // Held by a smart pointer until it is complete, so an exception on the way frees it.
            std::unique_ptr<uint32_t[]> bits(AllocBits(mWidth, mHeight));
            const bool ok = Unpack(bits.get(), count);
            if (!ok) {
                // A packed copy that does not give back the image's pixels is useless; the image
                // comes back cleared rather than with part of a picture.
                std::memset(bits.get(), 0, count * 4);
                FreeArray(mPackedBits);
                mPackedSize = 0;
            }
            // Assigned last, because the test at the top of GetBits reads mBits without the lock
            // and must not find a picture that is still being unpacked.
            mBits = bits.release();
        }
        return mBits;
    }
    if (mColorTable != nullptr && mColorIndices != nullptr) {
        // A palettised image: the bits come back from the palette.
        const size_t count = PixelCount(mWidth, mHeight);
        uint32_t* bits = AllocBits(mWidth, mHeight);
        // The palette stays beside the rebuilt bits, as both show the same picture; BitsChanged
        // drops it once the bits are written to.
        for (size_t i = 0; i < count; ++i)
            bits[i] = mColorTable[mColorIndices[i]];
        mBits = bits;
        return mBits;
    }
    const size_t count = PixelCount(mWidth, mHeight);
    uint32_t* bits = AllocBits(mWidth, mHeight);
    // With no other form of the picture and no texture, the image starts as transparent black.
    if (mTextureData == nullptr)
        std::memset(bits, 0, count * 4);
    mBits = bits;
    return mBits;
}

// Reads a purged picture without restoring it: the pixels are unpacked into the caller's buffer
// and mBits stays null. The result points either into scratch or at the image's own bits, so it
// must not be freed, nor used after scratch is resized or the image is purged. The scratch copy
// has no guard word.
const uint32_t* MemoryImage::ReadBitsOnce(std::vector<uint32_t>& scratch) {
    if (mBits == nullptr && mPackedBits != nullptr && mPurgeAfterUpload) {
        AutoCrit lock(mLock);
        if (mBits == nullptr && mPackedBits != nullptr) {
            const size_t count = PixelCount(mWidth, mHeight);
            if (scratch.size() < count)
                scratch.resize(count);
            if (Unpack(scratch.data(), count))
                return scratch.data();
        }
    }
    // A damaged packed copy is dealt with as GetBits deals with it.
    return GetBits();
}

// Needs a packed block, and both callers hold mLock. A block that decodes cleanly to another size
// also counts as a failure: a 4 x 3 image must give exactly 48 bytes.
bool MemoryImage::Unpack(uint32_t* out, size_t count) {
    size_t written = 0;
    return purge::Decompress(mPackedBits, mPackedSize, reinterpret_cast<uint8_t*>(out), count * 4, written,
                             ThreadScratch().mDecompress) &&
           written == count * 4;
}

void MemoryImage::PurgeBits() {
    // Set even when there are no bits to purge, since ReadBitsOnce looks at this flag to decide
    // whether an image should stay packed.
    mPurgeAfterUpload = true;
    if (mBits == nullptr)
        return;
    AutoCrit lock(mLock);
    // Tested again under the lock, because another thread may have purged the image during the
    // wait.
    if (mBits == nullptr)
        return;
    // A block left from an earlier purge is reused as it is. This relies on BitsChanged having
    // been called after every write; otherwise the old picture would come back.
    if (mPackedBits == nullptr) {
        ostra::ProfileScope scope("MemoryImage::PurgeBits:qlz_compress");
        const size_t raw = PixelCount(mWidth, mHeight) * 4;
        // An empty picture, or one too large for the coder's 32-bit sizes, keeps its plain bits,
        // and the cleared flag stops it from being treated as purgeable.
        if (raw == 0 || raw > 0xFFFFFFFFu - purge::kOutputSlack) {
            mPurgeAfterUpload = false;
            return;
        }
        // The block is made in this thread's scratch buffer, which only grows: the image keeps a
        // copy of the exact size.
        Scratch& scratch = ThreadScratch();
        if (scratch.mBlock.size() < purge::CompressBound(raw))
            scratch.mBlock.resize(purge::CompressBound(raw));
        const size_t packed = purge::Compress(reinterpret_cast<const uint8_t*>(mBits), raw,
                                              scratch.mBlock.data(), scratch.mCompress);
        // Packing that gives nothing, or more bytes than the pixels take, is discarded and the
        // bits stay.
        if (packed == 0 || packed > raw) {
            mPurgeAfterUpload = false;
            return;
        }
        // Allocated before the bits are freed, so a failed allocation leaves the picture intact.
        mPackedBits = new uint8_t[packed];
        std::memcpy(mPackedBits, scratch.mBlock.data(), packed);
        mPackedSize = static_cast<uint32_t>(packed);
    }
    FreeArray(mBits);
    // With a texture attached the palette goes as well; the packed block alone is enough for
    // GetBits to restore the picture.
    if (mTextureData != nullptr) {
        FreeArray(mColorIndices);
        FreeArray(mColorTable);
    }
}

void MemoryImage::BitsChanged() {
    // The packed block is stale only when plain bits exist to replace it. Without them it may be
    // the only copy of the picture, so it is kept; the same holds for the palette below.
    if (mBits != nullptr && mPackedBits != nullptr) {
        FreeArray(mPackedBits);
        mPackedSize = 0;
    }
    if (mBits != nullptr && mColorTable != nullptr) {
        // The bits now hold the picture; a palette made from the old pixels would contradict them.
        FreeArray(mColorIndices);
        FreeArray(mColorTable);
    }
    ++mBitsChangedCount;
    mBitsChanged = true;
    FreeDerivedBuffers();
}

void MemoryImage::AnalyzeAlpha() {
    // Scans at most once per change, and never after SetAlphaFlags has fixed the answer.
    if (!mBitsChanged || mForcedMode)
        return;
    const auto scan = [this](const uint32_t* pixels, size_t count) {
        mHasTrans = false;
        mHasAlpha = false;
        // Stops as soon as both kinds of alpha have been seen, as nothing further can alter the
        // flags.
        for (size_t i = 0; i < count && !(mHasTrans && mHasAlpha); ++i) {
            const uint32_t a = pixels[i] >> 24;
            if (a == 0)
                mHasTrans = true;
            else if (a != 255)
                mHasAlpha = true;
        }
    };
    if (mBits != nullptr) {
        scan(mBits, PixelCount(mWidth, mHeight));
    } else if (mColorTable != nullptr) {
        // The 256 palette entries stand for all the pixels, which spares a pass over the indices.
        scan(mColorTable, 256);
    } else {
        // With neither bits nor palette at hand the flags take fixed values; a packed copy is not
        // unpacked for the scan.
        mHasTrans = true;
        mHasAlpha = false;
    }
    mBitsChanged = false;
}

void MemoryImage::SetAlphaFlags(bool hasTrans, bool hasAlpha) {
    // From here on AnalyzeAlpha returns early, so later pixel changes leave these flags as given.
    mForcedMode = true;
    mHasTrans = hasTrans;
    mHasAlpha = hasAlpha;
}

void MemoryImage::SetVolatile(bool isVolatile) {
    mIsVolatile = isVolatile;
}

void MemoryImage::Create(int width, int height) {
    PixelWords(width, height);  // refuses sizes beyond 32 bits before anything changes
    DrawRecord::ImageGone(this);
    FreeArray(mBits);
    FreeArray(mColorIndices);
    FreeArray(mColorTable);
    if (mPackedBits != nullptr) {
        // The packed copy holds the old picture; it must not come back at the new size.
        FreeArray(mPackedBits);
        mPackedSize = 0;
    }
    mWidth = std::max(width, 0);
    mHeight = std::max(height, 0);
    mPurgeAfterUpload = false;
    // Both flags hold the cautious answer until AnalyzeAlpha next scans the pixels.
    mHasTrans = true;
    mHasAlpha = true;
    // Every stored form has been freed by now, so FreeDerivedBuffers, reached through this call,
    // has GetBits allocate the bits at the new size.
    BitsChanged();
}

void MemoryImage::SetBits(const uint32_t* bits, int width, int height, bool analyze) {
    // Handing the image its own buffer returns without reporting anything, so a caller that wrote
    // into that buffer must call BitsChanged itself.
    if (bits != nullptr && bits == mBits)
        return;
    // Computed first because it throws for sizes that are too large, and at this point the old
    // picture is still whole.
    const size_t count = PixelCount(width, height);
    FreeArray(mColorTable);
    FreeArray(mColorIndices);
    // A picture of the same size is copied into the existing buffer, which saves an allocation.
    if (width != mWidth || height != mHeight || mBits == nullptr) {
        FreeArray(mBits);
        mBits = AllocBits(width, height);
        mWidth = std::max(width, 0);
        mHeight = std::max(height, 0);
    }
    if (bits != nullptr)
        std::memcpy(mBits, bits, count * 4);
    else
        std::memset(mBits, 0, count * 4);
    PixelsReplaced(count, analyze);
}

// Takes ownership of bits, which must come from new[], hold width x height + 1 words and not be
// the image's current buffer, since that is freed here. If the size is refused by an exception,
// the caller still owns them.
void MemoryImage::AdoptBits(uint32_t* bits, int width, int height, bool analyze) {
    const size_t count = PixelCount(width, height);
    FreeArray(mColorTable);
    FreeArray(mColorIndices);
    FreeArray(mBits);
    mBits = bits;
    mWidth = std::max(width, 0);
    mHeight = std::max(height, 0);
    PixelsReplaced(count, analyze);
}

void MemoryImage::PixelsReplaced(size_t count, bool analyze) {
    // Index count is the word just past the last pixel, which is why both callers provide one word
    // more than the picture needs.
    mBits[count] = kGuardWord;
    if (mPackedBits != nullptr) {
        FreeArray(mPackedBits);
        mPackedSize = 0;
    }
    BitsChanged();
    // Without this the image stays marked as changed, and the scan happens when the flags are next
    // needed.
    if (analyze)
        AnalyzeAlpha();
}

void MemoryImage::do_lock(Lock* lock, const Rect& rect, int mode) {
    (void)mode;
    // The lock covers only the part inside the image, so callers should look at mRect. In a 100 x
    // 50 image, Rect(90, -5, 20, 10) becomes (90, 0, 10, 5), mBits points at pixel 90 and the
    // pitch is 400 bytes.
    const Rect cut = rect.Intersection(Rect(0, 0, mWidth, mHeight));
    lock->mRect = cut;
    lock->mPitch = mWidth * 4;
    // Leaves mBits null, so IsLocked is false and the destructor skips the unlock.
    if (!cut.HasArea())
        return;
    uint32_t* bits = GetBits();
    lock->mBits = bits + static_cast<size_t>(cut.mY) * mWidth + cut.mX;
}

void MemoryImage::do_unlock(Lock* lock) {
    // A read lock keeps the packed block and the derived buffers, which still match the pixels.
    if (lock->mMode == kLockRead)
        return;
    BitsChanged();
    AnalyzeAlpha();
}

Color MemoryImage::do_get_pixel(int x, int y) {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return Color(0u);
    // An attached texture answers first, so reading one pixel does not unpack the whole picture.
    if (mTextureData != nullptr)
        return Color(mTextureData->ReadPixel(x, y));
    return Color(GetBits()[static_cast<size_t>(y) * mWidth + x]);
}

void MemoryImage::ClearRect(const Rect& rect) {
    const Rect cut = rect.Intersection(Rect(0, 0, mWidth, mHeight));
    if (cut.HasArea()) {
        uint32_t* bits = GetBits();
        for (int y = cut.mY; y < cut.mY + cut.mHeight; ++y)
            std::memset(bits + static_cast<size_t>(y) * mWidth + cut.mX, 0,
                        static_cast<size_t>(cut.mWidth) * 4);
    }
    // Reported even when the rectangle misses the image, so the derived buffers are dropped in
    // that case too.
    BitsChanged();
}

void MemoryImage::Clear() {
    // Going through GetBits makes sure that plain bits exist, which BitsChanged requires before it
    // drops a packed block or palette.
    uint32_t* bits = GetBits();
    std::memset(bits, 0, PixelCount(mWidth, mHeight) * 4);
    BitsChanged();
}

int64_t MemoryImage::GetMemorySize() {
    // Palette, indices, derived buffers and file path are left out of the sum.
    int64_t size = static_cast<int64_t>(sizeof(MemoryImage));
    if (mParent)
        return size;
    if (mBits != nullptr)
        size += static_cast<int64_t>(mWidth) * mHeight * 4;
    if (mPackedBits != nullptr)
        size += mPackedSize;
    if (mTextureData != nullptr)
        size += mTextureData->GetTextureBytes();
    return size;
}

// ---- Derived buffers ---------------------------------------------------------------------------

uint32_t* MemoryImage::GetNativeAlphaData(const NativePixelFormat& format) {
    // The cached data is good only for the format it was packed in; a request for another format
    // rebuilds it.
    if (mNativeAlphaData != nullptr && mHaveNativeFormat && mNativeFormat == format)
        return mNativeAlphaData;
    FreeArray(mNativeAlphaData);
    AnalyzeAlpha();
    const uint32_t* source;
    size_t count;
    // For a palettised image only the 256 colours are converted, and the result has to be indexed
    // through mColorIndices.
    if (mColorTable != nullptr) {
        source = mColorTable;
        count = 256;
    } else {
        source = GetBits();
        count = PixelCount(mWidth, mHeight);
    }
    const auto pack = [](uint32_t c, uint32_t a, int bits, int shift, uint32_t mask) {
        // Premultiplies with a + 1 so that alpha 255 leaves the channel unchanged and alpha 0
        // gives 0. A channel of 200 at alpha 127 becomes 200 x 128 / 256 = 100; in a 5-bit field
        // that is cut to 100 >> 3 = 12 and then moved into place, to the right when the shift is
        // negative.
        const uint32_t scaled = c * (a + 1) / 256;
        const uint32_t cut = bits >= 8 ? scaled : scaled >> (8 - bits);
        return (shift >= 0 ? cut << shift : cut >> -shift) & mask;
    };
    uint32_t* data = new uint32_t[std::max<size_t>(count, 1)];
    for (size_t i = 0; i < count; ++i) {
        const uint32_t p = source[i];
        const uint32_t a = p >> 24;
        data[i] = (a << 24) | pack((p >> 16) & 0xFF, a, format.mRedBits, format.mRedShift, format.mRedMask) |
                  pack((p >> 8) & 0xFF, a, format.mGreenBits, format.mGreenShift, format.mGreenMask) |
                  pack(p & 0xFF, a, format.mBlueBits, format.mBlueShift, format.mBlueMask);
    }
    mNativeAlphaData = data;
    mNativeFormat = format;
    mHaveNativeFormat = true;
    return mNativeAlphaData;
}

uint8_t* MemoryImage::GetRLAlphaData() {
    if (mRLAlphaData != nullptr)
        return mRLAlphaData;
    AnalyzeAlpha();
    const size_t count = PixelCount(mWidth, mHeight);
    uint8_t* map = new uint8_t[std::max<size_t>(count, 1)];
    // The palette case has to come first: native data of a palettised image has 256 entries and
    // cannot be indexed by pixel.
    if (mColorTable != nullptr && mColorIndices != nullptr) {
        const uint32_t* palette = mColorTable;
        const uint8_t* indices = mColorIndices;
        EncodeRuns(map, mWidth, mHeight, [&](size_t i) { return AlphaClass(palette[indices[i]]); });
    } else {
        // The native alpha data keeps the alpha byte unchanged, so either source classifies alike.
        const uint32_t* pixels = mNativeAlphaData != nullptr ? mNativeAlphaData : GetBits();
        EncodeRuns(map, mWidth, mHeight, [&](size_t i) { return AlphaClass(pixels[i]); });
    }
    mRLAlphaData = map;
    return mRLAlphaData;
}

uint8_t* MemoryImage::GetRLAdditiveData(const NativePixelFormat& format) {
    if (mRLAdditiveData != nullptr)
        return mRLAdditiveData;
    const uint32_t* native = GetNativeAlphaData(format);
    const size_t count = PixelCount(mWidth, mHeight);
    uint8_t* map = new uint8_t[std::max<size_t>(count, 1)];
    // Pixels are divided into those whose premultiplied colour is black, which add nothing in an
    // additive draw, and the rest. Fully transparent pixels fall into the black class whatever
    // their colour.
    if (mColorTable != nullptr && mColorIndices != nullptr) {
        const uint8_t* indices = mColorIndices;
        EncodeRuns(map, mWidth, mHeight,
                   [&](size_t i) { return (native[indices[i]] & 0xFFFFFF) != 0 ? 1 : 0; });
    } else {
        EncodeRuns(map, mWidth, mHeight, [&](size_t i) { return (native[i] & 0xFFFFFF) != 0 ? 1 : 0; });
    }
    mRLAdditiveData = map;
    return mRLAdditiveData;
}

void MemoryImage::FreeDerivedBuffers() {
    // Makes sure that the image still has a source for its pixels before the derived data goes; if
    // bits, indices and packed block are all missing, GetBits creates the bits.
    if (mBits == nullptr && mColorIndices == nullptr && mPackedBits == nullptr)
        GetBits();
    FreeArray(mNativeAlphaData);
    mHaveNativeFormat = false;
    FreeArray(mRLAlphaData);
    FreeArray(mRLAdditiveData);
}

// Keeps the alpha run map, unlike FreeDerivedBuffers, because alpha classes do not depend on the
// native pixel format.
void MemoryImage::FreeNativeBuffers() {
    if (mBits == nullptr && mColorIndices == nullptr && mPackedBits == nullptr)
        GetBits();
    FreeArray(mNativeAlphaData);
    mHaveNativeFormat = false;
    FreeArray(mRLAdditiveData);
}

void MemoryImage::FreeTextures() {
    if (mOwner != nullptr)
        mOwner->FreeImageTextures(this);
}

void MemoryImage::FreeAllBuffers() {
    FreeDerivedBuffers();
    FreeTextures();
}

void MemoryImage::RestorePalletized() {
    // The wish outlives the palette: after BitsChanged has dropped it, this builds a new one from
    // the new pixels.
    if (mWantPal)
        Palletize();
}

bool MemoryImage::Palletize() {
    // Settles the flags before the bits give way to a palette, whose unused entries are zero and
    // would be scanned as transparent.
    AnalyzeAlpha();
    if (mColorTable != nullptr)
        return true;
    const uint32_t* bits = GetBits();
    if (bits == nullptr)
        return false;
    const size_t count = PixelCount(mWidth, mHeight);
    // Both arrays belong to smart pointers until the conversion succeeds, so giving up halfway
    // frees them and leaves the picture as it was.
    std::unique_ptr<uint8_t[]> indices(new uint8_t[std::max<size_t>(count, 1)]);
    std::unique_ptr<uint32_t[]> palette(new uint32_t[256]());
    // Sorted (value, index) pairs of the colours seen so far.
    std::vector<std::pair<uint32_t, uint8_t>> seen;
    seen.reserve(256);
    int colours = 0;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t value = bits[i];
        // Finds the colour by binary search, while its index follows the order of first
        // appearance. Pixels B A B, with A below B, give indices 0 1 0, although the list is
        // sorted as A, B.
        auto it = std::lower_bound(seen.begin(), seen.end(), std::make_pair(value, uint8_t{0}),
                                   [](const auto& a, const auto& b) { return a.first < b.first; });
        if (it == seen.end() || it->first != value) {
            // A 257th colour cannot be numbered in one byte. Clearing mWantPal keeps
            // RestorePalletized from repeating the attempt.
            if (colours == 256) {
                mWantPal = false;
                return false;
            }
            palette[colours] = value;
            it = seen.insert(it, {value, static_cast<uint8_t>(colours)});
            ++colours;
        }
        indices[i] = it->second;
    }
    mColorTable = palette.release();
    mColorIndices = indices.release();
    FreeArray(mBits);
    // Native data made from the bits has one entry per pixel, but readers of a palettised image
    // expect one per colour, so it has to be rebuilt. The run-length maps are per pixel either way
    // and stay.
    FreeArray(mNativeAlphaData);
    mHaveNativeFormat = false;
    mWantPal = true;
    return true;
}

}  // namespace Lark
