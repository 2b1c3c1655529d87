// The sound front end: DirectSound-shaped device and buffers playing through the software mixer,
// and the multimedia mixer's wave-out volume as the mixer's master gain.

#include "platform/sound.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "platform/headless.h"
#include "platform/internal.h"
#include "platform/modules.h"
#include "platform/modules_internal.h"
#include "platform/sound/mixer.h"

namespace {

using platform::detail::kMixRate;
using platform::detail::mixer;

// Gain of an attenuation in hundredths of a decibel; DSBVOLUME_MIN and below are silence.
float attenuation_gain(LONG hundredths_db) {
    // The formula would give 0.00001 at -10000, so the floor is cut to an exact zero here.
    if (hundredths_db <= DSBVOLUME_MIN)
        return 0.0f;
    if (hundredths_db >= 0)
        return 1.0f;
    // 2000 is 20 dB per factor of ten times 100 hundredths: -2000 gives 0.1, and -600 gives about
    // 0.5.
    return static_cast<float>(std::pow(10.0, hundredths_db / 2000.0));
}

// Holds the output open while a device or buffer exists.
class OutputRef {
public:
    // Takes over a count that acquire_output has already added; constructing one does not open
    // anything.
    OutputRef() = default;
    ~OutputRef() { mixer().release_output(); }
    // A copy would release the same count twice, so sharing goes through a shared_ptr.
    OutputRef(const OutputRef&) = delete;
    OutputRef& operator=(const OutputRef&) = delete;
};

// The PCM of a buffer and of all its duplicates. Guarded by the mixer lock.
struct Pcm {
    // Sized once at creation and then only overwritten in place by Unlock, so the frame count each
    // voice works out from it stays right.
    std::vector<std::uint8_t> bytes;
};

// One buffer's playback: a source in the mix while playing.
class Voice final : public platform::detail::MixSource {
public:
    std::shared_ptr<Pcm> pcm;
    WAVEFORMATEX format{};
    // Whole frames in the PCM; positions run from 0 up to this number.
    DWORD frames = 0;
    bool playing = false;
    bool looping = false;
    // The upper half is the frame index and the lower half the fraction towards the next frame:
    // frame 2.5 is 0x280000000.
    std::uint64_t position = 0;  // in frames, 32.32 fixed point
    // The playback rate in frames per second, which may differ from the format's own rate after
    // SetFrequency.
    DWORD frequency = 0;
    LONG volume = 0;
    LONG pan = 0;

    // Picks the loop for the sample type and channel count once per call, so the per-frame code
    // has no format tests. Formats have passed valid_pcm_format, which leaves these four cases.
    bool mix(float* out, std::size_t count) override {
        if (frames == 0 || !pcm)
            return finish();
        const bool stereo = format.nChannels == 2;
        if (format.wBitsPerSample == 8) {
            return stereo ? mix_as<std::uint8_t, 2>(out, count) : mix_as<std::uint8_t, 1>(out, count);
        }
        return stereo ? mix_as<std::int16_t, 2>(out, count) : mix_as<std::int16_t, 1>(out, count);
    }

private:
    // The natural end of a sound: the position goes back to 0, so the next Play starts from the
    // beginning, unlike after Stop. The false travels through mix to Mixer::render, which drops
    // the voice from its list.
    bool finish() {
        playing = false;
        position = 0;
        return false;
    }

    template <typename Sample>
    static float level(const std::uint8_t* p) {
        // 8-bit PCM is unsigned around 128: 0 becomes -1.0, 128 becomes 0.0 and 255 about 0.99.
        // 16-bit PCM is signed and only needs scaling.
        if constexpr (sizeof(Sample) == 1) {
            return (static_cast<int>(*p) - 128) * (1.0f / 128.0f);
        } else {
            std::int16_t v;
            // Copied because the PCM is stored as plain bytes, not as 16-bit objects.
            std::memcpy(&v, p, 2);
            return v * (1.0f / 32768.0f);
        }
    }

