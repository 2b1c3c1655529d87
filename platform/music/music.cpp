// The music table: channels over the stream and module decoders, mixed through the software
// mixer. The table's lock guards the handle map and the output; the mixer's lock guards every
// channel's playing state and decoder, since the mixer pulls from them on the audio thread. The
// table's lock is always taken first.

#include "platform/music.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/modules.h"
#include "platform/modules_internal.h"
#include "platform/music/decoders.h"
#include "platform/sound/mixer.h"

namespace {

using platform::detail::Decoder;
using platform::detail::kMixRate;
using platform::detail::mixer;
using platform::detail::ModuleDecoder;

constexpr DWORD kVersion = 0x02040000;
// Handles count up from here, so 0 stays free as the failure value of the load calls.
constexpr DWORD kFirstHandle = 0x00010000;
// The most frames asked of a decoder in one refill. A smaller block means more decoder calls on
// the audio thread, a larger one more work in a single call.
constexpr std::size_t kRefillFrames = 1024;
// Music files are a few megabytes; a larger file is refused rather than read whole.
constexpr QWORD kMaxStreamFileBytes = 256ull << 20;
// The range a caller may set as a channel's frequency. The 0 and -1 that BASS_ChannelSetAttributes
// also takes lie outside it and have meanings of their own.
constexpr DWORD kMinRate = 100;
constexpr DWORD kMaxRate = 100000;

// Kept per thread, so a failure on one thread does not disturb the code another thread is about to
// read through BASS_ErrorGetCode.
thread_local int t_error = BASS_OK;

// Records the code and hands back the caller's failure value, so that a check and its return fit
// on one line. The value's type picks T, which is why calls returning DWORD or QWORD name it
// explicitly when they pass a plain 0.
template <typename T>
T fail(int code, T result) {
    t_error = code;
    return result;
}

BOOL succeed() {
    t_error = BASS_OK;
    return TRUE;
}

// Percentages that apply across channels. They are atomic because the setters write them without
// the mixer's lock while mix() reads them on the audio thread. They are separate from the table,
// so BASS_Free leaves the levels as they were.
struct Volumes {
    std::atomic<int> stream{100};
    std::atomic<int> music{100};
    std::atomic<int> sample{100};
    std::atomic<int> all{100};
    std::atomic<bool> running{true};  // BASS_Stop holds every channel
};

// Allocated once and not destroyed, so a thread still mixing during process exit does not meet a
// destroyed object. table() does the same.
Volumes& volumes() {
    static auto* v = new Volumes;
    return *v;
}

// One playing stream or module. It pulls blocks from its decoder into a stereo buffer and
// resamples them into the mixer's output by linear interpolation. The handle map owns it through a
// shared_ptr, and a call that has looked it up holds another reference, so freeing the handle
// elsewhere does not destroy it midway.
class Channel final : public platform::detail::MixSource {
public:
    // For a module, the second argument must point to the same object the first one owns, since it
    // is kept as a plain pointer with the decoder's lifetime. For a stream it is null, and that is
    // what tells the two kinds apart.
    Channel(std::unique_ptr<Decoder> decoder, ModuleDecoder* module, bool looping)
        : decoder_(std::move(decoder)), module_(module), looping_(looping) {
        if (module_)
            module_->set_looping(looping);
    }

    // Everything below runs with the mixer locked.
    bool is_module() const { return module_ != nullptr; }
    ModuleDecoder* module() const { return module_; }
    // Set by the control calls, and also by mix(), which turns it to stopped when the decoder runs
    // out.
    DWORD state = BASS_ACTIVE_STOPPED;
    int volume = 100;
    // From -100, left only, to 100, right only; 0 plays both sides in full.
    int pan = 0;
    DWORD frequency = 0;  // 0: the decoder's own rate
    int amplify = 50;

    // The rate the source is played at: the caller's override when there is one. A frequency of
    // twice the decoder's rate plays it twice as fast and an octave higher.
    int rate() const {
        return static_cast<int>(frequency ? frequency : static_cast<DWORD>(decoder_->rate()));
    }
    int channels() const { return decoder_->channels(); }
    bool ended() const { return ended_; }

    // A module is told too because it loops inside its own decoder; refill() rewinds only streams.
    void set_looping(bool looping) {
        looping_ = looping;
        if (module_)
            module_->set_looping(looping);
    }
    // A looping stream goes back to this frame at its end.
    void set_loop_start(std::uint64_t frame) { loop_start_ = frame; }

    // Moves the decoder and forgets what was buffered.
    bool seek(std::uint64_t frame) {
        // When the decoder refuses, the buffer and the position stay as they were and the channel
        // can go on from where it is.
        if (!decoder_->seek(frame))
            return false;
        restart_buffer(frame);
        return true;
    }
    // Jumps a module to an order and row; false for a stream. The frame count restarts at 0 here,
    // so after a jump frame() counts from the jump and not from the start of the module.
    bool set_order(int order, int row) {
        if (!module_ || !module_->set_order(order, row))
            return false;
        restart_buffer(0);
        return true;
    }

