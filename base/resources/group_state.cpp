/*
 * Turns a GroupState into its archive blocks and back. Reader and writer mirror each other field
 * by field, so a change to the layout needs both sides and a higher block version, with the reader
 * still accepting the older form. Reading stops at the first failure and passes false up from the
 * helpers to read_group_state, which also turns exceptions into false. The writer emits the newest
 * layout and asks for the stream's state once, at the end.
 */
#include <exception>

#include "base/foundation/io_stream.h"
#include "base/resources/group_state_internal.h"

namespace ostra::resources::detail {
namespace {

// Every stored count is bounded by the bytes left, so that a damaged count cannot make the
// reader allocate or loop beyond the file.
bool read_count(ostra::io::IStream& in, std::uint32_t& count) {
    // Zeroed first, so the count is defined even if the read stores nothing.
    count = 0;
    in.read_int32(count);
    return in && in.check_count(count);
}

// Adds to the map without clearing it, so pass an empty one for an exact copy. A key stored twice
// keeps its last time, and entries read before a failure stay in the map.
bool read_times(ostra::io::IStream& in, std::map<std::string, std::uint64_t>& times) {
    std::uint32_t count = 0;
    if (!read_count(in, count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key;
        std::uint64_t ms = 0;
        in.read_string(key);
        ostra::io::read_pod8(in, ms);
        if (!in)
            return false;
        times[key] = ms;
    }
    return true;
}

void write_times(ostra::io::OStream& out, const std::map<std::string, std::uint64_t>& times) {
    out.write_int32(static_cast<std::uint32_t>(times.size()));
    for (const auto& [key, ms] : times) {
        out.write_string(key);
        ostra::io::write_pod8(out, ms);
    }
}

bool read_group(ostra::io::IStream& in, std::string& name, GroupRecord& group) {
    // Version 0 of this block ends after the descriptors; the delays then stay empty.
    const std::int32_t version = ostra::io::read_version(in, kGroupVersion, kGroupBlock);
    in.read_string(name);
    std::uint32_t count = 0;
    if (!read_count(in, count))
        return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        // The result is unused, but the call has to consume the version that stands before the
        // kind.
        ostra::io::read_version(in, kDescVersion, kDescBlock);
        std::string kind, file, object;
        in.read_string(kind);
        in.read_string(file);
        in.read_string(object);
        if (!in)
            return false;
        group.descriptors.emplace_back(kind, file, object);
    }
    if (version >= 1 && !read_times(in, group.delays))
        return false;
    return static_cast<bool>(in);
}

}  // namespace

bool read_group_state(ostra::io::IStream& in, GroupState& state) {
    try {
        const std::int32_t version = ostra::io::read_version(in, kStateVersion, kStateBlock);
        // In version 0 the expected times follow the version directly, so the stamp stays 0.
        state.stamp = 0;
        if (version > 0)
            in.read_int32(state.stamp);
        if (!in || !read_times(in, state.expected))
            return false;
        std::uint32_t count = 0;
        if (!read_count(in, count))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string key;
            in.read_string(key);
            std::string name;
            GroupRecord group;
            if (!in || !read_group(in, name, group))
                return false;
            // The group is filed under the name that precedes its record.
            state.groups[key] = std::move(group);
        }
        return static_cast<bool>(in);
    } catch (const std::exception&) {
        // A newer block version, or a stream whose mask throws.
        return false;
    }
}

bool write_group_state(ostra::io::OStream& out, const GroupState& state) {
    out.write_int32(kStateVersion);
    out.write_int32(state.stamp);
    write_times(out, state.expected);
    out.write_int32(static_cast<std::uint32_t>(state.groups.size()));
    for (const auto& [name, group] : state.groups) {
        out.write_string(name);
        out.write_int32(kGroupVersion);
        // The name goes out twice, as the key and inside the record, because read_group expects it
        // after the block version.
        out.write_string(name);
        out.write_int32(static_cast<std::uint32_t>(group.descriptors.size()));
        for (const GroupResourceDesc& desc : group.descriptors) {
            out.write_int32(kDescVersion);
            out.write_string(desc.kind);
            out.write_string(desc.file);
            out.write_string(desc.object);
        }
        write_times(out, group.delays);
    }
    return static_cast<bool>(out);
}

}  // namespace ostra::resources::detail
