// A binary archive input stream over a file read through the pack layer: the resource-group
// file, 3D animation files and sprite-sheet frame files open this way, from a pack or the disk.
#pragma once

#include <streambuf>

#include "base/foundation/io_stream.h"

namespace packlib {
struct PakFile;
}

namespace ostra::lark {

// A standard stream buffer over one PakFile: bulk reads and seeks; no buffering of its own.
class PakIFStreamBuf : public std::streambuf {
public:
    PakIFStreamBuf() = default;
    ~PakIFStreamBuf() override;
    PakIFStreamBuf(const PakIFStreamBuf&) = delete;
    PakIFStreamBuf& operator=(const PakIFStreamBuf&) = delete;

    // Opens the file for reading ("rb"); false when neither a pack nor the disk has it.
    bool open(const char* path);
    bool is_open() const { return file_ != nullptr; }
    void close();

protected:
    // Reads up to n bytes and answers how many were read.
    std::streamsize xsgetn(char* destination, std::streamsize n) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                     std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    packlib::PakFile* file_ = nullptr;
};

class PakIFStream : public ostra::io::IStream {
public:
    // Opens the file and reads its archive header. When the file does not open, the stream
    // has no buffer and every read fails.
    explicit PakIFStream(const char* path);
    ~PakIFStream() override;

    bool is_open() const { return buffer_.is_open(); }

private:
    PakIFStreamBuf buffer_;
};

}  // namespace ostra::lark