    // The decoder frame now playing.
    std::uint64_t frame() const {
        // The decoder runs ahead of what is heard, so the frames still waiting in the buffer are
        // taken off. With next_frame_ 2048, in_frames_ 1024 and position_ 24.5, 1000 frames wait
        // and the result is 1048.
        const std::uint64_t ahead =
            in_frames_ - std::min<std::uint64_t>(in_frames_, static_cast<std::uint64_t>(position_));
        // Just after a loop the buffer can still hold a frame from before the jump. Looping to 0
        // with 1024 new frames and one old one gives 1024 - 1025, which is held at 0 instead of
        // wrapping round.
        return next_frame_ > ahead ? next_frame_ - ahead : 0;
    }
    std::uint64_t length() const { return decoder_->length(); }

    // Adds this channel into out, which is interleaved stereo, on top of what is already there.
    // False means the channel is not playing or has just run out; the caller must hold the mixer's
    // lock.
    bool mix(float* out, std::size_t frames) override {
        if (state != BASS_ACTIVE_PLAYING)
            return false;
        Volumes& v = volumes();
        // Held by BASS_Stop: the channel reports itself as still active but adds nothing and does
        // not move, so BASS_Start continues from the same frame.
        if (!v.running.load())
            return true;
        const float category = (module_ ? v.music.load() : v.stream.load()) / 100.0f;
        // A module's amplification scales it linearly, 50 being its own level.
        const float amplification = module_ ? amplify / 50.0f : 1.0f;
        // The levels multiply: volume 80 with a category of 50 and the rest at their defaults
        // gives 0.8 * 0.5 = 0.4. An amplification of 100 doubles the result.
        const float gain = volume / 100.0f * category * (v.all.load() / 100.0f) * amplification;
        // Panning only lowers the side away from the pan. A pan of -25 leaves the left at full
        // gain and brings the right to 0.75.
        const float left = gain * (pan > 0 ? (100 - pan) / 100.0f : 1.0f);
        const float right = gain * (pan < 0 ? (100 + pan) / 100.0f : 1.0f);
        // Source frames consumed for each output frame. A source at half of kMixRate steps by 0.5,
        // so every second output frame falls midway between two source frames.
        const double step = static_cast<double>(rate()) / kMixRate;
        for (std::size_t i = 0; i < frames; ++i) {
            auto index = static_cast<std::size_t>(position_);
            // Interpolation needs the frame after the current one, so the refill comes one frame
            // early: with 1024 frames buffered, it happens at index 1023. The index must be taken
            // again afterwards, because refill() shifts position_ along with the buffer.
            if (index + 1 >= in_frames_ && !exhausted_) {
                refill();
                index = static_cast<std::size_t>(position_);
            }
            // Nothing is left even after the refill. ended_ is recorded apart from the state so
            // that BASS_ChannelPlay can tell a finished channel, which must be rewound, from one
            // that was merely stopped.
            if (index >= in_frames_) {
                state = BASS_ACTIVE_STOPPED;
                ended_ = true;
                return false;
            }
            const float* a = &in_[index * 2];
            // The very last frame has no successor and is blended with itself rather than read
            // past the buffer's end.
            const float* b = index + 1 < in_frames_ ? a + 2 : a;
            const auto t = static_cast<float>(position_ - static_cast<double>(index));
            out[2 * i] += (a[0] + (b[0] - a[0]) * t) * left;
            out[2 * i + 1] += (a[1] + (b[1] - a[1]) * t) * right;
            position_ += step;
        }
        return true;
    }

private:
    // Must follow every successful move of the decoder, or old frames would play on before the new
    // position. Clearing exhausted_ lets a finished channel read from its decoder again.
    void restart_buffer(std::uint64_t frame) {
        in_.clear();
        in_frames_ = 0;
        position_ = 0;
        next_frame_ = frame;
        exhausted_ = false;
        ended_ = false;
    }

