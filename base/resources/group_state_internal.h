// The content of the resource-group file "grm.dat" and its reading and writing on archive
// streams, apart from the manager so that tests and the fuzz target reach them directly.
//
// Layout after the archive header (integers 32-bit little-endian, counts unsigned, strings a
// 32-bit length and the bytes, times 8 bytes unsigned): the version of the block "grm_version"
// (1), the data stamp, the expected load times (count, then key and milliseconds), the groups
// (count, then name and group record). A group record is the version of "grm_group" (1), the
// name, the descriptors (count, then the version of "grm_group_resource_desc" (0), kind, file,
// object) and the delays (count, then key and milliseconds).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/resources/group_resource_desc.h"

namespace ostra::io {
class IStream;
class OStream;
}  // namespace ostra::io

namespace ostra::resources::detail {

inline constexpr std::int32_t kStateVersion = 1;
inline constexpr std::int32_t kGroupVersion = 1;
inline constexpr std::int32_t kDescVersion = 0;
// The block names appear in the version failure texts.
inline constexpr const char* kStateBlock = "grm_version";
inline constexpr const char* kGroupBlock = "grm_group";
inline constexpr const char* kDescBlock = "grm_group_resource_desc";

struct GroupRecord {
    std::vector<GroupResourceDesc> descriptors;
    std::map<std::string, std::uint64_t> delays;
};

struct GroupState {
    std::int32_t stamp = 0;
    std::map<std::string, std::uint64_t> expected;
    std::map<std::string, GroupRecord> groups;
};

// Reads the whole content after the archive header. False when the stream fails, a count
// exceeds the data left, or a block is newer than this program reads; `state` is then
// unspecified. Never throws.
bool read_group_state(ostra::io::IStream& in, GroupState& state);
// Writes the content after the archive header; false when the stream failed.
bool write_group_state(ostra::io::OStream& out, const GroupState& state);

}  // namespace ostra::resources::detail
