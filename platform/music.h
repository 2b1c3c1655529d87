// The music library table: the functions the program resolves by name from the stand-in module
// "bass.dll". Streams play WAV (PCM 8/16/24/32-bit and 32-bit float), Ogg Vorbis and MP3 from
// memory or a file; any other data loads as a tracker module (MOD, XM, S3M, IT and the rest).
// Channels mix through the same software mixer as the sound buffers (platform/sound.h).
//
// Handles are numbers; 0 is never a handle. Every call may come from any thread. Failures answer
// FALSE, 0 or (DWORD)-1 as each function says and set the calling thread's error code
// (BASS_ErrorGetCode). Functions outside what the program uses (samples, effects, syncs, data
// taps, plug-ins) are present and fail with BASS_ERROR_NOTAVAIL.
//
//     BASS_Init(1, 44100, 0, window, nullptr);
//     DWORD music = BASS_MusicLoad(TRUE, bytes, 0, size, BASS_SAMPLE_LOOP, 0);
//     BASS_ChannelSetPosition(music, 0xFFFFFFFF00000000ull | 0x80000000u | order);
//     BASS_ChannelPlay(music, FALSE);
#pragma once

#include <cstdint>

#include "platform/types.h"

using QWORD = std::uint64_t;

// Error codes of BASS_ErrorGetCode.
inline constexpr int BASS_OK = 0;
inline constexpr int BASS_ERROR_MEM = 1;        // out of memory
inline constexpr int BASS_ERROR_FILEOPEN = 2;   // the file cannot be opened or read
inline constexpr int BASS_ERROR_DRIVER = 3;     // no sound output
inline constexpr int BASS_ERROR_HANDLE = 5;     // not a live handle
inline constexpr int BASS_ERROR_FORMAT = 6;     // a sample format the mixer does not take
inline constexpr int BASS_ERROR_POSITION = 7;   // a position beyond the end
inline constexpr int BASS_ERROR_INIT = 8;       // BASS_Init has not succeeded
inline constexpr int BASS_ERROR_ALREADY = 14;   // already initialised, or already paused
inline constexpr int BASS_ERROR_NOPLAY = 24;    // the channel is not playing
inline constexpr int BASS_ERROR_ILLTYPE = 19;   // an unknown option or attribute
inline constexpr int BASS_ERROR_ILLPARAM = 20;  // an invalid argument
inline constexpr int BASS_ERROR_DEVICE = 23;    // no such output device
inline constexpr int BASS_ERROR_NOTAVAIL = 37;  // not provided by this table
inline constexpr int BASS_ERROR_FILEFORM = 41;  // the data is not of a known or intact format

// Flags of loads and BASS_ChannelSetFlags: only looping has a meaning; other bits are accepted.
inline constexpr DWORD BASS_SAMPLE_LOOP = 4;

// Options of BASS_SetConfig / BASS_GetConfig.
inline constexpr DWORD BASS_CONFIG_BUFFER = 0;       // output buffer length in ms (kept, not used)
inline constexpr DWORD BASS_CONFIG_GVOL_STREAM = 5;  // volume of all streams, 0..100
inline constexpr DWORD BASS_CONFIG_GVOL_MUSIC = 6;   // volume of all modules, 0..100

// Answers of BASS_ChannelIsActive.
inline constexpr DWORD BASS_ACTIVE_STOPPED = 0;
inline constexpr DWORD BASS_ACTIVE_PLAYING = 1;
inline constexpr DWORD BASS_ACTIVE_PAUSED = 3;

// A module position for BASS_ChannelSetPosition: this bit set in the low half means the low 16
// bits are an order and bits 16..30 a row. Without it a position is a byte offset.
inline constexpr DWORD BASS_POSITION_ORDER = 0x80000000;
// Modes of BASS_ChannelGetLength: bytes of decoded 16-bit output, or a module's order count.
inline constexpr DWORD BASS_POS_BYTE = 0;
inline constexpr DWORD BASS_POS_MUSIC_ORDER = 1;
// The module attribute of BASS_MusicGetAttribute / BASS_MusicSetAttribute: amplification,
// 0..100 with 50 as the module's own level.
inline constexpr DWORD BASS_MUSIC_ATTRIB_AMPLIFY = 0;

struct BASS_INFO {
    DWORD flags;
    DWORD minrate;
    DWORD maxrate;
    DWORD latency;  // ms
    DWORD speakers;
    DWORD freq;  // the mix rate
};

// ---- the output ----
// Opens the output: device -1 (default), 0 or 1 (the one output). FALSE: BASS_ERROR_ALREADY,
// BASS_ERROR_DEVICE, BASS_ERROR_DRIVER.
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND window, const GUID* clsid);
// Frees every channel and closes the output.
BOOL BASS_Free();
// Starts and stops (holds) every channel's output; channels keep their state.
BOOL BASS_Start();
BOOL BASS_Stop();
// Global volumes 0..100 of modules, samples and streams; -1 keeps a value.
BOOL BASS_SetGlobalVolumes(int music, int sample, int stream);
// The volume of everything the table plays, 0..100 (the system's volume is never touched).
BOOL BASS_SetVolume(DWORD volume);
// The table's volume, or (DWORD)-1.
DWORD BASS_GetVolume();
BOOL BASS_SetConfig(DWORD option, DWORD value);
// The option's value, or (DWORD)-1 with BASS_ERROR_ILLTYPE.
DWORD BASS_GetConfig(DWORD option);
BOOL BASS_GetInfo(BASS_INFO* info);
// 0x02040000.
DWORD BASS_GetVersion();
int BASS_ErrorGetCode();
DWORD BASS_PluginLoad(const char* file, DWORD flags);

