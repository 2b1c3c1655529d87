// The stand-in module "fmod.dll": the FMOD 3 functions the engine resolves by their decorated
// names, over the music table (platform/music.h) and its decoders.
//
// Supports: start-up and close (FSOUND_Init opens the music table's output when nobody has);
// samples: loaded whole from a WAV, Ogg Vorbis or MP3 file (told apart by content) as 16-bit PCM
// at the file's rate, allocated empty (8 or 16 bits, mono or stereo), locked for reading and
// writing, freed, with their length, defaults, mode and loop points; a sample plays on the FMOD
// channel it is given (or the lowest free one for -1) as a stream of the music table, looping
// from its loop start when its channel loops, with a volume 0..255, pause and stop; streams
// from files; songs (tracker modules) with looping, order, pause and a volume 0..256.
// Omits: the rate and channel count given to FSOUND_Init (the mixer's own are used), a loop end
// before the sample's last frame (a loop runs to the end), bidirectional loops (played as normal
// ones), panning. A handle this module did not give out, or one already freed, is refused (FALSE,
// null or -1) and never read.
//
// Thread-safe: one lock guards the module's tables; the music table has its own.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/modules.h"
#include "platform/modules_internal.h"
#include "platform/music.h"
#include "platform/music/decoders.h"

namespace {

// FMOD sample mode bits.
constexpr unsigned kLoopOff = 0x01;
constexpr unsigned kLoopNormal = 0x02;
constexpr unsigned kLoopBidi = 0x04;
constexpr unsigned k8Bits = 0x08;
constexpr unsigned k16Bits = 0x10;
constexpr unsigned kMono = 0x20;
constexpr unsigned kStereo = 0x40;
constexpr unsigned kLoopBits = kLoopOff | kLoopNormal | kLoopBidi;
// FSOUND_PlaySound's "any free channel".
constexpr int kFreeChannel = -1;
// A sample file is refused past this size, and a decoded sample past this many frames (about
// twelve minutes at 44.1 kHz), rather than read whole.
constexpr std::uint64_t kMaxFileBytes = 256ull << 20;
constexpr std::size_t kMaxSampleFrames = std::size_t{1} << 25;
constexpr std::size_t kDecodeBlock = 4096;

struct Sample {
    std::vector<std::uint8_t> pcm;  // interleaved, little-endian; 8-bit unsigned or 16-bit signed
    int channels = 2;
    int bits = 16;
    int frequency = 44100;
    int volume = 255, pan = 128, priority = 255;
    unsigned loop = kLoopOff;
    std::size_t loop_start = 0;
    std::size_t frames() const { return pcm.size() / static_cast<std::size_t>(channels * bits / 8); }
};

// A music-table channel and whether this module made it for a sample (and frees it).
struct Playing {
    DWORD handle = 0;
    bool owned = false;
};

struct Handle {
    DWORD handle = 0;
};

struct Fmod {
    std::mutex mutex;
    bool initialized = false;
    bool owns_output = false;
    std::map<const void*, std::unique_ptr<Sample>> samples;
    std::map<const void*, std::unique_ptr<Handle>> streams;
    std::map<const void*, std::unique_ptr<Handle>> songs;
    std::map<int, Playing> channels;
};

Fmod& fmod() {
    static auto* f = new Fmod;  // stays until the very end: the module may be called late
    return *f;
}

Sample* find_sample(Fmod& f, const void* sample) {
    auto it = f.samples.find(sample);
    return it == f.samples.end() ? nullptr : it->second.get();
}

DWORD find_handle(const std::map<const void*, std::unique_ptr<Handle>>& table, const void* key) {
    auto it = table.find(key);
    return it == table.end() ? 0 : it->second->handle;
}

DWORD channel_handle(Fmod& f, int channel) {
    auto it = f.channels.find(channel);
    return it == f.channels.end() ? 0 : it->second.handle;
}

// Stops what plays on the channel; a sample's stream is freed.
void stop_channel(Fmod& f, int channel) {
    auto it = f.channels.find(channel);
    if (it == f.channels.end())
        return;
    if (it->second.owned)
        BASS_StreamFree(it->second.handle);
    else
        BASS_ChannelStop(it->second.handle);
    f.channels.erase(it);
}

void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// The sample as a WAV file, for the music table to play.
std::vector<std::uint8_t> wave_of(const Sample& s) {
    const unsigned align = static_cast<unsigned>(s.channels * s.bits / 8);
    std::vector<std::uint8_t> out;
    out.reserve(44 + s.pcm.size());
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, static_cast<std::uint32_t>(36 + s.pcm.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, 1);
    put16(out, static_cast<unsigned>(s.channels));
    put32(out, static_cast<std::uint32_t>(s.frequency));
    put32(out, static_cast<std::uint32_t>(s.frequency) * align);
    put16(out, align);
    put16(out, static_cast<unsigned>(s.bits));
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, static_cast<std::uint32_t>(s.pcm.size()));
    out.insert(out.end(), s.pcm.begin(), s.pcm.end());
    return out;
}