    // Drops what has played and appends the next block from the decoder as stereo.
    void refill() {
        // A step above 1 can carry position_ past the last buffered frame, so the count is capped
        // at what is there and the excess stays in position_ for the new block. With 1024 frames
        // and position 1025.5, all 1024 go and 1.5 remains.
        const std::size_t played = std::min(static_cast<std::size_t>(position_), in_frames_);
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(played * 2));
        in_frames_ -= played;
        // Keeps the fraction: at position 1023.25, 1023 frames are dropped, one is kept and the
        // position becomes 0.25, so interpolation runs smoothly across the joint.
        position_ -= static_cast<double>(played);
        const int width = decoder_->channels();
        scratch_.resize(kRefillFrames * static_cast<std::size_t>(width));
        std::size_t got = decoder_->read(scratch_.data(), kRefillFrames);
        // A stream is rewound only when a read gives nothing, so a short last block is played in
        // full first. The read is retried once: if the loop start gives no frames either, the
        // channel ends instead of looping forever on the audio thread.
        if (got == 0 && looping_ && !module_ && decoder_->seek(loop_start_)) {
            next_frame_ = loop_start_;
            got = decoder_->read(scratch_.data(), kRefillFrames);
        }
        if (got == 0) {
            // From here on mix() plays what is left in the buffer without asking the decoder
            // again.
            exhausted_ = true;
            return;
        }
        next_frame_ += got;
        in_.resize((in_frames_ + got) * 2);
        for (std::size_t f = 0; f < got; ++f) {
            const float l = scratch_[f * width];
            // Mono is copied to both sides, and of a wider source only the first two channels are
            // used.
            const float r = width > 1 ? scratch_[f * width + 1] : l;
            in_[(in_frames_ + f) * 2] = l;
            in_[(in_frames_ + f) * 2 + 1] = r;
        }
        // Raised last, since the copy above uses the old count as the place where the new block
        // begins.
        in_frames_ += got;
    }

    std::unique_ptr<Decoder> decoder_;
    ModuleDecoder* module_;
    bool looping_;
    std::uint64_t loop_start_ = 0;
    std::vector<float> in_;  // stereo frames from the decoder
    std::size_t in_frames_ = 0;
    double position_ = 0;           // into in_
    std::uint64_t next_frame_ = 0;  // the decoder frame after in_'s last
    bool exhausted_ = false;
    bool ended_ = false;
    std::vector<float> scratch_;
};

// State shared by the exported calls, guarded by its mutex. next_handle carries on across
// BASS_Free and BASS_Init, so a handle kept from before does not at once name a new channel.
struct Table {
    std::mutex mutex;
    bool initialized = false;
    DWORD buffer_ms = 500;
    DWORD next_handle = kFirstHandle;
    std::map<DWORD, std::shared_ptr<Channel>> channels;
};

Table& table() {
    static auto* t = new Table;
    return *t;
}

// Releases the table's lock before returning. The caller then takes the mixer's lock by itself,
// which keeps the lock order, and its own reference keeps the channel alive. Null for an unknown
// handle; the error code is left to the caller.
std::shared_ptr<Channel> find(DWORD handle) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.channels.find(handle);
    return it == t.channels.end() ? nullptr : it->second;
}

// The bytes a load names: a block of memory or a file read through the path resolver.
bool load_bytes(BOOL mem, const void* file, QWORD offset, QWORD length, std::vector<std::uint8_t>& bytes) {
    if (!file)
        return fail(BASS_ERROR_ILLPARAM, false);
    try {
        if (mem) {
            // A memory block has no size of its own to fall back on, so the length is required
            // here, while for a file 0 means up to the end.
            if (length == 0 || length > kMaxStreamFileBytes)
                return fail(BASS_ERROR_ILLPARAM, false);
            const auto* p = static_cast<const std::uint8_t*>(file) + offset;
            bytes.assign(p, p + length);
            return true;
        }
        std::ifstream in(platform::resolve_path(static_cast<const char*>(file)),
                         std::ios::binary | std::ios::ate);
        if (!in)
            return fail(BASS_ERROR_FILEOPEN, false);
        // The file was opened at its end, so the read position is its size.
        const auto size = static_cast<QWORD>(in.tellg());
        if (offset > size)
            return fail(BASS_ERROR_ILLPARAM, false);
        // A length beyond the end is cut to what is there. In a 1000-byte file with offset 100,
        // both a length of 0 and one of 5000 take 900 bytes.
        const QWORD take = length ? std::min(length, size - offset) : size - offset;
        if (take > kMaxStreamFileBytes)
            return fail(BASS_ERROR_FILEFORM, false);
        bytes.resize(static_cast<std::size_t>(take));
        in.seekg(static_cast<std::streamoff>(offset));
        if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(take))) {
            return fail(BASS_ERROR_FILEOPEN, false);
        }
        return true;
    } catch (const std::bad_alloc&) {
        // The exported calls report failure through the error code, so running out of memory is
        // turned into one here instead of leaving as an exception.
        return fail(BASS_ERROR_MEM, false);
    }
}

// Checked again under the lock, because BASS_Free may have run on another thread while the file
// was being read and decoded. In that case the new channel is dropped and 0 returned.
DWORD add_channel(std::shared_ptr<Channel> channel) {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (!t.initialized)
        return fail<DWORD>(BASS_ERROR_INIT, 0);
    DWORD handle = t.next_handle++;
    if (t.next_handle == 0)
        t.next_handle = kFirstHandle;
    // After the count has wrapped round, a long-lived channel may still hold a low handle; such
    // handles are skipped so that its entry is not overwritten.
    while (t.channels.count(handle))
        handle = t.next_handle++;
    t.channels[handle] = std::move(channel);
    t_error = BASS_OK;
    return handle;
}

bool initialized() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    return t.initialized;
}

