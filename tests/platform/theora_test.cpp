/*
 * Tests the Theora player against clips encoded on the spot, so that the number and grey level of
 * the frames are known beforehand. A ClipPlan goes through encode_clip, and for some cases through
 * cut_pages, which lays the packets out anew over Ogg pages; the bytes then reach a manager as a
 * memory source. A worker decodes in the background, so tests wait for ready frames before they
 * judge them. Playback follows a fixed order: look at the frame due with next_frame, drop it with
 * pop_frame, then move the clock with advance. Clips belong to their manager, which must outlive
 * their use.
 */
#include "platform/theora.h"

#include <gtest/gtest.h>

#include <ogg/ogg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/theora_encoder.h"
#include "platform/types.h"
#include "tests/support/wait_on_progress.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The recipe for one test clip, read by encode_clip and again by the tests to work out what they
// should see. The defaults give 12 frames of 64 by 48 with keyframes at 0, 4 and 8.
struct ClipPlan {
    int frames = 12;
    int pic_width = 64;
    int pic_height = 48;
    int pic_x = 0;
    int pic_y = 0;
    int keyframe_every = 4;
    int packets_per_page = 3;  // several frames share a page, so a seek must pass some over
    std::vector<int> lumas;    // the flat luma of each frame; empty: 16 + 15 × frame
    bool textured = false;     // a fine pattern around that luma, so frames take several pages
    int page_bytes = 0;        // when set, pages are cut at about this size instead
};

// Without a list, frame 13 has luma 16 + 15 × 13 = 211. From frame 16 on the sum passes 255 and no
// longer fits the byte it is stored in, so level checks need shorter clips or a list; a list is
// repeated when the clip is longer.
int luma_of(const ClipPlan& plan, int frame) {
    return plan.lumas.empty() ? 16 + 15 * frame
                              : plan.lumas[static_cast<std::size_t>(frame) % plan.lumas.size()];
}

// One page of an Ogg stream.
struct OggPage {
    int type = 0;  // 1: continues a packet of the page before; 2: begins the stream; 4: ends it
    // -1 marks a page on which no packet ends; otherwise this is the position of the last packet
    // that ends there.
    std::int64_t granule = -1;
    std::uint32_t serial = 0, sequence = 0;
    // Lacing holds the segment lengths of the body. A value of 255 means the packet goes on in the
    // next segment, a smaller one ends it.
    Bytes lacing, body;
};

// Starts at the highest byte and shifts down to the lowest, so the bytes 34 12 give 0x1234. The
// caller makes sure that `bytes` bytes exist from `at` on.
std::uint64_t little_endian(const Bytes& b, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = value << 8 | b[at + static_cast<std::size_t>(i)];
    return value;
}

// Walks from page to page by the lengths each page states, and stops at the end or at the first
// place without "OggS". Just the 27 fixed header bytes are checked against the size, so the stream
// must consist of whole pages, as the encoder's output does.
std::vector<OggPage> pages_of(const Bytes& stream) {
    std::vector<OggPage> pages;
    std::size_t at = 0;
    while (at + 27 <= stream.size() && std::memcmp(&stream[at], "OggS", 4) == 0) {
        OggPage page;
        page.type = stream[at + 5];
        page.granule = static_cast<std::int64_t>(little_endian(stream, at + 6, 8));
        page.serial = static_cast<std::uint32_t>(little_endian(stream, at + 14, 4));
        page.sequence = static_cast<std::uint32_t>(little_endian(stream, at + 18, 4));
        const std::size_t segments = stream[at + 26];
        page.lacing.assign(stream.begin() + static_cast<std::ptrdiff_t>(at + 27),
                           stream.begin() + static_cast<std::ptrdiff_t>(at + 27 + segments));
        // The header has no body length; it is the sum of the lacing values. Lacing of 255, 255,
        // 10 means 520 bytes.
        std::size_t body = 0;
        for (std::uint8_t value : page.lacing)
            body += value;
        at += 27 + segments;
        page.body.assign(stream.begin() + static_cast<std::ptrdiff_t>(at),
                         stream.begin() + static_cast<std::ptrdiff_t>(at + body));
        at += body;
        pages.push_back(std::move(page));
    }
    return pages;
}