    // Linear interpolation between neighbouring frames; the step is the frequency over the mix rate.
    template <typename Sample, int Channels>
    bool mix_as(float* out, std::size_t count) {
        // At 22050 Hz the step is 0x80000000, half a frame, so each source frame serves two output
        // frames; at 88200 Hz it is two whole frames and every other one is passed over. The
        // widening to 64 bits keeps the shift from overflowing.
        const std::uint64_t step = (std::uint64_t{frequency} << 32) / kMixRate;
        const std::uint64_t end = std::uint64_t{frames} << 32;
        // Worked out once per call: the mixer lock is held throughout, so a volume or pan change
        // takes effect at the next mix call.
        const float gain = attenuation_gain(volume);
        // A pan only turns the far side down: 2000 leaves the right at full gain and multiplies
        // the left by 0.1, and 10000 silences the left.
        const float left = gain * (pan > 0 ? attenuation_gain(-pan) : 1.0f);
        const float right = gain * (pan < 0 ? attenuation_gain(pan) : 1.0f);
        const std::uint8_t* data = pcm->bytes.data();
        constexpr std::size_t kFrameBytes = sizeof(Sample) * Channels;
        // For mono the right sample is read at offset 0, so both sides get the same one.
        constexpr std::size_t kRight = Channels == 2 ? sizeof(Sample) : 0;
        for (std::size_t i = 0; i < count; ++i) {
            // Reached when a loop has run past the end, or when SetCurrentPosition put the
            // position exactly at the end; a voice that does not loop then finishes without adding
            // a sample.
            if (position >= end) {
                if (!looping)
                    return finish();
                // The remainder keeps the fraction, so a loop stays in step: 10.5 in a 10-frame
                // buffer becomes 0.5. It also copes with a step longer than the whole buffer.
                position %= end;
            }
            const DWORD index = static_cast<DWORD>(position >> 32);
            // The low 32 bits divided by 2^32 give the share of the next frame, from 0 up to 1.
            const float t = static_cast<float>(position & 0xFFFFFFFFu) * (1.0f / 4294967296.0f);
            // The last frame blends into frame 0 when looping, which avoids a jump at the seam.
            // Otherwise it blends with itself, so nothing past the end of the PCM is read.
            const DWORD next = index + 1 < frames ? index + 1 : (looping ? 0 : index);
            const std::uint8_t* a = data + std::size_t{index} * kFrameBytes;
            const std::uint8_t* b = data + std::size_t{next} * kFrameBytes;
            const float al = level<Sample>(a), bl = level<Sample>(b);
            const float ar = level<Sample>(a + kRight), br = level<Sample>(b + kRight);
            // Added, not stored: the other sources' samples are already in the buffer, and
            // clipping waits until render has the whole sum.
            out[2 * i] += (al + (bl - al) * t) * left;
            out[2 * i + 1] += (ar + (br - ar) * t) * right;
            position += step;
            // Tested here as well as at the top, so a sound whose last frame is also the last of
            // this block stops reporting itself as playing now and not one block later.
            if (position >= end && !looping)
                return finish();
        }
        return true;
    }
};

// The block alignment must match the other fields, for example 2 channels of 16 bits make 4. It is
// therefore at least 1, which the later divisions by it rely on. The average byte rate is not
// checked, because normalized computes it afresh.
bool valid_pcm_format(const WAVEFORMATEX& f) {
    return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
           (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= DSBFREQUENCY_MIN &&
           f.nSamplesPerSec <= DSBFREQUENCY_MAX && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

// Rebuilds the fields a caller may have filled in loosely: 44100 Hz with 4-byte frames gives
// 176400 bytes per second, and no extra bytes follow the format.
WAVEFORMATEX normalized(const WAVEFORMATEX& f) {
    WAVEFORMATEX out = f;
    out.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    out.cbSize = 0;
    return out;
}

// The reference-counted face of a buffer. What the mixer needs lives in a separate Voice that the
// mix shares while it plays, and calls change that voice under the mixer lock. The primary buffer
// has no voice, so its methods must branch off before they touch voice_.
class SoundBuffer final : public IDirectSoundBuffer {
public:
    // A secondary buffer of its own PCM or, with `share`, of another buffer's.
    SoundBuffer(std::shared_ptr<OutputRef> output, DWORD flags, const WAVEFORMATEX& format,
                std::shared_ptr<Pcm> pcm)
        : output_(std::move(output)), flags_(flags), voice_(std::make_shared<Voice>()) {
        voice_->pcm = std::move(pcm);
        voice_->format = format;
        // Rounds down: 10 bytes of 4-byte frames are 2 frames, and the last 2 bytes can be locked
        // and written but are not played.
        voice_->frames = static_cast<DWORD>(voice_->pcm->bytes.size() / format.nBlockAlign);
        voice_->frequency = format.nSamplesPerSec;
    }
    // The primary buffer.
    explicit SoundBuffer(std::shared_ptr<OutputRef> output)
        : output_(std::move(output)), flags_(DSBCAPS_PRIMARYBUFFER) {
        // 44100 Hz, 16-bit stereo, the mix's own format, until SetFormat records another.
        primary_format_ = WAVEFORMATEX{WAVE_FORMAT_PCM, 2, kMixRate, kMixRate * 4, 4, 16, 0};
    }

    // A playing voice is also held by the mixer, so dropping voice_ alone would let it play on.
    // The lock's scope ends before the members are destroyed, because giving up the last OutputRef
    // takes the mixer's mutexes again.
    ~SoundBuffer() {
        if (voice_) {
            auto lock = mixer().lock();
            mixer().remove(voice_.get());
        }
    }

    bool primary() const { return !voice_; }
    DWORD flags() const { return flags_; }
    const std::shared_ptr<OutputRef>& output() const { return output_; }

    ULONG AddRef() override { return ++refs_; }
    // The count is kept in a local because the object is gone after the delete.
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
        if (primary()) {
            if (play)
                *play = 0;
            if (write)
                *write = 0;
            return DS_OK;
        }
        // Taking the lock first brings the headless output up to the clock, so the cursor read
        // below is current.
        auto lock = mixer().lock();
        const DWORD align = voice_->format.nBlockAlign;
        const DWORD size = voice_->frames * align;
        // The fraction is dropped, so the cursor falls on a frame boundary.
        const DWORD cursor = static_cast<DWORD>(voice_->position >> 32) * align;
        if (play)
            *play = cursor;
        // At 22050 Hz with 2-byte frames the lead is 220 frames, or 440 bytes; the 64-bit sum
        // cannot overflow before it wraps round the buffer. A stopped buffer reports both cursors
        // at the same place.
        if (write) {
            // The write cursor leads the play cursor by about 10 ms while playing.
            const DWORD lead = voice_->playing ? (voice_->frequency / 100) * align : 0;
            *write = size ? static_cast<DWORD>((std::uint64_t{cursor} + lead) % size) : 0;
        }
        return DS_OK;
    }

    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) override {
        WAVEFORMATEX f;
        if (primary()) {
            f = primary_format_;
        } else {
            auto lock = mixer().lock();
            f = voice_->format;
        }
        // A null format asks for the size alone, so there must be somewhere to put it.
        if (!format) {
            if (!written)
                return DSERR_INVALIDPARAM;
            *written = sizeof(WAVEFORMATEX);
            return DS_OK;
        }
        // A smaller size gets the leading fields: 16 bytes give everything except cbSize.
        const DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
        std::memcpy(format, &f, n);
        if (written)
            *written = n;
        return DS_OK;
    }

    HRESULT GetVolume(LONG* volume) override {
        if (!volume)
            return DSERR_INVALIDPARAM;
        // The primary buffer has no voice to read from, and its flags contain no control bits.
        if (!(flags_ & DSBCAPS_CTRLVOLUME) || primary())
            return DSERR_CONTROLUNAVAIL;
        auto lock = mixer().lock();
        *volume = voice_->volume;
        return DS_OK;
    }

    HRESULT GetPan(LONG* pan) override {
        if (!pan)
            return DSERR_INVALIDPARAM;
        if (!(flags_ & DSBCAPS_CTRLPAN) || primary())
            return DSERR_CONTROLUNAVAIL;
        auto lock = mixer().lock();
        *pan = voice_->pan;
        return DS_OK;
    }

    HRESULT GetFrequency(DWORD* frequency) override {
        if (!frequency)
            return DSERR_INVALIDPARAM;
        if (!(flags_ & DSBCAPS_CTRLFREQUENCY) || primary())
            return DSERR_CONTROLUNAVAIL;
        // This is the rate in use, not the DSBFREQUENCY_ORIGINAL marker, since SetFrequency stores
        // the real rate in its place.
        auto lock = mixer().lock();
        *frequency = voice_->frequency;
        return DS_OK;
    }

    HRESULT GetStatus(DWORD* status) override {
        if (!status)
            return DSERR_INVALIDPARAM;
        if (primary()) {
            *status = primary_playing_ ? DSBSTATUS_PLAYING | DSBSTATUS_LOOPING : 0;
            return DS_OK;
        }
        // With the headless driver the lock mixes what is due first, so a sound that should have
        // ended by now reads as stopped.
        auto lock = mixer().lock();
        *status = voice_->playing ? DSBSTATUS_PLAYING | (voice_->looping ? DSBSTATUS_LOOPING : 0) : 0;
        return DS_OK;
    }

    // Hands out a staging copy, not the PCM itself, so the mixer goes on reading the old samples
    // while the caller writes. The copy starts with the current contents, so bytes the caller
    // leaves alone come back unchanged at Unlock.
    HRESULT Lock(DWORD offset, DWORD bytes, void** part1, DWORD* bytes1, void** part2, DWORD* bytes2,
                 DWORD flags) override {
        if (primary())
            return DSERR_INVALIDCALL;
        if (!part1 || !bytes1)
            return DSERR_INVALIDPARAM;
        auto lock = mixer().lock();
        if (locked_)
            return DSERR_INVALIDCALL;
        const DWORD size = static_cast<DWORD>(voice_->pcm->bytes.size());
        if (flags & DSBLOCK_FROMWRITECURSOR) {
            // GetCurrentPosition takes the same mutex, which is not recursive, so the lock has to
            // be let go around the call.
            lock.unlock();
            DWORD write = 0;
            GetCurrentPosition(nullptr, &write);
            lock.lock();
            offset = write;
        }
        // Only the length is replaced; the offset stays. An entire lock at offset 900 of 1000
        // bytes gives parts of 100 and 900.
        if (flags & DSBLOCK_ENTIREBUFFER)
            bytes = size;
        if (offset >= size || bytes == 0 || bytes > size)
            return DSERR_INVALIDPARAM;
        // With 1000 bytes, offset 900 and 300 wanted, the first part is 100 bytes and the second,
        // from the buffer's start, 200. The check above keeps the subtraction from going below
        // zero.
        const DWORD first = std::min(bytes, size - offset);
        const DWORD second = bytes - first;
        // A range that wraps is refused when the caller gave no place for the second part, since
        // those bytes would otherwise be lost unnoticed.
        if (second > 0 && (!part2 || !bytes2))
            return DSERR_INVALIDPARAM;
        // Both copies are made before locked_ is set, so running out of memory leaves the buffer
        // unlocked.
        try {
            staging_.assign(voice_->pcm->bytes.begin() + offset, voice_->pcm->bytes.begin() + offset + first);
            staging_.insert(staging_.end(), voice_->pcm->bytes.begin(), voice_->pcm->bytes.begin() + second);
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        locked_ = true;
        // Kept for Unlock, which is given pointers and counts but not the offset.
        lock_offset_ = offset;
        lock_first_ = first;
        lock_second_ = second;
        *part1 = staging_.data();
        *bytes1 = first;
        if (part2)
            *part2 = second ? staging_.data() + first : nullptr;
        if (bytes2)
            *bytes2 = second;
        return DS_OK;
    }

    HRESULT Unlock(void* part1, DWORD bytes1, void* part2, DWORD bytes2) override {
        if (primary())
            return DSERR_INVALIDCALL;
        auto lock = mixer().lock();
        if (!locked_)
            return DSERR_INVALIDCALL;
        // The pointers must be the ones Lock gave out, while the counts may be smaller; only that
        // many bytes are copied back. A refusal leaves the lock in place, so the caller can try
        // again with the right values.
        if (part1 != staging_.data() || bytes1 > lock_first_ || bytes2 > lock_second_ ||
            (bytes2 > 0 && part2 != staging_.data() + lock_first_)) {
            return DSERR_INVALIDPARAM;
        }
        std::vector<std::uint8_t>& target = voice_->pcm->bytes;
        std::memcpy(target.data() + lock_offset_, staging_.data(), bytes1);
        // The second part belongs at the very start of the buffer, where the range wrapped to.
        if (bytes2)
            std::memcpy(target.data(), staging_.data() + lock_first_, bytes2);
        locked_ = false;
        // Frees the staging memory, so the pointers from Lock are dead from here on.
        staging_.clear();
        staging_.shrink_to_fit();
        return DS_OK;
    }

    HRESULT Play(DWORD reserved, DWORD, DWORD flags) override {
        if (reserved != 0)
            return DSERR_INVALIDPARAM;
        // The primary buffer has nothing to mix; the flag only feeds GetStatus.
        if (primary()) {
            primary_playing_ = true;
            return DS_OK;
        }
        auto lock = mixer().lock();
        // Playing a buffer that already plays does not restart it or add it twice: only the loop
        // flag changes, because add ignores a source it has.
        voice_->looping = (flags & DSBPLAY_LOOPING) != 0;
        voice_->playing = true;
        mixer().add(voice_);
        return DS_OK;
    }

    HRESULT SetCurrentPosition(DWORD offset) override {
        if (primary())
            return DSERR_INVALIDCALL;
        auto lock = mixer().lock();
        // An offset equal to the size is accepted: a looping voice then wraps to the start and
        // another finishes at its next mix.
        if (offset > voice_->pcm->bytes.size())
            return DSERR_INVALIDPARAM;
        // Rounds down to a whole frame and clears the fraction: byte 7 of 4-byte frames is frame
        // 1.
        voice_->position = std::uint64_t{offset / voice_->format.nBlockAlign} << 32;
        return DS_OK;
    }

    HRESULT SetFormat(const WAVEFORMATEX* format) override {
        if (!primary())
            return DSERR_INVALIDCALL;
        if (!format)
            return DSERR_INVALIDPARAM;
        if (!valid_pcm_format(*format))
            return DSERR_BADFORMAT;
        // Only recorded for GetFormat; the mix keeps its own format.
        primary_format_ = normalized(*format);
        return DS_OK;
    }

    HRESULT SetVolume(LONG volume) override {
        if (!(flags_ & DSBCAPS_CTRLVOLUME) || primary())
            return DSERR_CONTROLUNAVAIL;
        // Values out of range are refused, not clamped, and the old volume stays.
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        auto lock = mixer().lock();
        voice_->volume = volume;
        return DS_OK;
    }

    HRESULT SetPan(LONG pan) override {
        if (!(flags_ & DSBCAPS_CTRLPAN) || primary())
            return DSERR_CONTROLUNAVAIL;
        if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT)
            return DSERR_INVALIDPARAM;
        auto lock = mixer().lock();
        voice_->pan = pan;
        return DS_OK;
    }

    HRESULT SetFrequency(DWORD frequency) override {
        if (!(flags_ & DSBCAPS_CTRLFREQUENCY) || primary())
            return DSERR_CONTROLUNAVAIL;
        // Zero lies below the minimum, so the marker needs its own exception from the range check.
        if (frequency != DSBFREQUENCY_ORIGINAL &&
            (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)) {
            return DSERR_INVALIDPARAM;
        }
        auto lock = mixer().lock();
        // The marker is resolved at once, because a stored 0 would make the step 0 and the voice
        // would never advance.
        voice_->frequency = frequency == DSBFREQUENCY_ORIGINAL ? voice_->format.nSamplesPerSec : frequency;
        return DS_OK;
    }

    HRESULT Stop() override {
        if (primary()) {
            primary_playing_ = false;
            return DS_OK;
        }
        auto lock = mixer().lock();
        voice_->playing = false;
        // Taken out of the mix at once, with the position kept, so a later Play resumes from here.
        mixer().remove(voice_.get());
        return DS_OK;
    }

    // A new buffer over the same PCM with this one's settings, stopped at position 0.
    SoundBuffer* duplicate() {
        // Held across the copying, so that the settings are of one moment. The constructor used
        // below must therefore not take the mixer lock.
        auto lock = mixer().lock();
        auto* copy = new SoundBuffer(output_, flags_, voice_->format, voice_->pcm);
        // The constructor starts from the format's rate, so a changed frequency has to be carried
        // over, like the volume and pan.
        copy->voice_->frequency = voice_->frequency;
        copy->voice_->volume = voice_->volume;
        copy->voice_->pan = voice_->pan;
        return copy;
    }

private:
    std::shared_ptr<OutputRef> output_;  // first member: released last
    // Starts at 1, the reference the creator receives.
    std::atomic<ULONG> refs_{1};
    const DWORD flags_;
    std::shared_ptr<Voice> voice_;  // null for the primary buffer
    WAVEFORMATEX primary_format_{};
    std::atomic<bool> primary_playing_{false};
    // The bytes handed out by Lock; guarded by the mixer lock.
    std::vector<std::uint8_t> staging_;
    bool locked_ = false;
    DWORD lock_offset_ = 0;
    // The sizes handed out for the two parts, which are the upper limits for what Unlock accepts.
    DWORD lock_first_ = 0;
    DWORD lock_second_ = 0;
};

// Creates buffers and passes each a share of its output reference. The output therefore stays open
// until the device and the last buffer are gone, in whatever order they are released.
class SoundDevice final : public IDirectSound {
public:
    explicit SoundDevice(std::shared_ptr<OutputRef> output) : output_(std::move(output)) {}

    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** buffer, void* outer) override {
        if (!buffer)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        if (outer)
            return DSERR_NOAGGREGATION;
        if (!desc || (desc->dwSize != sizeof(DSBUFFERDESC) && desc->dwSize != 20))
            return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            // The primary buffer is described without size or format; a format is given later
            // through SetFormat.
            if (desc->dwBufferBytes != 0 || desc->lpwfxFormat)
                return DSERR_INVALIDPARAM;
            *buffer = new SoundBuffer(output_);
            return DS_OK;
        }
        if (!desc->lpwfxFormat)
            return DSERR_INVALIDPARAM;
        if (!valid_pcm_format(*desc->lpwfxFormat))
            return DSERR_BADFORMAT;
        // The upper limit keeps frame counts under 2^28, so a position in 32.32 fixed point has
        // room to run past the end before it wraps.
        if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
            desc->dwBufferBytes < desc->lpwfxFormat->nBlockAlign) {
            return DSERR_INVALIDPARAM;
        }
        try {
            auto pcm = std::make_shared<Pcm>();
            // A new buffer holds silence.
            const std::uint8_t silence = desc->lpwfxFormat->wBitsPerSample == 8 ? 0x80 : 0x00;
            // The PCM is filled before the buffer exists, so a buffer played before its first
            // Unlock is silent.
            pcm->bytes.assign(desc->dwBufferBytes, silence);
            *buffer = new SoundBuffer(output_, desc->dwFlags, normalized(*desc->lpwfxFormat), std::move(pcm));
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        return DS_OK;
    }

    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* source, IDirectSoundBuffer** duplicate) override {
        if (!duplicate)
            return DSERR_INVALIDPARAM;
        *duplicate = nullptr;
        // Answers null for a null source and for a buffer of some other implementation, whose PCM
        // could not be shared.
        auto* original = dynamic_cast<SoundBuffer*>(source);
        if (!original)
            return DSERR_INVALIDPARAM;
        if (original->primary())
            return DSERR_INVALIDCALL;
        try {
            *duplicate = original->duplicate();
        } catch (const std::bad_alloc&) {
            return DSERR_OUTOFMEMORY;
        }
        return DS_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
        if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY)
            return DSERR_INVALIDPARAM;
        level_ = level;
        return DS_OK;
    }

