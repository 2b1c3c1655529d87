// The WAV reader and its decoder.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/bytes.h"
#include "platform/music/decoders.h"
#include "platform/sound.h"

namespace platform::detail {

namespace {

// Parses RIFF/WAVE bytes into a WavInfo and converts the samples to floats on demand, and also
// picks the decoder for a track from its first four bytes. read_wav does all the checking of the
// format; WavDecoder relies on it and repeats none of it. The decoder owns the whole file image
// and finds a frame by arithmetic on the data offset and the block size, so seeking only changes a
// frame counter.
constexpr int kMaxRate = 384000;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// Lets a failed check set the text and return in one statement; a caller that passes no error
// string still gets the empty result.
std::optional<WavInfo> fail(std::string* error, const char* text) {
    if (error)
        *error = text;
    return std::nullopt;
}

class WavDecoder final : public Decoder {
public:
    // Dividing by block_align needs a WavInfo from read_wav, which admits no zero block size.
    WavDecoder(std::vector<std::uint8_t> bytes, const WavInfo& info)
        : bytes_(std::move(bytes)), info_(info), frames_(info.data_bytes / info.block_align) {}

    int channels() const override { return info_.channels; }
    int rate() const override { return info_.rate; }
    std::uint64_t length() const override { return frames_; }

    bool seek(std::uint64_t frame) override {
        // The end itself is allowed, and the next read then returns 0. Keeping next_ at or below
        // frames_ is what stops the subtraction in read from wrapping.
        if (frame > frames_)
            return false;
        next_ = frame;
        return true;
    }

    std::size_t read(float* out, std::size_t frames) override {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(frames, frames_ - next_));
        // With samples starting at byte 44, blocks of 4 bytes and next_ at 10, reading starts at
        // byte 84.
        const std::uint8_t* p = bytes_.data() + info_.data_offset + next_ * info_.block_align;
        const int bytes_per_sample = info_.bits / 8;
        for (std::size_t i = 0; i < n * info_.channels; ++i, p += bytes_per_sample)
            out[i] = sample(p);
        next_ += n;
        return n;
    }

private:
    float sample(const std::uint8_t* p) const {
        switch (info_.bits) {
            case 8:
                // 8-bit samples are unsigned with silence at 128: 0 gives -1, 128 gives 0 and 255
                // gives 127/128.
                return (static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
            case 16:
                return static_cast<std::int16_t>(read_le16(p)) * (1.0f / 32768.0f);
            case 24: {
                // The three bytes go into the top of the word so that their sign bit becomes its
                // sign bit. Dividing by 256 is then exact, as the low byte is zero: FF FF FF
                // becomes -256, then -1.
                const std::int32_t v = static_cast<std::int32_t>((p[0] << 8) | (p[1] << 16) |
                                                                 (static_cast<std::uint32_t>(p[2]) << 24));
                return static_cast<float>(v / 256) * (1.0f / 8388608.0f);
            }
            // Only 32-bit samples get here, because read_wav refuses other sizes.
            default:
                if (info_.format == kFormatFloat) {
                    float f;
                    std::memcpy(&f, p, 4);
                    return std::isfinite(f) ? std::clamp(f, -1.0f, 1.0f) : 0.0f;
                }
                return static_cast<float>(static_cast<std::int32_t>(read_le32(p))) * (1.0f / 2147483648.0f);
        }
    }

    std::vector<std::uint8_t> bytes_;
    WavInfo info_;
    std::uint64_t frames_;
    std::uint64_t next_ = 0;
};

}  // namespace

std::optional<WavInfo> read_wav(std::span<const std::uint8_t> bytes, std::string* error) {
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
        std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
        return fail(error, "not a RIFF/WAVE file");
    }
    WavInfo info;
    bool have_format = false;
    std::size_t at = 12;
    // The position never exceeds the size, so the subtraction cannot wrap; fewer than 8 bytes left
    // cannot hold a chunk header.
    while (bytes.size() - at >= 8) {
        const std::uint8_t* header = bytes.data() + at;
        const std::uint32_t size = read_le32(header + 4);
        const std::size_t body = at + 8;
        const std::size_t available = bytes.size() - body;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            // Both the size the chunk claims and the bytes really present must cover the fields
            // read below.
            if (size < 16 || available < 16)
                return fail(error, "format chunk too short");
            const std::uint8_t* f = bytes.data() + body;
            std::uint16_t tag = read_le16(f);
            if (tag == kFormatExtensible) {
                // The real format is the first two bytes of the sub-format GUID.
                if (size < 40 || available < 40)
                    return fail(error, "extensible format chunk too short");
                tag = read_le16(f + 24);
            }
            // The tag stored is the resolved one, so the decoder can tell float from integer
            // samples in extensible files too.
            info.format = tag;
            info.channels = read_le16(f + 2);
            const std::uint32_t rate = read_le32(f + 4);
            info.block_align = read_le16(f + 12);
            info.bits = read_le16(f + 14);
            if (tag != kFormatPcm && tag != kFormatFloat)
                return fail(error, "not PCM or float samples");
            if (tag == kFormatPcm && info.bits != 8 && info.bits != 16 && info.bits != 24 &&
                info.bits != 32) {
                return fail(error, "unsupported sample size");
            }
            if (tag == kFormatFloat && info.bits != 32)
                return fail(error, "unsupported float sample size");
            if (info.channels < 1 || info.channels > 2)
                return fail(error, "unsupported channel count");
            // Checked while still unsigned, so that the cast to int below cannot change the value.
            if (rate == 0 || rate > kMaxRate)
                return fail(error, "unsupported sample rate");
            info.rate = static_cast<int>(rate);
            // Stereo at 24 bits must give 6. This also ensures that the block size is not zero and
            // that stepping sample by sample stays in line with the frames.
            if (info.block_align != info.channels * info.bits / 8)
                return fail(error, "block size does not match");
            have_format = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            if (!have_format)
                return fail(error, "data before the format chunk");
            // A data chunk that claims more than the file holds is cut to what is there, then to
            // whole frames: 1000 claimed, 103 present and blocks of 4 leave 100 bytes.
            const std::size_t held = std::min<std::size_t>(size, available);
            info.data_offset = body;
            info.data_bytes = held - held % static_cast<std::size_t>(info.block_align);
            if (info.data_bytes < kMinSoundBytes)
                return fail(error, "fewer than 4 bytes of samples");
            return info;
        }
        // Chunks are padded to an even length.
        const std::uint64_t next = std::uint64_t{body} + size + (size & 1u);
        // The sum is made in 64 bits, so a huge claimed size cannot wrap round to an earlier
        // position. A chunk reaching past the end stops the search.
        if (next > bytes.size())
            break;
        at = static_cast<std::size_t>(next);
    }
    return fail(error, have_format ? "no data chunk" : "no format chunk");
}

std::unique_ptr<Decoder> open_wav(std::vector<std::uint8_t> bytes, std::string* error) {
    // The result holds offsets and not pointers, so it stays valid when the bytes move into the
    // decoder.
    const auto info = read_wav(bytes, error);
    if (!info)
        return nullptr;
    return std::make_unique<WavDecoder>(std::move(bytes), *info);
}

std::unique_ptr<Decoder> open_stream(std::vector<std::uint8_t> bytes, std::string* error) {
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0)
        return open_wav(std::move(bytes), error);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "OggS", 4) == 0)
        return open_vorbis(std::move(bytes), error);
    // Whatever bears neither mark, including input shorter than 4 bytes, goes to the MP3 decoder,
    // which has the last word on the error.
    return open_mp3(std::move(bytes), error);
}

}  // namespace platform::detail
