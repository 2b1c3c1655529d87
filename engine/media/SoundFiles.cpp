// The sound file formats of sound_files_internal.h.

#include <algorithm>
#include <cstring>

#include "engine/media/sound_files_internal.h"
#include "platform/bytes.h"

namespace Lark::detail {

namespace {

// Reads the low half first, the order in which BuildCacheWave writes the source time. The caller
// must make sure of 8 readable bytes.
std::uint64_t le64(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(platform::read_le32(p)) |
           (static_cast<std::uint64_t>(platform::read_le32(p + 4)) << 32);
}

// Au headers store their numbers with the highest byte first, unlike the RIFF fields.
std::uint32_t be32(const std::uint8_t* p) {
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

// Formats the output takes: PCM of 1 or 2 channels, 8 or 16 bits, a rate it can play.
bool usable_format(unsigned channels, unsigned bits, std::uint32_t rate) {
    return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) && rate >= DSBFREQUENCY_MIN &&
           rate <= DSBFREQUENCY_MAX;
}

// Derives the two dependent fields: 16-bit stereo at 44100 gives a block of 2 x 16 / 8 = 4 bytes
// and 4 x 44100 = 176400 bytes a second.
WAVEFORMATEX pcm_format(unsigned channels, std::uint32_t rate, unsigned bits) {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = static_cast<WORD>(channels);
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = static_cast<WORD>(bits);
    f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * rate;
    f.cbSize = 0;
    return f;
}

void put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Byte by byte: the optimiser's bounds check takes a range insert into the reserved vector for an
// overflow.
void put_tag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

// Walks the chunks in file order and finishes at the data chunk, so format, cache and XOR chunks
// count only when they come before it. The output is written just on success; a refused file
// leaves it as it was.
bool ParseWave(const std::uint8_t* data, std::size_t size, const FileTimeQuery& fileTime, PcmSound& out,
               std::string* why) {
    const auto refuse = [why](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
        return refuse("not a RIFF/WAVE file");
    // These values stand for a file whose data chunk comes with no format chunk before it.
    unsigned channels = 1;
    unsigned bits = 16;
    std::uint32_t rate = 22050;
    std::uint8_t transform = 0;
    std::size_t pos = 12;
    while (pos + 4 <= size) {
        const std::uint8_t* id = data + pos;
        // Checked before the length is read, and it also keeps size - pos below from wrapping once
        // pos has moved past the 8 header bytes.
        if (pos + 8 > size)
            return refuse("a chunk is cut short");
        const std::uint32_t length = platform::read_le32(data + pos + 4);
        pos += 8;
        const std::size_t left = size - pos;
        const std::uint8_t* body = data + pos;
        if (std::memcmp(id, "data", 4) == 0) {
            if (length > left)
                return refuse("the data chunk is cut short");
            // Tested here rather than at the format chunk, so the values finally in force are the
            // ones checked.
            if (!usable_format(channels, bits, rate))
                return refuse("not 8- or 16-bit PCM of 1 or 2 channels at a playable rate");
            if (length < kMinSoundBytes)
                return refuse("fewer than 4 bytes of samples");
            out.format = pcm_format(channels, rate, bits);
            out.bytes.assign(body, body + length);
            // XOR with the same byte undoes itself, so this restores what BuildCacheWave was
            // given; a transform of 0 changes nothing and is skipped.
            if (transform != 0) {
                for (std::uint8_t& b : out.bytes)
                    b ^= transform;
            }
            return true;
        }
        if (length > left)
            return refuse("a chunk is cut short");
        if (std::memcmp(id, "fmt ", 4) == 0) {
            // The 16 bytes reach to the end of the bit depth at offset 14, the last field read.
            // The stored byte rate and block size are passed over, as pcm_format works them out.
            if (length < 16 || platform::read_le16(body) != WAVE_FORMAT_PCM)
                return refuse("not PCM samples");
            channels = platform::read_le16(body + 2);
            rate = platform::read_le32(body + 4);
            bits = platform::read_le16(body + 14);
        } else if (std::memcmp(id, "dep ", 4) == 0) {
            if (length < 2)
                return refuse("a cache chunk is cut short");
            std::size_t n = platform::read_le16(body);
            if (n > 255)
                n = 255;
            // The chunk holds a 2-byte name length, the name and an 8-byte time, so a name of 10
            // characters needs 20 bytes.
            if (2 + n + 8 > length)
                return refuse("a cache chunk is cut short");
            const std::string name(reinterpret_cast<const char*>(body + 2), n);
            const std::uint64_t stored = le64(body + 2 + n);
            // A cache file is good only while its source still has the stored time, and without a
            // query that cannot be told. This refusal writes no reason to why, unlike the others.
            // A file without this chunk needs no query.
            if (!fileTime || fileTime(name) != stored)
                return false;
        } else if (std::memcmp(id, "xor ", 4) == 0) {
            if (length < 1)
                return refuse("a cache chunk is cut short");
            transform = body[0];
        }
        // Cannot pass the end, as length was held to the bytes left.
        pos += length;
        // A chunk of odd size is followed by a pad byte in RIFF files; cache files have none, and
        // a chunk id never starts with a zero byte.
        if ((length & 1) != 0 && pos < size && data[pos] == 0)
            ++pos;
    }
    return refuse("no data chunk");
}

std::int16_t MuLawSample(std::uint8_t b) {
    // G.711: the complemented byte holds the sign, a 3-bit segment and a 4-bit step; the step
    // plus half a step, with the bias of 33 (x 4), is shifted by the segment and the bias taken
    // off again.
    const int u = ~b & 0xFF;
    // Byte 0xFF complements to 0 and gives 0x84 - 0x84 = 0. Byte 0x00 complements to 0xFF: (120 +
    // 132) << 7 = 32256, less 132 is 32124, and the sign bit makes it -32124, which still fits 16
    // bits.
    const int magnitude = ((((u & 0x0F) << 3) + 0x84) << ((u & 0x70) >> 4)) - 0x84;
    return static_cast<std::int16_t>((u & 0x80) ? -magnitude : magnitude);
}

// Takes two encodings: 1 is expanded from mu-law to 16-bit samples, 2 is copied as 8-bit ones. As
// in ParseWave, a refused file leaves the output untouched.
bool ParseAu(const std::uint8_t* data, std::size_t size, PcmSound& out) {
    if (size < 24 || std::memcmp(data, ".snd", 4) != 0)
        return false;
    const std::uint32_t offset = be32(data + 4);
    const std::uint32_t count = be32(data + 8);
    const std::uint32_t encoding = be32(data + 12);
    const std::uint32_t rate = be32(data + 16);
    const std::uint32_t channels = be32(data + 20);
    if (encoding != 1 && encoding != 2)
        return false;
    const unsigned bits = encoding == 1 ? 16 : 8;
    // The offset is compared with the size first, so size - offset cannot wrap; a sum of offset
    // and count could overflow 32 bits and let a bad header through.
    if (offset > size || count > size - offset || channels > 2 || !usable_format(channels, bits, rate))
        return false;
    out.format = pcm_format(channels, rate, bits);
    const std::uint8_t* samples = data + offset;
    if (encoding == 2) {
        out.bytes.assign(samples, samples + count);
        return true;
    }
    // Each mu-law byte becomes one 16-bit sample, so 100 bytes of input give 200 of output, stored
    // low byte first as PCM output expects.
    out.bytes.resize(std::size_t{count} * 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto s = static_cast<std::uint16_t>(MuLawSample(samples[i]));
        out.bytes[2 * i] = static_cast<std::uint8_t>(s);
        out.bytes[2 * i + 1] = static_cast<std::uint8_t>(s >> 8);
    }
    return true;
}

// Writes the chunks in the order ParseWave needs, with the samples last. No pad byte follows a
// chunk of odd size. The pcm pointer is read only when bytes is above 0.
std::vector<std::uint8_t> BuildCacheWave(const WAVEFORMATEX& format, const std::string& sourceName,
                                         std::uint64_t sourceTime, const std::uint8_t* pcm, std::size_t bytes,
                                         std::uint8_t xorValue) {
    const std::string name = sourceName.substr(0, 0xFFFF);
    // The block size and byte rate are worked out anew, so the caller's own values for them do not
    // matter.
    const WAVEFORMATEX f = pcm_format(format.nChannels, format.nSamplesPerSec, format.wBitsPerSample);
    std::vector<std::uint8_t> out;
    out.reserve(80 + name.size() + bytes);
    put_tag(out, "RIFF");
    // The RIFF size leaves out its own 8 bytes. The terms are the WAVE tag and the format, dep,
    // xor and data chunks with their headers: a 10-character name and 1000 bytes of samples give 4
    // + 24 + 28 + 9 + 1008 = 1073, in a file of 1081 bytes.
    put32(out, static_cast<std::uint32_t>(4 + 24 + 18 + name.size() + 9 + 8 + bytes));
    put_tag(out, "WAVE");
    put_tag(out, "fmt ");
    put32(out, 16);
    put16(out, WAVE_FORMAT_PCM);
    put16(out, f.nChannels);
    put32(out, f.nSamplesPerSec);
    put32(out, f.nAvgBytesPerSec);
    put16(out, f.nBlockAlign);
    put16(out, f.wBitsPerSample);
    put_tag(out, "dep ");
    // The 10 extra bytes are the 2-byte name length and the 8-byte time.
    put32(out, static_cast<std::uint32_t>(name.size() + 10));
    put16(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    put32(out, static_cast<std::uint32_t>(sourceTime));
    put32(out, static_cast<std::uint32_t>(sourceTime >> 32));
    put_tag(out, "xor ");
    put32(out, 1);
    out.push_back(xorValue);
    put_tag(out, "data");
    put32(out, static_cast<std::uint32_t>(bytes));
    for (std::size_t i = 0; i < bytes; ++i)
        out.push_back(pcm[i] ^ xorValue);
    return out;
}

// Resolves the name purely as text, without asking the file system. "a/b/../c" folds to "a\c",
// while "a/../.." leads outside. The folded name is filled only for kInside and is empty
// otherwise.
SoundNamePlace FoldSoundName(const std::string& name, std::string& folded) {
    folded.clear();
    // A leading separator or a colon in second place counts as absolute, so "C:x" does too.
    if (!name.empty() && (name[0] == '\\' || name[0] == '/' || (name.size() > 1 && name[1] == ':')))
        return SoundNamePlace::kAbsolute;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes the end itself, so an empty name or a trailing separator yields one empty
    // part, which is dropped below.
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find_first_of("\\/", start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part == "..") {
            // Caught at the moment the path climbs out, so "../a" is refused even though a part
            // follows.
            if (parts.empty())
                return SoundNamePlace::kOutside;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // A name that folds to nothing, such as "" or "a/..", names the folder itself and no file in
    // it.
    if (parts.empty())
        return SoundNamePlace::kOutside;
    for (const std::string& part : parts)
        folded += (folded.empty() ? "" : "\\") + part;
    return SoundNamePlace::kInside;
}

// Built on the first call and kept for the life of the program, so the reference stays valid. It
// holds two silent 16-bit mono samples, just enough for ParseWave's minimum of 4 bytes.
const std::vector<std::uint8_t>& PlaceholderWave() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> out;
        put_tag(out, "RIFF");
        // 4 for the WAVE tag, 8 + 18 for the format chunk and 8 + 4 for the data chunk make 42.
        put32(out, 42);
        put_tag(out, "WAVE");
        put_tag(out, "fmt ");
        put32(out, 18);
        put16(out, WAVE_FORMAT_PCM);
        put16(out, 1);
        put32(out, 22050);
        put32(out, 44100);
        put16(out, 2);
        put16(out, 16);
        put16(out, 0);
        put_tag(out, "data");
        put32(out, 4);
        put32(out, 0);
        return out;
    }();
    return bytes;
}

}  // namespace Lark::detail
