/*
 * Checks how a MemoryImage keeps its pixels through purging, restoring, palettes, locks and
 * copies. A purge swaps the plain pixels for a packed copy, and GetBits brings them back, so most
 * tests build an image from known pixels, purge or change it, and compare what comes back. Some
 * also look at the buffer pointers directly, to tell a real purge or a reused packed copy from one
 * that merely gives the right pixels. Code that writes through the raw pointer has to call
 * BitsChanged afterwards, while a write lock reports the change by itself when it is released.
 */
#include "engine/graphics/MemoryImage.h"
#include "tests/support/memory_images.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <thread>
#include <vector>

namespace {

using Lark::Color;
using Lark::MemoryImage;
using Lark::Rect;
using test_support::FilledImage;
using test_support::MakeImage;

// Records what the image asks of its owner.
class Owner : public Lark::MemoryImageOwner {
public:
    // The set holds plain pointers and owns nothing, so the owner must outlive its images, whose
    // destructors call back to remove themselves.
    void AddMemoryImage(MemoryImage* image) override { mImages.insert(image); }
    void RemoveMemoryImage(MemoryImage* image) override { mImages.erase(image); }
    void FreeImageTextures(MemoryImage*) override { ++mTextureDrops; }
    std::set<MemoryImage*> mImages;
    int mTextureDrops = 0;
};

TEST(MemoryImage, RegistersWithItsOwner) {
    Owner owner;
    {
        MemoryImage a(&owner);
        // A copy registers with the owner of its source, which makes two entries.
        MemoryImage b(a);
        EXPECT_EQ(owner.mImages.size(), 2u);
        a.FreeAllBuffers();
        EXPECT_EQ(owner.mTextureDrops, 1);
    }
    EXPECT_TRUE(owner.mImages.empty());
}

TEST(MemoryImage, PurgeAndRestoreGiveBackExactPixels) {
    const int size = 1024;
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size);
    // A fixed seed gives the same pixels on every run, so a failure can be repeated.
    std::mt19937 gen(11);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // Flat areas with noise in some rows, as pictures have.
        pixels[i] = (i / size) % 7 == 0 ? gen() : 0xFF000000u | static_cast<uint32_t>((i / 97) * 0x010203);
    }
    auto image = MakeImage(size, size, pixels);
    image->PurgeBits();
    ASSERT_EQ(image->mBits, nullptr);
    ASSERT_NE(image->mPackedBits, nullptr);
    const uint32_t packedSize = image->mPackedSize;
    const uint32_t* restored = image->GetBits();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(restored, restored + pixels.size()), pixels);
    // The buffer is one word longer than the picture, and a restore has to write the guard word
    // there again.
    EXPECT_EQ(restored[pixels.size()], MemoryImage::kGuardWord);
    // The packed copy survives the restore, so a second purge does not compress again.
    ASSERT_NE(image->mPackedBits, nullptr);
    // The address is kept because equal contents would not show whether the second purge packed
    // again; the same pointer and size do.
    const uint8_t* packed = image->mPackedBits;
    image->PurgeBits();
    EXPECT_EQ(image->mBits, nullptr);
    EXPECT_EQ(image->mPackedBits, packed);
    EXPECT_EQ(image->mPackedSize, packedSize);
}

TEST(MemoryImage, IncompressibleImageKeepsItsBits) {
    std::vector<uint32_t> pixels(64 * 64);
    std::mt19937 gen(3);
    for (auto& p : pixels)
        p = gen();
    auto image = MakeImage(64, 64, pixels);
    // Random pixels do not get smaller when packed, so the purge gives up: the plain pixels stay,
    // no packed copy is kept, and the image is not marked for purging after an upload.
    image->PurgeBits();
    EXPECT_NE(image->mBits, nullptr);
    EXPECT_EQ(image->mPackedBits, nullptr);
    EXPECT_FALSE(image->mPurgeAfterUpload);
}

