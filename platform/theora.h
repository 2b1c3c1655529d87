// The Theora video kit: clips of Ogg Theora video read from a data source and decoded ahead by
// one process-wide worker thread into a queue of ready frames, over libtheora and libogg.
//
// The caller drives time: advance() moves a playing clip's clock, next_frame() answers the
// frame due at that clock (older frames are dropped) and pop_frame() removes it once shown.
// seek() jumps to any time; it restarts decoding at the keyframe before the target and drops the
// frames in between without converting them. A clip with auto-restart wraps from its end to its
// start; one without stops at its end and keeps its last frame.
//
// Frames come in one of two layouts, 32 bits per pixel (bytes B, G, R, A):
// - kTheoraOutputBgrx (5): the colours, alpha 255;
// - kTheoraOutputWhiteAlpha (3): white, alpha from the luma (16 or below → 0, 235 and above → 255),
//   for videos that carry another picture's alpha.
//
// Threads: one worker thread per manager decodes; every clip call is made from one thread (the
// main thread) and is safe against the worker. Data sources are read by the thread that
// creates the clip (to read its headers and index its keyframes) and then by the worker only.
//
//     platform::TheoraVideoManager manager;            // one worker thread
//     auto* clip = manager.create_clip(std::make_unique<MySource>(...), platform::kTheoraOutputBgrx);
//     clip->advance(dt);
//     if (platform::TheoraVideoFrame* frame = clip->next_frame()) { copy(frame->data()); clip->pop_frame(); }
//     manager.destroy_clip(clip);
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

inline constexpr int kTheoraOutputWhiteAlpha = 3;
inline constexpr int kTheoraOutputBgrx = 5;

// Where a clip's bytes come from.
class TheoraDataSource {
public:
    virtual ~TheoraDataSource() = default;
    // Reads up to count bytes; answers the count read, 0 at the end (or on an error).
    virtual int read(void* buffer, int count) = 0;
    // A name for messages (a file name).
    virtual std::string name() const = 0;
    // Moves to a byte position from the start.
    virtual void seek(std::uint64_t position) = 0;
    virtual std::uint64_t size() const = 0;
    virtual std::uint64_t tell() const = 0;
};

// A data source over bytes in memory.
class TheoraMemoryDataSource final : public TheoraDataSource {
public:
    TheoraMemoryDataSource(std::vector<std::uint8_t> bytes, std::string name);
    int read(void* buffer, int count) override;
    std::string name() const override { return name_; }
    void seek(std::uint64_t position) override;
    std::uint64_t size() const override { return bytes_.size(); }
    std::uint64_t tell() const override { return position_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::string name_;
    std::uint64_t position_ = 0;
};

// One decoded frame: height rows of stride bytes.
struct TheoraVideoFrame {
    int width = 0;
    int height = 0;
    int stride = 0;
    int number = 0;     // frame index in the clip, from 0
    double time = 0;    // number ÷ frames per second
    int iteration = 0;  // how often the clip had wrapped when it was decoded
    std::vector<std::uint8_t> pixels;
    const std::uint8_t* data() const { return pixels.data(); }
};

class TheoraVideoManager;

class TheoraVideoClip {
public:
    ~TheoraVideoClip();
    TheoraVideoClip(const TheoraVideoClip&) = delete;
    TheoraVideoClip& operator=(const TheoraVideoClip&) = delete;

    const std::string& name() const;
    // The picture's size in pixels.
    int width() const;
    int height() const;
    double fps() const;
    int frame_count() const;
    // frame_count ÷ fps, in seconds.
    double duration() const;
    // One frame's duration in whole milliseconds (at least 1): with the precached count, how
    // far ahead the queue reaches.
    int frame_duration_ms() const;

    // Frames decoded and waiting, and how many the worker keeps ready.
    int ready_frames() const;
    int precached_frames() const;

    // The frame due at the clip's time, or null when none is ready yet. Stays valid until
    // pop_frame, seek, stop or a change of output mode.
    TheoraVideoFrame* next_frame();
    void pop_frame();

    // The clip's clock in seconds. advance moves it while the clip plays.
    double time_position() const;
    void advance(double seconds);
    // Jumps to a time (clamped to the clip, or wrapped with auto-restart).
    void seek(double seconds);

    void play();
    void pause();
    // Pauses and goes back to the start.
    void stop();
    bool is_paused() const;
    // The clock reached the end of a clip without auto-restart.
    bool is_done() const;

    void set_auto_restart(bool on);
    bool auto_restart() const;

    // Frames decoded from now on take the new layout; frames already queued are decoded again.
    void set_output_mode(int mode);
    int output_mode() const;

    // The kit's own workings.
    struct State;

private:
    friend class TheoraVideoManager;
    explicit TheoraVideoClip(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

class TheoraVideoManager {
public:
    // Starts the one worker thread. The first manager alive is the process-wide one.
    TheoraVideoManager();
    // Stops the worker and destroys the clips left.
    ~TheoraVideoManager();
    TheoraVideoManager(const TheoraVideoManager&) = delete;
    TheoraVideoManager& operator=(const TheoraVideoManager&) = delete;

    // The process-wide manager, or null when none exists.
    static TheoraVideoManager* instance();

    // Reads the source's headers and indexes its frames; null when it holds no playable Theora
    // stream (the reason goes to the diagnostics). precached_frames 0 keeps 16 frames ready;
    // frame_stride 0 packs rows at width × 4 bytes (a larger stride pads them). The clip
    // starts playing at time 0.
    TheoraVideoClip* create_clip(std::unique_ptr<TheoraDataSource> source, int output_mode,
                                 int precached_frames = 0, int frame_stride = 0);
    // Waits until the worker has let go of the clip, then destroys it.
    void destroy_clip(TheoraVideoClip* clip);

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

namespace detail {
// Alpha of the white layout for a luma value.
std::uint8_t theora_alpha_from_luma(int luma);
}  // namespace detail

}  // namespace platform
