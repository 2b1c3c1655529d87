// The sound file formats the sound manager reads and writes, as functions over bytes in memory:
// RIFF/WAVE files (plain files and the sound cache's converted copies), Sun audio files, the
// cache file writer and the silent placeholder. The manager reads a file through the pack layer
// and hands its bytes here; tests and fuzz targets call them directly.
//
// Sound cache file (little-endian, chunks one after the other without pad bytes): "RIFF", size,
// "WAVE"; "fmt " (16 bytes); "dep " (u16 name length n, n name bytes, the source's 64-bit file
// time); "xor " (one byte, the value every data byte is XORed with); "data".
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sound.h"

namespace Lark::detail {

// Decoded PCM with its format (tag 1, block align and bytes per second derived).
struct PcmSound {
    WAVEFORMATEX format{};
    std::vector<std::uint8_t> bytes;
};

// The last-write time of a source file (0 when it cannot be read), as a cache file records it.
using FileTimeQuery = std::function<std::uint64_t(const std::string& path)>;

using platform::kMinSoundBytes;

// The byte the cache writer XORs the PCM with.
inline constexpr std::uint8_t kCacheXorValue = 0x5A;

// A RIFF/WAVE file of PCM, 1 or 2 channels of 8 or 16 bits. Without a "fmt " chunk the sound is
// 16-bit mono 22050 Hz. A "dep " chunk whose time differs from fileTime (its name) makes the file
// stale: false. False also for another format tag, a chunk that runs past the end, no "data"
// chunk, an unusable format, or fewer than kMinSoundBytes of samples (the rule the music's WAV
// reader keeps too); then, unless the file was only stale, `why` (when given) says what is
// wrong. An odd-sized chunk may be followed by a zero pad byte.
bool ParseWave(const std::uint8_t* data, std::size_t size, const FileTimeQuery& fileTime, PcmSound& out,
               std::string* why = nullptr);

// A Sun audio file (".snd", big-endian header) of 8-bit mu-law (expanded to 16 bits) or 8-bit
// linear samples, 1 or 2 channels. False for other encodings or sizes the file does not hold.
bool ParseAu(const std::uint8_t* data, std::size_t size, PcmSound& out);

// One mu-law byte as a 16-bit sample by the G.711 expansion: 0xFF gives 0, 0x80 gives 32124,
// 0x00 gives -32124.
std::int16_t MuLawSample(std::uint8_t byte);

// The bytes of a sound cache file for the PCM, recording the source's name and time; the data is
// XORed with xorValue (0 leaves it plain, for readers that skip unknown chunks).
std::vector<std::uint8_t> BuildCacheWave(const WAVEFORMATEX& format, const std::string& sourceName,
                                         std::uint64_t sourceTime, const std::uint8_t* pcm, std::size_t bytes,
                                         std::uint8_t xorValue = kCacheXorValue);

// Where a sound's name (a path without extension, relative to the program's folder) leads.
enum class SoundNamePlace {
    kInside,    // a relative name that stays inside the program's folder
    kAbsolute,  // begins with '\\' or '/', or has ':' as its second character
    kOutside,   // climbs out of the program's folder with "..", or names no file at all
};
// Sorts the name and, for a name inside, gives it with "." and ".." folded away and its parts
// joined by '\\' ("snd/./a/../b" is "snd\\b"): the form a file name under the sound cache's
// folder is built from, which then stays inside that folder whatever the name was.
SoundNamePlace FoldSoundName(const std::string& name, std::string& folded);

// The 50-byte silent WAV file written in place of a missing sound: 16-bit mono 22050 Hz with
// one silent sample pair.
const std::vector<std::uint8_t>& PlaceholderWave();

}  // namespace Lark::detail