// The inverse of pages_of, with the checksum worked out anew, since any change to header or body
// makes the old one wrong.
void append_page(Bytes& out, OggPage page) {
    Bytes header{'O', 'g', 'g', 'S', 0, static_cast<std::uint8_t>(page.type)};
    auto put = [&header](std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            header.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    };
    // A granule of -1 becomes eight 0xFF bytes here, which is how Ogg writes "no packet ends on
    // this page".
    put(static_cast<std::uint64_t>(page.granule), 8);
    put(page.serial, 4);
    put(page.sequence, 4);
    put(0, 4);  // the checksum, set below
    // The segment count is a single byte, so a page can carry at most 255 segments. cut_pages
    // closes its pages at that number.
    header.push_back(static_cast<std::uint8_t>(page.lacing.size()));
    header.insert(header.end(), page.lacing.begin(), page.lacing.end());
    ogg_page view{header.data(), static_cast<long>(header.size()), page.body.data(),
                  static_cast<long>(page.body.size())};
    // The view points into header and page.body, and libogg writes the checksum into the header
    // through it. This must therefore come before the header is copied to the output.
    ogg_page_checksum_set(&view);
    out.insert(out.end(), header.begin(), header.end());
    out.insert(out.end(), page.body.begin(), page.body.end());
}

// The stream with its frames' packets cut into pages of about `size` bytes, a packet running on
// over as many pages as it takes. The header pages (granule 0) stay; every later page of the
// input holds one frame's packet.
Bytes cut_pages(const Bytes& stream, std::size_t size) {
    Bytes out;
    std::vector<OggPage> frames;
    OggPage next;
    for (OggPage& page : pages_of(stream)) {
        if (page.granule == 0 && frames.empty()) {
            next.serial = page.serial;
            // The new pages are numbered on from the last header page and keep its serial, so the
            // result reads as one unbroken stream.
            next.sequence = page.sequence + 1;
            append_page(out, std::move(page));
        } else {
            // Exactly one lacing value below 255 means one packet ends on the page. The loop below
            // relies on this when it takes the whole body as one packet.
            EXPECT_EQ(
                std::count_if(page.lacing.begin(), page.lacing.end(), [](std::uint8_t v) { return v < 255; }),
                1);
            frames.push_back(std::move(page));
        }
    }
    bool continued = false;
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const Bytes& packet = frames[f].body;
        for (std::size_t at = 0;;) {
            // Packets are split by the Ogg lacing rule: 600 bytes become 255, 255, 90. A packet of
            // exactly 510 bytes gets a closing segment of 0, without which a reader would expect
            // it to go on.
            const std::size_t segment = std::min<std::size_t>(255, packet.size() - at);
            next.lacing.push_back(static_cast<std::uint8_t>(segment));
            next.body.insert(next.body.end(), packet.begin() + static_cast<std::ptrdiff_t>(at),
                             packet.begin() + static_cast<std::ptrdiff_t>(at + segment));
            at += segment;
            const bool done = segment < 255;
            // Set just when a packet ends, so a page filled by the middle of a packet keeps -1. If
            // several packets end on one page, the last one's granule stands.
            if (done)
                next.granule = frames[f].granule;
            const bool last = done && f + 1 == frames.size();
            // The size is tested after a whole segment is added, so pages overshoot it: with 700,
            // segments of 255 bytes reach 510, then 765, and the page closes. The last packet
            // closes its page whatever its size.
            if (next.body.size() >= size || next.lacing.size() == 255 || last) {
                next.type = (continued ? 1 : 0) | (last ? 4 : 0);
                OggPage written = next;
                append_page(out, std::move(written));
                // A page closed in the middle of a packet makes the next one a continuation. If
                // the packet ended right at the cut, the next page starts a fresh one and must not
                // carry the flag.
                continued = !done;
                next.lacing.clear();
                next.body.clear();
                next.granule = -1;
                ++next.sequence;
            }
            if (done)
                break;
        }
    }
    return out;
}

