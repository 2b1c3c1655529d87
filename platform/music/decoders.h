// Decoders behind the music table: each reads one kind of data from memory that it owns and
// hands out frames of interleaved float samples (full scale 1.0). None allocates more than its
// input can fill: lengths come from the data, never from a header's word alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform::detail {

class Decoder {
public:
    virtual ~Decoder() = default;
    // 1 or 2: more channels are folded into the first two.
    virtual int channels() const = 0;
    virtual int rate() const = 0;
    // Reads up to `frames` frames into `out` (channels() wide); 0 at the end or on damaged data.
    virtual std::size_t read(float* out, std::size_t frames) = 0;
    // Moves to a frame; false when it lies beyond the end or the data cannot seek.
    virtual bool seek(std::uint64_t frame) = 0;
    // Frames in all; 0 when unknown.
    virtual std::uint64_t length() const = 0;
};

// A tracker module: always 44100 Hz stereo.
class ModuleDecoder : public Decoder {
public:
    virtual int orders() const = 0;
    // False for an order beyond the last.
    virtual bool set_order(int order, int row) = 0;
    virtual int order() const = 0;
    virtual int row() const = 0;
    // Repeats the song (by its own loop) or ends after one pass.
    virtual void set_looping(bool looping) = 0;
};

// ---- WAV ----
struct WavInfo {
    int format = 0;  // 1 integer PCM, 3 float
    int channels = 0;
    int rate = 0;
    int bits = 0;
    int block_align = 0;
    std::size_t data_offset = 0;
    std::size_t data_bytes = 0;  // whole frames only, within the input
};

// Reads the RIFF/WAVE structure: chunks are padded to even lengths; a "data" chunk that claims
// more than the input holds is cut to what it holds. Errors (nullopt, with `error` set): not
// RIFF/WAVE, no "fmt " or "data", a format other than PCM 8/16/24/32-bit or 32-bit float, zero
// or more than two channels, a zero rate or one above 384000, a block size that does not match,
// fewer than platform::kMinSoundBytes of whole frames of samples (as for sound effects).
std::optional<WavInfo> read_wav(std::span<const std::uint8_t> bytes, std::string* error = nullptr);

// ---- streams and modules ----
// WAV, Ogg Vorbis or MP3, told apart by content; null when none decodes (the reason in `error`).
// Ogg Vorbis data that is not whole (platform::ogg_stream_whole: cut short) is refused.
std::unique_ptr<Decoder> open_stream(std::vector<std::uint8_t> bytes, std::string* error = nullptr);
std::unique_ptr<Decoder> open_wav(std::vector<std::uint8_t> bytes, std::string* error = nullptr);
std::unique_ptr<Decoder> open_vorbis(std::vector<std::uint8_t> bytes, std::string* error = nullptr);
std::unique_ptr<Decoder> open_mp3(std::vector<std::uint8_t> bytes, std::string* error = nullptr);
std::unique_ptr<ModuleDecoder> open_module(std::vector<std::uint8_t> bytes, std::string* error = nullptr);

}  // namespace platform::detail