TEST(MemoryImage, ChangeDropsThePackedCopy) {
    auto image = FilledImage(32, 32, 0xFF112233);
    image->PurgeBits();
    image->GetBits();
    image->FillRect(Rect(0, 0, 1, 1), Color(0u), 0);  // alpha 0: unchanged pixels, still a change
    EXPECT_EQ(image->mPackedBits, nullptr);
    // The image cannot notice a write through this pointer. BitsChanged has to follow the write,
    // and the purge has to come after both, for the new pixel to be in the packed copy.
    image->GetBits()[0] = 0xFF445566;
    image->BitsChanged();
    image->PurgeBits();
    EXPECT_EQ(image->GetBits()[0], 0xFF445566u);
}

TEST(MemoryImage, CreateOnAPurgedImageDoesNotBringTheOldPictureBack) {
    auto image = FilledImage(16, 16, 0xFF00FF00);
    image->PurgeBits();
    // The packed copy holds 256 pixels of the old picture and the new size needs 1600. Create must
    // drop that copy, or the next GetBits would unpack the old picture into the new image.
    image->Create(40, 40);
    const uint32_t* bits = image->GetBits();
    for (int i = 0; i < 40 * 40; ++i)
        ASSERT_EQ(bits[i], 0u) << i;
}

TEST(MemoryImage, SizesBeyond32BitsAreRefused) {
    MemoryImage image(nullptr);
    // 70000 x 70000 is 4.9 billion pixels, more than 32 bits can count. The width stays 0, so a
    // refused size leaves the image as it was.
    EXPECT_THROW(image.Create(70000, 70000), std::bad_alloc);
    EXPECT_EQ(image.GetWidth(), 0);
    // Here the pixel count, 1,073,807,360, still fits in 32 bits, but four bytes for each give
    // 4,295,229,440, just over 2^32. The size has to be refused before the null pixel pointer is
    // read.
    EXPECT_THROW(image.SetBits(nullptr, 65536, 16385, false), std::bad_alloc);
}

TEST(MemoryImage, AlphaAnalysis) {
    struct Case {
        std::vector<uint32_t> pixels;
        bool trans, alpha;
    };
    // Alpha 0 sets the first flag and alpha 1 to 254 sets the second. The last case has one pixel
    // of each kind and sits on the lower border, with alpha 1 already counting as translucent.
    const Case cases[] = {
        {{0xFF000000, 0xFFFFFFFF}, false, false},
        {{0xFF000000, 0x00FFFFFF}, true, false},
        {{0x80000000, 0xFFFFFFFF}, false, true},
        {{0x00000000, 0x01FFFFFF}, true, true},
    };
    for (const Case& c : cases) {
        auto image = MakeImage(2, 1, c.pixels);
        EXPECT_EQ(image->mHasTrans, c.trans);
        EXPECT_EQ(image->mHasAlpha, c.alpha);
    }
    // Forced flags are not overwritten by the analysis.
    auto image = MakeImage(2, 1, {0x00000000, 0x80000000});
    image->SetAlphaFlags(false, false);
    image->BitsChanged();
    image->AnalyzeAlpha();
    EXPECT_FALSE(image->mHasTrans);
    EXPECT_FALSE(image->mHasAlpha);
}

TEST(MemoryImage, RunLengthAlphaMap) {
    // Row 0: 300 transparent pixels; row 1: opaque, translucent, opaque runs.
    std::vector<uint32_t> pixels(600, 0);
    for (int x = 0; x < 300; ++x)
        pixels[300 + x] = x < 5 ? 0xFF000000u : (x < 8 ? 0x80000000u : 0xFF101010u);
    auto image = MakeImage(300, 2, pixels);
    // Each entry tells how many pixels from here to the right, within the row, are of the same
    // kind: transparent, translucent or opaque. Counts stop at 255, so in a row of 300 equal
    // pixels columns 0 to 45 read 255, and column 46 is the first to show its true count, 254.
    const uint8_t* map = image->GetRLAlphaData();
    for (int x = 0; x < 46; ++x)
        ASSERT_EQ(map[x], 255) << x;
    for (int x = 46; x < 300; ++x)
        ASSERT_EQ(map[x], 300 - x) << x;
    // Five opaque pixels count down from 5, three translucent ones from 3, and the last opaque run
    // of 292 starts at the cap. The differing colours of the opaque pixels do not matter, only
    // their alpha.
    const uint8_t row1[] = {5, 4, 3, 2, 1, 3, 2, 1, 255};
    for (int x = 0; x < 9; ++x)
        EXPECT_EQ(map[300 + x], row1[x]) << x;
    EXPECT_EQ(map[599], 1);
    // Width 1: all ones.
    auto narrow = MakeImage(1, 3, {0, 0xFF000000, 0x10000000});
    const uint8_t* m = narrow->GetRLAlphaData();
    EXPECT_EQ(m[0] + m[1] + m[2], 3);
}