// An Ogg Theora clip of flat grey frames at 25 frames a second, encoded with libtheora.
Bytes encode_clip(const ClipPlan& plan) {
    platform::TheoraEncoding settings;
    // Theora codes whole 16 by 16 blocks, so the frame is rounded up to a multiple of 16 and the
    // picture is a window in it. An offset of 2 and a width of 60 give (2 + 60 + 15) & ~15 = 64.
    settings.frame_width = (plan.pic_x + plan.pic_width + 15) & ~15;
    settings.frame_height = (plan.pic_y + plan.pic_height + 15) & ~15;
    settings.picture_width = plan.pic_width;
    settings.picture_height = plan.pic_height;
    settings.picture_x = plan.pic_x;
    settings.picture_y = plan.pic_y;
    settings.keyframe_every = plan.keyframe_every;
    // cut_pages needs each frame alone on its page, so the plan's own packing is set aside when
    // page_bytes is given.
    settings.frames_per_page = plan.page_bytes > 0 ? 1 : plan.packets_per_page;
    const int w = settings.frame_width;
    Bytes out;
    std::string failure;
    EXPECT_TRUE(platform::encode_theora(
        settings, plan.frames,
        [&](int f, platform::TheoraPlanes& planes) {
            for (std::size_t i = 0; i < planes.y.size(); ++i) {
                const int row = static_cast<int>(i) / w, col = static_cast<int>(i) % w;
                // The pattern runs over -18, -9, 0, 9 and 18 in equal shares, apart from the
                // edges, so the mean of a textured frame stays near its luma. Adding f shifts it
                // with each frame, so that a frame is not a mere copy of the one before.
                const int pattern = plan.textured ? ((row * 7 + col * 3 + f) % 5 - 2) * 9 : 0;
                planes.y[i] = static_cast<unsigned char>(luma_of(plan, f) + pattern);
            }
        },
        out, failure))
        << failure;
    return plan.page_bytes > 0 ? cut_pages(out, static_cast<std::size_t>(plan.page_bytes)) : out;
}

// How many pages of the stream continue a packet begun on the page before.
int continuing_pages(const Bytes& stream) {
    int count = 0;
    for (const OggPage& page : pages_of(stream))
        count += page.type & 1;
    return count;
}

std::unique_ptr<platform::TheoraDataSource> source_of(Bytes bytes) {
    return std::make_unique<platform::TheoraMemoryDataSource>(std::move(bytes), "test.ogv");
}

// The frame due now, waiting for the worker to decode it for as long as it decodes (null once it
// decoded nothing for minutes).
platform::TheoraVideoFrame* wait_frame(platform::TheoraVideoClip& clip) {
    // The frame stays at the head of the clip's queue; a caller that wants the following one must
    // call pop_frame and advance.
    platform::TheoraVideoFrame* frame = nullptr;
    test_support::wait_on_progress([&] { return (frame = clip.next_frame()) != nullptr; },
                                   [&] { return clip.ready_frames(); });
    return frame;
}

// Waits for `count` frames ready, for as long as the worker decodes.
void wait_ready(platform::TheoraVideoClip& clip, int count) {
    test_support::wait_on_progress([&] { return clip.ready_frames() >= count; },
                                   [&] { return clip.ready_frames(); });
}

