// The open-mode bits of the library's files (file.h) and log buffers (log.h), in the manner of
// the standard stream open modes. Constants only.
#pragma once

namespace ostra::open_mode {

inline constexpr int in = 1;
inline constexpr int out = 2;
inline constexpr int ate = 4;  // seek to the end after opening
inline constexpr int app = 8;  // every write goes to the end
inline constexpr int trunc = 16;
inline constexpr int binary = 32;

}  // namespace ostra::open_mode
