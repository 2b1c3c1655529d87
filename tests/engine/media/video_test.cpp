// Video images: the IVF header arithmetic, the YUV tables, VP8 videos made at test time decoding
// to the expected frames and alpha, play modes, damaged files, and the Theora adapter's errors.

#include <gtest/gtest.h>

#include <vpx/vpx_image.h>

#include <chrono>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "engine/media/VideoImage.h"
#include "engine/media/ivf_internal.h"
#include "tests/engine/media/media_fixture.h"
#include "tests/engine/media/video_samples.h"

namespace {

using namespace media_test;
using video_samples::IvfPlan;

// Results are compared exactly, so a change in the rounding shows up. Luma 16 to 235 spans black
// to white and values beyond are clamped; 126 gives (126 - 16) * 255 / 219, about 128. The green
// case keeps a blue of 1, where rounding stops just short of zero.
TEST(VideoTables, YuvConvertsByTheFixedPointTables) {
    struct Case {
        int y, u, v;
        int r, g, b;
    };
    const Case cases[] = {
        {16, 128, 128, 0, 0, 0},  {235, 128, 128, 255, 255, 255}, {126, 128, 128, 128, 128, 128},
        {0, 128, 128, 0, 0, 0},   {255, 128, 128, 255, 255, 255}, {81, 90, 240, 255, 0, 0},
        {145, 54, 34, 0, 255, 1}, {41, 240, 110, 0, 0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.y << "," << c.u << "," << c.v);
        std::uint8_t r = 0, g = 0, b = 0;
        Lark::detail::YuvToRgb(c.y, c.u, c.v, r, g, b);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
    }
}

TEST(VideoTables, FrameDurationsFromTheTimeBase) {
    // The rate is halved before use: 30 gives 15 frames a second, so a frame lasts 1/15 s.
    EXPECT_FLOAT_EQ(Lark::detail::IvfFrameDuration(30, 1), 1.0f / 15);
    EXPECT_FLOAT_EQ(Lark::detail::IvfFrameDuration(60, 1), 1.0f / 30);
    EXPECT_FLOAT_EQ(Lark::detail::IvfFrameDuration(1, 1), 0.03f);  // rate ÷ 2 is 0
    // A zero scale gets the same 0.03 s fallback, as it would otherwise give frames of no length.
    EXPECT_FLOAT_EQ(Lark::detail::IvfFrameDuration(30, 0), 0.03f);
    // Ten frames have nine gaps between them, so a last stamp of 300 ms gives 0.3 / 9 s each.
    EXPECT_FLOAT_EQ(Lark::detail::IvfMillisecondFrameDuration(300, 10), 0.3f / 9);
    EXPECT_FLOAT_EQ(Lark::detail::IvfMillisecondFrameDuration(0, 10), 0.03f);
    EXPECT_FLOAT_EQ(Lark::detail::IvfMillisecondFrameDuration(300, 1), 0.03f);  // no span to divide by
}

class VideoTest : public MediaTest {
protected:
    std::string make(const std::string& relative, const IvfPlan& plan) {
        return put(relative, video_samples::encode_ivf(plan));
    }
    // Rows are packed without padding, and nothing checks the range, so x and y must lie inside
    // the image.
    static std::uint32_t pixel(Lark::VP8VideoImage& image, int x, int y) {
        return image.GetBits()[y * image.GetWidth() + x];
    }
    // The lowest byte is blue, which stands for all three channels because the test videos have
    // neutral chroma.
    static int grey(std::uint32_t argb) { return static_cast<int>(argb & 0xFF); }
    static int alpha(std::uint32_t argb) { return static_cast<int>(argb >> 24); }
    // Sends the luma through the converter under test elsewhere, so the video tests judge decoding
    // and timing alone. Luma 126 is expected as 128, for example, and callers allow 3 either way
    // for lossy coding.
    static int expected_grey(int luma) {
        std::uint8_t r = 0, g = 0, b = 0;
        Lark::detail::YuvToRgb(luma, 128, 128, r, g, b);
        return b;
    }
};

TEST_F(VideoTest, FramesFollowTheClockAndAPlayOnceVideoKeepsItsLastFrame) {
    IvfPlan plan;
    plan.lumas = {40, 90, 140, 190};
    make("v/clip.ivf", plan);
    Lark::VP8VideoImage video;
    video.OpenVideo("v/clip.ivf");
    EXPECT_EQ(video.GetWidth(), 32);
    EXPECT_EQ(video.GetHeight(), 16);
    EXPECT_FLOAT_EQ(video.GetFrameDuration(), 1.0f / 15);
    EXPECT_FLOAT_EQ(video.GetDuration(), 4.0f / 15);
    EXPECT_EQ(pixel(video, 3, 3), 0xFFFFFFFFu);  // white until the first frame

    // At 1/15 s a frame, 0.07 s falls in frame 1 and 0.21 s in frame 3, so the third step must
    // pass over frame 2 (luma 140). At 5 s the video is long over and still shows 190.
    const std::pair<float, int> steps[] = {{0.0f, 40}, {0.07f, 90}, {0.21f, 190}, {5.0f, 190}};
    for (const auto& [t, luma] : steps) {
        SCOPED_TRACE(t);
        video.SetClock(t);
        EXPECT_NEAR(grey(pixel(video, 5, 7)), expected_grey(luma), 3);
        EXPECT_EQ(alpha(pixel(video, 5, 7)), 255);
    }
    EXPECT_EQ(video.GetPlayMode(), Lark::VideoImage::kStopped);
    // Back to the start: the file is reopened and decodes from its first frame.
    video.SetClock(0.0f);
    EXPECT_NEAR(grey(pixel(video, 5, 7)), expected_grey(40), 3);
}

TEST_F(VideoTest, ALoopingVideoRestartsWithinTheSameCall) {
    IvfPlan plan;
    plan.lumas = {40, 140, 220};
    make("loop.ivf", plan);
    Lark::VP8VideoImage video;
    video.SetPlayMode(Lark::VideoImage::kLoop);
    video.OpenVideo("loop.ivf");
    // 0.1 s is one and a half frames in, hence the second luma.
    video.SetClock(0.1f);
    EXPECT_NEAR(grey(pixel(video, 0, 0)), expected_grey(140), 3);
    video.SetClock(0.25f);  // past the end (0.2 s): back to the first frame
    EXPECT_NEAR(grey(pixel(video, 0, 0)), expected_grey(40), 3);
    EXPECT_EQ(video.GetPlayMode(), Lark::VideoImage::kLoop);
}

TEST_F(VideoTest, AnAlphaMaskVideoSetsOnlyTheAlpha) {
    IvfPlan plan;
    plan.lumas = {16, 235};
    make("mask.ivf", plan);
    Lark::VP8VideoImage video;
    video.SetAlphaMask(true);
    video.OpenVideo("mask.ivf");
    video.SetClock(0.0f);
    // In a mask the luma becomes the alpha: 16 gives about 0 and 235 about 255. The colour is
    // compared exactly, as it must stay at its initial white whatever is decoded.
    EXPECT_LE(alpha(pixel(video, 4, 4)), 3);
    EXPECT_EQ(pixel(video, 4, 4) & 0xFFFFFF, 0xFFFFFFu);
    video.SetClock(0.1f);
    EXPECT_GE(alpha(pixel(video, 4, 4)), 252);
    EXPECT_EQ(pixel(video, 4, 4) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(VideoTest, ACompanionFileGivesTheColourVideoItsAlpha) {
    IvfPlan colour;
    colour.lumas = {126, 126};
    IvfPlan mask;
    mask.lumas = {235, 16};
    make("v/clip.ivf", colour);
    // The companion has the video's name with an underscore in front, in the same folder. Its luma
    // flips between the frames while the colour video stays at 126, so only the alpha may change.
    make("v/_clip.ivf", mask);
    Lark::VP8VideoImage video;
    // Opened with a backslash although the files were put with a slash, so both the video and its
    // companion must be found either way.
    video.OpenVideo("v\\clip.ivf");
    video.SetClock(0.0f);
    EXPECT_NEAR(grey(pixel(video, 1, 1)), 128, 3);
    EXPECT_GE(alpha(pixel(video, 1, 1)), 252);
    video.SetClock(0.1f);
    EXPECT_NEAR(grey(pixel(video, 1, 1)), 128, 3);
    EXPECT_LE(alpha(pixel(video, 1, 1)), 3);
}

TEST_F(VideoTest, DurationsComeFromTheHeaderOrFromCountingFrames) {
    IvfPlan ms;
    // With this rate the frame length comes from the timestamps. Frame 9 is stamped 300 ms, giving
    // 0.3 / 9 s; the last stamp, 367 ms over 11 gaps, would give a slightly longer frame and fail
    // the comparison.
    ms.rate = 1000;
    ms.lumas = std::vector<int>(12, 100);
    for (int i = 0; i < 12; ++i)
        ms.timestamps.push_back(static_cast<std::uint64_t>(std::lround(i * 300.0 / 9)));
    make("ms.ivf", ms);
    Lark::VP8Stream stream("ms.ivf");
    EXPECT_FLOAT_EQ(stream.GetFrameDuration(), 0.3f / 9);
    EXPECT_FLOAT_EQ(stream.GetDuration(), 12 * 0.3f / 9);

    IvfPlan uncounted;
    uncounted.lumas = std::vector<int>(6, 100);
    uncounted.writeFrameCount = false;
    make("uncounted.ivf", uncounted);
    Lark::VP8Stream counted("uncounted.ivf");
    EXPECT_FLOAT_EQ(counted.GetDuration(), 6.0f / 15);
    int frames = 0;
    // Runs after the duration was asked for: counting must leave the stream at its start, or fewer
    // than six frames would be read here.
    while (counted.ReadFrame())
        ++frames;
    EXPECT_EQ(frames, 6);
}

TEST_F(VideoTest, FilesThatAreNotIvfAreReportedByName) {
    // An IVF file starts with DKIF, so the fourth letter is wrong, and six bytes are also too few
    // for the 32-byte header. A file that does not exist must give the same message.
    put("bad.ivf", Bytes{'D', 'K', 'I', 'X', 0, 0});
    for (const char* name : {"bad.ivf", "none.ivf"}) {
        Lark::VP8VideoImage video;
        try {
            video.OpenVideo(name);
            ADD_FAILURE() << name;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), std::string(name) + " is not an IVF file.");
        }
    }
}

TEST_F(VideoTest, DamagedOrEmptyVideosNeitherGrowWithoutBoundNorHang) {
    IvfPlan plan;
    plan.lumas = {100};
    Bytes file = video_samples::encode_ivf(plan);
    // A second frame that claims two gigabytes.
    video_samples::put_frame(file, "xy", 2, 1);
    // A frame is a 4-byte little-endian size, an 8-byte timestamp and the data. With two bytes of
    // data the size starts 12 + 2 = 14 bytes from the end, and these four bytes make it
    // 0x7FFFFFFF.
    file[file.size() - 14] = 0xFF;
    file[file.size() - 13] = 0xFF;
    file[file.size() - 12] = 0xFF;
    file[file.size() - 11] = 0x7F;
    put("huge.ivf", file);
    Lark::VP8VideoImage huge;
    huge.OpenVideo("huge.ivf");
    // The clock is far past both frames, so the player must meet the bad one; the picture of the
    // first has to survive it.
    huge.SetClock(1.0f);
    EXPECT_NEAR(grey(pixel(huge, 0, 0)), expected_grey(100), 3);

    Lark::VP8VideoImage unopened;
    EXPECT_NO_THROW(unopened.SetClock(-1.0f));
    EXPECT_NO_THROW(unopened.SetClock(2.0f));

    IvfPlan none;
    none.rate = 0;  // no usable time base either
    put("empty.ivf", video_samples::ivf_header(none, 0));
    // Looping is the harder case: with no frame to show, restarting at the end could go on
    // forever, so this mode too must end as stopped.
    for (int mode : {Lark::VideoImage::kPlayOnce, Lark::VideoImage::kLoop}) {
        Lark::VP8VideoImage empty;
        empty.SetPlayMode(mode);
        empty.OpenVideo("empty.ivf");
        empty.SetClock(0.0f);
        empty.SetClock(0.5f);
        EXPECT_EQ(empty.GetPlayMode(), Lark::VideoImage::kStopped) << mode;
        EXPECT_EQ(pixel(empty, 0, 0), 0xFFFFFFFFu);
    }
}

TEST(VideoCopy, AFrameLargerThanTheImageIsClipped) {
    vpx_image_t frame;
    ASSERT_NE(vpx_img_alloc(&frame, VPX_IMG_FMT_I420, 64, 40, 1), nullptr);
    for (int plane = 0; plane < 3; ++plane) {
        // I420 stores chroma at half height, so 40 rows of luma go with 20 rows in each of the
        // other planes.
        const unsigned rows = plane == 0 ? 40 : 20;
        for (unsigned y = 0; y < rows; ++y)
            std::memset(frame.planes[plane] + y * frame.stride[plane], plane == 0 ? 235 : 128,
                        static_cast<std::size_t>(frame.stride[plane]));
    }
    Lark::MemoryImage image;
    image.Create(8, 6);
    Lark::detail::CopyFrameToImage(frame, image, false);
    // The last pixel of the 8 x 6 image, index 47, must be written even though the frame goes on
    // to the right and below.
    EXPECT_EQ(image.GetBits()[5 * 8 + 7] & 0xFFFFFF, 0xFFFFFFu);
    vpx_img_free(&frame);
}

TEST_F(MediaTest, TheoraVideosThatCannotBeOpenedThrowOrStayClosed) {
    Lark::TheoraVideoImage missing;
    try {
        missing.OpenVideo("none.ogv");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Can't open video file: none.ogv");
    }
    // Repeated sevens hold no Ogg page. Unlike a missing file, this must not throw; the calls
    // below then have to be harmless on a closed video.
    put("noise.ogv", Bytes(300, 7));
    Lark::TheoraVideoImage refused;
    refused.OpenVideo("noise.ogv");
    EXPECT_FALSE(refused.IsOpen());
    refused.SetClock(1.0f);
    refused.AdvanceToClock();
    refused.Control(1);
    EXPECT_EQ(refused.GetDuration(), 0.0f);
}

// Sets the clock a little further each time until the Theora image shows a frame (the kit decodes
// on its worker thread and the image waits until half its queue is ready).
bool wait_for_picture(Lark::TheoraVideoImage& video, float& clock) {
    // The clock moves on for 0.3 s of the video, then stands while the decoder catches up, however
    // slow the machine; a decoder that never delivers keeps the test waiting until CTest's
    // time-out names it.
    for (int i = 0;; ++i) {
        if (i < 300)
            clock += 0.001f;
        video.SetClock(clock);
        // Relies on the image being all zero before its first frame. Any picture ends the wait: an
        // opaque one has its alpha set, and a mask has white colour even where its alpha is 0.
        if (video.GetBits()[0] != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST_F(MediaTest, TheoraVideosShowTheirFramesAndAlphaFromLuma) {
    put("v/grey.ogv", video_samples::encode_theora(std::vector<int>(10, 126)));
    // At 25 frames a second the luma changes from 16 to 235 at frame 5, which is 0.2 s.
    put("v/mask.ogv", video_samples::encode_theora({16, 16, 16, 16, 16, 235, 235, 235, 235, 235}));
    {
        // The inner block destroys this video before the mask is opened.
        Lark::TheoraVideoImage video;
        video.OpenVideo("v/grey.ogv");
        ASSERT_TRUE(video.IsOpen());
        EXPECT_EQ(video.GetWidth(), 32);
        EXPECT_EQ(video.GetHeight(), 16);
        EXPECT_FLOAT_EQ(video.GetDuration(), 10.0f / 25);
        float clock = 0.0f;
        ASSERT_TRUE(wait_for_picture(video, clock));
        const std::uint32_t p = video.GetBits()[5 * 32 + 9];
        EXPECT_NEAR(static_cast<int>(p & 0xFF), 128, 3);
        EXPECT_EQ(p >> 24, 0xFFu);
    }
    Lark::TheoraVideoImage mask;
    mask.SetAlphaMask(true);
    mask.OpenVideo("v/mask.ogv");
    ASSERT_TRUE(mask.IsOpen());
    float clock = 0.0f;
    ASSERT_TRUE(wait_for_picture(mask, clock));
    EXPECT_EQ(mask.GetBits()[3] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_LE(static_cast<int>(mask.GetBits()[3] >> 24), 3);
    mask.SetClock(0.3f);  // frame 7, luma 235
    // The decoder catches up however slow the machine; one that never does keeps the test waiting
    // until CTest's time-out names it.
    for (int i = 0; (mask.GetBits()[3] >> 24) < 250; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The clock has to move for the image to go on, but only between 0.3001 and 0.31 s. Frame
        // 8 starts at 0.32 s, so frame 7 stays the one wanted.
        mask.SetClock(0.3f + 0.0001f * static_cast<float>(i % 100 + 1));
    }
    EXPECT_GE(static_cast<int>(mask.GetBits()[3] >> 24), 252);
}

}  // namespace