// Frees a channel of the given kind.
BOOL free_channel(DWORD handle, bool module) {
    Table& t = table();
    std::shared_ptr<Channel> channel;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.channels.find(handle);
        // A handle of the other kind counts as unknown, so BASS_MusicFree on a stream fails and
        // leaves it playing. is_module() can be asked without the mixer's lock because module_
        // does not change after construction.
        if (it == t.channels.end() || it->second->is_module() != module)
            return fail(BASS_ERROR_HANDLE, FALSE);
        channel = it->second;
        t.channels.erase(it);
    }
    // The table's lock is already released here. The lock is declared after channel and so is let
    // go first, which means that if this was the last reference, the decoder is destroyed without
    // holding up the audio thread.
    auto lock = mixer().lock();
    channel->state = BASS_ACTIVE_STOPPED;
    mixer().remove(channel.get());
    return succeed();
}

int clamp_percent(int value) {
    return std::clamp(value, 0, 100);
}

}  // namespace

// Accepts devices -1 to 1 and ignores the remaining arguments. The output is acquired before
// initialized is set, so a failure leaves the table as it was and the call can be tried again.
BOOL BASS_Init(int device, DWORD, DWORD, HWND, const GUID*) {
    if (device < -1 || device > 1)
        return fail(BASS_ERROR_DEVICE, FALSE);
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (t.initialized)
        return fail(BASS_ERROR_ALREADY, FALSE);
    if (!mixer().acquire_output())
        return fail(BASS_ERROR_DRIVER, FALSE);
    t.initialized = true;
    // Undoes a BASS_Stop left over from an earlier session, which would otherwise hold every new
    // channel.
    volumes().running = true;
    return succeed();
}

BOOL BASS_Free() {
    Table& t = table();
    std::lock_guard lock(t.mutex);
    if (!t.initialized)
        return fail(BASS_ERROR_INIT, FALSE);
    {
        // Taken while the table's lock is held, in the one permitted order. Channels leave the
        // mixer first, and the map is cleared only after this lock is released, so the decoders
        // are not destroyed under it.
        auto mix = mixer().lock();
        for (auto& [handle, channel] : t.channels) {
            channel->state = BASS_ACTIVE_STOPPED;
            mixer().remove(channel.get());
        }
    }
    t.channels.clear();
    t.initialized = false;
    mixer().release_output();
    return succeed();
}

BOOL BASS_Start() {
    if (!initialized())
        return fail(BASS_ERROR_INIT, FALSE);
    // With the mixer locked, the switch falls between two mixing passes and holds or releases all
    // channels together.
    auto lock = mixer().lock();
    volumes().running = true;
    return succeed();
}

BOOL BASS_Stop() {
    if (!initialized())
        return fail(BASS_ERROR_INIT, FALSE);
    auto lock = mixer().lock();
    volumes().running = false;
    return succeed();
}

BOOL BASS_SetGlobalVolumes(int music, int sample, int stream) {
    // All three are checked before any is stored, so a bad value changes nothing. -1 leaves that
    // level as it is: (-1, -1, 40) sets only the streams.
    for (int v : {music, sample, stream}) {
        if (v < -1 || v > 100)
            return fail(BASS_ERROR_ILLPARAM, FALSE);
    }
    Volumes& v = volumes();
    if (music >= 0)
        v.music = music;
    if (sample >= 0)
        v.sample = sample;
    if (stream >= 0)
        v.stream = stream;
    return succeed();
}

BOOL BASS_SetVolume(DWORD volume) {
    if (volume > 100)
        return fail(BASS_ERROR_ILLPARAM, FALSE);
    volumes().all = static_cast<int>(volume);
    return succeed();
}

DWORD BASS_GetVolume() {
    t_error = BASS_OK;
    return static_cast<DWORD>(volumes().all.load());
}

BOOL BASS_SetConfig(DWORD option, DWORD value) {
    switch (option) {
        case BASS_CONFIG_BUFFER: {
            Table& t = table();
            std::lock_guard lock(t.mutex);
            t.buffer_ms = value;
            return succeed();
        }
        case BASS_CONFIG_GVOL_STREAM:
            // Limited while still unsigned: 0xFFFFFFFF becomes 100, where a cast to int first
            // would have made it -1 and then 0. Unlike BASS_SetVolume, which refuses values above
            // 100, this call lowers them.
            volumes().stream = clamp_percent(static_cast<int>(std::min<DWORD>(value, 100)));
            return succeed();
        case BASS_CONFIG_GVOL_MUSIC:
            volumes().music = clamp_percent(static_cast<int>(std::min<DWORD>(value, 100)));
            return succeed();
        default:
            return fail(BASS_ERROR_ILLTYPE, FALSE);
    }
}