bool read_file(const char* name, std::vector<std::uint8_t>& bytes) {
    std::ifstream in(platform::resolve_path(name), std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    const auto size = static_cast<std::uint64_t>(in.tellg());
    if (size == 0 || size > kMaxFileBytes)
        return false;
    bytes.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    return static_cast<bool>(
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)));
}

// Decodes the whole file into 16-bit PCM; false when it is no sound or too long.
bool decode_file(const char* name, Sample& sample) {
    std::vector<std::uint8_t> bytes;
    if (!read_file(name, bytes))
        return false;
    return platform::detail::decode_sample(std::move(bytes), sample.pcm, sample.channels, sample.frequency);
}

}  // namespace

// The handle types of the FMOD functions: only ever pointers to this module's own records.
struct FSOUND_SAMPLE;
struct FSOUND_STREAM;
struct FMUSIC_MODULE;

namespace {

template <typename Record, typename Opaque>
Opaque* opaque(Record* record) {
    return reinterpret_cast<Opaque*>(record);
}

// Keeps a new sample and answers its handle.
FSOUND_SAMPLE* keep(std::unique_ptr<Sample> sample) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    Sample* raw = sample.get();
    f.samples.emplace(raw, std::move(sample));
    return opaque<Sample, FSOUND_SAMPLE>(raw);
}

// The channel itself, or for -1 the lowest one nothing plays on.
int channel_for(const Fmod& f, int channel) {
    if (channel != kFreeChannel)
        return channel;
    int free = 0;
    while (f.channels.count(free))
        ++free;
    return free;
}

// Pauses or resumes a channel of the music table; pausing a channel that does not play and
// resuming one that is not paused change nothing.
signed char pause(DWORD handle, signed char paused) {
    if (!handle)
        return 0;
    if (paused)
        return BASS_ChannelIsActive(handle) != BASS_ACTIVE_PLAYING || BASS_ChannelPause(handle) ? 1 : 0;
    return BASS_ChannelIsActive(handle) != BASS_ACTIVE_PAUSED || BASS_ChannelPlay(handle, FALSE) ? 1 : 0;
}

// ---- start-up ----

signed char FSOUND_SetBufferSize(int) {
    return 1;
}

signed char FSOUND_SetHWND(void*) {
    return 1;
}

signed char FSOUND_Init(int rate, int, unsigned) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    if (f.initialized)
        return 1;
    if (BASS_Init(-1, static_cast<DWORD>(std::max(rate, 0)), 0, nullptr, nullptr)) {
        f.owns_output = true;
    } else if (BASS_ErrorGetCode() != BASS_ERROR_ALREADY) {
        return 0;
    }
    f.initialized = true;
    return 1;
}

void FSOUND_Close() {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    if (!f.initialized)
        return;
    while (!f.channels.empty())
        stop_channel(f, f.channels.begin()->first);
    for (const auto& [key, stream] : f.streams)
        BASS_StreamFree(stream->handle);
    for (const auto& [key, song] : f.songs)
        BASS_MusicFree(song->handle);
    f.streams.clear();
    f.songs.clear();
    if (f.owns_output)
        BASS_Free();
    f.owns_output = false;
    f.initialized = false;
}

// ---- samples ----

