// Helpers of the archive stream tests: expected byte strings and memory streams.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>

#include "base/foundation/io_object.h"
#include "base/foundation/io_stream.h"

namespace ostra::testing {

// Builds a byte string value by value, as an archive stores it.
class Bytes {
public:
    Bytes& u32(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& raw(const std::string& text) {
        bytes_ += text;
        return *this;
    }
    Bytes& raw(std::initializer_list<int> values) {
        for (int v : values)
            bytes_.push_back(static_cast<char>(v));
        return *this;
    }
    // u32 length, then the bytes.
    Bytes& str(const std::string& text) { return u32(static_cast<std::uint32_t>(text.size())).raw(text); }
    // The current archive header with the flags word.
    Bytes& header(std::uint32_t flags = 2) { return raw("ostra::io::Stream").u32(flags); }
    operator std::string() const { return bytes_; }
    const std::string& str() const { return bytes_; }

private:
    std::string bytes_;
};

// An output archive over memory.
struct MemoryOut {
    std::stringbuf buffer{std::ios::out | std::ios::in | std::ios::binary};
    io::OStream out{static_cast<std::streambuf*>(&buffer)};
    std::string bytes() const { return buffer.str(); }
};

// An input archive over the bytes (header not read unless asked).
struct MemoryIn {
    explicit MemoryIn(const std::string& bytes, bool read_header = false)
        : buffer(bytes, std::ios::in | std::ios::binary) {
        if (read_header)
            in.read_header();
    }
    std::stringbuf buffer;
    io::IStream in{static_cast<std::streambuf*>(&buffer)};
};

// A small archived class: an int and a text.
struct Note : io::Object {
    std::int32_t value = 0;
    std::string text;
    Note() = default;
    Note(std::int32_t v, std::string t) : value(v), text(std::move(t)) {}
    void write(io::OStream& out) const override { out.write_int32(value).write_string(text); }
    void read(io::IStream& in) override { in.read_int32(value).read_string(text); }
};
inline constexpr char kNoteName[] = "class ostra::testing::Note";

}  // namespace ostra::testing