DWORD BASS_GetConfig(DWORD option) {
    switch (option) {
        case BASS_CONFIG_BUFFER: {
            Table& t = table();
            std::lock_guard lock(t.mutex);
            t_error = BASS_OK;
            return t.buffer_ms;
        }
        case BASS_CONFIG_GVOL_STREAM:
            t_error = BASS_OK;
            return static_cast<DWORD>(volumes().stream.load());
        case BASS_CONFIG_GVOL_MUSIC:
            t_error = BASS_OK;
            return static_cast<DWORD>(volumes().music.load());
        default:
            // 0xFFFFFFFF marks failure because 0 is a valid level.
            return fail<DWORD>(BASS_ERROR_ILLTYPE, 0xFFFFFFFF);
    }
}

BOOL BASS_GetInfo(BASS_INFO* info) {
    if (!info)
        return fail(BASS_ERROR_ILLPARAM, FALSE);
    if (!initialized())
        return fail(BASS_ERROR_INIT, FALSE);
    *info = BASS_INFO{0, kMinRate, kMaxRate, 12, 2, static_cast<DWORD>(kMixRate)};
    return succeed();
}

DWORD BASS_GetVersion() {
    return kVersion;
}

int BASS_ErrorGetCode() {
    return t_error;
}

DWORD BASS_PluginLoad(const char*, DWORD) {
    return fail<DWORD>(BASS_ERROR_NOTAVAIL, 0);
}

BOOL BASS_ChannelStop(DWORD handle) {
    auto channel = find(handle);
    if (!channel)
        return fail(BASS_ERROR_HANDLE, FALSE);
    auto lock = mixer().lock();
    // The decoder and buffer are left alone, so a later BASS_ChannelPlay without restart carries
    // on from here.
    channel->state = BASS_ACTIVE_STOPPED;
    mixer().remove(channel.get());
    return succeed();
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
    auto channel = find(handle);
    if (!channel)
        return fail(BASS_ERROR_HANDLE, FALSE);
    auto lock = mixer().lock();
    // A channel that ran out must be rewound even without restart, or it would find its buffer
    // empty and stop again at once. One that was paused or stopped resumes where it was.
    if (restart || channel->ended()) {
        // A module goes back by order and row, a stream by frame.
        const bool ok = channel->is_module() ? channel->set_order(0, 0) : channel->seek(0);
        if (!ok)
            return fail(BASS_ERROR_POSITION, FALSE);
    }
    channel->state = BASS_ACTIVE_PLAYING;
    mixer().add(channel);
    return succeed();
}

BOOL BASS_ChannelPause(DWORD handle) {
    auto channel = find(handle);
    if (!channel)
        return fail(BASS_ERROR_HANDLE, FALSE);
    auto lock = mixer().lock();
    // Separate codes tell a channel that is already paused from one that is not playing at all.
    if (channel->state == BASS_ACTIVE_PAUSED)
        return fail(BASS_ERROR_ALREADY, FALSE);
    if (channel->state != BASS_ACTIVE_PLAYING)
        return fail(BASS_ERROR_NOPLAY, FALSE);
    channel->state = BASS_ACTIVE_PAUSED;
    mixer().remove(channel.get());
    return succeed();
}

BOOL BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan) {
    auto channel = find(handle);
    if (!channel)
        return fail(BASS_ERROR_HANDLE, FALSE);
    // The values meaning "leave unchanged" are -1 for frequency and volume but -101 for pan, since
    // -1 is a real pan position. A frequency of 0 returns to the decoder's own rate.
    if ((freq != -1 && freq != 0 &&
         (freq < static_cast<int>(kMinRate) || freq > static_cast<int>(kMaxRate))) ||
        volume < -1 || volume > 100 || pan < -101 || pan > 100) {
        return fail(BASS_ERROR_ILLPARAM, FALSE);
    }
    auto lock = mixer().lock();
    if (freq != -1)
        channel->frequency = static_cast<DWORD>(freq);
    if (volume != -1)
        channel->volume = volume;
    if (pan != -101)
        channel->pan = pan;
    return succeed();
}

BOOL BASS_ChannelGetAttributes(DWORD handle, DWORD* freq, DWORD* volume, int* pan) {
    auto channel = find(handle);
    if (!channel)
        return fail(BASS_ERROR_HANDLE, FALSE);
    auto lock = mixer().lock();
    // Reports the rate in effect, so a channel without an override gives its decoder's rate and
    // not 0.
    if (freq)
        *freq = static_cast<DWORD>(channel->rate());
    if (volume)
        *volume = static_cast<DWORD>(channel->volume);
    if (pan)
        *pan = channel->pan;
    return succeed();
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD position) {
    auto channel = find(handle);
    if (!channel)
        return fail(BASS_ERROR_HANDLE, FALSE);
    auto lock = mixer().lock();
    const auto low = static_cast<DWORD>(position);
    // With the order flag, the low 16 bits are the order and the next 15 the row. A module
    // position without the flag is taken as a byte offset, as for a stream.
    if (channel->is_module() && (low & BASS_POSITION_ORDER)) {
        if (!channel->set_order(static_cast<int>(low & 0xFFFF), static_cast<int>((low >> 16) & 0x7FFF))) {
            return fail(BASS_ERROR_POSITION, FALSE);
        }
        return succeed();
    }
    // Callers count in bytes of 16-bit samples, though mixing is done in floats. For stereo a
    // frame is 4 bytes, so position 176400 is frame 44100; an offset inside a frame rounds down to
    // its start.
    const QWORD frame_bytes = static_cast<QWORD>(channel->channels()) * 2;
    if (!channel->seek(position / frame_bytes))
        return fail(BASS_ERROR_POSITION, FALSE);
    return succeed();
}