private:
    std::shared_ptr<OutputRef> output_;
    std::atomic<ULONG> refs_{1};
    std::atomic<DWORD> level_{0};
};

// ---- the multimedia mixer ----

struct MixerHandles {
    std::mutex mutex;
    std::set<HMIXER> open;
};

MixerHandles& mixer_handles() {
    // Never destroyed, so mixer calls made while the process ends still find the table.
    static auto* h = new MixerHandles;
    return *h;
}

constexpr DWORD kWaveOutLineId = 0x00010000;
constexpr DWORD kVolumeControlId = 1;
// The top of the volume control, which stands for a master gain of 1.0.
constexpr DWORD kFullScale = 65535;

// Checks the object a mixer call names: an open handle or mixer device 0. An open handle passed
// without MIXER_OBJECTF_HMIXER names the same one mixer and is taken as well.
MMRESULT check_object(HMIXEROBJ object, DWORD flags) {
    bool is_handle = false;
    {
        // The handle is looked up by value and not followed, so a closed or made-up one is
        // answered with an error. The scope ends the lock before the flags are judged.
        MixerHandles& h = mixer_handles();
        std::lock_guard lock(h.mutex);
        is_handle = h.open.count(object) != 0;
    }
    if (flags & MIXER_OBJECTF_HMIXER) {
        return is_handle ? MMSYSERR_NOERROR : MMSYSERR_INVALHANDLE;
    }
    return is_handle || reinterpret_cast<std::uintptr_t>(object) == 0 ? MMSYSERR_NOERROR
                                                                      : MMSYSERR_BADDEVICEID;
}

