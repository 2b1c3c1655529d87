// The software mixer shared by the sound buffers and the music channels: sources add their
// samples into a float mix of 44100 Hz stereo, which the master gain scales and clips to 16 bits.
// One mutex guards the mix and every source's state, so the audio thread and the callers of the
// buffer and channel functions never see each other's half-done changes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::detail {

inline constexpr int kMixRate = 44100;

// Something that plays into the mix: a sound buffer or a music channel.
class MixSource {
public:
    virtual ~MixSource() = default;
    // Adds `frames` interleaved stereo frames (full scale 1.0) to `out`, with the mixer locked.
    // Answers false when the source has finished; it then leaves the mix.
    virtual bool mix(float* out, std::size_t frames) = 0;
};

class Mixer {
public:
    // Opens the output on first use (counted); false when it cannot be opened.
    bool acquire_output();
    void release_output();

    // Catches the headless output up with the clock, then locks the mixer. Every change to a
    // source goes through this lock.
    std::unique_lock<std::mutex> lock();

    // With the lock held: adds a source (once) or removes it.
    void add(const std::shared_ptr<MixSource>& source);
    void remove(const MixSource* source);
    bool contains(const MixSource* source) const;
    std::size_t active_sources() const { return sources_.size(); }

    // The master gain 0..1 (the mixer device's wave-out volume).
    void set_master_gain(float gain) { master_gain_.store(gain); }
    float master_gain() const { return master_gain_.load(); }

    // Mixes `frames` frames into `out`; the audio thread's entry. Answers whether sources remain.
    bool render(std::int16_t* out, std::size_t frames);

    // A copy of everything mixed from now on, up to `max_frames`, for tests.
    void start_capture(std::size_t max_frames);
    std::vector<std::int16_t> captured();
    void stop_capture();

    // The frames rendered since the output opened.
    std::uint64_t rendered_frames();

    // For the driver choice: the output's own lock and whether it is open (lock held).
    std::mutex& output_mutex() { return output_mutex_; }
    bool output_open() const { return output_users_ > 0; }

private:
    std::mutex output_mutex_;  // taken before mutex_, never after
    int output_users_ = 0;
    std::unique_ptr<class SoundDriver> driver_;

    std::mutex mutex_;
    std::vector<std::shared_ptr<MixSource>> sources_;
    std::vector<float> mix_;
    std::vector<std::int16_t> capture_;
    std::size_t capture_limit_ = 0;
    std::uint64_t rendered_ = 0;
    std::atomic<float> master_gain_{1.0f};
};

Mixer& mixer();

}  // namespace platform::detail
