// The JPEG-2000 codec module "j2k-codec.dll": a stand-in module whose nine exports are found by
// name through LoadLibraryA and GetProcAddress, decoding JPEG-2000 code streams (".j2k") and
// JP2 files (".jp2") with openjpeg into 32-bit pixels (bytes B, G, R, A; opaque when the image
// has no alpha component).
//
// A decode opens a stream (from the caller's read, seek and close callbacks, or from a file),
// asks its size and the size of a reduced resolution, decodes into the caller's buffer with an
// option text such as "bpp=4,rl=0" (4 bytes per pixel, resolution level 0 = full size, each
// level halving both sides) and closes the stream. Calls that answer int answer 0 on success
// and an error code otherwise; every call but J2K_Close sets the calling thread's last error (0
// after success), whose text J2K_getErrorStr gives. Images wider or taller than 16384 pixels, with
// more than four components or with more pixels than their file could plausibly hold are
// refused before any pixel is decoded.
//
// One stream is used by one thread at a time; different streams decode in parallel.
//
//     HMODULE codec = LoadLibraryA("j2k-codec.dll");
//     auto open = platform::export_cast<J2K_OpenCustom_t>(GetProcAddress(codec, "_J2K_OpenCustom@8"));
#pragma once

#include <vector>

#include "platform/modules.h"

// The caller's stream for J2K_OpenCustom. read answers the bytes read (0 at the end); seek
// moves to an absolute position and answers 0 on success; close (may be null) is called once
// by J2K_Close. Each gets the user pointer given to J2K_OpenCustom.
struct J2K_Callbacks {
    unsigned (*read)(void* buffer, unsigned count, void* user);
    int (*seek)(unsigned position, void* user);
    void (*close)(void* user);
};

// Answers the codec's version; JPEG-2000 loading needs at least 0x120000.
using J2K_getVersion_t = int (*)();
// Opens a stream over the callbacks and reads the image header; null on failure.
using J2K_OpenCustom_t = void* (*)(const J2K_Callbacks* callbacks, void* user);
// Opens a file by name (through the case-insensitive path resolver); null on failure.
using J2K_OpenFile_t = void* (*)(const char* name);
// Closes a stream (and its file or the caller's stream).
using J2K_Close_t = void (*)(void* image);
// Full size and number of components (any pointer may be null).
using J2K_GetInfo_t = int (*)(void* image, int* width, int* height, int* components);
// Size at a resolution level (0 = full size).
using J2K_GetResolutionDimensions_t = int (*)(void* image, int level, int* width, int* height);
// Decodes into buffer (size bytes, rows pitch bytes apart) by the options "bpp=4" and "rl=N".
using J2K_Decode_t = int (*)(void* image, unsigned char* buffer, int size, const char* options, int pitch);
// The calling thread's last error, and the text of an error code.
using J2K_getLastError_t = int (*)();
using J2K_getErrorStr_t = const char* (*)(int code);

// Error codes.
inline constexpr int J2K_OK = 0;
inline constexpr int J2K_ERR_INVALID_ARGUMENT = 1;
inline constexpr int J2K_ERR_CANNOT_OPEN = 2;
inline constexpr int J2K_ERR_NOT_J2K = 3;
inline constexpr int J2K_ERR_CORRUPT = 4;
inline constexpr int J2K_ERR_UNSUPPORTED = 5;
inline constexpr int J2K_ERR_TOO_LARGE = 6;
inline constexpr int J2K_ERR_BAD_OPTIONS = 7;
inline constexpr int J2K_ERR_BUFFER_TOO_SMALL = 8;
inline constexpr int J2K_ERR_DECODE = 9;
inline constexpr int J2K_ERR_BAD_LEVEL = 10;

namespace platform {

inline constexpr const char* kJ2kCodecModule = "j2k-codec.dll";
inline constexpr int kJ2kCodecVersion = 0x120000;

}  // namespace platform