void copy_name(CHAR* target, std::size_t capacity, const char* text) {
    // The zero fill and the capacity less one keep the text terminated, cutting a longer one
    // short.
    std::memset(target, 0, capacity);
    std::strncpy(target, text, capacity - 1);
}

// Writes every field except cbStruct and dwUser, which stay as the caller set them.
void fill_wave_out_line(MIXERLINEA* line) {
    line->dwDestination = 0;
    line->dwSource = 0;
    line->dwLineID = kWaveOutLineId;
    line->fdwLine = 1;  // active
    line->dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
    line->cChannels = 2;
    line->cConnections = 0;
    line->cControls = 1;
    copy_name(line->szShortName, sizeof line->szShortName, "Wave");
    copy_name(line->szName, sizeof line->szName, "Wave Out");
    std::memset(&line->Target, 0, sizeof line->Target);
    copy_name(line->Target.szPname, sizeof line->Target.szPname, "Varnwick mixer");
}

void fill_volume_control(MIXERCONTROLA* control) {
    std::memset(control, 0, sizeof *control);
    control->cbStruct = sizeof *control;
    control->dwControlID = kVolumeControlId;
    control->dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
    copy_name(control->szShortName, sizeof control->szShortName, "Volume");
    copy_name(control->szName, sizeof control->szName, "Wave Volume");
    control->Bounds.dwMinimum = 0;
    control->Bounds.dwMaximum = kFullScale;
    // Both ends count: 0 to 65535 are 65536 steps.
    control->Metrics.cSteps = kFullScale + 1;
}

