// Video images: memory images whose pixels are the current frame of a video file, so a video
// can be drawn wherever an image can (typically as a texture of a 3D animation). The caller
// drives time with SetClock (seconds); the image decodes forward, or reopens the file and decodes
// again after a jump back, until the frame for that time is in its bits.
//
// VP8VideoImage reads VP8 video from IVF files (".ivf") with libvpx and can take a second,
// alpha-only video from the companion file "_<name>" beside it. TheoraVideoImage plays Theora
// videos (".ogv") through the platform's Theora kit, fed from the pack layer.
//
// Main thread only (the Theora kit decodes on its own worker thread). Failures to open throw
// std::runtime_error ("<path> is not an IVF file.", "Failed to initialize decoder", "Can't open
// video file: <path>"); damaged frames are skipped and the previous picture stays.
//
//     Lark::VP8VideoImage video;
//     video.SetPlayMode(3);               // loop
//     video.OpenVideo("anim/intro.ivf");
//     video.SetClock(t);                  // every frame, then draw it
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/graphics/MemoryImage.h"

struct vpx_image;

namespace packlib {
struct PakFile;
}

namespace platform {
class TheoraVideoClip;
class TheoraVideoManager;
}  // namespace platform

namespace Lark {

// Where the time spent decoding video goes (milliseconds per call); the application core
// installs its per-frame counter. Nothing by default.
using VideoDecodeTimeSink = void (*)(double milliseconds);
void SetVideoDecodeTimeSink(VideoDecodeTimeSink sink);

class VideoImage : public MemoryImage {
public:
    // Play modes: 0 stopped at the end, 1 play once, 3 loop.
    static constexpr int kStopped = 0;
    static constexpr int kPlayOnce = 1;
    static constexpr int kLoop = 3;

    VideoImage();
    ~VideoImage() override;

    virtual float GetDuration() = 0;
    virtual void OpenVideo(const std::string& path) = 0;
    virtual void CloseVideo() = 0;
    virtual void SyncToClock(float previousClock) = 0;
    virtual void AdvanceToClock() = 0;
    virtual void Control(int command) = 0;

    // Moves the clock and brings the picture to it.
    void SetClock(float t);
    float GetClock() const { return mClock; }
    void SetPlayMode(int mode) { mPlayMode = mode; }
    int GetPlayMode() const { return mPlayMode; }
    // When set the video supplies only the image's alpha (its colour stays white).
    void SetAlphaMask(bool alphaMask) { mAlphaMask = alphaMask; }
    bool IsAlphaMask() const { return mAlphaMask; }

protected:
    float mClock = 0.0f;
    float mPreviousClock = -1.0f;
    int mPlayMode = kPlayOnce;
    bool mAlphaMask = false;
};

// A stream of video frames.
class VideoStream {
public:
    virtual ~VideoStream() = default;
    virtual void Open(const std::string& path) = 0;
    virtual void Close() = 0;
    virtual float GetDuration() = 0;
    virtual float GetFrameDuration() = 0;
    // Reads and decodes the next frame; false at the end of the stream.
    virtual bool ReadFrame() = 0;
    // Converts the last decoded frame into the image; false when there is none.
    virtual bool CopyFrame(MemoryImage& image) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
};

// VP8 frames of an IVF file, decoded by libvpx.
class VP8Stream : public VideoStream {
public:
    VP8Stream();
    // Opens the file at once (see Open).
    explicit VP8Stream(const std::string& path);
    ~VP8Stream() override;
    VP8Stream(const VP8Stream&) = delete;
    VP8Stream& operator=(const VP8Stream&) = delete;

    // Throws "<path> is not an IVF file." or "Failed to initialize decoder".
    void Open(const std::string& path) override;
    void Close() override;
    float GetDuration() override { return mDuration; }
    float GetFrameDuration() override { return mFrameDuration; }
    bool ReadFrame() override;
    bool CopyFrame(MemoryImage& image) override;
    int GetWidth() override { return mWidth; }
    int GetHeight() override { return mHeight; }

    // In alpha mode a frame's conversion writes only each pixel's alpha (from its blue value).
    void SetAlphaMode(bool alphaMode) { mAlphaMode = alphaMode; }

private:
    struct Decoder;
    void ReadHeader();

    bool mAlphaMode = false;
    std::unique_ptr<Decoder> mDecoder;
    std::uint8_t mFrameHeader[12] = {};
    packlib::PakFile* mFile = nullptr;
    long mFileSize = 0;
    std::unique_ptr<std::uint8_t[]> mData;
    std::size_t mDataCapacity = 0;
    float mDuration = 0.0f;
    float mFrameDuration = 0.0f;
    int mWidth = 0;
    int mHeight = 0;
    std::string mPath;
};

class VP8VideoImage : public VideoImage {
public:
    VP8VideoImage();
    ~VP8VideoImage() override;

    float GetDuration() override { return mDuration; }
    void OpenVideo(const std::string& path) override;
    void CloseVideo() override;
    void SyncToClock(float previousClock) override;
    void AdvanceToClock() override;
    void Control(int command) override;

    int GetFramesDecoded() const { return mFramesDecoded; }
    float GetFrameDuration() const { return mFrameDuration; }

private:
    void DoUpdate();
    void Reopen();

    std::unique_ptr<VP8Stream> mColorStream;
    std::unique_ptr<VP8Stream> mAlphaStream;
    float mFrameDuration = 0.0f;
    int mVideoWidth = 0;
    int mVideoHeight = 0;
    int mFramesDecoded = 0;
    float mPlayPosition = 0.0f;
    float mLastClock = 0.0f;
    float mDuration = 0.0f;
    int mLastFrameShown = -1;
};

class TheoraVideoImage : public VideoImage {
public:
    TheoraVideoImage();
    ~TheoraVideoImage() override;

    float GetDuration() override;
    // Throws "Can't open video file: <path>"; a file the kit refuses leaves the image closed.
    void OpenVideo(const std::string& path) override;
    void CloseVideo() override;
    void SyncToClock(float previousClock) override;
    void AdvanceToClock() override;
    // 0 stop, 1 play once, 2 pause, 3 loop.
    void Control(int command) override;

    bool IsOpen() const { return mClip != nullptr; }

private:
    bool PassBufferingGate();
    void CopyFrame();

    float mLastSyncedClock = 0.0f;
    bool mStarted = false;
    platform::TheoraVideoClip* mClip = nullptr;
    platform::TheoraVideoManager* mManager = nullptr;
    std::unique_ptr<platform::TheoraVideoManager> mOwnManager;
    std::string mPath;
};

}  // namespace Lark
