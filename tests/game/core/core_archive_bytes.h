// Byte strings of the profiles and results files, built value by value as the archive stores
// them, for comparing saved files with hand-written expectations.
#pragma once

#include <cstdint>
#include <string>

#include "tests/base/foundation/archive_bytes.h"

namespace varnwick_test {

using ostra::testing::Bytes;

// The bytes the object's write puts into an archive.
template <class Object>
std::string written_bytes(const Object& object) {
    ostra::testing::MemoryOut memory;
    object.write(memory.out);
    return memory.bytes();
}

// A float's four bytes.
inline Bytes& f32(Bytes& bytes, float value) {
    std::uint32_t word = 0;
    static_assert(sizeof word == sizeof value);
    __builtin_memcpy(&word, &value, 4);
    return bytes.u32(word);
}

// An object record introducing a new object: tag, id, reserved word, the factory reference (a
// new name, or the id of one written before), the payload length and the payload.
inline std::string new_object(std::uint32_t id, const std::string& factory, const std::string& payload) {
    return Bytes()
        .u32(0xFFFFFF01)
        .u32(id)
        .u32(0)
        .u32(0)
        .str(factory)
        .u32(static_cast<std::uint32_t>(payload.size()))
        .raw(payload);
}
inline std::string new_object(std::uint32_t id, std::uint32_t factory_id, const std::string& payload) {
    return Bytes()
        .u32(0xFFFFFF01)
        .u32(id)
        .u32(0)
        .u32(factory_id)
        .u32(static_cast<std::uint32_t>(payload.size()))
        .raw(payload);
}
// The counter block record of a shared pointer: the first time with the name "long".
inline std::string counter(std::uint32_t id, std::uint32_t long_factory_id = 0) {
    Bytes bytes;
    bytes.u32(0xFFFFFF01).u32(id).u32(0);
    if (long_factory_id == 0)
        bytes.u32(0).str("long");
    else
        bytes.u32(long_factory_id);
    return bytes.u32(4).u32(0);
}

}  // namespace varnwick_test