MMRESULT check_details(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags) {
    const DWORD object_flags = flags & MIXER_OBJECTF_HMIXER;
    if (MMRESULT r = check_object(object, object_flags); r != MMSYSERR_NOERROR)
        return r;
    // The get and set flags for a value are both 0, so one test serves both callers.
    if ((flags & ~MIXER_OBJECTF_HMIXER) != MIXER_GETCONTROLDETAILSF_VALUE)
        return MMSYSERR_INVALFLAG;
    // One or two channels are taken. cbDetails is the distance between their items and may be
    // larger than an item, but not smaller.
    if (!details || details->cbStruct < sizeof(MIXERCONTROLDETAILS) || !details->paDetails ||
        details->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED) || details->cChannels < 1 ||
        details->cChannels > 2 || details->cMultipleItems != 0) {
        return MMSYSERR_INVALPARAM;
    }
    if (details->dwControlID != kVolumeControlId)
        return MIXERR_INVALCONTROL;
    return MMSYSERR_NOERROR;
}

}  // namespace

HRESULT DirectSoundCreate(const GUID*, IDirectSound** sound, void* outer) {
    if (!sound)
        return DSERR_INVALIDPARAM;
    *sound = nullptr;
    if (outer)
        return DSERR_NOAGGREGATION;
    // Opened before any object exists; the OutputRef made next takes over this count and gives it
    // back when the last share goes.
    if (!mixer().acquire_output())
        return DSERR_NODRIVER;
    auto output = std::make_shared<OutputRef>();
    *sound = new SoundDevice(std::move(output));
    return DS_OK;
}

