/*
 * Adapts a pack-layer file to the standard stream buffer interface and builds an archive input
 * stream on it. The buffer owns the file handle: reopening or destroying it closes the handle.
 * Reads and seeks pass straight to the pack functions, so the position lives in the file alone.
 */
#include "base/pak/PakIFStream.h"

#include <cstdio>

#include "base/pak/PakInterface.h"

namespace ostra::lark {

PakIFStreamBuf::~PakIFStreamBuf() {
    close();
}

bool PakIFStreamBuf::open(const char* path) {
    close();
    file_ = packlib::pak_fopen(path, "rb");
    return file_ != nullptr;
}

void PakIFStreamBuf::close() {
    if (file_)
        packlib::pak_fclose(file_);
    file_ = nullptr;
}

std::streamsize PakIFStreamBuf::xsgetn(char* destination, std::streamsize n) {
    if (!file_ || n <= 0)
        return 0;
    return static_cast<std::streamsize>(
        packlib::pak_fread(destination, 1, static_cast<std::size_t>(n), file_));
}

// Answers the position the file reports after the move, which for a pack entry has been clamped to
// its bounds.
PakIFStreamBuf::pos_type PakIFStreamBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                 std::ios_base::openmode which) {
    if (!file_ || !(which & std::ios_base::in))
        return pos_type(off_type(-1));
    const int origin = direction == std::ios_base::beg   ? SEEK_SET
                       : direction == std::ios_base::cur ? SEEK_CUR
                                                         : SEEK_END;
    if (packlib::pak_fseek(file_, static_cast<long>(offset), origin) != 0)
        return pos_type(off_type(-1));
    return pos_type(off_type(packlib::pak_ftell(file_)));
}

PakIFStreamBuf::pos_type PakIFStreamBuf::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

PakIFStream::PakIFStream(const char* path) {
    if (buffer_.open(path)) {
        // The base class is constructed before buffer_, so the buffer can only be attached here,
        // and it must be before the header is read.
        init(&buffer_);
        read_header();
    }
}

PakIFStream::~PakIFStream() = default;

}  // namespace ostra::lark