TEST(MemoryImage, PalletizeUpTo256Colours) {
    for (int colours : {1, 255, 256, 257}) {
        std::vector<uint32_t> pixels(600);
        // 7 has no factor in common with 255, 256 or 257, so 600 pixels reach all the colours. The
        // 257th is 256 x 0x10101 = 0x1010100; its top bit vanishes under the alpha and leaves
        // 0xFF010100, which is no grey and so differs from the other 256.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = 0xFF000000u | static_cast<uint32_t>((i * 7) % colours) * 0x10101;
        auto image = MakeImage(30, 20, pixels);
        const bool ok = image->Palletize();
        EXPECT_EQ(ok, colours <= 256) << colours;
        // A refused conversion must leave the image usable: pixels unchanged and no colour table
        // left behind.
        if (!ok) {
            ASSERT_NE(image->mBits, nullptr);
            EXPECT_EQ(std::vector<uint32_t>(image->mBits, image->mBits + 600), pixels);
            EXPECT_EQ(image->mColorTable, nullptr);
            continue;
        }
        EXPECT_EQ(image->mBits, nullptr);
        // These reads come before GetBits on purpose, while the plain pixels are gone and the
        // colours have to be looked up in the palette.
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ(image->GetPixel(i % 30, i / 30).ToUInt(), pixels[i]);
        // The pixels come back from the palette when they are asked for.
        const uint32_t* bits = image->GetBits();
        EXPECT_EQ(std::vector<uint32_t>(bits, bits + 600), pixels);
    }
}

TEST(MemoryImage, LockModesAndChangeCount) {
    auto image = FilledImage(4, 4, 0xFF000000);
    const int before = image->mBitsChangedCount;
    {
        Lark::Image::Lock lock(image.get(), Rect(1, 1, 2, 2), Lark::Image::kLockRead);
        ASSERT_TRUE(lock.IsLocked());
        // The pitch is in bytes and spans a full image row, 4 pixels x 4 bytes, not the 2 pixels
        // of the locked rectangle.
        EXPECT_EQ(lock.mPitch, 16);
    }
    EXPECT_EQ(image->mBitsChangedCount, before);
    {
        Lark::Image::Lock lock(image.get(), Rect(1, 1, 2, 2), Lark::Image::kLockWrite);
        // Rows and columns count from the corner of the locked rectangle, so this is image pixel
        // (2, 2), index 10. The change is counted once the lock goes out of scope, which is why
        // the checks stand after the brace.
        lock.Row(1)[1] = 0x00000000;
    }
    EXPECT_EQ(image->mBitsChangedCount, before + 1);
    EXPECT_EQ(image->GetBits()[2 * 4 + 2], 0u);
    EXPECT_TRUE(image->mHasTrans);
    // A rectangle reaching outside is cut to the image.
    Lark::Image::Lock outside(image.get(), Rect(3, 3, 5, 5), Lark::Image::kLockRead);
    EXPECT_EQ(outside.mRect, Rect(3, 3, 1, 1));
}

