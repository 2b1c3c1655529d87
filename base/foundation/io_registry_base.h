// The numbering interface an archive stream holds (Stream::registry, io_stream.h): it writes and
// reads the record headers and remembers what was written and read under which id, so that an
// object written twice is stored once. The numberings themselves, current and legacy, are in
// io_registry.h; a stream that has none makes one through make_registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ostra {
class AbstractFactory;
}

namespace ostra::io {

class IStream;
class OStream;

// What a record header read: the object loaded before (for a reference) and the factory, either
// given by the caller or read from the archive. kind tells what was loaded under the id: the
// object kind for io::Object, else the block kind of the factory (see block_kind).
struct ObjectRef {
    void* object = nullptr;
    AbstractFactory* factory = nullptr;
    const void* kind = nullptr;
};

class Registry {
public:
    virtual ~Registry() = default;
    // Clears the object tables, then the factory tables.
    virtual void reset() = 0;
    virtual void clear_objects() = 0;
    virtual void clear_factories() = 0;
    // Writes a record header; true when the payload must follow.
    virtual bool write_object_header(OStream& out, const void* object, std::string_view factory_name,
                                     bool unshared) = 0;
    // Reads a record header; true when a payload follows.
    virtual bool read_object_header(IStream& in, ObjectRef& ref, std::uint32_t& id) = 0;
    // Remembers what was loaded under the id (id 1 is ignored).
    virtual void register_object(void* object, std::uint32_t id, const void* kind) = 0;
    virtual void forget_object(std::uint32_t id) = 0;
    // How many ids name something loaded.
    virtual std::size_t loaded_count() const noexcept = 0;
    // Reads a record header without creating anything; true when it was read.
    virtual bool skip_object_header(IStream& in) = 0;
};

// A new numbering: the current encoding's (Registry2), or with `legacy` the one of archives
// without a header (Registry1). Defined with the numberings (io_registry.cpp).
std::unique_ptr<Registry> make_registry(bool legacy);

}  // namespace ostra::io
