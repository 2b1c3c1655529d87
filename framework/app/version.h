// The library version block: five 32-byte text fields kept together in the program's initialised
// data between a begin and an end marker, so that release tools can find and rewrite the
// version and revision in the built program. The patch-list check reads them.
//
//     double version = std::atof(ostra::lark::library_version());   // 1.0
#pragma once

namespace ostra::lark {

inline constexpr int kVersionFieldSize = 32;
inline constexpr int kVersionBlockSize = 5 * kVersionFieldSize;

// Zero-terminated texts inside the block.
const char* library_version() noexcept;
const char* library_revision() noexcept;
const char* build_label() noexcept;
// The whole block (begin marker, version, revision, label, end marker).
const char* version_block() noexcept;

}  // namespace ostra::lark