FSOUND_SAMPLE* FSOUND_Sample_Load(int, const char* name, unsigned, int) {
    if (!name)
        return nullptr;
    auto sample = std::make_unique<Sample>();
    try {
        if (!decode_file(name, *sample))
            return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return keep(std::move(sample));
}

FSOUND_SAMPLE* FSOUND_Sample_Alloc(int, int length, unsigned mode, int frequency, int volume, int pan,
                                   int priority) {
    if (length <= 0 || static_cast<std::size_t>(length) > kMaxSampleFrames || frequency <= 0)
        return nullptr;
    auto sample = std::make_unique<Sample>();
    sample->channels = (mode & kMono) ? 1 : 2;
    sample->bits = (mode & k8Bits) ? 8 : 16;
    sample->frequency = frequency;
    sample->volume = std::clamp(volume, 0, 255);
    sample->pan = std::clamp(pan, 0, 255);
    sample->priority = std::clamp(priority, 0, 255);
    sample->loop = (mode & kLoopBits) ? (mode & kLoopBits) : kLoopOff;
    try {
        sample->pcm.assign(static_cast<std::size_t>(length) * static_cast<std::size_t>(sample->channels) *
                               static_cast<std::size_t>(sample->bits / 8),
                           sample->bits == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return keep(std::move(sample));
}

void FSOUND_Sample_Free(FSOUND_SAMPLE* sample) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    f.samples.erase(sample);
}

// The bytes from the offset, as one part.
signed char FSOUND_Sample_Lock(FSOUND_SAMPLE* sample, int offset, int length, void** part1, void** part2,
                               unsigned* bytes1, unsigned* bytes2) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    Sample* s = find_sample(f, sample);
    if (!s || offset < 0 || length < 0 || static_cast<std::size_t>(offset) > s->pcm.size() || !part1 ||
        !bytes1)
        return 0;
    *part1 = s->pcm.data() + offset;
    *bytes1 = static_cast<unsigned>(
        std::min<std::size_t>(static_cast<std::size_t>(length), s->pcm.size() - offset));
    if (part2)
        *part2 = nullptr;
    if (bytes2)
        *bytes2 = 0;
    return 1;
}

signed char FSOUND_Sample_Unlock(FSOUND_SAMPLE* sample, void*, void*, unsigned, unsigned) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    return find_sample(f, sample) ? 1 : 0;
}

signed char FSOUND_Sample_SetLoopPoints(FSOUND_SAMPLE* sample, int start, int end) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    Sample* s = find_sample(f, sample);
    if (!s || start < 0 || end < start || static_cast<std::size_t>(end) >= s->frames())
        return 0;
    s->loop_start = static_cast<std::size_t>(start);
    return 1;
}

unsigned FSOUND_Sample_GetLength(FSOUND_SAMPLE* sample) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    Sample* s = find_sample(f, sample);
    return s ? static_cast<unsigned>(s->frames()) : 0;
}

signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* sample, int* frequency, int* volume, int* pan,
                                      int* priority) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    Sample* s = find_sample(f, sample);
    if (!s)
        return 0;
    if (frequency)
        *frequency = s->frequency;
    if (volume)
        *volume = s->volume;
    if (pan)
        *pan = s->pan;
    if (priority)
        *priority = s->priority;
    return 1;
}

unsigned FSOUND_Sample_GetMode(FSOUND_SAMPLE* sample) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    Sample* s = find_sample(f, sample);
    if (!s)
        return 0;
    return s->loop | (s->bits == 8 ? k8Bits : k16Bits) | (s->channels == 1 ? kMono : kStereo);
}

// ---- channels ----

// Plays the sample on the channel (the lowest free one for -1); the channel number or -1.
int FSOUND_PlaySound(int channel, FSOUND_SAMPLE* sample) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    Sample* s = find_sample(f, sample);
    if (!s || !f.initialized || channel < kFreeChannel || s->pcm.empty())
        return -1;
    channel = channel_for(f, channel);
    stop_channel(f, channel);
    const std::vector<std::uint8_t> wave = wave_of(*s);
    const bool looping = (s->loop & (kLoopNormal | kLoopBidi)) != 0;
    const DWORD handle =
        BASS_StreamCreateFile(TRUE, wave.data(), 0, wave.size(), looping ? BASS_SAMPLE_LOOP : 0);
    if (!handle)
        return -1;
    platform::detail::set_stream_loop_start(handle, s->loop_start);
    BASS_ChannelSetAttributes(handle, -1, s->volume * 100 / 255, -101);
    if (!BASS_ChannelPlay(handle, TRUE)) {
        BASS_StreamFree(handle);
        return -1;
    }
    f.channels[channel] = Playing{handle, true};
    return channel;
}

signed char FSOUND_StopSound(int channel) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    if (!f.channels.count(channel))
        return 0;
    stop_channel(f, channel);
    return 1;
}

signed char FSOUND_SetVolume(int channel, int volume) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    const DWORD handle = channel_handle(f, channel);
    return handle && BASS_ChannelSetAttributes(handle, -1, std::clamp(volume, 0, 255) * 100 / 255, -101) ? 1
                                                                                                         : 0;
}

signed char FSOUND_SetPaused(int channel, signed char paused) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    return pause(channel_handle(f, channel), paused);
}

signed char FSOUND_SetLoopMode(int channel, unsigned mode) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    const DWORD handle = channel_handle(f, channel);
    const bool looping = (mode & (kLoopNormal | kLoopBidi)) != 0;
    return handle && BASS_ChannelSetFlags(handle, looping ? BASS_SAMPLE_LOOP : 0) ? 1 : 0;
}