// Gives the worker a moment on a damaged clip, which may never have a frame ready: nothing is
// expected of it but that nothing breaks.
void give_a_damaged_clip_a_moment(platform::TheoraVideoClip& clip) {
    // Waits 50 ms at most and goes on without a failure, unlike the waits above, since having no
    // frame is a fair outcome here.
    for (int i = 0; i < 50 && clip.ready_frames() < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The grey level a flat frame of that luma shows as.
int grey_of(int luma) {
    // Video luma runs from 16 (black) to 235 (white), 219 steps stretched over 0 to 255: 126 gives
    // 110 × 255 / 219, rounded to 128. Values outside that range are clamped.
    return std::clamp(static_cast<int>(std::lround((luma - 16) * 255.0 / 219.0)), 0, 255);
}

// The stride counts bytes and may exceed width × 4, so rows are found through it. On a
// little-endian machine blue is the low byte of the result and alpha the high one.
std::uint32_t pixel(const platform::TheoraVideoFrame& frame, int x, int y) {
    std::uint32_t v;
    std::memcpy(&v, frame.data() + static_cast<std::ptrdiff_t>(y) * frame.stride + x * 4, 4);
    return v;
}

}  // namespace

TEST(TheoraKit, AlphaFromLumaRunsFromBlackAt16ToWhiteAt235) {
    struct Case {
        int luma, alpha;
    };
    for (const Case& c : {Case{0, 0}, Case{16, 0}, Case{17, 1}, Case{126, 128}, Case{234, 254},
                          Case{235, 255}, Case{255, 255}, Case{-40, 0}, Case{600, 255}}) {
        EXPECT_EQ(platform::detail::theora_alpha_from_luma(c.luma), c.alpha) << c.luma;
    }
}

TEST(TheoraKit, ClipsTellTheirSizeRateAndLength) {
    platform::TheoraVideoManager manager;
    EXPECT_EQ(platform::TheoraVideoManager::instance(), &manager);
    struct Case {
        ClipPlan plan;
    };
    // The picture sits at an odd place inside a 64 by 48 coded frame, so a clip that reported the
    // coded size, or ignored the window, would fail the size checks.
    ClipPlan cropped;
    cropped.pic_width = 60;
    cropped.pic_height = 40;
    cropped.pic_x = 2;
    cropped.pic_y = 4;
    cropped.frames = 5;
    for (const ClipPlan& plan : {ClipPlan{}, cropped}) {
        platform::TheoraVideoClip* clip =
            manager.create_clip(source_of(encode_clip(plan)), platform::kTheoraOutputBgrx);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->name(), "test.ogv");
        EXPECT_EQ(clip->width(), plan.pic_width);
        EXPECT_EQ(clip->height(), plan.pic_height);
        EXPECT_EQ(clip->fps(), 25.0);
        EXPECT_EQ(clip->frame_count(), plan.frames);
        EXPECT_DOUBLE_EQ(clip->duration(), plan.frames / 25.0);
        EXPECT_EQ(clip->frame_duration_ms(), 40);
        EXPECT_EQ(clip->precached_frames(), 16);
        platform::TheoraVideoFrame* frame = wait_frame(*clip);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->number, 0);
        EXPECT_EQ(frame->width, plan.pic_width);
        EXPECT_EQ(frame->stride, plan.pic_width * 4);
        manager.destroy_clip(clip);
    }
}

