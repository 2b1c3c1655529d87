/*
 * Decodes VP8 video from IVF files and writes the frame due at a given time into an image.
 * VP8Stream reads the file frame by frame, hands the data to libvpx and converts the decoded
 * planes through fixed-point tables. VP8VideoImage turns clock changes into a play position, and
 * DoUpdate decodes until the frame count passes it. Decoding runs only forward, so going back or
 * looping reopens the streams at the first frame. A colour and an alpha stream, when both are
 * there, are read in step and fill different bytes of the same pixels.
 */
#include "engine/media/VideoImage.h"

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "base/foundation/profiler.h"
#include "base/pak/PakInterface.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Rect.h"
#include "engine/media/ivf_internal.h"
#include "platform/bytes.h"
#include "platform/shared_library.h"
#include "platform/time.h"

namespace Lark {

namespace {

// libvpx, opened when the first VP8 video is: vpx_codec_dec_init is a macro over
// vpx_codec_dec_init_ver.
#define LARK_VPX_FUNCTIONS(X) \
    X(vpx_codec_dec_init_ver) \
    X(vpx_codec_decode)       \
    X(vpx_codec_destroy)      \
    X(vpx_codec_get_frame)    \
    X(vpx_codec_vp8_dx)

struct VpxLibrary {
    LARK_VPX_FUNCTIONS(PLATFORM_LIBRARY_SLOT)
};

// The load is tried once, on the first call; a failure is kept with its error text and not tried
// again.
const platform::LoadedFunctions<VpxLibrary>& Vpx() {
    static const auto loaded = platform::load_functions<VpxLibrary>(
        VARNWICK_SONAME_VPX, [](auto& library, auto& table) { LARK_VPX_FUNCTIONS(PLATFORM_LIBRARY_FIND) });
    return loaded;
}

std::atomic<VideoDecodeTimeSink> gDecodeTimeSink{nullptr};

// Used when a file's time base gives no usable frame duration.
constexpr float kDefaultFrameDuration = 0.03f;
// The largest picture side VP8 can code.
constexpr int kMaxVp8Side = 16383;

// The fixed-point conversion tables, built once per process.
struct YuvTables {
    // Chroma offsets in luma units, from 16.16 fixed point. gu and gv stay unshifted because green
    // adds them before a single shift; the rounding half is therefore in gu alone.
    int rv[256];
    int gu[256];
    int gv[256];
    int bu[256];
    // Sums of luma and chroma offset run from -222 (y 0, u 0) to 475 (y 255, u 255), so for byte
    // inputs T needs no bounds check.
    std::uint8_t clamp[709];  // index j + 227 for j = -227 .. 481