signed char FSOUND_IsPlaying(int channel) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    const DWORD handle = channel_handle(f, channel);
    return handle && BASS_ChannelIsActive(handle) == BASS_ACTIVE_PLAYING ? 1 : 0;
}

// ---- streams ----

// The channels that play a handle about to go or to start afresh.
void forget_channels_of(Fmod& f, DWORD handle) {
    std::erase_if(f.channels, [handle](const auto& entry) { return entry.second.handle == handle; });
}

// Keeps a handle of the music table under a pointer of its own, given out as the caller's type.
template <typename Opaque, typename Map>
Opaque* keep_handle(Map& kept, DWORD handle) {
    auto owned = std::make_unique<Handle>(Handle{handle});
    Handle* raw = owned.get();
    kept.emplace(raw, std::move(owned));
    return opaque<Handle, Opaque>(raw);
}

FSOUND_STREAM* FSOUND_Stream_OpenFile(const char* name, unsigned mode, int) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    if (!name || !f.initialized)
        return nullptr;
    const bool looping = (mode & (kLoopNormal | kLoopBidi)) != 0;
    const DWORD handle = BASS_StreamCreateFile(FALSE, name, 0, 0, looping ? BASS_SAMPLE_LOOP : 0);
    if (!handle)
        return nullptr;
    return keep_handle<FSOUND_STREAM>(f.streams, handle);
}

signed char FSOUND_Stream_Close(FSOUND_STREAM* stream) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    const DWORD handle = find_handle(f.streams, stream);
    if (!handle)
        return 0;
    forget_channels_of(f, handle);
    BASS_StreamFree(handle);
    f.streams.erase(stream);
    return 1;
}

int FSOUND_Stream_Play(int channel, FSOUND_STREAM* stream) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    const DWORD handle = find_handle(f.streams, stream);
    if (!handle || channel < kFreeChannel)
        return -1;
    channel = channel_for(f, channel);
    stop_channel(f, channel);
    forget_channels_of(f, handle);
    if (!BASS_ChannelPlay(handle, TRUE))
        return -1;
    f.channels[channel] = Playing{handle, false};
    return channel;
}

// ---- songs ----

FMUSIC_MODULE* FMUSIC_LoadSong(const char* name) {
    Fmod& f = fmod();
    std::lock_guard lock(f.mutex);
    if (!name || !f.initialized)
        return nullptr;
    const DWORD handle = BASS_MusicLoad(FALSE, name, 0, 0, 0, 0);
    if (!handle)
        return nullptr;
    return keep_handle<FMUSIC_MODULE>(f.songs, handle);
}

DWORD song_handle(FMUSIC_MODULE* module) {
    return find_handle(fmod().songs, module);
}

signed char FMUSIC_PlaySong(FMUSIC_MODULE* module) {
    std::lock_guard lock(fmod().mutex);
    const DWORD handle = song_handle(module);
    return handle && BASS_ChannelPlay(handle, TRUE) ? 1 : 0;
}

signed char FMUSIC_StopSong(FMUSIC_MODULE* module) {
    std::lock_guard lock(fmod().mutex);
    const DWORD handle = song_handle(module);
    return handle && BASS_ChannelStop(handle) ? 1 : 0;
}

signed char FMUSIC_SetLooping(FMUSIC_MODULE* module, signed char looping) {
    std::lock_guard lock(fmod().mutex);
    const DWORD handle = song_handle(module);
    return handle && BASS_ChannelSetFlags(handle, looping ? BASS_SAMPLE_LOOP : 0) ? 1 : 0;
}

signed char FMUSIC_SetOrder(FMUSIC_MODULE* module, int order) {
    std::lock_guard lock(fmod().mutex);
    const DWORD handle = song_handle(module);
    if (!handle || order < 0 || order > 0xFFFF)
        return 0;
    return BASS_ChannelSetPosition(handle,
                                   0xFFFFFFFF00000000ull | BASS_POSITION_ORDER | static_cast<QWORD>(order))
               ? 1
               : 0;
}

signed char FMUSIC_SetPaused(FMUSIC_MODULE* module, signed char paused) {
    std::lock_guard lock(fmod().mutex);
    return pause(song_handle(module), paused);
}

signed char FMUSIC_SetMasterVolume(FMUSIC_MODULE* module, int volume) {
    std::lock_guard lock(fmod().mutex);
    const DWORD handle = song_handle(module);
    return handle && BASS_ChannelSetAttributes(handle, -1, std::clamp(volume, 0, 256) * 100 / 256, -101) ? 1
                                                                                                         : 0;
}