TEST(TheoraKit, DecodesInBothOutputModes) {
    platform::TheoraVideoManager manager;
    ClipPlan plan;
    plan.frames = 4;
    plan.lumas = {16, 235, 126, 60};
    for (int mode : {platform::kTheoraOutputBgrx, platform::kTheoraOutputWhiteAlpha}) {
        SCOPED_TRACE(mode);
        // A row of 64 pixels needs 256 bytes; asking for 300 leaves 44 bytes of padding, so code
        // that takes width × 4 for the stride would read the wrong pixels.
        platform::TheoraVideoClip* clip = manager.create_clip(source_of(encode_clip(plan)), mode, 0, 300);
        ASSERT_NE(clip, nullptr);
        for (int f = 0; f < plan.frames; ++f) {
            platform::TheoraVideoFrame* frame = wait_frame(*clip);
            ASSERT_NE(frame, nullptr);
            ASSERT_EQ(frame->number, f);
            EXPECT_EQ(frame->stride, 300) << "rows padded to the stride asked for";
            const int level = grey_of(luma_of(plan, f));
            // Both far corners and an inner point: the last pixel of the last row shows up any
            // error in the stride or the height.
            for (auto [x, y] : {std::pair{0, 0}, std::pair{63, 47}, std::pair{31, 20}}) {
                const std::uint32_t p = pixel(*frame, x, y);
                if (mode == platform::kTheoraOutputBgrx) {
                    EXPECT_EQ(p >> 24, 255u);
                    EXPECT_NEAR(static_cast<int>(p & 0xFF), level, 2);
                    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), level, 2);
                    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), level, 2);
                } else {
                    EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu) << "white";
                    EXPECT_NEAR(static_cast<int>(p >> 24), level, 2);
                }
            }
            // Other levels may be off by 2 from encoding and rounding, but black must be fully
            // transparent and, below, white fully opaque.
            if (mode == platform::kTheoraOutputWhiteAlpha && luma_of(plan, f) == 16) {
                EXPECT_EQ(pixel(*frame, 10, 10) >> 24, 0u);
            }
            if (mode == platform::kTheoraOutputWhiteAlpha && luma_of(plan, f) == 235) {
                EXPECT_EQ(pixel(*frame, 10, 10) >> 24, 255u);
            }
            clip->pop_frame();
            clip->advance(1.0 / 25);
        }
        manager.destroy_clip(clip);
    }
}

// The mean blue level of a frame.
int mean_level(const platform::TheoraVideoFrame& frame) {
    // Reads blue alone, which is enough because the test frames are grey. Averaging evens out the
    // pattern of textured frames.
    long sum = 0;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x)
            sum += pixel(frame, x, y) & 0xFF;
    }
    return static_cast<int>(sum / (static_cast<long>(frame.width) * frame.height));
}

TEST(TheoraKit, SeekLandsOnTheFrameOfTheTime) {
    platform::TheoraVideoManager manager;
    // Keyframes every 4 frames. Flat frames share pages 3 at a time, so a seek passes over the
    // packets before its keyframe on the page; textured frames in pages of 700 bytes run over
    // several pages, so a seek starts on a page that continues the packet before.
    ClipPlan shared;
    shared.frames = 14;
    ClipPlan spanning = shared;
    spanning.textured = true;
    spanning.page_bytes = 700;
    // Neighbouring frames differ by at least 20 in luma, about 23 grey levels, so a picture from
    // the frame next door cannot pass the tolerance of 3. Values do repeat further apart; there
    // the frame number tells them apart.
    spanning.lumas = {40, 60, 80, 100, 120, 140, 160, 180, 200, 60, 100, 140, 180, 220};
    for (const ClipPlan& plan : {shared, spanning}) {
        SCOPED_TRACE(plan.textured ? "packets across pages" : "packets sharing pages");
        const Bytes clip_bytes = encode_clip(plan);
        EXPECT_EQ(continuing_pages(clip_bytes) > 0, plan.textured) << "the pages the case is about";
        platform::TheoraVideoClip* clip =
            manager.create_clip(source_of(clip_bytes), platform::kTheoraOutputBgrx);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->frame_count(), plan.frames);
        // The order jumps forwards and backwards and takes in keyframes (0, 4, 8, 12), frames
        // right after and right before one, and the last frame.
        for (int target : {5, 0, 4, 13, 7, 1, 9, 3, 12, 8, 2, 11}) {
            SCOPED_TRACE(target);
            // The extra 10 ms puts the time a quarter into the 40 ms frame, so rounding cannot
            // drop it into the one before: target 5 gives 0.21 s, and 0.21 × 25 = 5.25.
            clip->seek(target / 25.0 + 0.01);
            EXPECT_NEAR(clip->time_position(), target / 25.0 + 0.01, 1e-9);
            platform::TheoraVideoFrame* frame = wait_frame(*clip);
            ASSERT_NE(frame, nullptr);
            EXPECT_EQ(frame->number, target);
            EXPECT_NEAR(mean_level(*frame), grey_of(luma_of(plan, target)), 3);
        }
        clip->seek(-3);
        EXPECT_EQ(clip->time_position(), 0);
        clip->seek(1000);
        EXPECT_DOUBLE_EQ(clip->time_position(), clip->duration()) << "clamped to the end";
        platform::TheoraVideoFrame* last = wait_frame(*clip);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->number, 13);
        manager.destroy_clip(clip);
    }
}