QWORD BASS_ChannelGetPosition(DWORD handle) {
    auto channel = find(handle);
    if (!channel)
        return fail<QWORD>(BASS_ERROR_HANDLE, ~QWORD{0});
    auto lock = mixer().lock();
    t_error = BASS_OK;
    // Modules report order and row packed together: order 3, row 16 gives 0x00100003. Streams give
    // the byte offset of the frame being heard, not of the one last decoded.
    if (ModuleDecoder* m = channel->module()) {
        return static_cast<QWORD>(static_cast<DWORD>(m->order()) & 0xFFFF) |
               (static_cast<QWORD>(static_cast<DWORD>(m->row()) & 0x7FFF) << 16);
    }
    return channel->frame() * static_cast<QWORD>(channel->channels()) * 2;
}

DWORD BASS_ChannelIsActive(DWORD handle) {
    auto channel = find(handle);
    if (!channel)
        return fail<DWORD>(BASS_ERROR_HANDLE, BASS_ACTIVE_STOPPED);
    auto lock = mixer().lock();
    t_error = BASS_OK;
    return channel->state;
}

BOOL BASS_ChannelSetFlags(DWORD handle, DWORD flags) {
    auto channel = find(handle);
    if (!channel)
        return fail(BASS_ERROR_HANDLE, FALSE);
    auto lock = mixer().lock();
    // Only the loop flag is looked at. Flags without it switch looping off.
    channel->set_looping((flags & BASS_SAMPLE_LOOP) != 0);
    return succeed();
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
    auto channel = find(handle);
    if (!channel)
        return fail<QWORD>(BASS_ERROR_HANDLE, ~QWORD{0});
    auto lock = mixer().lock();
    // Lengths are in orders for a module or in bytes for either kind. Asking a stream for orders
    // is an error of type, not of handle.
    if (mode == BASS_POS_MUSIC_ORDER) {
        if (!channel->module())
            return fail<QWORD>(BASS_ERROR_ILLTYPE, ~QWORD{0});
        t_error = BASS_OK;
        return static_cast<QWORD>(channel->module()->orders());
    }
    if (mode != BASS_POS_BYTE)
        return fail<QWORD>(BASS_ERROR_ILLTYPE, ~QWORD{0});
    // A decoder length of 0 means that it is not known, so it is reported as unavailable and not
    // as an empty track.
    if (channel->length() == 0)
        return fail<QWORD>(BASS_ERROR_NOTAVAIL, ~QWORD{0});
    t_error = BASS_OK;
    return channel->length() * static_cast<QWORD>(channel->channels()) * 2;
}

BOOL BASS_ChannelPreBuf(DWORD handle, DWORD) {
    // Channels decode as they play; there is nothing to fill ahead.
    if (!find(handle))
        return fail(BASS_ERROR_HANDLE, FALSE);
    return succeed();
}

BOOL BASS_ChannelSlideAttributes(DWORD, int, int, int, DWORD) {
    return fail(BASS_ERROR_NOTAVAIL, FALSE);
}

BOOL BASS_ChannelIsSliding(DWORD handle) {
    if (!find(handle))
        return fail(BASS_ERROR_HANDLE, FALSE);
    // Slides are not offered, so FALSE is the true answer for any valid handle; the error code set
    // here sets it apart from the FALSE of a bad handle.
    t_error = BASS_OK;
    return FALSE;
}

// This call and those after it up to BASS_FXGetParameters refuse with BASS_ERROR_NOTAVAIL whatever
// the handle. The results follow each call's own failure value: 0 where a handle would be
// returned, 0xFFFFFFFF where 0 could be a real reading.
DWORD BASS_ChannelGetLevel(DWORD) {
    return fail<DWORD>(BASS_ERROR_NOTAVAIL, 0xFFFFFFFF);
}
DWORD BASS_ChannelSetSync(DWORD, DWORD, QWORD, SYNCPROC, void*) {
    return fail<DWORD>(BASS_ERROR_NOTAVAIL, 0);
}
BOOL BASS_ChannelRemoveSync(DWORD, DWORD) {
    return fail(BASS_ERROR_NOTAVAIL, FALSE);
}
DWORD BASS_ChannelGetData(DWORD, void*, DWORD) {
    return fail<DWORD>(BASS_ERROR_NOTAVAIL, 0xFFFFFFFF);
}
DWORD BASS_ChannelSetFX(DWORD, DWORD, int) {
    return fail<DWORD>(BASS_ERROR_NOTAVAIL, 0);
}
BOOL BASS_ChannelRemoveFX(DWORD, DWORD) {
    return fail(BASS_ERROR_NOTAVAIL, FALSE);
}
BOOL BASS_FXSetParameters(DWORD, const void*) {
    return fail(BASS_ERROR_NOTAVAIL, FALSE);
}
BOOL BASS_FXGetParameters(DWORD, void*) {
    return fail(BASS_ERROR_NOTAVAIL, FALSE);
}

