/*
 * Moves characters between the standard stream-buffer interface and an AbstractFile through one
 * buffer that serves either input or output at a time. underflow and overflow enter the reading or
 * writing state, and only seekoff or close leaves it, so a change of direction needs one of them
 * in between. A short write sets failed_, which overflow, underflow and seekoff check first and
 * close clears. While reading, the file's own position runs ahead of the reader by what is still
 * buffered, so positions are the file's position minus the undelivered characters.
 */
#include "base/foundation/file_buf.h"

#include <algorithm>
#include <cstring>

namespace ostra::io {

StreamBufEx::~StreamBufEx() = default;

int StreamBufEx::can_read(std::uint64_t /*count*/) {
    return -1;
}

BasicFileBuf::BasicFileBuf(AbstractFile* file, const char* name) : file_(file), name_(name ? name : "") {}

// Only flushes; the file is not owned and stays open. A derived class whose file is its own member
// has to close earlier, because that member is gone by the time this runs.
BasicFileBuf::~BasicFileBuf() {
    if (writing_ && is_open() && pptr() != pbase())
        flush_output_();
}

bool BasicFileBuf::is_open() const noexcept {
    return file_ && file_->is_open();
}

const ErrorInfo* BasicFileBuf::last_error() const {
    return file_ ? &file_->error() : nullptr;
}

const char* BasicFileBuf::name() const {
    return name_.c_str();
}

void BasicFileBuf::set_name(const char* name) {
    name_ = name ? name : "";
}

// Rounds 4096 up to whole pages: a page of 4096 gives 4096, a page of 16384 gives 16384. A buffer
// already set by setbuf is kept.
bool BasicFileBuf::allocate_() {
    if (buffer_)
        return true;
    const std::size_t page = system_page_size();
    buffer_size_ = (4096 + page - 1) / page * page;
    own_buffer_ = std::make_unique_for_overwrite<char[]>(buffer_size_);
    buffer_ = own_buffer_.get();
    return true;
}

std::streambuf* BasicFileBuf::setbuf(char_type* buffer, std::streamsize size) {
    if (buffer_)
        return this;  // only before the first use
    // The caller's buffer is used without being owned, so it must outlive its use here.
    if (buffer && size > 0) {
        buffer_ = buffer;
        buffer_size_ = static_cast<std::size_t>(size);
    } else if (!buffer && size == 0) {
        // A null buffer of size 0 asks for unbuffered work. One character of room remains because
        // overflow always needs a place to store its argument.
        own_buffer_ = std::make_unique<char[]>(1);
        buffer_ = own_buffer_.get();
        buffer_size_ = 1;
    }
    return this;
}

bool BasicFileBuf::flush_output_() {
    const std::ptrdiff_t pending = pptr() - pbase();
    if (pending > 0) {
        const int written = file_->write(pbase(), static_cast<int>(pending));
        if (written != pending) {
            failed_ = true;
            // With an empty put area the next character goes to overflow, which refuses it because
            // failed_ is set.
            setp(nullptr, nullptr);
            return false;
        }
    }
    setp(buffer_, buffer_ + buffer_size_);
    return true;
}

BasicFileBuf::int_type BasicFileBuf::overflow(int_type c) {
    if (failed_ || !is_open() || (file_->mode() & open_mode::out) == 0 || reading_)
        return traits_type::eof();
    allocate_();
    if (!writing_) {
        // The first output has nothing to flush; later calls come here because the area is full
        // and empty it first.
        setp(buffer_, buffer_ + buffer_size_);
        writing_ = true;
    } else if (!flush_output_()) {
        return traits_type::eof();
    }
    // An end-of-file argument asks for the flush alone, and not_eof turns it into a value that
    // reports success.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

int BasicFileBuf::sync() {
    if (writing_ && is_open())
        return flush_output_() ? 0 : -1;
    return failed_ ? -1 : 0;
}

BasicFileBuf::int_type BasicFileBuf::underflow() {
    if (in_putback_) {
        // Leave the put-back area for the input it was put in front of.
        in_putback_ = false;
        // The input saved by pbackfail continues here, and the file is read only when none of it
        // is left.
        setg(saved_eback_, saved_gptr_, saved_egptr_);
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
    }
    if (failed_ || !is_open() || (file_->mode() & open_mode::in) == 0 || writing_)
        return traits_type::eof();
    allocate_();
    reading_ = true;
    const int got = file_->read(buffer_, static_cast<int>(buffer_size_));
    // file_at_ counts what has entered the buffer, not what the reader has taken; an unknown
    // position stays -1.
    if (file_at_ >= 0 && got > 0)
        file_at_ += got;
    if (got <= 0) {
        setg(buffer_, buffer_, buffer_);
        return traits_type::eof();
    }
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
}

BasicFileBuf::int_type BasicFileBuf::pbackfail(int_type c) {
    const bool any = traits_type::eq_int_type(c, traits_type::eof());
    // There is still room behind the read position, so this call comes from a character that
    // differs from the buffered one, or from a plain step back; the buffer is overwritten, never
    // the file.
    if (gptr() > eback()) {
        if (any) {
            gbump(-1);
            return traits_type::not_eof(c);
        }
        gbump(-1);
        *gptr() = traits_type::to_char_type(c);
        return c;
    }
    // At the start of the buffered input: one character goes to the separate area.
    if (in_putback_ || any || failed_)
        return traits_type::eof();
    // Before any read these pointers are all null, and underflow then finds nothing to resume and
    // reads the file.
    saved_eback_ = eback();
    saved_gptr_ = gptr();
    saved_egptr_ = egptr();
    putback_[0] = traits_type::to_char_type(c);
    setg(putback_, putback_, putback_ + 1);
    in_putback_ = true;
    return c;
}

BasicFileBuf::pos_type BasicFileBuf::seekoff(off_type offset, std::ios_base::seekdir dir,
                                             std::ios_base::openmode) {
    const pos_type bad = pos_type(off_type(-1));
    if (!is_open() || failed_)
        return bad;
    // Text mode may drop or add bytes, so distances in characters are not distances in the file.
    // This also makes seekpos fail for every position but 0.
    if (offset != 0 && (file_->mode() & open_mode::binary) == 0)
        return bad;

    // Characters read from the file but not delivered yet.
    std::size_t undelivered = file_->text_length(gptr(), egptr());
    // With the file at 4096, 96 saved characters and one put back, 97 are undelivered and the
    // position told is 3999.
    if (in_putback_)
        undelivered += file_->text_length(saved_gptr_, saved_egptr_);

    if (dir == std::ios_base::cur && offset == 0) {
        if (writing_ && !flush_output_())
            return bad;
        const std::int64_t at = where_();
        if (at < 0)
            return bad;
        return pos_type(off_type(at - static_cast<std::int64_t>(reading_ ? undelivered : 0)));
    }
    // A short move inside the buffered input keeps the buffer. With the file at 4096 and 96
    // characters left, offset -10 leaves 106 and gives 3990.
    if (dir == std::ios_base::cur && reading_ && !in_putback_ && gptr() + offset >= eback() &&
        gptr() + offset <= egptr()) {
        const std::int64_t at = where_();
        if (at < 0)
            return bad;
        gbump(static_cast<int>(offset));
        return pos_type(off_type(at - static_cast<std::int64_t>(file_->text_length(gptr(), egptr()))));
    }

    // Pending output belongs at the old position, so it must reach the file before the move.
    if (writing_ && !flush_output_())
        return bad;
    std::int64_t target = offset;
    int origin = dir == std::ios_base::beg ? 0 : dir == std::ios_base::end ? 2 : 1;
    // With 96 characters undelivered, a move of 200 from the reader's place is a move of 104 from
    // the file's.
    if (origin == 1 && reading_)
        target -= static_cast<std::int64_t>(undelivered);
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    in_putback_ = false;
    reading_ = false;
    writing_ = false;
    const std::int64_t at = file_->seek(target, origin);
    file_at_ = tracks_position_() ? at : -1;
    return at < 0 ? bad : pos_type(off_type(at));
}

BasicFileBuf::pos_type BasicFileBuf::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

std::streamsize BasicFileBuf::showmanyc() {
    if (!is_open() || (file_->mode() & open_mode::in) == 0)
        return 0;
    const std::int64_t at = where_();
    const std::int64_t size = static_cast<std::int64_t>(file_->size());
    return at >= 0 && size > at ? static_cast<std::streamsize>(size - at) : 0;
}

// In text mode a read's count can differ from the bytes passed, and writing does not update
// file_at_, so neither can be tracked.
bool BasicFileBuf::tracks_position_() const noexcept {
    const int mode = file_->mode();
    return (mode & open_mode::binary) && !(mode & open_mode::out);
}

std::int64_t BasicFileBuf::where_() {
    if (file_at_ >= 0)
        return file_at_;
    const std::int64_t at = file_->seek(0, 1);
    if (tracks_position_())
        file_at_ = at;
    return at;
}

int BasicFileBuf::can_read(std::uint64_t count) {
    if (!is_open() || failed_ || writing_ || !tracks_position_())
        return -1;
    std::uint64_t buffered = static_cast<std::uint64_t>(egptr() - gptr());
    if (in_putback_)
        buffered += static_cast<std::uint64_t>(saved_egptr_ - saved_gptr_);
    if (buffered >= count)
        return 1;
    const std::int64_t at = where_();
    if (at < 0)
        return -1;
    // The first test keeps the subtraction from going negative. With 10 characters buffered,
    // position 4096 and size 5000, 914 characters can be read.
    const auto enough = [&] {
        return file_size_ >= at && buffered + static_cast<std::uint64_t>(file_size_ - at) >= count;
    };
    if (file_size_ >= 0 && enough())
        return 1;
    file_size_ = static_cast<std::int64_t>(file_->size());
    return enough() ? 1 : 0;
}

bool BasicFileBuf::open_file_(const char* path, int mode) {
    if (!file_->open(path, mode))
        return false;
    // A file opened at its end is at a position not known here, so file_at_ stays -1 until where_
    // asks.
    if (tracks_position_() && !(mode & open_mode::ate))
        file_at_ = 0;
    return true;
}

void BasicFileBuf::reset_() {
    file_at_ = -1;
    file_size_ = -1;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    in_putback_ = false;
    reading_ = false;
    writing_ = false;
    failed_ = false;
}

bool BasicFileBuf::close() {
    if (!is_open()) {
        reset_();
        return false;
    }
    bool ok = true;
    // A failed flush does not stop the file from being closed; it only makes the result false.
    if (writing_ && !failed_)
        ok = flush_output_();
    else if (failed_)
        ok = false;
    const bool closed = file_->close();
    reset_();
    return ok && closed;
}

// The base is constructed before own_file_, so the file is bound in the body.
FileBuf::FileBuf() : BasicFileBuf(nullptr) {
    bind_(&own_file_);
}

FileBuf::FileBuf(HANDLE handle, int mode) : BasicFileBuf(nullptr) {
    bind_(&own_file_);
    own_file_.attach(handle, mode);
}

FileBuf::FileBuf(const char* path, int mode) : BasicFileBuf(nullptr, path) {
    bind_(&own_file_);
    open_file_(path, mode);
}

// Closes while own_file_ still exists; the reset also leaves the base destructor nothing to flush.
FileBuf::~FileBuf() {
    close();
}

bool FileBuf::open(const char* path, int mode) {
    if (is_open())
        return false;
    // Set before the attempt, so a failed open can still be reported under its path.
    set_name(path);
    return open_file_(path, mode);
}

}  // namespace ostra::io