TEST(TheoraKit, PlaysThroughStopsAtTheEndOrWraps) {
    platform::TheoraVideoManager manager;
    ClipPlan plan;
    plan.frames = 6;
    for (bool wrap : {false, true}) {
        SCOPED_TRACE(wrap ? "auto-restart" : "play once");
        // The queue of 4 is shorter than the clip's 6 frames, so the worker has to refill it
        // during play.
        platform::TheoraVideoClip* clip =
            manager.create_clip(source_of(encode_clip(plan)), platform::kTheoraOutputBgrx, 4);
        ASSERT_NE(clip, nullptr);
        clip->set_auto_restart(wrap);
        std::vector<int> shown;
        for (int step = 0; step < 15; ++step) {
            // A play-once clip has no more frames after its sixth, so waiting then would hold the
            // test up until the wait gives up. The remaining steps check that nothing further is
            // shown.
            if (wrap || step < plan.frames)
                wait_ready(*clip, 1);
            if (platform::TheoraVideoFrame* frame = clip->next_frame()) {
                shown.push_back(frame->number);
                clip->pop_frame();
            }
            clip->advance(1.0 / 25);
        }
        if (wrap) {
            const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2};
            EXPECT_EQ(shown, expected);
            EXPECT_FALSE(clip->is_done());
        } else {
            const std::vector<int> expected = {0, 1, 2, 3, 4, 5};
            EXPECT_EQ(shown, expected);
            EXPECT_TRUE(clip->is_done());
            EXPECT_DOUBLE_EQ(clip->time_position(), clip->duration());
        }
        manager.destroy_clip(clip);
    }
}

TEST(TheoraKit, PauseStopAndPlayDriveTheClock) {
    platform::TheoraVideoManager manager;
    ClipPlan plan;
    plan.frames = 8;
    platform::TheoraVideoClip* clip =
        manager.create_clip(source_of(encode_clip(plan)), platform::kTheoraOutputBgrx);
    ASSERT_NE(clip, nullptr);
    clip->advance(0.1);
    EXPECT_NEAR(clip->time_position(), 0.1, 1e-9);
    clip->pause();
    EXPECT_TRUE(clip->is_paused());
    clip->advance(0.1);
    EXPECT_NEAR(clip->time_position(), 0.1, 1e-9) << "a paused clock stands";
    clip->play();
    clip->advance(std::nan(""));
    clip->advance(-1);
    EXPECT_NEAR(clip->time_position(), 0.1, 1e-9) << "no step backwards or of no number";
    clip->stop();
    EXPECT_TRUE(clip->is_paused());
    EXPECT_EQ(clip->time_position(), 0);
    platform::TheoraVideoFrame* frame = wait_frame(*clip);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->number, 0);

    // Play after the end of a play-once clip starts it again.
    clip->play();
    // The clip lasts 8 / 25 = 0.32 s, so one step of 10 s runs far past its end.
    clip->advance(10);
    EXPECT_TRUE(clip->is_done());
    clip->play();
    EXPECT_FALSE(clip->is_done());
    EXPECT_EQ(clip->time_position(), 0);

    // A new layout takes effect on the frames still queued.
    wait_ready(*clip, 3);
    clip->set_output_mode(platform::kTheoraOutputWhiteAlpha);
    EXPECT_EQ(clip->output_mode(), platform::kTheoraOutputWhiteAlpha);
    frame = wait_frame(*clip);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(pixel(*frame, 0, 0) & 0xFFFFFF, 0xFFFFFFu);
    manager.destroy_clip(clip);
}

