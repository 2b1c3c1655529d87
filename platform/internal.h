#pragma once
// Private to the platform layer: the objects behind handles and shared helpers.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/types.h"

struct PlatformObject {
    enum class Kind { file, thread, mutex, find, pseudo };
    explicit PlatformObject(Kind k) : kind(k) {}
    virtual ~PlatformObject() = default;
    PlatformObject(const PlatformObject&) = delete;
    PlatformObject& operator=(const PlatformObject&) = delete;
    const Kind kind;
};

namespace platform::detail {

// Handles are tracked so that a stale or foreign handle fails with ERROR_INVALID_HANDLE
// instead of touching freed memory.
HANDLE register_handle(PlatformObject* object);
// The object when the handle is live and of the kind, else null (and ERROR_INVALID_HANDLE).
PlatformObject* lookup_handle(HANDLE handle, PlatformObject::Kind kind);
// Removes the handle from the table and answers its object (null when unknown).
PlatformObject* release_handle(HANDLE handle);

// Writes a diagnostic only the first time the key is seen.
void diagnostic_once(const std::string& key, const std::string& text);

// Writes to the installed diagnostics sink (when there is one) and to stderr.
void log_and_stderr(const char* text);

// Environment variable or empty.
std::string env(const char* name);

// platform::resolve_path, also saying whether the path's last name is known to be missing: its
// folder exists as spelt and a listing of it read since the folder's last change lacks the name
// in every case. An open for reading would fail with ENOENT.
std::string resolve_path(const std::string& path, bool& missing);

// Forgets the folder checks of this thread's FolderCheckScope (called by every call that writes
// or moves a file).
void forget_folder_checks();

// Whether a C library open mode ("r", "rb", "rt", ...) only reads: no "w", "a" or "+".
bool reads_only(const char* mode);

}  // namespace platform::detail

namespace platform::detail {

// The handle that stands for the program's own module.
HMODULE program_module();

// Copies a text into a caller's buffer by the Win32 rules for folder queries: when it fits with
// its NUL, answers its length; otherwise answers the size needed (length + 1) and copies nothing.
DWORD copy_out_path(const std::string& text, char* buffer, DWORD capacity);
DWORD copy_out_path(const std::wstring& text, wchar_t* buffer, DWORD capacity);

}  // namespace platform::detail

namespace platform::detail {

// A subsystem's part of platform::headless::reset() (platform/headless.h): the hook clears that
// subsystem's headless state. Hooks run in the order they were added; a subsystem adds its hook
// once, when its headless state is first made.
void add_headless_reset(void (*hook)());

// A subsystem's part of reset_backend_choice() (platform/driver_choice.h): the hook sets aside
// the driver the subsystem made for the back-end chosen before. Hooks run in the order they were
// added; a subsystem adds its hook once, when it first makes its driver.
void add_backend_reset(void (*hook)());

// Forgets what was last presented to the window (it is gone, or its handle may come back for
// another window): the next frame there is shown whatever it holds.
void forget_presented_frame(HWND window);

}  // namespace platform::detail

namespace platform::detail {

// The frame a looping stream of the music table goes back to at its end (0 unless set); false
// for a handle that is no stream. The "fmod.dll" stand-in uses it for a sample's loop points.
bool set_stream_loop_start(DWORD handle, std::uint64_t frame);

// The whole of a WAV, Ogg Vorbis or MP3 file (told apart by content) as 16-bit little-endian PCM,
// interleaved, with its channel count (1 or 2) and rate, as the "fmod.dll" stand-in loads a
// sample; false, with the outputs untouched, for data that decodes to nothing or to more than
// 2^25 frames.
bool decode_sample(std::vector<std::uint8_t> bytes, std::vector<std::uint8_t>& pcm, int& channels, int& rate);

}  // namespace platform::detail