TEST(MemoryImage, ViewsReadTheirParent) {
    std::vector<uint32_t> pixels(16);
    for (int i = 0; i < 16; ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
    // release hands the image over to the shared pointer, which deletes it from then on.
    boost::shared_ptr<Lark::Image> parent(MakeImage(4, 4, pixels).release());
    Lark::Image view;
    view.SetParent(parent, Rect(1, 2, 2, 2));
    EXPECT_EQ(view.GetWidth(), 2);
    EXPECT_EQ(view.GetPixel(1, 1).ToUInt(), 0xFF00000Eu);   // parent (2, 3)
    // The offset is added first, (1 + 5, 2 - 4) = (6, -2), and the result is clamped to the 4 x 4
    // parent. A view can therefore return pixels from outside its own rectangle.
    EXPECT_EQ(view.GetPixel(5, -4).ToUInt(), 0xFF000003u);  // clamped on the parent's edges: (3, 0)
    EXPECT_EQ(parent->GetPixel(-1, 9).ToUInt(), 0xFF00000Cu);
}

TEST(MemoryImage, CopyRestoresAPurgedSourceAndPurgesItAgain) {
    std::vector<uint32_t> pixels(64 * 64, 0xFF336699);
    auto image = MakeImage(64, 64, pixels);
    image->PurgeBits();
    // Copying needs the plain pixels, yet the source must be purged again afterwards, while the
    // copy keeps a full buffer of its own with its guard word.
    MemoryImage copy(*image);
    EXPECT_EQ(image->mBits, nullptr);
    ASSERT_NE(copy.mBits, nullptr);
    EXPECT_EQ(std::vector<uint32_t>(copy.mBits, copy.mBits + pixels.size()), pixels);
    EXPECT_EQ(copy.mBits[pixels.size()], MemoryImage::kGuardWord);
}

TEST(MemoryImage, NativeAlphaDataPremultiplies) {
    auto image = MakeImage(2, 1, {0x80FF8040, 0xFFFFFFFF});
    // With alpha 0x80 the factor is 129 / 256: red 255 gives 128 (0x80), green 128 gives 64
    // (0x40), blue 64 gives 32 (0x20), fractions dropped. Alpha 255 gives 256 / 256, so opaque
    // pixels keep their colour.
    const uint32_t* data = image->GetNativeAlphaData(Lark::NativePixelFormat::Argb8888());
    // c x (a + 1) / 256 per channel; alpha kept.
    EXPECT_EQ(data[0], 0x80804020u);
    EXPECT_EQ(data[1], 0xFFFFFFFFu);
    const Lark::NativePixelFormat rgb565{0xF800, 0x07E0, 0x001F, 5, 6, 5, 11, 5, 0};
    // White fills all 16 colour bits, 0xFFFF, and the alpha stays in the top byte above them.
    const uint32_t* packed = image->GetNativeAlphaData(rgb565);
    EXPECT_EQ(packed[1], 0xFF00FFFFu);
}

}  // namespace

namespace {

TEST(MemoryImage, TwoThreadsRestoreOnePurgedImageOnce) {
    std::vector<uint32_t> pixels(256 * 256);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i / 300);
    // Whether the two threads really meet inside GetBits depends on timing, so the race is tried
    // with 20 new images.
    for (int round = 0; round < 20; ++round) {
        auto image = MakeImage(256, 256, pixels);
        image->PurgeBits();
        ASSERT_EQ(image->mBits, nullptr);
        // Each thread writes its own element and both are joined before the reads, so the test
        // adds no race of its own.
        const uint32_t* seen[2] = {nullptr, nullptr};
        std::thread a([&] { seen[0] = image->GetBits(); });
        std::thread b([&] { seen[1] = image->GetBits(); });
        a.join();
        b.join();
        // Both threads get the one restored buffer (a second restore would leak the first).
        EXPECT_EQ(seen[0], seen[1]);
        EXPECT_EQ(seen[0], image->mBits);
        EXPECT_EQ(std::vector<uint32_t>(seen[0], seen[0] + pixels.size()), pixels);
    }
}