// ---- channels (streams and modules alike) ----
BOOL BASS_ChannelStop(DWORD handle);
// Plays from the current position; `restart` (or a channel that ended) starts from the beginning.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart);
// BASS_ERROR_NOPLAY when the channel is not playing.
BOOL BASS_ChannelPause(DWORD handle);
// Rate in Hz (0: the channel's own, -1: keep), volume 0..100 (-1: keep), pan -100..100 (-101: keep).
BOOL BASS_ChannelSetAttributes(DWORD handle, int freq, int volume, int pan);
BOOL BASS_ChannelGetAttributes(DWORD handle, DWORD* freq, DWORD* volume, int* pan);
// Streams: a byte offset in the decoded 16-bit output. Modules: order and row (see
// BASS_POSITION_ORDER) or a byte offset of the 44100 Hz stereo 16-bit rendering.
BOOL BASS_ChannelSetPosition(DWORD handle, QWORD position);
// Streams: the byte offset. Modules: order | row << 16. (QWORD)-1 on failure.
QWORD BASS_ChannelGetPosition(DWORD handle);
// BASS_ACTIVE_*; BASS_ACTIVE_STOPPED (with BASS_ERROR_HANDLE) for an unknown handle.
DWORD BASS_ChannelIsActive(DWORD handle);
// BASS_SAMPLE_LOOP repeats the channel; other bits are accepted without effect.
BOOL BASS_ChannelSetFlags(DWORD handle, DWORD flags);
QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode);
BOOL BASS_ChannelPreBuf(DWORD handle, DWORD length);
BOOL BASS_ChannelSlideAttributes(DWORD handle, int freq, int volume, int pan, DWORD time);
// FALSE: channels never slide here (BASS_ERROR_HANDLE for an unknown handle).
BOOL BASS_ChannelIsSliding(DWORD handle);
DWORD BASS_ChannelGetLevel(DWORD handle);
using SYNCPROC = void (*)(DWORD sync, DWORD channel, DWORD data, void* user);
DWORD BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC proc, void* user);
BOOL BASS_ChannelRemoveSync(DWORD handle, DWORD sync);
DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length);
DWORD BASS_ChannelSetFX(DWORD handle, DWORD type, int priority);
BOOL BASS_ChannelRemoveFX(DWORD handle, DWORD fx);
BOOL BASS_FXSetParameters(DWORD fx, const void* parameters);
BOOL BASS_FXGetParameters(DWORD fx, void* parameters);

// ---- modules ----
// From memory (`mem` TRUE: `file` points to `length` bytes; a length of 0 is refused, as the size
// of a block cannot be known) or from a file path (`length` 0: to the end). The data is copied.
// 0 with BASS_ERROR_FILEOPEN, BASS_ERROR_FILEFORM, BASS_ERROR_ILLPARAM or BASS_ERROR_INIT.
DWORD BASS_MusicLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD flags, DWORD freq);
BOOL BASS_MusicFree(DWORD handle);
// The attribute's value, or (DWORD)-1.
DWORD BASS_MusicGetAttribute(DWORD handle, DWORD attribute);
// The previous value, or (DWORD)-1. Amplification above 100 is taken as 100.
DWORD BASS_MusicSetAttribute(DWORD handle, DWORD attribute, DWORD value);
// The number of orders, or (DWORD)-1.
DWORD BASS_MusicGetOrders(DWORD handle);
// order | row << 16, or (DWORD)-1.
DWORD BASS_MusicGetOrderPosition(DWORD handle);

// ---- streams ----
// WAV, Ogg Vorbis or MP3, told apart by their content; the same rules for `mem` and `length` as
// BASS_MusicLoad. The data is copied.
DWORD BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags);
BOOL BASS_StreamFree(DWORD handle);

// ---- samples: not provided (BASS_ERROR_NOTAVAIL) ----
DWORD BASS_SampleLoad(BOOL mem, const void* file, QWORD offset, DWORD length, DWORD max, DWORD flags);
BOOL BASS_SampleFree(DWORD handle);
BOOL BASS_SampleSetInfo(DWORD handle, const void* info);
BOOL BASS_SampleGetInfo(DWORD handle, void* info);
DWORD BASS_SampleGetChannel(DWORD handle, BOOL only_new);
BOOL BASS_SampleStop(DWORD handle);

namespace platform {

// Registers the stand-in module "bass.dll" with every function above under its own name again,
// as the module table holds it from its first use: for code that replaced it.
void register_music_module();

// Registers the stand-in module "fmod.dll" again: the FMOD 3 functions the engine resolves by
// their decorated names ("_FSOUND_Init@12" and the rest), over this table and its decoders. It
// decodes whole WAV, Ogg Vorbis and MP3 files into samples and plays samples, streams and
// songs on this table's channels (see platform/music/fmod.cpp for what it omits).
void register_fmod_module();

}  // namespace platform