TEST(TheoraKit, DamagedSourcesGiveNoClipOrPlaySafely) {
    platform::TheoraVideoManager manager;
    ClipPlan plan;
    plan.frames = 10;
    const Bytes good = encode_clip(plan);
    EXPECT_EQ(manager.create_clip(nullptr, platform::kTheoraOutputBgrx), nullptr);
    EXPECT_EQ(manager.create_clip(source_of({}), platform::kTheoraOutputBgrx), nullptr);
    // 0x4F is the letter "O", so every position looks like the start of "OggS" and none holds all
    // of it.
    EXPECT_EQ(manager.create_clip(source_of(Bytes(5000, 0x4F)), platform::kTheoraOutputBgrx), nullptr);
    // Cut inside the headers: no clip. Cut inside the frames: a shorter clip that plays.
    for (std::size_t cut :
         {std::size_t{27}, std::size_t{100}, std::size_t{3000}, good.size() / 2, good.size() - 30}) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        platform::TheoraVideoClip* clip = manager.create_clip(
            source_of(
                Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(std::min(cut, good.size())))),
            platform::kTheoraOutputBgrx);
        // Either outcome is accepted for each cut; what is checked is that a clip, if there is
        // one, claims no more frames than the whole stream has and can be played.
        if (!clip)
            continue;
        EXPECT_LE(clip->frame_count(), plan.frames);
        for (int step = 0; step < 12; ++step) {
            give_a_damaged_clip_a_moment(*clip);
            if (clip->next_frame())
                clip->pop_frame();
            clip->advance(1.0 / 25);
        }
        manager.destroy_clip(clip);
    }
    // Bytes flipped all over the frames: whatever decodes, nothing breaks.
    Bytes damaged = good;
    // Starting a third of the way in leaves the front of the stream whole, so that a clip has a
    // chance to open and the damage meets the decoder.
    for (std::size_t i = good.size() / 3; i < damaged.size(); i += 7)
        damaged[i] ^= 0x5A;
    if (platform::TheoraVideoClip* clip =
            manager.create_clip(source_of(damaged), platform::kTheoraOutputWhiteAlpha)) {
        for (int target : {3, 0, 8}) {
            clip->seek(target / 25.0);
            give_a_damaged_clip_a_moment(*clip);
            clip->next_frame();
        }
        manager.destroy_clip(clip);
    }
}

TEST(TheoraKit, ClipsComeAndGoWhileTheWorkerDecodes) {
    ClipPlan plan;
    plan.frames = 20;
    const Bytes clip_bytes = encode_clip(plan);
    {
        platform::TheoraVideoManager manager;
        platform::TheoraVideoManager second;
        EXPECT_EQ(platform::TheoraVideoManager::instance(), &manager)
            << "the first manager is the process-wide one";
        std::vector<platform::TheoraVideoClip*> clips;
        for (int i = 0; i < 6; ++i) {
            // Queue lengths from 2 to 7 keep the clips out of step, so they need the worker at
            // different times.
            clips.push_back(manager.create_clip(source_of(clip_bytes), platform::kTheoraOutputBgrx, 2 + i));
            ASSERT_NE(clips.back(), nullptr);
        }
        for (int round = 0; round < 3; ++round) {
            for (platform::TheoraVideoClip* clip : clips) {
                clip->advance(0.05);
                if (clip->next_frame())
                    clip->pop_frame();
                // Seeks to 0, 0.2 and 0.4 s of a 0.8 s clip without waiting for frames, so a seek
                // may arrive while the worker is busy with that very clip.
                clip->seek(round * 0.2);
            }
        }
        // Removes the first clip and one from the middle while the others still have frames to
        // decode. Destroying null must do nothing.
        manager.destroy_clip(clips[0]);
        manager.destroy_clip(clips[3]);
        manager.destroy_clip(nullptr);
        // The rest go with the manager.
    }
    EXPECT_EQ(platform::TheoraVideoManager::instance(), nullptr);
}
