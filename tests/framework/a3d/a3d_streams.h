// Memory archives for the animation tests: write records with the archive header, read them
// back, and small builders of tracks and objects.
#pragma once

#include <functional>
#include <sstream>
#include <string>

#include "base/foundation/io_stream.h"
#include "framework/a3d/factories.h"

namespace a3d_test {

// The bytes a writer produced, header included.
inline std::string write_bytes(const std::function<void(ostra::io::OStream&)>& write) {
    ostra::lark::a3d::register_factories();
    std::stringbuf buffer(std::ios::out | std::ios::in | std::ios::binary);
    ostra::io::OStream out(static_cast<std::streambuf*>(&buffer));
    out.write_header();
    write(out);
    return buffer.str();
}

// Reads the bytes (header first); answers whether the stream is still good.
inline bool read_bytes(const std::string& bytes, const std::function<void(ostra::io::IStream&)>& read) {
    ostra::lark::a3d::register_factories();
    std::stringbuf buffer(bytes, std::ios::in | std::ios::binary);
    ostra::io::IStream in(static_cast<std::streambuf*>(&buffer));
    in.read_header();
    read(in);
    return static_cast<bool>(in);
}

// Raw little-endian bytes appended to a record body.
class Body {
public:
    Body& i32(std::int32_t v) { return raw(&v, 4); }
    Body& u16(std::uint16_t v) { return raw(&v, 2); }
    Body& f32(float v) { return raw(&v, 4); }
    Body& byte(std::uint8_t v) { return raw(&v, 1); }
    Body& str(const std::string& s) {
        i32(static_cast<std::int32_t>(s.size()));
        bytes_ += s;
        return *this;
    }
    Body& raw(const void* data, std::size_t size) {
        bytes_.append(static_cast<const char*>(data), size);
        return *this;
    }
    // Writes the body into a stream as raw bytes.
    void put(ostra::io::OStream& out) const { out.write_raw(bytes_.data(), bytes_.size()); }

private:
    std::string bytes_;
};

}  // namespace a3d_test