TEST(MemoryImage, DamagedPackedCopyComesBackCleared) {
    auto image = FilledImage(64, 64, 0xFF102030);
    image->PurgeBits();
    ASSERT_NE(image->mPackedBits, nullptr);
    image->mPackedBits[image->mPackedSize - 1] ^= 0xFF;  // the last literal's control bits go astray
    image->mPackedBits[1] ^= 0x40;                       // and the total size no longer matches
    // A copy that fails to unpack must still yield a usable buffer: cleared pixels, with the guard
    // word in place, rather than null or half-decoded data.
    const uint32_t* bits = image->GetBits();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[0], 0u);
    EXPECT_EQ(bits[64 * 64], MemoryImage::kGuardWord);
}

// Pictures that pack: flat runs with a row of noise now and then.
std::vector<uint32_t> PackablePixels(int width, int height, unsigned seed) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    std::mt19937 gen(seed);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = (i / width) % 5 == 0 ? gen() : 0xFF000000u | static_cast<uint32_t>((i / 61) * 0x030201);
    return pixels;
}

TEST(MemoryImage, PurgesOfImagesOfEverySizeInOneThreadGiveBackExactPixels) {
    // One thread packs small, large and small again: what it keeps between purges must neither
    // be too small for the next image nor leak one image's bytes into another's copy.
    for (const auto& [width, height] : {std::pair{8, 8}, {300, 200}, {16, 3}, {512, 512}, {40, 40}}) {
        // The sum differs for the five sizes, so each gets its own noise, and bytes left over from
        // another image would show up in the comparison.
        const std::vector<uint32_t> pixels = PackablePixels(width, height, unsigned(width + height));
        auto image = MakeImage(width, height, pixels);
        image->PurgeBits();
        ASSERT_NE(image->mPackedBits, nullptr) << width << "x" << height;
        ASSERT_EQ(image->mBits, nullptr);
        const uint32_t* bits = image->GetBits();
        EXPECT_EQ(std::vector<uint32_t>(bits, bits + pixels.size()), pixels) << width << "x" << height;
    }
}

TEST(MemoryImage, ReadBitsOnceUnpacksAPurgedImageWithoutRestoringIt) {
    struct Case {
        const char* name;
        int width, height;
        bool purgeAfterUpload;  // false: a shared image, whose bits stay after an upload
        bool damage;            // the packed copy no longer gives the pixels back
    };
    const Case cases[] = {
        {"large", 300, 200, true, false},        {"small after large", 20, 10, true, false},
        {"larger again", 400, 300, true, false}, {"kept bits", 64, 64, false, false},
        {"damaged", 64, 64, true, true},
    };
    // Shared by all cases on purpose: it must grow for a larger image, and after a large one it
    // may hold more than the small image needs, so comparisons go by the pixel count of the case.
    std::vector<uint32_t> scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint32_t> pixels = PackablePixels(c.width, c.height, unsigned(c.width));
        auto image = MakeImage(c.width, c.height, pixels);
        image->PurgeBits();
        ASSERT_NE(image->mPackedBits, nullptr);
        // Set after the purge, so that both kinds of image start the read from a packed copy.
        image->mPurgeAfterUpload = c.purgeAfterUpload;
        if (c.damage) {
            image->mPackedBits[image->mPackedSize - 1] ^= 0xFF;
            image->mPackedBits[1] ^= 0x40;
        }
        const uint32_t* read = image->ReadBitsOnce(scratch);
        ASSERT_NE(read, nullptr);
        if (c.damage) {
            // As GetBits answers a damaged copy: the image back, cleared, and the copy dropped.
            EXPECT_EQ(read, image->mBits);
            EXPECT_EQ(image->mPackedBits, nullptr);
            EXPECT_EQ(std::vector<uint32_t>(read, read + pixels.size()),
                      std::vector<uint32_t>(pixels.size(), 0));
            continue;
        }
        EXPECT_EQ(std::vector<uint32_t>(read, read + pixels.size()), pixels);
        if (c.purgeAfterUpload) {
            // The pixels are in the caller's buffer alone; the image stays purged and keeps its
            // packed copy for the next read.
            EXPECT_EQ(read, scratch.data());
            EXPECT_EQ(image->mBits, nullptr);
            EXPECT_NE(image->mPackedBits, nullptr);
        } else {
            EXPECT_EQ(read, image->mBits);
        }
    }
}

}  // namespace