UINT mixerGetNumDevs() {
    return 1;
}

// The volume changes only through this layer, so no change notice is ever sent: the callback
// arguments are accepted and unused.
MMRESULT mixerOpen(HMIXER* result, UINT device, DWORD_PTR, DWORD_PTR, DWORD) {
    if (!result)
        return MMSYSERR_INVALPARAM;
    *result = nullptr;
    if (device != 0)
        return MMSYSERR_BADDEVICEID;
    // The handle is the address of a one-byte allocation, which makes it non-null and unlike any
    // other open handle.
    auto* handle = reinterpret_cast<HMIXER>(new char(0));
    MixerHandles& h = mixer_handles();
    std::lock_guard lock(h.mutex);
    h.open.insert(handle);
    *result = handle;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER handle) {
    MixerHandles& h = mixer_handles();
    std::lock_guard lock(h.mutex);
    // Erasing comes first and decides: a handle closed twice is no longer in the set and is
    // refused instead of being deleted again.
    if (!h.open.erase(handle))
        return MMSYSERR_INVALHANDLE;
    delete reinterpret_cast<char*>(handle);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetDevCapsA(UINT_PTR device, MIXERCAPSA* caps, UINT size) {
    if (!caps || size < sizeof(MIXERCAPSA))
        return MMSYSERR_INVALPARAM;
    if (device != 0) {
        // A handle from mixerOpen names device 0 too.
        MixerHandles& h = mixer_handles();
        std::lock_guard lock(h.mutex);
        if (!h.open.count(reinterpret_cast<HMIXER>(device)))
            return MMSYSERR_BADDEVICEID;
    }
    // The identifiers, version and support flags are answered as zero.
    std::memset(caps, 0, sizeof *caps);
    copy_name(caps->szPname, sizeof caps->szPname, "Varnwick mixer");
    caps->cDestinations = 1;
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ object, MIXERLINEA* line, DWORD flags) {
    if (MMRESULT r = check_object(object, flags & MIXER_OBJECTF_HMIXER); r != MMSYSERR_NOERROR)
        return r;
    if (!line || line->cbStruct < sizeof(MIXERLINEA))
        return MMSYSERR_INVALPARAM;
    // The object flag is masked off, leaving the kind of query. Each kind reads its own input
    // fields from the structure that the answer then overwrites.
    switch (flags & ~MIXER_OBJECTF_HMIXER) {
        case MIXER_GETLINEINFOF_COMPONENTTYPE:
            if (line->dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT)
                return MIXERR_INVALLINE;
            break;
        case MIXER_GETLINEINFOF_LINEID:
            if (line->dwLineID != kWaveOutLineId)
                return MIXERR_INVALLINE;
            break;
        case MIXER_GETLINEINFOF_SOURCE:
            if (line->dwDestination != 0 || line->dwSource != 0)
                return MIXERR_INVALLINE;
            break;
        case MIXER_GETLINEINFOF_DESTINATION:
            return MIXERR_INVALLINE;  // the wave-out line is the only one
        default:
            return MMSYSERR_INVALFLAG;
    }
    fill_wave_out_line(line);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ object, MIXERLINECONTROLSA* controls, DWORD flags) {
    if (MMRESULT r = check_object(object, flags & MIXER_OBJECTF_HMIXER); r != MMSYSERR_NOERROR)
        return r;
    // There must be room for one control, which is all that is ever written, even when the array
    // is larger.
    if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLSA) || !controls->pamxctrl ||
        controls->cbmxctrl < sizeof(MIXERCONTROLA) || controls->cControls < 1) {
        return MMSYSERR_INVALPARAM;
    }
    switch (flags & ~MIXER_OBJECTF_HMIXER) {
        case MIXER_GETLINECONTROLSF_ONEBYTYPE:
            if (controls->dwLineID != kWaveOutLineId)
                return MIXERR_INVALLINE;
            // The control's type and id share storage in a union, so each query reads only the one
            // its flag names.
            if (controls->dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME)
                return MIXERR_INVALCONTROL;
            break;
        // The line id is not looked at here; it is filled in with the answer.
        case MIXER_GETLINECONTROLSF_ONEBYID:
            if (controls->dwControlID != kVolumeControlId)
                return MIXERR_INVALCONTROL;
            break;
        case MIXER_GETLINECONTROLSF_ALL:
            if (controls->dwLineID != kWaveOutLineId)
                return MIXERR_INVALLINE;
            break;
        default:
            return MMSYSERR_INVALFLAG;
    }
    controls->dwLineID = kWaveOutLineId;
    fill_volume_control(controls->pamxctrl);
    return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags) {
    if (MMRESULT r = check_details(object, details, flags); r != MMSYSERR_NOERROR)
        return r;
    // Rounded, not cut off, so that a value set earlier reads back the same: 32768 is stored as
    // about 0.500008 and comes back as 32768.
    const auto value = static_cast<DWORD>(std::lround(mixer().master_gain() * kFullScale));
    auto* items = static_cast<std::uint8_t*>(details->paDetails);
    for (DWORD c = 0; c < details->cChannels; ++c) {
        MIXERCONTROLDETAILS_UNSIGNED item{value};
        // Every channel gets the same value, each at a multiple of cbDetails.
        std::memcpy(items + std::size_t{c} * details->cbDetails, &item, sizeof item);
    }
    return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ object, MIXERCONTROLDETAILS* details, DWORD flags) {
    if (MMRESULT r = check_details(object, details, flags); r != MMSYSERR_NOERROR)
        return r;
    // With two channels the louder one sets the gain: the mix has one master gain.
    DWORD value = 0;
    const auto* items = static_cast<const std::uint8_t*>(details->paDetails);
    for (DWORD c = 0; c < details->cChannels; ++c) {
        MIXERCONTROLDETAILS_UNSIGNED item;
        std::memcpy(&item, items + std::size_t{c} * details->cbDetails, sizeof item);
        // Values above the top are clamped: 20000 and 70000 give 65535, a gain of 1.0.
        value = std::max(value, std::min(item.dwValue, kFullScale));
    }
    // The gain is atomic, so no mixer lock is needed; the next render picks it up.
    mixer().set_master_gain(static_cast<float>(value) / kFullScale);
    return MMSYSERR_NOERROR;
}

namespace platform {

std::vector<ModuleExport> detail::sound_module_exports() {
    // The function is stored as a generic pointer, so a caller must cast it back to
    // DirectSoundCreate's own type.
    return {{"DirectSoundCreate", reinterpret_cast<FARPROC>(&DirectSoundCreate)}};
}

void register_sound_module() {
    register_module("dsound.dll", detail::sound_module_exports());
}

}  // namespace platform

namespace platform::headless {

void start_sound_capture(double max_seconds) {
    // Two seconds become 88200 frames; a negative time counts as 0, which captures nothing.
    detail::mixer().start_capture(static_cast<std::size_t>(std::max(0.0, max_seconds) * kMixRate));
}

std::vector<std::int16_t> captured_sound() {
    return detail::mixer().captured();
}

std::uint64_t mixed_sound_frames() {
    return detail::mixer().rendered_frames();
}

void reset_sound() {
    // Sources that are playing are left in the mix; only the capture and the gain go back to their
    // starting state.
    detail::mixer().stop_capture();
    detail::mixer().set_master_gain(1.0f);
}

}  // namespace platform::headless
