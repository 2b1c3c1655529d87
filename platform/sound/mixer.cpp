// The software mixer and the choice of its output driver.

#include "platform/sound/mixer.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/driver_choice.h"
#include "platform/headless.h"
#include "platform/internal.h"
#include "platform/sound/driver.h"
#include "platform/sound/mixer_internal.h"

namespace platform::detail {

namespace {

// Guards g_forced. It is taken after the mixer's output mutex both when a kind is forced and when
// make_driver reads it during an open, so the choice cannot change halfway through an open.
std::mutex g_choice_mutex;
std::optional<SoundDriverKind> g_forced;

// The one place the output driver is chosen from the back-end.
std::unique_ptr<SoundDriver> make_driver() {
    std::lock_guard lock(g_choice_mutex);
    const bool headless =
        g_forced ? *g_forced == SoundDriverKind::headless : chosen_backend() == Backend::headless;
    note_backend_in_use();  // an audio stream is about to exist
    return headless ? make_headless_sound_driver() : make_sdl_sound_driver();
}

}  // namespace

bool force_sound_driver(std::optional<SoundDriverKind> kind) {
    Mixer& m = mixer();
    std::lock_guard output(m.output_mutex());
    if (m.output_open())
        return false;
    std::lock_guard lock(g_choice_mutex);
    g_forced = kind;
    return true;
}

Mixer& mixer() {
    static auto* m = [] {
        auto* made = new Mixer;  // lives to the end: buffers may be released late
        // Registered inside the static's initialiser, so the reset is added once however many
        // callers ask for the mixer.
        add_headless_reset(&headless::reset_sound);
        return made;
    }();
    return *m;
}

bool Mixer::acquire_output() {
    std::lock_guard output(output_mutex_);
    if (output_users_ > 0) {
        ++output_users_;
        return true;
    }
    auto driver = make_driver();
    {
        // Zeroed before the open because the SDL driver's thread may call render before open
        // returns, and those frames have to count.
        std::lock_guard lock(mutex_);
        rendered_ = 0;
    }
    // On failure the user count stays 0 and the driver is dropped, so the next caller tries the
    // open again.
    if (!driver->open([this](std::int16_t* out, std::size_t frames) { return render(out, frames); }))
        return false;
    driver_ = std::move(driver);
    output_users_ = 1;
    return true;
}

void Mixer::release_output() {
    std::lock_guard output(output_mutex_);
    if (output_users_ == 0 || --output_users_ > 0)
        return;
    // Closed without mutex_ held: the SDL driver waits here for a running callback, and that
    // callback needs mutex_ to finish its render.
    driver_->close();
    driver_.reset();
    std::lock_guard lock(mutex_);
    sources_.clear();
}

std::unique_lock<std::mutex> Mixer::lock() {
    std::lock_guard output(output_mutex_);
    // The headless driver's catch_up calls render, which takes mutex_ itself, so it has to run
    // before the lock below or the thread would deadlock. The output mutex is let go on return;
    // mutex_ stays held for the caller.
    if (driver_)
        driver_->catch_up();
    return std::unique_lock(mutex_);
}

void Mixer::add(const std::shared_ptr<MixSource>& source) {
    if (!contains(source.get()))
        sources_.push_back(source);
}

void Mixer::remove(const MixSource* source) {
    std::erase_if(sources_, [source](const auto& s) { return s.get() == source; });
}

bool Mixer::contains(const MixSource* source) const {
    return std::any_of(sources_.begin(), sources_.end(),
                       [source](const auto& s) { return s.get() == source; });
}

bool Mixer::render(std::int16_t* out, std::size_t frames) {
    std::lock_guard lock(mutex_);
    mix_.assign(frames * 2, 0.0f);
    // A source that finishes leaves the mix; keep it alive until its mix call has returned.
    for (std::size_t i = 0; i < sources_.size();) {
        std::shared_ptr<MixSource> source = sources_[i];
        if (source->mix(mix_.data(), frames)) {
            ++i;
        } else {
            // The index stays: the next source has moved into this slot.
            sources_.erase(sources_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    const float gain = master_gain_.load();
    for (std::size_t i = 0; i < frames * 2; ++i) {
        // The gain is applied before the clip: two sources at 0.75 add up to 1.5, which a gain of
        // 0.5 brings to 24575 unclipped, while a gain of 1 clips it to 32767.
        const float v = std::clamp(mix_[i] * gain * 32767.0f, -32768.0f, 32767.0f);
        out[i] = static_cast<std::int16_t>(std::lrint(v));
    }
    // The limit counts samples, two per frame, and is 0 while no capture runs.
    if (capture_.size() < capture_limit_) {
        const std::size_t take = std::min(frames * 2, capture_limit_ - capture_.size());
        capture_.insert(capture_.end(), out, out + take);
    }
    rendered_ += frames;
    return !sources_.empty();
}

void Mixer::start_capture(std::size_t max_frames) {
    auto lock = this->lock();
    capture_.clear();
    capture_.reserve(std::min<std::size_t>(max_frames * 2, 1 << 20));
    capture_limit_ = max_frames * 2;
}

std::vector<std::int16_t> Mixer::captured() {
    auto lock = this->lock();
    return capture_;
}

void Mixer::stop_capture() {
    auto lock = this->lock();
    capture_.clear();
    capture_.shrink_to_fit();
    capture_limit_ = 0;
}

std::uint64_t Mixer::rendered_frames() {
    auto lock = this->lock();
    return rendered_;
}

}  // namespace platform::detail
