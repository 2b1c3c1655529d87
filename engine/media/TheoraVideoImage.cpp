/*
 * Plays a Theora clip into the pixels of an image, with the compressed data read from the pack
 * layer. OpenVideo hands a data source to the kit's manager, which creates the clip, and sizes the
 * image to it. A clock change then moves the clip forward or back and copies the frame it has
 * ready. No frame is copied until the clip has buffered enough of them, and CloseVideo gives the
 * clip back to the manager that made it.
 */
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/graphics/Rect.h"
#include "engine/media/PakTheoraFileDataSource.h"
#include "engine/media/VideoImage.h"
#include "platform/theora.h"

namespace Lark {

// ---- PakTheoraFileDataSource -------------------------------------------------------------------

PakTheoraFileDataSource::PakTheoraFileDataSource(const std::string& path) : mPath(path) {
    mFile = packlib::pak_fopen(path.c_str(), "rb");
    if (!mFile)
        throw std::runtime_error("Can't open video file: " + path);
    packlib::pak_fseek(mFile, 0, SEEK_END);
    // A negative answer from pak_ftell becomes size 0, and seek then clamps every target to the
    // start.
    mSize = static_cast<std::uint32_t>(std::max(0L, packlib::pak_ftell(mFile)));
    packlib::pak_fseek(mFile, 0, SEEK_SET);
}

PakTheoraFileDataSource::~PakTheoraFileDataSource() {
    if (mFile)
        packlib::pak_fclose(mFile);
}

int PakTheoraFileDataSource::read(void* buffer, int count) {
    // A negative count would turn into a huge std::size_t below.
    if (count <= 0)
        return 0;
    return static_cast<int>(packlib::pak_fread(buffer, 1, static_cast<std::size_t>(count), mFile));
}

std::string PakTheoraFileDataSource::name() const {
    return mPath;
}

void PakTheoraFileDataSource::seek(std::uint64_t position) {
    packlib::pak_fseek(mFile, static_cast<long>(std::min<std::uint64_t>(position, mSize)), SEEK_SET);
}

std::uint64_t PakTheoraFileDataSource::size() const {
    return mSize;
}

std::uint64_t PakTheoraFileDataSource::tell() const {
    const long position = packlib::pak_ftell(mFile);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

// ---- TheoraVideoImage --------------------------------------------------------------------------

TheoraVideoImage::TheoraVideoImage() = default;

TheoraVideoImage::~TheoraVideoImage() {
    CloseVideo();
}

float TheoraVideoImage::GetDuration() {
    return mClip ? static_cast<float>(mClip->duration()) : 0.0f;
}

void TheoraVideoImage::OpenVideo(const std::string& path) {
    CloseVideo();  // a clip still open would otherwise be left with the kit
    mPath = path;
    mFilePath = path;
    mStarted = false;
    mManager = platform::TheoraVideoManager::instance();
    if (!mManager) {
        // Without a shared manager the image makes its own once and keeps it for later videos.
        if (!mOwnManager)
            mOwnManager = std::make_unique<platform::TheoraVideoManager>();
        mManager = mOwnManager.get();
    }
    auto source = std::make_unique<PakTheoraFileDataSource>(path);
    mClip = mManager->create_clip(std::move(source), platform::kTheoraOutputBgrx, 0, 0);
    if (!mClip)
        return;
    if (mPlayMode == kLoop)
        mClip->set_auto_restart(true);
    Create(mClip->width(), mClip->height());
}

void TheoraVideoImage::CloseVideo() {
    if (mClip && mManager)
        mManager->destroy_clip(mClip);
    mClip = nullptr;
    mManager = nullptr;
}

bool TheoraVideoImage::PassBufferingGate() {
    if (!mStarted) {
        // With 16 precached frames playback waits for 8. The gate then stays open until the next
        // OpenVideo. While it is shut mLastSyncedClock stands still, so the first step afterwards
        // covers the wait.
        if (mClip->ready_frames() < mClip->precached_frames() / 2)
            return false;
        mStarted = true;
    }
    return true;
}

void TheoraVideoImage::SyncToClock(float) {
    if (!mClip || !mManager)
        return;
    if (!PassBufferingGate())
        return;
    if (mClock == mLastSyncedClock)
        return;
    if (mClock > mLastSyncedClock) {
        const float step = mClock - mLastSyncedClock;
        const float reach = static_cast<float>(mClip->frame_duration_ms()) *
                            static_cast<float>(mClip->precached_frames()) / 1000.0f;
        // The precached frames span reach seconds: 16 frames of 40 ms give 0.64. A longer step
        // goes past what can be buffered, so it seeks first.
        if (step > reach)
            mClip->seek(mClock);
        mClip->advance(step);
        mLastSyncedClock = mClock;
    } else {
        // A jump back to within 0.01 s of the start gets a fresh clip before the seek. OpenVideo
        // may leave mClip null, so it is tested again.
        if (mClock <= 0.01f) {
            CloseVideo();
            OpenVideo(mPath);
            if (!mClip)
                return;
        }
        mClip->seek(mClock);
        mLastSyncedClock = mClock;
        mClip->advance(0.0);
    }
    CopyFrame();
}

void TheoraVideoImage::CopyFrame() {
    const int mode = mAlphaMask ? platform::kTheoraOutputWhiteAlpha : platform::kTheoraOutputBgrx;
    if (mClip->output_mode() != mode)
        mClip->set_output_mode(mode);
    platform::TheoraVideoFrame* frame = mClip->next_frame();
    Image::Lock lock(*this, Rect(0, 0, mWidth, mHeight), Image::kLockWrite2);
    if (frame && lock.IsLocked()) {
        // The smallest of the three bounds the copy: stride / 4 is the number of 4-byte pixels a
        // source row has room for.
        const int width = std::min({frame->width, lock.mRect.mWidth, frame->stride / 4});
        const int height = std::min(frame->height, lock.mRect.mHeight);
        for (int y = 0; y < height; ++y)
            std::memcpy(lock.Row(y), frame->data() + static_cast<std::size_t>(y) * frame->stride,
                        static_cast<std::size_t>(width) * 4);
    }
    // Popped after the copy, which reads the frame's own pixels, and also when the lock failed, so
    // that the queue moves on.
    if (frame)
        mClip->pop_frame();
}

void TheoraVideoImage::AdvanceToClock() {
    if (!mClip || !mManager)
        return;
    if (!PassBufferingGate())
        return;
    if (mClock != mLastSyncedClock)
        SyncToClock(mPreviousClock);
}

void TheoraVideoImage::Control(int command) {
    if (!mClip || !mManager)
        return;
    switch (command) {
        case 0:
            mClip->stop();
            break;
        case 1:
            mClip->set_auto_restart(false);
            mClip->play();
            break;
        case 2:
            mClip->pause();
            break;
        case 3:
            mClip->set_auto_restart(true);
            mClip->play();
            break;
        default:
            break;
    }
}

}  // namespace Lark
