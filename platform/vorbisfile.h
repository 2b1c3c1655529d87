// libvorbisfile, the Ogg Vorbis decoder of the music table and of the engine's sound effects,
// opened at the first Ogg Vorbis sound rather than linked with the program: a start that plays
// none neither maps nor relocates it (nor libvorbis and libogg under it).
//
//     const platform::VorbisFileLibrary* vorbis = platform::vorbisfile_library();
//     if (!vorbis) return fail(platform::vorbisfile_library_error());  // names the library and why
//     vorbis->ov_open_callbacks(source, &file, nullptr, 0, callbacks);
//
// Thread-safe: the first call loads the library once per process; it stays loaded.
#pragma once

#include <vorbis/vorbisfile.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/shared_library.h"

#define PLATFORM_VORBISFILE_FUNCTIONS(X) \
    X(ov_clear)                          \
    X(ov_info)                           \
    X(ov_open_callbacks)                 \
    X(ov_pcm_seek)                       \
    X(ov_pcm_total)                      \
    X(ov_read)                           \
    X(ov_read_float)

namespace platform {

struct VorbisFileLibrary {
    PLATFORM_VORBISFILE_FUNCTIONS(PLATFORM_LIBRARY_SLOT)
};

// The loaded library; null when it cannot be loaded or lacks a function (vorbisfile_library_error()
// then says why, naming the library).
const VorbisFileLibrary* vorbisfile_library();
const std::string& vorbisfile_library_error();

// Whether Ogg data is whole, as its maker wrote it: pages one after another from the start, each
// within the data (its header and the segments its table counts), the last one ending its stream.
// libvorbisfile plays what a file cut short still holds without a word; the players of the music
// and the sounds refuse it with `why`: "the Ogg stream is cut short" (a page broken off, or no
// page ending the stream) or "the Ogg data is damaged" (no page where one should begin).
bool ogg_stream_whole(const std::uint8_t* data, std::size_t size, std::string* why = nullptr);

}  // namespace platform