signed char FMUSIC_IsPlaying(FMUSIC_MODULE* module) {
    std::lock_guard lock(fmod().mutex);
    const DWORD handle = song_handle(module);
    return handle && BASS_ChannelIsActive(handle) == BASS_ACTIVE_PLAYING ? 1 : 0;
}

template <typename Function>
FARPROC exported(Function* function) {
    return reinterpret_cast<FARPROC>(function);
}

}  // namespace

namespace platform {

namespace detail {

bool decode_sample(std::vector<std::uint8_t> bytes, std::vector<std::uint8_t>& pcm, int& channels,
                   int& rate) {
    std::unique_ptr<Decoder> decoder = open_stream(std::move(bytes));
    if (!decoder)
        return false;
    const int width = decoder->channels();
    std::vector<float> block(kDecodeBlock * static_cast<std::size_t>(width));
    std::vector<std::uint8_t> out;
    for (std::size_t got; (got = decoder->read(block.data(), kDecodeBlock)) > 0;) {
        if (out.size() / static_cast<std::size_t>(2 * width) + got > kMaxSampleFrames)
            return false;
        for (std::size_t i = 0; i < got * static_cast<std::size_t>(width); ++i) {
            // Full scale is 32768, so 16-bit sources come back unchanged.
            const long v = std::lround(static_cast<double>(block[i]) * 32768.0);
            put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::clamp(v, -32768L, 32767L))));
        }
    }
    if (out.empty())
        return false;
    pcm = std::move(out);
    channels = width;
    rate = decoder->rate();
    return true;
}

std::vector<ModuleExport> fmod_module_exports() {
    return {
        {"_FSOUND_SetBufferSize@4", exported(&FSOUND_SetBufferSize)},
        {"_FSOUND_SetHWND@4", exported(&FSOUND_SetHWND)},
        {"_FSOUND_Init@12", exported(&FSOUND_Init)},
        {"_FSOUND_Close@0", exported(&FSOUND_Close)},
        {"_FSOUND_Sample_Load@16", exported(&FSOUND_Sample_Load)},
        {"_FSOUND_Sample_Alloc@28", exported(&FSOUND_Sample_Alloc)},
        {"_FSOUND_Sample_Free@4", exported(&FSOUND_Sample_Free)},
        {"_FSOUND_Sample_Lock@28", exported(&FSOUND_Sample_Lock)},
        {"_FSOUND_Sample_Unlock@20", exported(&FSOUND_Sample_Unlock)},
        {"_FSOUND_Sample_SetLoopPoints@12", exported(&FSOUND_Sample_SetLoopPoints)},
        {"_FSOUND_Sample_GetLength@4", exported(&FSOUND_Sample_GetLength)},
        {"_FSOUND_Sample_GetDefaults@20", exported(&FSOUND_Sample_GetDefaults)},
        {"_FSOUND_Sample_GetMode@4", exported(&FSOUND_Sample_GetMode)},
        {"_FSOUND_PlaySound@8", exported(&FSOUND_PlaySound)},
        {"_FSOUND_StopSound@4", exported(&FSOUND_StopSound)},
        {"_FSOUND_SetVolume@8", exported(&FSOUND_SetVolume)},
        {"_FSOUND_SetPaused@8", exported(&FSOUND_SetPaused)},
        {"_FSOUND_SetLoopMode@8", exported(&FSOUND_SetLoopMode)},
        {"_FSOUND_IsPlaying@4", exported(&FSOUND_IsPlaying)},
        {"_FSOUND_Stream_OpenFile@12", exported(&FSOUND_Stream_OpenFile)},
        {"_FSOUND_Stream_Close@4", exported(&FSOUND_Stream_Close)},
        {"_FSOUND_Stream_Play@8", exported(&FSOUND_Stream_Play)},
        {"_FMUSIC_LoadSong@4", exported(&FMUSIC_LoadSong)},
        {"_FMUSIC_PlaySong@4", exported(&FMUSIC_PlaySong)},
        {"_FMUSIC_StopSong@4", exported(&FMUSIC_StopSong)},
        {"_FMUSIC_SetLooping@8", exported(&FMUSIC_SetLooping)},
        {"_FMUSIC_SetOrder@8", exported(&FMUSIC_SetOrder)},
        {"_FMUSIC_SetPaused@8", exported(&FMUSIC_SetPaused)},
        {"_FMUSIC_SetMasterVolume@8", exported(&FMUSIC_SetMasterVolume)},
        {"_FMUSIC_IsPlaying@4", exported(&FMUSIC_IsPlaying)},
    };
}

}  // namespace detail

void register_fmod_module() {
    register_module("fmod.dll", detail::fmod_module_exports());
}

}  // namespace platform