    YuvTables() {
        for (int i = 0; i < 256; ++i) {
            rv[i] = (89858 * (i - 128) + 32768) >> 16;
            gu[i] = -22014 * (i - 128) + 32768;
            gv[i] = -45773 * (i - 128);
            bu[i] = (113618 * (i - 128) + 32768) >> 16;
        }
        for (int j = -227; j <= 481; ++j) {
            // Stretches video-range luma to 0..255: 16 gives 0 and 235 gives 255, and results
            // outside are clamped.
            const int t = 76283 * (j - 16) + 32768;
            clamp[j + 227] = static_cast<std::uint8_t>(t < 0 ? 0 : t >= 16777216 ? 255 : t >> 16);
        }
    }
    std::uint8_t T(int j) const { return clamp[j + 227]; }
};

const YuvTables& yuv_tables() {
    static const YuvTables tables;
    return tables;
}

double elapsed_ms(const LARGE_INTEGER& start) {
    LARGE_INTEGER now{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    if (frequency.QuadPart == 0)
        return 0.0;
    return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
           static_cast<double>(frequency.QuadPart);
}

}  // namespace

void SetVideoDecodeTimeSink(VideoDecodeTimeSink sink) {
    gDecodeTimeSink.store(sink);
}

// ---- IVF and YUV helpers -----------------------------------------------------------------------

namespace detail {

IvfHeader ParseIvfHeader(const std::uint8_t (&b)[32]) {
    IvfHeader h;
    h.valid = std::memcmp(b, "DKIF", 4) == 0;
    h.version = platform::read_le16(b + 4);
    h.width = platform::read_le16(b + 12);
    h.height = platform::read_le16(b + 14);
    h.rate = platform::read_le32(b + 16);
    h.scale = platform::read_le32(b + 20);
    h.frameCount = platform::read_le32(b + 24);
    return h;
}

// The rate counts as twice the frame rate: rate 60 with scale 1 gives 1/30 s. Rate 0 or 1 halves
// to 0 and gets the default, which also avoids dividing by zero.
float IvfFrameDuration(std::uint32_t rate, std::uint32_t scale) {
    const std::uint32_t half = rate / 2;
    if (half == 0 || scale == 0)
        return kDefaultFrameDuration;
    return static_cast<float>(scale) / static_cast<float>(half);
}

// Averages the gaps between frames, taking the first timestamp as 0: ten headers ending at 300 ms
// have nine gaps of about 0.033 s.
float IvfMillisecondFrameDuration(std::uint32_t lastTimestamp, int headersRead) {
    if (lastTimestamp == 0 || headersRead < 2)
        return kDefaultFrameDuration;
    return (static_cast<float>(lastTimestamp) / 1000.0f) / static_cast<float>(headersRead - 1);
}

void YuvToRgb(int y, int u, int v, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    const YuvTables& t = yuv_tables();
    red = t.T(y + t.rv[v]);
    green = t.T(y + ((t.gu[u] + t.gv[v]) >> 16));
    blue = t.T(y + t.bu[u]);
}

void CopyFrameToImage(const vpx_image& frame, MemoryImage& image, bool alphaOnly) {
    ostra::ProfileScope scope(alphaOnly ? "VP8VideoImage::copy_to_texture_alpha_mode"
                                        : "VP8VideoImage::copy_to_texture");
    const YuvTables& t = yuv_tables();
    Image::Lock lock(image, Rect(0, 0, static_cast<int>(frame.d_w), static_cast<int>(frame.d_h)),
                     Image::kLockWrite2);
    if (!lock.IsLocked())
        return;
    // The lock is cut to the image; the frame may be smaller or larger than it.
    const int width = std::min(lock.mRect.mWidth, static_cast<int>(frame.d_w));
    const int height = std::min(lock.mRect.mHeight, static_cast<int>(frame.d_h));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* luma =
            frame.planes[VPX_PLANE_Y] + static_cast<std::ptrdiff_t>(y) * frame.stride[VPX_PLANE_Y];
        const std::uint8_t* cb =
            frame.planes[VPX_PLANE_U] + static_cast<std::ptrdiff_t>(y / 2) * frame.stride[VPX_PLANE_U];
        const std::uint8_t* cr =
            frame.planes[VPX_PLANE_V] + static_cast<std::ptrdiff_t>(y / 2) * frame.stride[VPX_PLANE_V];
        auto* row = reinterpret_cast<std::uint8_t*>(lock.Row(y));
        for (int x = 0; x < width; ++x) {
            const int u = cb[x / 2];
            const int v = cr[x / 2];
            const int l = luma[x];
            std::uint8_t* pixel = row + 4 * x;
            if (alphaOnly) {
                // Alpha is the blue value: with neutral chroma (128) that is the stretched luma,
                // so black becomes transparent and white opaque.
                pixel[3] = t.T(l + t.bu[u]);
            } else {
                // The bytes are blue, green and red; the alpha byte is left as it was, so a
                // companion's alpha or the opaque fill survives.
                pixel[0] = t.T(l + t.bu[u]);
                pixel[1] = t.T(l + ((t.gu[u] + t.gv[v]) >> 16));
                pixel[2] = t.T(l + t.rv[v]);
            }
        }
    }
}

}  // namespace detail

// ---- VideoImage --------------------------------------------------------------------------------

VideoImage::VideoImage() {
    SetAlphaFlags(false, false);
}

VideoImage::~VideoImage() = default;

void VideoImage::SetClock(float t) {
    mPreviousClock = mClock;
    mClock = t;
    SyncToClock(mPreviousClock);
}

// ---- VP8Stream ---------------------------------------------------------------------------------

struct VP8Stream::Decoder {
    const VpxLibrary* vpx = nullptr;  // set with the context
    vpx_codec_ctx_t context{};
    bool initialised = false;
};

VP8Stream::VP8Stream() : mDecoder(std::make_unique<Decoder>()) {}

// The delegated constructor has finished by the time Open runs, so when Open throws the destructor
// still runs and closes the file.
VP8Stream::VP8Stream(const std::string& path) : VP8Stream() {
    Open(path);
}

VP8Stream::~VP8Stream() {
    Close();
}

void VP8Stream::ReadHeader() {
    std::uint8_t bytes[32];
    if (!mFile || packlib::pak_fread(bytes, 1, sizeof(bytes), mFile) != sizeof(bytes))
        throw std::runtime_error(mPath + " is not an IVF file.");
    const detail::IvfHeader header = detail::ParseIvfHeader(bytes);
    // VP8 pictures are at most 16383 pixels on a side; a header claiming more (or nothing) is
    // not a video this reader can show.
    if (!header.valid || header.width <= 0 || header.height <= 0 || header.width > kMaxVp8Side ||
        header.height > kMaxVp8Side)
        throw std::runtime_error(mPath + " is not an IVF file.");
    if (header.version != 0)
        std::fputs("Error: Unrecognized IVF version! This file may not decode properly.\n", stderr);
    mWidth = header.width;
    mHeight = header.height;
    // This time base means millisecond timestamps and says nothing about the frame rate;
    // IvfFrameDuration would answer 0.002 s. The duration is measured from up to ten frame headers
    // instead.
    if (header.rate == 1000 && header.scale == 1) {
        const long start = packlib::pak_ftell(mFile);
        std::uint32_t last = 0;
        int read = 0;
        std::uint8_t frame[12];
        while (read < 10 && packlib::pak_fread(frame, 1, sizeof(frame), mFile) == sizeof(frame)) {
            ++read;
            last = platform::read_le32(frame + 4);
            // The mask keeps the skip from turning negative where long has 32 bits.
            if (packlib::pak_fseek(mFile, static_cast<long>(platform::read_le32(frame) & 0x7FFFFFFF),
                                   SEEK_CUR) != 0)
                break;
        }
        mFrameDuration = detail::IvfMillisecondFrameDuration(last, read);
        packlib::pak_fseek(mFile, start, SEEK_SET);
    } else {
        mFrameDuration = detail::IvfFrameDuration(header.rate, header.scale);
    }
    // A frame count of 0 gives duration 0, the sign for Open to count the frames itself.
    mDuration = static_cast<float>(header.frameCount) * mFrameDuration;
}

void VP8Stream::Open(const std::string& path) {
    if (mFile)
        Close();
    mPath = path;
    mFile = packlib::pak_fopen(path.c_str(), "rb");
    mFileSize = 0;
    if (mFile && packlib::pak_fseek(mFile, 0, SEEK_END) == 0) {
        mFileSize = std::max(0L, packlib::pak_ftell(mFile));
        packlib::pak_fseek(mFile, 0, SEEK_SET);
    }
    ReadHeader();
    if (mDuration == 0.0f) {
        // No frame count in the header: count the frames.
        int frames = 0;
        std::uint8_t frame[12];
        while (packlib::pak_fread(frame, 1, sizeof(frame), mFile) == sizeof(frame)) {
            const long size = static_cast<long>(platform::read_le32(frame));
            // A size reaching past the end of the file marks a cut-off frame, which ends the count
            // and is left out of it.
            if (size < 0 || size > mFileSize - packlib::pak_ftell(mFile))
                break;
            ++frames;
            packlib::pak_fseek(mFile, size, SEEK_CUR);
        }
        packlib::pak_fclose(mFile);
        mFile = packlib::pak_fopen(path.c_str(), "rb");
        ReadHeader();
        // Set after the second ReadHeader, which has put mDuration back to 0.
        mDuration = mFrameDuration * static_cast<float>(frames);
    }
    const VpxLibrary* vpx = Vpx().table();
    if (!vpx) {
        packlib::pak_fclose(mFile);
        mFile = nullptr;
        throw std::runtime_error(mPath + ": " + Vpx().error);
    }
    if (vpx->vpx_codec_dec_init_ver(&mDecoder->context, vpx->vpx_codec_vp8_dx(), nullptr, 0,
                                    VPX_DECODER_ABI_VERSION) != VPX_CODEC_OK) {
        packlib::pak_fclose(mFile);
        mFile = nullptr;
        throw std::runtime_error("Failed to initialize decoder");
    }
    mDecoder->vpx = vpx;
    mDecoder->initialised = true;
    yuv_tables();
}

void VP8Stream::Close() {
    if (mFile) {
        packlib::pak_fclose(mFile);
        mFile = nullptr;
    }
    if (mDecoder->initialised) {
        mDecoder->vpx->vpx_codec_destroy(&mDecoder->context);
        mDecoder->initialised = false;
    }
}

bool VP8Stream::ReadFrame() {
    if (!mFile || !mDecoder->initialised)
        return false;
    if (packlib::pak_fread(mFrameHeader, 1, sizeof(mFrameHeader), mFile) != sizeof(mFrameHeader))
        return false;
    const std::size_t size = platform::read_le32(mFrameHeader);
    // A frame cannot be larger than what is left of the file; a size that claims more ends the
    // stream instead of growing the block to it.
    const long position = packlib::pak_ftell(mFile);
    if (position < 0 || static_cast<long long>(size) > static_cast<long long>(mFileSize) - position)
        return false;
    // The block grows and never shrinks, so a frame no larger than the largest so far needs no
    // allocation.
    if (size > mDataCapacity) {
        mData = std::make_unique<std::uint8_t[]>(size);
        mDataCapacity = size;
    }
    if (size > 0 && packlib::pak_fread(mData.get(), 1, size, mFile) != size)
        return false;
    // A key frame coded larger than the picture the file declares would only make the decoder
    // allocate for it (the image has the declared size); such a frame is skipped like a damaged
    // one. A frame that fails to decode leaves the previous picture.
    if (size >= 10 && (mData[0] & 1) == 0 && mData[3] == 0x9D && mData[4] == 0x01 && mData[5] == 0x2A) {
        // The low 14 bits hold the size and the top two a scaling code: 0x4280 gives 640.
        const int codedWidth = platform::read_le16(&mData[6]) & 0x3FFF;
        const int codedHeight = platform::read_le16(&mData[8]) & 0x3FFF;
        if (codedWidth > mWidth || codedHeight > mHeight)
            return true;
    }
    mDecoder->vpx->vpx_codec_decode(&mDecoder->context, mData.get(), static_cast<unsigned>(size), nullptr, 1);
    // True even when decoding failed, so the frame still counts and later frames keep their times.
    return true;
}

bool VP8Stream::CopyFrame(MemoryImage& image) {
    if (!mDecoder->initialised)
        return false;
    vpx_codec_iter_t iterator = nullptr;
    // A null iterator asks for the first picture of the last decode. CopyFrameToImage reads 8-bit
    // planes with halved chroma, so formats other than I420 are refused.
    const vpx_image_t* frame = mDecoder->vpx->vpx_codec_get_frame(&mDecoder->context, &iterator);
    if (!frame || frame->fmt != VPX_IMG_FMT_I420)
        return false;
    detail::CopyFrameToImage(*frame, image, mAlphaMode);
    return true;
}

// ---- VP8VideoImage -----------------------------------------------------------------------------

VP8VideoImage::VP8VideoImage() = default;

VP8VideoImage::~VP8VideoImage() = default;

void VP8VideoImage::OpenVideo(const std::string& path) {
    mFilePath = path;
    VP8Stream* sized = nullptr;
    if (mAlphaMask) {
        mColorStream.reset();
        mAlphaStream = std::make_unique<VP8Stream>(path);
        sized = mAlphaStream.get();
    } else {
        mColorStream = std::make_unique<VP8Stream>(path);
        // For "anim/intro.ivf" the folder is "anim/" and the companion "anim/_intro.ivf".
        const std::size_t cut = path.find_last_of("/\\");
        const std::string folder = cut == std::string::npos ? "" : path.substr(0, cut + 1);
        const std::string companion = folder + "_" + (cut == std::string::npos ? path : path.substr(cut + 1));
        if (packlib::pak_file_exists(companion.c_str()))
            mAlphaStream = std::make_unique<VP8Stream>(companion);
        else
            mAlphaStream.reset();
        sized = mColorStream.get();
    }
    mVideoWidth = sized->GetWidth();
    mVideoHeight = sized->GetHeight();
    mDuration = sized->GetDuration();
    mFrameDuration = sized->GetFrameDuration();
    if (mAlphaStream)
        mAlphaStream->SetAlphaMode(true);
    Create(mVideoWidth, mVideoHeight);
    // White and opaque because later writes may leave bytes alone: an alpha mask does not touch
    // the colour, and a colour video without companion does not touch the alpha.
    FillRect(Rect(0, 0, mVideoWidth, mVideoHeight), Color(255, 255, 255, 255), 0);
    // Makes the next DoUpdate copy a picture even if the frame count comes out the same as before
    // a reopen.
    mLastFrameShown = -1;
}

void VP8VideoImage::CloseVideo() {
    if (mColorStream)
        mColorStream->Close();
    if (mAlphaStream)
        mAlphaStream->Close();
    mFramesDecoded = 0;
    mFrameDuration = 0.0f;
}

// CloseVideo comes first because it sets mFramesDecoded to 0, which OpenVideo does not; DoUpdate
// would otherwise take the old count for frames of the fresh stream.
void VP8VideoImage::Reopen() {
    CloseVideo();
    OpenVideo(mFilePath);
}

void VP8VideoImage::SyncToClock(float previousClock) {
    if (!mColorStream && !mAlphaStream)
        return;  // never opened
    const float step = mClock - previousClock;
    const float before = mPlayPosition;
    const float x = mPlayPosition + step;
    mPlayPosition = x;
    // The position restarts at 0 on each loop, so a jump back can lead below 0: at clock 11 and
    // position 1, a clock of 5 gives -5. The position then becomes the clock, 5, and DoUpdate
    // decodes from the start up to it.
    if (x < 0.0f) {
        Reopen();
        mPlayPosition = mClock;
        mLastClock = 0.0f;
    } else if (x < before) {
        Reopen();
        mPlayPosition = x;
        mLastClock = mClock;
    }
    DoUpdate();
}

void VP8VideoImage::AdvanceToClock() {
    // mLastClock takes the clock's value afterwards, so a repeated call at the same clock adds
    // nothing.
    mPlayPosition += mClock - mLastClock;
    DoUpdate();
    mLastClock = mClock;
}

void VP8VideoImage::Control(int) {}

void VP8VideoImage::DoUpdate() {
    ostra::ProfileScope scope("VP8VideoImage::do_update");
    if (!mColorStream && !mAlphaStream)
        return;
    // Frame n, counted from 0, is due at n * mFrameDuration. With 0.04 s frames and position 0.1,
    // three are decoded (due at 0, 0.04 and 0.08) and the next, due at 0.12, ends the loop.
    while (static_cast<float>(mFramesDecoded) * mFrameDuration <= mPlayPosition) {
        LARGE_INTEGER start{};
        QueryPerformanceCounter(&start);
        bool atEnd = false;
        // Both streams are read on each pass, even when one has ended, to keep them on the same
        // frame; the shorter one ends the video.
        if (mColorStream && !mColorStream->ReadFrame())
            atEnd = true;
        if (mAlphaStream && !mAlphaStream->ReadFrame())
            atEnd = true;
        // Frames passed over while catching up are not reported: at position 0.1 with 0.04 s
        // frames the first two are left out.
        if (mPlayPosition <= static_cast<float>(mFramesDecoded + 1) * mFrameDuration) {
            if (VideoDecodeTimeSink sink = gDecodeTimeSink.load())
                sink(elapsed_ms(start));
        }
        if (!atEnd) {
            ++mFramesDecoded;
            continue;
        }
        const bool empty = mFramesDecoded == 0;
        if (mPlayMode == kPlayOnce || (empty && mPlayMode == kLoop))
            mPlayMode = kStopped;  // a video without frames stops instead of looping for ever
        if (mPlayMode == kLoop) {
            // Reopen puts mFramesDecoded back to 0 and the position becomes 0 too, so the loop
            // goes on and decodes the first frame; time beyond the end is dropped.
            Reopen();
            mPlayPosition = 0.0f;
            mLastClock = mClock;
        }
        if (mPlayPosition > 0.0f || empty || mPlayMode != kLoop)
            break;
    }
    // Several frames may have been decoded above, but only the last is converted, and an unchanged
    // count costs no copy.
    if (mFramesDecoded != mLastFrameShown) {
        if (mColorStream)
            mColorStream->CopyFrame(*this);
        if (mAlphaStream)
            mAlphaStream->CopyFrame(*this);
        mLastFrameShown = mFramesDecoded;
    }
}

}  // namespace Lark