DWORD BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags, DWORD) {
    if (!initialized())
        return fail<DWORD>(BASS_ERROR_INIT, 0);
    std::vector<std::uint8_t> bytes;
    // load_bytes has already set the error code, so it is not set again here.
    if (!load_bytes(mem, file, offset, length, bytes))
        return 0;
    std::unique_ptr<ModuleDecoder> module = platform::detail::open_module(std::move(bytes));
    if (!module)
        return fail<DWORD>(BASS_ERROR_FILEFORM, 0);
    // Taken before the move, which empties module; the channel needs both the ownership and the
    // module's own interface.
    ModuleDecoder* raw = module.get();
    return add_channel(std::make_shared<Channel>(std::move(module), raw, (flags & BASS_SAMPLE_LOOP) != 0));
}

BOOL BASS_MusicFree(DWORD handle) {
    return free_channel(handle, true);
}

DWORD BASS_MusicGetAttribute(DWORD handle, DWORD attribute) {
    auto channel = find(handle);
    if (!channel || !channel->is_module())
        return fail<DWORD>(BASS_ERROR_HANDLE, 0xFFFFFFFF);
    if (attribute != BASS_MUSIC_ATTRIB_AMPLIFY)
        return fail<DWORD>(BASS_ERROR_ILLTYPE, 0xFFFFFFFF);
    auto lock = mixer().lock();
    t_error = BASS_OK;
    return static_cast<DWORD>(channel->amplify);
}

DWORD BASS_MusicSetAttribute(DWORD handle, DWORD attribute, DWORD value) {
    auto channel = find(handle);
    if (!channel || !channel->is_module())
        return fail<DWORD>(BASS_ERROR_HANDLE, 0xFFFFFFFF);
    if (attribute != BASS_MUSIC_ATTRIB_AMPLIFY)
        return fail<DWORD>(BASS_ERROR_ILLTYPE, 0xFFFFFFFF);
    auto lock = mixer().lock();
    const int previous = channel->amplify;
    // Capped at 100, twice the module's own level. The return value is the previous setting, so a
    // caller can put it back later.
    channel->amplify = static_cast<int>(std::min<DWORD>(value, 100));
    t_error = BASS_OK;
    return static_cast<DWORD>(previous);
}

DWORD BASS_MusicGetOrders(DWORD handle) {
    auto channel = find(handle);
    if (!channel || !channel->is_module())
        return fail<DWORD>(BASS_ERROR_HANDLE, 0xFFFFFFFF);
    auto lock = mixer().lock();
    t_error = BASS_OK;
    return static_cast<DWORD>(channel->module()->orders());
}

DWORD BASS_MusicGetOrderPosition(DWORD handle) {
    auto channel = find(handle);
    if (!channel || !channel->is_module())
        return fail<DWORD>(BASS_ERROR_HANDLE, 0xFFFFFFFF);
    auto lock = mixer().lock();
    t_error = BASS_OK;
    // The same packing as BASS_ChannelGetPosition gives for a module, but a stream handle is
    // refused here.
    return (static_cast<DWORD>(channel->module()->order()) & 0xFFFF) |
           ((static_cast<DWORD>(channel->module()->row()) & 0x7FFF) << 16);
}

DWORD BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags) {
    if (!initialized())
        return fail<DWORD>(BASS_ERROR_INIT, 0);
    std::vector<std::uint8_t> bytes;
    if (!load_bytes(mem, file, offset, length, bytes))
        return 0;
    // Reading and opening happen before any lock is taken, so a slow load does not stall the other
    // calls or the audio.
    std::unique_ptr<Decoder> decoder = platform::detail::open_stream(std::move(bytes));
    if (!decoder)
        return fail<DWORD>(BASS_ERROR_FILEFORM, 0);
    return add_channel(
        std::make_shared<Channel>(std::move(decoder), nullptr, (flags & BASS_SAMPLE_LOOP) != 0));
}

BOOL BASS_StreamFree(DWORD handle) {
    return free_channel(handle, false);
}

