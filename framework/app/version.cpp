#include "framework/app/version.h"

namespace ostra::lark {

namespace {

struct VersionBlock {
    char begin[kVersionFieldSize];
    char version[kVersionFieldSize];
    char revision[kVersionFieldSize];
    char label[kVersionFieldSize];
    char end[kVersionFieldSize];
};
static_assert(sizeof(VersionBlock) == kVersionBlockSize, "five fields without padding");

// Writable and kept even when unused, so the block stays in the initialised data as one piece.
[[gnu::used]] VersionBlock g_version_block = {
    "ostravel42_version_marker_begin", "1.0.0.0", "1054", "ostravel42_revision____________",
    "ostravel42_version_marker_end__",
};

}  // namespace

const char* library_version() noexcept {
    return g_version_block.version;
}
const char* library_revision() noexcept {
    return g_version_block.revision;
}
const char* build_label() noexcept {
    return g_version_block.label;
}
const char* version_block() noexcept {
    return g_version_block.begin;
}

}  // namespace ostra::lark
