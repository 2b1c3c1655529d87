// The software rasteriser behind the Direct3D-shaped device: triangles, lines and clears into a
// 32-bit A8R8G8B8 target, with the fixed-function pixel pipeline the game uses (two texture
// stages, alpha test, exponential fog, blending with a separate alpha path). It knows no device
// types: the device turns its states into a `State` and its vertices into screen-space `Vertex`
// values (state.h).
//
// Drawing is deferred: `Queue` records commands (triangle set-up is done at once, on the calling
// thread) and `Queue::flush` runs them, splitting the target into horizontal bands over worker
// threads. Every band runs every command in order, so the result is the same as one thread's.
// Commands hold their textures by shared pointer: a texture may change after a draw was recorded
// without changing what that draw shows.
//
//   raster::Queue queue;
//   queue.set_target({pixels, 800, 600, 800});
//   auto state = raster::compile(s);           // once per state change
//   queue.triangle(v0, v1, v2, state);
//   queue.flush();                              // before anyone reads the pixels
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/d3d9/raster/state.h"

namespace platform::raster {

struct Target {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;  // in pixels
};

class Queue {
public:
    Queue();
    ~Queue();
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    // Runs what is pending on the old target first.
    void set_target(const Target& target);
    const Target& target() const { return target_; }

    // Each call records one command; nothing is drawn for degenerate, culled-away or non-finite
    // input (the caller culls).
    void triangle(const Vertex& a, const Vertex& b, const Vertex& c,
                  const std::shared_ptr<const Compiled>& state);
    void line(const Vertex& a, const Vertex& b, const std::shared_ptr<const Compiled>& state);
    void clear(const Rect& rect, std::uint32_t argb);

    // Runs every pending command; afterwards the target's pixels are final.
    void flush();
    // Runs the pending commands of a frame that ends here (the device's present) and answers the
    // rectangle whose pixels may differ from the frame before (empty: none). When the frame
    // before also ended here, on the same target, with nothing run or read in between (no
    // flush), and both frames begin by covering the whole target (a background), only the rows
    // where the two frames' commands differ are drawn: the other pixels would come out as they
    // are. Otherwise every command runs and the answer is the whole target.
    Rect flush_frame();
    // Makes the next flush_frame draw every command (the target's pixels were changed outside).
    void forget_frame();
    bool pending() const;

    // The number of commands recorded since the last flush or flush_frame: a caller notes it
    // before and after its calls to know the commands they recorded.
    std::size_t recorded() const;
    // Records again the commands [begin, end) of the frame that ended with the last flush_frame,
    // as they were recorded then (calls given the same input and state record the same commands,
    // so a caller that sees its input unchanged takes them instead of recording them anew). False,
    // recording nothing, when that frame was on another target or has no such commands.
    bool repeat_previous(std::size_t begin, std::size_t end);
    // Counts the flushes (each starts the recorded commands afresh) and target changes.
    std::uint64_t flushes() const { return flushes_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    Target target_;
    std::uint64_t flushes_ = 0;
};

// How the frames that ended with flush_frame, on every queue, were drawn so far: every command
// run, the commands run on a part of the target only, or none (the same commands as before).
struct FrameCounts {
    std::uint64_t whole = 0;
    std::uint64_t part = 0;
    std::uint64_t unchanged = 0;
};
FrameCounts frame_counts();

// Worker threads used by every queue's flush: 1 runs on the calling thread only. 0 chooses the
// number of processors the calling thread may use (its affinity, at most 8). Results do not
// depend on it.
void set_worker_threads(int count);
int worker_threads();

}  // namespace platform::raster
