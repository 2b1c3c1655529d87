// Stream buffers over the library's files.
#pragma once

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>

#include "base/foundation/file.h"

namespace ostra::io {

// A stream buffer that can describe itself: the last error detail and a name (a file's path).
class StreamBufEx : public std::streambuf {
public:
    ~StreamBufEx() override;
    // The detail of the last failure; null when there is no file.
    virtual const ErrorInfo* last_error() const = 0;
    // The display name; may be empty, never null.
    virtual const char* name() const = 0;
    // Whether at least `count` more characters can be read: 1 yes, 0 no, -1 when the buffer
    // cannot tell without moving its position (the caller then finds out another way).
    virtual int can_read(std::uint64_t count);
};

// A stream buffer over an AbstractFile it does not own. Output only when the file's mode
// writes, input only when it reads; the two do not mix until a seek. One character can be put
// back beyond the start of the buffered input. Text passes unconverted (the char code
// conversion of the standard library is the identity).
class BasicFileBuf : public StreamBufEx {
public:
    explicit BasicFileBuf(AbstractFile* file = nullptr, const char* name = nullptr);
    ~BasicFileBuf() override;
    BasicFileBuf(const BasicFileBuf&) = delete;
    BasicFileBuf& operator=(const BasicFileBuf&) = delete;

    bool is_open() const noexcept;
    // Flushes pending output, closes the file and resets every position and state; true only
    // when both the flush and the close succeeded.
    bool close();

    const ErrorInfo* last_error() const override;
    const char* name() const override;
    // Answered from the buffered input, the file's position and its size, both remembered
    // between reads: a reader that checks a length before every record costs no system call
    // until the file seems too short (its size is then asked again, as it may have grown).
    int can_read(std::uint64_t count) override;
    void set_name(const char* name);
    AbstractFile* file() const noexcept { return file_; }

protected:
    void bind_(AbstractFile* file) noexcept { file_ = file; }
    // Opens the file; a file just opened without the move to its end is at its start, so the
    // first position asked costs no seek.
    bool open_file_(const char* path, int mode);

    int_type underflow() override;
    int_type pbackfail(int_type c) override;
    int_type overflow(int_type c) override;
    int sync() override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    std::streamsize showmanyc() override;
    std::streambuf* setbuf(char_type* buffer, std::streamsize size) override;

private:
    bool allocate_();
    bool flush_output_();
    void reset_();
    // Whether reads and seeks keep file_at_: binary files opened for reading only.
    bool tracks_position_() const noexcept;
    // The file's position, remembered where it can be.
    std::int64_t where_();

    AbstractFile* file_;
    std::string name_;
    std::unique_ptr<char[]> own_buffer_;
    char* buffer_ = nullptr;
    std::size_t buffer_size_ = 0;
    char putback_[1] = {0};
    char* saved_eback_ = nullptr;  // the input area left for the put-back area
    char* saved_gptr_ = nullptr;
    char* saved_egptr_ = nullptr;
    bool in_putback_ = false;
    bool reading_ = false;
    bool writing_ = false;
    bool failed_ = false;
    // The file's position after the last read or seek, and its size when last asked; -1 when
    // not known. Kept in binary input only, where a read moves the position by what it got.
    std::int64_t file_at_ = -1;
    std::int64_t file_size_ = -1;
};

// A file stream buffer that owns its File.
class FileBuf : public BasicFileBuf {
public:
    FileBuf();
    // Over an existing handle (attached, not owned).
    FileBuf(HANDLE handle, int mode);
    // Opens the path; the name is the path.
    FileBuf(const char* path, int mode);
    ~FileBuf() override;

    bool open(const char* path, int mode);
    File& own_file() noexcept { return own_file_; }

private:
    File own_file_;
};

}  // namespace ostra::io