// Samples are not offered: the BASS_Sample calls here all fail, and callers see the usual failure
// value and code.
DWORD BASS_SampleLoad(BOOL, const void*, QWORD, DWORD, DWORD, DWORD) {
    return fail<DWORD>(BASS_ERROR_NOTAVAIL, 0);
}
BOOL BASS_SampleFree(DWORD) {
    return fail(BASS_ERROR_NOTAVAIL, FALSE);
}
BOOL BASS_SampleSetInfo(DWORD, const void*) {
    return fail(BASS_ERROR_NOTAVAIL, FALSE);
}
BOOL BASS_SampleGetInfo(DWORD, void*) {
    return fail(BASS_ERROR_NOTAVAIL, FALSE);
}
DWORD BASS_SampleGetChannel(DWORD, BOOL) {
    return fail<DWORD>(BASS_ERROR_NOTAVAIL, 0);
}
BOOL BASS_SampleStop(DWORD) {
    return fail(BASS_ERROR_NOTAVAIL, FALSE);
}

namespace platform {

std::vector<ModuleExport> detail::music_module_exports() {
// Pairs each function's name, as text, with its address, so the exported name cannot drift from
// the function it stands for. A new BASS_ function must be added to this list to be exported.
#define VARNWICK_EXPORT(name)                     \
    ModuleExport {                                \
#name, reinterpret_cast < FARPROC>(&name) \
    }
    return {
        VARNWICK_EXPORT(BASS_Init),
        VARNWICK_EXPORT(BASS_Free),
        VARNWICK_EXPORT(BASS_Stop),
        VARNWICK_EXPORT(BASS_Start),
        VARNWICK_EXPORT(BASS_SetGlobalVolumes),
        VARNWICK_EXPORT(BASS_SetVolume),
        VARNWICK_EXPORT(BASS_SetConfig),
        VARNWICK_EXPORT(BASS_GetConfig),
        VARNWICK_EXPORT(BASS_GetVolume),
        VARNWICK_EXPORT(BASS_GetInfo),
        VARNWICK_EXPORT(BASS_GetVersion),
        VARNWICK_EXPORT(BASS_ChannelStop),
        VARNWICK_EXPORT(BASS_ChannelPlay),
        VARNWICK_EXPORT(BASS_ChannelPause),
        VARNWICK_EXPORT(BASS_ChannelSetAttributes),
        VARNWICK_EXPORT(BASS_ChannelGetAttributes),
        VARNWICK_EXPORT(BASS_ChannelSetPosition),
        VARNWICK_EXPORT(BASS_ChannelGetPosition),
        VARNWICK_EXPORT(BASS_ChannelIsActive),
        VARNWICK_EXPORT(BASS_ChannelSetFlags),
        VARNWICK_EXPORT(BASS_ChannelSlideAttributes),
        VARNWICK_EXPORT(BASS_ChannelIsSliding),
        VARNWICK_EXPORT(BASS_ChannelGetLevel),
        VARNWICK_EXPORT(BASS_ChannelSetSync),
        VARNWICK_EXPORT(BASS_ChannelRemoveSync),
        VARNWICK_EXPORT(BASS_ChannelGetData),
        VARNWICK_EXPORT(BASS_FXSetParameters),
        VARNWICK_EXPORT(BASS_FXGetParameters),
        VARNWICK_EXPORT(BASS_ChannelSetFX),
        VARNWICK_EXPORT(BASS_ChannelRemoveFX),
        VARNWICK_EXPORT(BASS_MusicLoad),
        VARNWICK_EXPORT(BASS_MusicFree),
        VARNWICK_EXPORT(BASS_MusicGetAttribute),
        VARNWICK_EXPORT(BASS_MusicSetAttribute),
        VARNWICK_EXPORT(BASS_StreamCreateFile),
        VARNWICK_EXPORT(BASS_StreamFree),
        VARNWICK_EXPORT(BASS_MusicGetOrders),
        VARNWICK_EXPORT(BASS_MusicGetOrderPosition),
        VARNWICK_EXPORT(BASS_SampleLoad),
        VARNWICK_EXPORT(BASS_SampleFree),
        VARNWICK_EXPORT(BASS_SampleSetInfo),
        VARNWICK_EXPORT(BASS_SampleGetInfo),
        VARNWICK_EXPORT(BASS_SampleGetChannel),
        VARNWICK_EXPORT(BASS_SampleStop),
        VARNWICK_EXPORT(BASS_ErrorGetCode),
        VARNWICK_EXPORT(BASS_PluginLoad),
        VARNWICK_EXPORT(BASS_ChannelGetLength),
        VARNWICK_EXPORT(BASS_ChannelPreBuf),
    };
#undef VARNWICK_EXPORT
}

namespace detail {

// Frames are counted at the decoder's rate, and the new start is used the next time the stream
// runs out. False for an unknown handle or a module; unlike the exported calls, this one leaves
// the thread's error code alone.
bool set_stream_loop_start(DWORD handle, std::uint64_t frame) {
    auto channel = find(handle);
    if (!channel || channel->is_module())
        return false;
    auto lock = mixer().lock();
    channel->set_loop_start(frame);
    return true;
}

}  // namespace detail

void register_music_module() {
    register_module("bass.dll", detail::music_module_exports());
}

}  // namespace platform
