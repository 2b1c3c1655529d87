/*
 * Moves archive data through a streambuf: raw bytes, counted texts, length-prefixed objects,
 * checked values and the header that opens an archive. Stream keeps what both directions share:
 * the state bits, the mask that turns some of them into exceptions, the registry and its side
 * tables. Reads go through begin_read_ and get_, writes through begin_write_ and sputn, and a
 * short transfer is turned into state bits. The file and archive streams clear the state, open
 * their buffer and then handle the header, which has to precede the records because it settles the
 * flags and, when reading, the numbering.
 */
#include "base/foundation/io_stream.h"

#include <cxxabi.h>
#include <bit>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <typeinfo>

#include "base/foundation/arc_formats_manager.h"
#include "base/foundation/error_info.h"
#include "base/foundation/file.h"
#include "base/foundation/file_buf.h"
#include "base/foundation/io_registry_base.h"
#include "base/foundation/io_shared_owners.h"

static_assert(std::endian::native == std::endian::little,
              "archive values are stored as the machine's little-endian bytes");

namespace ostra::io {

namespace {

// A stored count with this value is read as an empty text, just like 0, and no text bytes follow
// it.
constexpr std::uint32_t kNoLength = 0xFFFFFFFF;
// Texts are read a chunk at a time, so a stored length never allocates more than the data
// delivered plus one chunk.
constexpr std::size_t kTextChunk = 64 * 1024;
// A text of at most this many bytes (a file buffer's block) is read without asking first
// whether the data holds it.
constexpr std::size_t kUncheckedText = 4096;

// A seek by 0 from the current place only reports the position. It gives -1 when the buffer cannot
// tell, and callers test for a negative result.
std::int64_t position_of(std::streambuf* buffer, std::ios_base::openmode which) {
    const auto pos = buffer->pubseekoff(0, std::ios_base::cur, which);
    return static_cast<std::int64_t>(static_cast<std::streamoff>(pos));
}

// Negative positions are refused first: a failed pubseekpos answers -1, which would otherwise
// compare equal to a requested -1 and pass for success.
bool seek_to(std::streambuf* buffer, std::int64_t position, std::ios_base::openmode which) {
    if (position < 0)
        return false;
    const auto pos = buffer->pubseekpos(static_cast<std::streamoff>(position), which);
    return static_cast<std::streamoff>(pos) == position;
}

using Areas = detail::BufferAreas;

std::string demangled_type_name(const std::streambuf& buffer) {
    const char* raw = typeid(buffer).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    std::string name = (status == 0 && readable) ? readable : raw;
    // __cxa_demangle allocates its result with malloc, so it is released with free once the name
    // is copied. On failure the pointer is null, which free accepts.
    std::free(readable);
    return name;
}

// UTF-16 code units to wide characters (UTF-32 here); unpaired surrogates are kept as they are.
void utf16_to_wide(const std::u16string& units, std::wstring& text) {
    text.clear();
    text.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            // Each half of the pair carries 10 bits. D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600, and the extra ++i steps over the second half.
            text.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else {
            text.push_back(static_cast<wchar_t>(unit));
        }
    }
}

std::u16string wide_to_utf16(const std::wstring& text) {
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        if (code >= 0x10000 && code <= 0x10FFFF) {
            // The reverse of utf16_to_wide: 0x1F600 less 0x10000 is 0xF600, whose upper bits 0x3D
            // give D83D and whose lower ten bits 0x200 give DE00. A lone surrogate lies below
            // 0x10000 and takes the other branch, so it survives both directions.
            units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<char16_t>(code));
        }
    }
    return units;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Stream

Stream::Stream() noexcept = default;

Stream::~Stream() {
    if (owns_registry_)
        delete registry_;
}

std::string Stream::text() const {
    return {};
}

// Throws when a state bit is also in the mask. The bits are stored before this is called, so
// whoever catches the exception still finds them in the state.
void Stream::mask_test_(const ErrorInfo* detail) {
    if (state_ & mask_)
        throw_failure_(detail);
}

void Stream::set_state(std::uint32_t bits, const ErrorInfo* detail) {
    state_ |= bits;
    mask_test_(detail);
}

void Stream::clear(std::uint32_t state) {
    // Without a buffer the bad bit cannot be cleared away, so a detached stream never looks
    // usable.
    state_ = state | (buffer_ ? 0 : bad);
    mask_test_();
}

void Stream::set_failed(const ErrorInfo* detail) {
    set_state(fail | (buffer_ ? 0 : bad), detail);
}

void Stream::exceptions(std::uint32_t mask) {
    mask_ = mask;
    mask_test_();
}

void Stream::attach_(std::streambuf* buffer, StreamBufEx* buffer_ex, Registry* registry) {
    buffer_ = buffer;
    buffer_ex_ = buffer_ex;
    // A registry passed in stays the caller's: it is attached as not owned, and the stream will
    // not delete it. Attaching also drops the side tables of the stream's former use.
    set_registry(registry, false);
    state_ = buffer ? 0 : bad;
    mask_ = 0;
    flags_ = flag_length_prefix;
    header_length_ = 0;
    new_epoch_();
}

void Stream::attach_(StreamBufEx* buffer, Registry* registry) {
    attach_(buffer, buffer, registry);
}

// Answers -1 on a failed stream as well as on a buffer that cannot tell its position, so a caller
// cannot take a position from a stream that has already gone wrong.
std::int64_t Stream::tell_(std::ios_base::openmode which) {
    if (!buffer_ || (state_ & fail))
        return -1;
    new_epoch_();
    return position_of(buffer_, which);
}

// Asks for the position and notes which area pointer it belongs to. The mark is filled in after
// tell_, which starts a new epoch, so it carries the epoch now in force. When the position is
// unknown or the buffer has no area, the caller's mark is left as it was.
std::int64_t Stream::tell_marking_(std::ios_base::openmode which, AreaMark& mark) {
    if (!buffer_ || (state_ & fail))
        return -1;
    const std::int64_t position = tell_(which);
    const bool reading = which == std::ios_base::in;
    const char* const now = (buffer_->*(reading ? Areas::get_next : Areas::put_next))();
    if (position >= 0 && now)
        mark =
            AreaMark{area_epoch_, (buffer_->*(reading ? Areas::get_base : Areas::put_base))(), now, position};
    return position;
}

bool Stream::seek_(std::int64_t position, std::ios_base::openmode which) {
    if (!buffer_ || (state_ & fail))
        return false;
    new_epoch_();
    return seek_to(buffer_, position, which);
}

// The old registry is deleted only if it is owned and really replaced, so passing the current
// pointer again merely changes who owns it. The shared-owner and side tables belong to one
// numbering and are dropped with every call.
void Stream::set_registry(Registry* registry, bool owned) {
    if (registry_ != registry && owns_registry_)
        delete registry_;
    registry_ = registry;
    owns_registry_ = owned;
    boost_registry_.reset();
    side_tables_[0].reset();
    side_tables_[1].reset();
}

Registry& Stream::make_registry_() {
    // Expects that no registry is set, since the pointer is overwritten without deleting an
    // earlier one. The new one uses the current encoding and belongs to the stream.
    registry_ = make_registry(false).release();
    owns_registry_ = true;
    return *registry_;
}

void Stream::reset_tables_() {
    // The registry object is kept and only emptied. It goes first, so that it no longer names any
    // object when the shared-owner table deletes the orphans it has kept.
    if (registry_)
        registry_->reset();
    boost_registry_.reset();
    side_tables_[0].reset();
    side_tables_[1].reset();
}

stream::BoostRegistry& Stream::boost_registry() {
    if (!boost_registry_)
        boost_registry_ = std::make_unique<stream::BoostRegistry>();
    return *boost_registry_;
}

void Stream::throw_failure_(const ErrorInfo* detail) const {
    // The failure is reported under the best name there is: the one the extended buffer gives,
    // else the type of a plain streambuf, else the stream's own name_.
    std::string display;
    if (buffer_ex_) {
        display = buffer_ex_->name();
    } else if (buffer_) {
        display = demangled_type_name(*buffer_);
    } else {
        display = name_;
    }
    throw_stream_failure(detail, display.c_str());
}

// ---------------------------------------------------------------------------------------------
// IStream

IStream::IStream() noexcept = default;

IStream::IStream(StreamBufEx* buffer, Registry* registry) {
    init(buffer, registry);
}

IStream::IStream(std::streambuf* buffer, Registry* registry) {
    init(buffer, registry);
}

IStream::~IStream() {
    // The legacy registry goes first; the Stream part must not keep pointing at it.
    if (registry_ == legacy_registry_.get())
        registry_ = nullptr;
}

// The skipped bit alone does not stop reading. Any other bit does, and adds fail: after read_some
// has met the end and set only eof, the next read fails the stream.
bool IStream::begin_read_() {
    if (state_ & ~skipped) {
        set_failed();
        return false;
    }
    if (!buffer_) {
        set_state(bad | fail);
        return false;
    }
    return true;
}

std::size_t IStream::get_(void* destination, std::size_t size) {
    new_epoch_();
    try {
        const auto got = buffer_->sgetn(static_cast<char*>(destination), static_cast<std::streamsize>(size));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    } catch (...) {
        // The bits are stored directly rather than through set_state, which could throw a stream
        // failure of its own. The buffer's exception is the one that reaches the caller.
        state_ |= bad | fail;
        throw;
    }
}

IStream& IStream::read_raw_(void* destination, std::size_t size) {
    std::size_t got = 0;
    return read_raw(destination, size, got);
}

IStream& IStream::read_raw(void* destination, std::size_t size, std::size_t& got) {
    got = 0;
    if (!begin_read_())
        return *this;
    got = get_(destination, size);
    // The bytes that did arrive are already in the destination and counted in got, so a caller can
    // tell a partial value from none.
    if (got < size)
        set_state(eof | fail);
    return *this;
}

bool IStream::seek(std::int64_t position) {
    return seek_(position, std::ios_base::in);
}

IStream& IStream::read_some(void* destination, std::size_t size, std::size_t& count) {
    count = 0;
    if (!begin_read_())
        return *this;
    count = get_(destination, size);
    // Getting less than asked is no failure here. Of 12 bytes wanted, 5 delivered set only eof,
    // while none set eof and fail; a request for 0 bytes sets nothing.
    if (count == 0 && size > 0) {
        set_state(eof | fail);
    } else if (count < size) {
        set_state(eof);
    }
    return *this;
}

// Tells whether count more bytes can be read, trying the cheapest source first: the get area, the
// buffer's own knowledge, in_avail, and last a seek to the end. Where nothing gives an answer it
// says true, so true is no promise; false comes with the stream failed.
bool IStream::check_count(std::uint64_t count) {
    if (!buffer_ || count == 0)
        return true;
    const char* const at = (buffer_->*Areas::get_next)();
    if (at && static_cast<std::uint64_t>((buffer_->*Areas::get_end)() - at) >= count)
        return true;
    new_epoch_();
    // A buffer that knows its file's length answers without moving; the position is asked and
    // restored only where it cannot, which costs a seek and a second read of the block.
    if (buffer_ex_ == buffer_) {
        const int answer = buffer_ex_->can_read(count);
        // A negative answer means the buffer cannot tell, and the search goes on. 0 is a definite
        // no and 1 a definite yes.
        if (answer >= 0) {
            if (answer == 0)
                set_state(eof | fail);
            return answer == 1;
        }
    }
    // in_avail may report less than the source holds, so only a large enough number settles the
    // question; a small one proves nothing.
    const auto available = buffer_->in_avail();
    if (available > 0 && static_cast<std::uint64_t>(available) >= count)
        return true;
    const std::int64_t here = position_of(buffer_, std::ios_base::in);
    if (here < 0)
        return true;  // cannot tell: readers still never allocate ahead of the data
    const auto end =
        static_cast<std::streamoff>(buffer_->pubseekoff(0, std::ios_base::end, std::ios_base::in));
    // The seek to the end moved the read position. It has to be put back before any result is
    // given, or the next read would start at the end of the data.
    const bool restored = seek_to(buffer_, here, std::ios_base::in);
    if (!restored) {
        set_failed();
        return false;
    }
    // With here at 100 and end at 160, a count of 60 passes and 61 fails the stream with eof.
    if (end >= here && static_cast<std::uint64_t>(end - here) >= count)
        return true;
    if (end < 0)
        return true;
    set_state(eof | fail);
    return false;
}

template <class Text>
void IStream::read_text_(Text& text, std::uint32_t count) {
    using Unit = typename Text::value_type;
    // Counted in 64 bits: 0x80000000 two-byte units make 0x100000000 bytes, which would wrap to 0
    // in 32 bits and slip past the checks below.
    const std::uint64_t bytes = static_cast<std::uint64_t>(count) * sizeof(Unit);
    if (bytes < Areas::max_move) {
        if (const char* at = take_(static_cast<std::size_t>(bytes))) {
            // All of it is in the get area: copied once, without filling the text first.
            if constexpr (sizeof(Unit) == 1) {
                text.assign(at, count);
            } else {
                text.resize(count);
                std::memcpy(text.data(), at, static_cast<std::size_t>(bytes));
            }
            return;
        }
    }
    // A short text is read without asking first whether the data holds it (a file buffer may
    // have to ask the system for the file's size): making room for it costs little, and a short
    // read fails the stream just the same. The text is then emptied, as it stays when the
    // question is asked.
    const bool asked = bytes > kUncheckedText;
    if (asked && !check_count(bytes))
        return;
    std::size_t done = 0;
    while (done < count && good()) {
        // The chunk counts units, not bytes. A text of 150000 one-byte units grows in steps of
        // 65536, 65536 and 18928, and the loop ends early as soon as a read fails.
        const std::size_t chunk = std::min<std::size_t>(count - done, kTextChunk);
        text.resize(done + chunk);
        read_raw(text.data() + done, chunk * sizeof(Unit));
        done += chunk;
    }
    if (!asked && !good())
        text.clear();
}

template <class Text>
void IStream::read_counted_(Text& text) {
    // Emptied before anything is read, so a null count, a zero count and a failed read of the
    // count all leave an empty text, not the caller's old one.
    text.clear();
    std::uint32_t count = 0;
    read_int32(count);
    if (*this && count != kNoLength && count != 0)
        read_text_(text, count);
}

IStream& IStream::read_string(std::string& text) {
    // Most texts lie in the get area with their length: taken in one step.
    std::size_t available = 0;
    if (const char* at = peek_all_(available); at && available >= 4) {
        std::uint32_t count;
        std::memcpy(&count, at, 4);
        // The subtraction cannot wrap because available is at least 4 here. A text that reaches
        // beyond the get area falls through to read_counted_, which starts again at the length, as
        // nothing has been consumed yet.
        if (count <= available - 4) {
            text.assign(at + 4, count);
            skip_peeked_(4 + std::size_t{count});
            return *this;
        }
    }
    read_counted_(text);
    return *this;
}

IStream& IStream::read_wstring(std::u16string& text) {
    read_counted_(text);
    return *this;
}

// The stored count is in UTF-16 units, so the result may be shorter than the count: each surrogate
// pair becomes one wide character.
IStream& IStream::read_wstring(std::wstring& text) {
    std::u16string units;
    read_wstring(units);
    utf16_to_wide(units, text);
    return *this;
}

// Decides between a current and a legacy archive. The first 4 bytes are compared, then the rest of
// the header text, then the flag word is read; if any step falls short, the stream returns to its
// start and gets the legacy numbering.
void IStream::read_header() {
    new_epoch_();
    std::int64_t start = buffer_ ? position_of(buffer_, std::ios_base::in) : -1;
    if (start < 0)
        flags_ &= ~flag_length_prefix;

    // The pointer is detached before the legacy registry is destroyed, so that set_registry below
    // does not work on a dangling one.
    if (registry_ == legacy_registry_.get())
        registry_ = nullptr;
    legacy_registry_.reset();
    set_registry(nullptr, false);

    // Probe four bytes without letting the probe fail the stream.
    const std::uint32_t saved_mask = mask_;
    const std::uint32_t saved_state = state_;
    mask_ = bad;
    char probe[kHeaderTextSize] = {};
    std::size_t got = 0;
    if (buffer_ && good())
        got = get_(probe, 4);
    // Forgets whatever the probe did to the state, since a stream too short for a header may still
    // be a legacy archive. The caller's mask is in force again only after that.
    state_ = saved_state | (buffer_ ? 0 : bad);
    mask_ = saved_mask;
    mask_test_();

    if (got == 4 && std::memcmp(probe, kHeaderText, 4) == 0) {
        std::size_t rest = 0;
        read_some(probe + 4, kHeaderTextSize - 4, rest);
        if (rest == kHeaderTextSize - 4 && std::memcmp(probe, kHeaderText, kHeaderTextSize) == 0) {
            std::uint32_t word = 0;
            read_int32(word);
            if (*this) {
                word &= ~flag_ignored;
                // Whether records carry a length is taken from the archive alone, so the stream's
                // own setting is removed before the stored word is merged in. The other flags
                // already set are kept.
                flags_ &= ~flag_length_prefix;
                flags_ |= word;
                header_length_ = tell() - start;
                return;
            }
        }
    }

    // No header: a legacy archive, read from its first byte with the legacy references.
    clear(0);
    legacy_registry_ = make_registry(true);
    registry_ = legacy_registry_.get();
    // legacy_registry_ owns the numbering. Marking it as owned by the Stream part too would delete
    // it twice.
    owns_registry_ = false;
    flags_ &= ~flag_length_prefix;
    header_length_ = 0;
    new_epoch_();
    // Bytes tested as a header belong to the legacy data and must be read again. A buffer that
    // could not tell its position left start at -1, which seek_to refuses, so such a stream fails
    // here.
    if (!buffer_ || !seek_to(buffer_, start, std::ios_base::in)) {
        const TextualErrorInfo info("Failed to open legacy stream.");
        set_failed(&info);
    }
}

// ---------------------------------------------------------------------------------------------
// OStream

OStream::OStream() noexcept = default;

OStream::OStream(StreamBufEx* buffer, Registry* registry) {
    init(buffer, registry);
}

OStream::OStream(std::streambuf* buffer, Registry* registry) {
    init(buffer, registry);
}

OStream::~OStream() = default;

// Unlike begin_read_, this leaves the state of an already failed stream as it is: further writes
// are silently dropped. The skipped bit does not stop writing.
bool OStream::begin_write_() {
    if (state_ & ~skipped)
        return false;
    if (!buffer_) {
        set_state(bad | fail);
        return false;
    }
    return true;
}

OStream& OStream::write_raw_(const void* source, std::size_t size) {
    if (!begin_write_())
        return *this;
    new_epoch_();
    std::streamsize put = 0;
    try {
        put = buffer_->sputn(static_cast<const char*>(source), static_cast<std::streamsize>(size));
    } catch (...) {
        state_ |= bad | fail;
        throw;
    }
    if (put < static_cast<std::streamsize>(size))
        set_state(eof | fail);
    return *this;
}

bool OStream::seek(std::int64_t position) {
    return seek_(position, std::ios_base::out);
}

// Writes a placeholder, then the object, then replaces the placeholder by the payload's length,
// which is known only afterwards. The length leaves out its own 4 bytes: a record starting at 100
// with a 20-byte payload ends at 124 and stores 20.
void OStream::write_with_length_(const Object& object) {
    const std::int64_t start = tell();
    // Where the length word goes, while it is still in the put area.
    char* slot = nullptr;
    const std::uint64_t epoch = area_epoch_;
    const char* base = nullptr;
    if (start >= 0 && good()) {
        char* const at = (buffer_->*Areas::put_next)();
        // The slot is usable only if the whole word fits in the put area; otherwise the length is
        // patched by seeking.
        if (at && (buffer_->*Areas::put_end)() - at >= 4) {
            slot = at;
            base = (buffer_->*Areas::put_base)();
        }
    }
    write_int32(0xFFFFFFFFu);
    if (!*this)
        return;
    object.write(*this);
    const std::int64_t end = tell();
    // The slot may be written only if it still holds the placeholder. Same epoch, same base and a
    // pointer distance equal to the position distance together show that the area was neither
    // flushed nor replaced while the object was written.
    if (slot && good() && area_epoch_ == epoch && end >= start + 4 && (buffer_->*Areas::put_base)() == base &&
        (buffer_->*Areas::put_next)() - slot == end - start) {
        // Nothing has left the area since the placeholder: the length goes in place.
        const auto length = static_cast<std::uint32_t>(end - start - 4);
        std::memcpy(slot, &length, 4);
        return;
    }
    if (!seek(start)) {
        // The placeholder stays: the record cannot be skipped by a reader.
        set_state(skipped | (buffer_ ? 0 : bad));
    } else {
        write_int32(static_cast<std::uint32_t>(end - start - 4));
        // The position must return to the end of the payload, or the next record would overwrite
        // it. Failing to get there therefore fails the stream.
        if (*this && !seek(end))
            set_state(fail);
    }
}

OStream& OStream::write_string(const char* text, std::size_t length) {
    write_int32(static_cast<std::uint32_t>(length));
    if (length > 0 && good())
        write_raw(text, length);
    return *this;
}

OStream& OStream::write_string(const std::string& text) {
    return write_string(text.data(), text.size());
}

OStream& OStream::write_wstring(const std::u16string& text) {
    // The count is in UTF-16 units while write_raw takes bytes, hence the doubling: a text of 3
    // units stores the count 3 and 6 bytes.
    write_int32(static_cast<std::uint32_t>(text.size()));
    if (!text.empty() && good())
        write_raw(text.data(), text.size() * 2);
    return *this;
}

OStream& OStream::write_wstring(const std::wstring& text) {
    return write_wstring(wide_to_utf16(text));
}

void OStream::write_header() {
    new_epoch_();
    const std::int64_t start = tell();
    // Without a known position the length words cannot be filled in later. The flag has to be
    // cleared before flags_ is written below, so that the stored word tells the reader the same.
    if (start < 0)
        flags_ &= ~flag_length_prefix;
    if (good()) {
        write_raw(kHeaderText, kHeaderTextSize);
    } else if (!buffer_) {
        set_state(bad | fail);
    }
    write_int32(flags_);
    header_length_ = tell() - start;
}

// ---------------------------------------------------------------------------------------------
// Fixed-size values and typed values

IStream& read_byte(IStream& in, std::uint8_t& value) {
    return in.read_raw(&value, 1);
}
IStream& read_byte(IStream& in, std::int8_t& value) {
    return in.read_raw(&value, 1);
}
IStream& read_byte(IStream& in, char& value) {
    return in.read_raw(&value, 1);
}
IStream& read_byte(IStream& in, bool& value) {
    // Read into an integer first, because a bool must not hold a stored byte other than 0 or 1.
    // Any non-zero byte counts as true, and a failed read leaves value unchanged.
    std::uint8_t byte = 0;
    read_byte(in, byte);
    if (in)
        value = byte != 0;
    return in;
}
IStream& read_int16(IStream& in, std::int16_t& value) {
    return in.read_raw(&value, 2);
}
IStream& read_int16(IStream& in, std::uint16_t& value) {
    return in.read_raw(&value, 2);
}

OStream& write_byte(OStream& out, std::uint8_t value) {
    return out.write_raw(&value, 1);
}
OStream& write_int16(OStream& out, std::int16_t value) {
    return out.write_raw(&value, 2);
}

// The width decides how many low bytes are stored, so it must be wide enough for the value: 300 at
// width 1 would be stored as 44. An unsupported width writes nothing and fails the stream.
bool write_value(OStream& out, const ValueToWrite& value) {
    switch (value.width) {
        case 1:
            write_byte(out, static_cast<std::uint8_t>(value.value));
            break;
        case 2:
            write_int16(out, static_cast<std::int16_t>(value.value));
            break;
        case 4:
            out.write_int32(value.value);
            break;
        default: {
            const std::string text = "Unsupported representation while writing " + value.name + ".";
            const TextualErrorInfo info(text.c_str());
            out.set_failed(&info);
        }
    }
    return static_cast<bool>(out);
}

// Reads a signed value of the given width and checks it against the allowed range. The caller's
// value is assigned only after every check, so a failure leaves it as it was.
bool read_value(IStream& in, ValueToRead& value) {
    std::int32_t read = 0;
    switch (value.width) {
        case 1: {
            std::int8_t byte = 0;
            read_byte(in, byte);
            read = byte;
            break;
        }
        case 2: {
            std::int16_t word = 0;
            read_int16(in, word);
            read = word;
            break;
        }
        case 4:
            in.read_int32(read);
            break;
        default: {
            const std::string text = "Unsupported representation while reading " + value.name + ".";
            const TextualErrorInfo info(text.c_str());
            in.set_failed(&info);
            return false;
        }
    }
    if (!in)
        return false;
    // Narrow values were sign-extended: a stored byte 0xFF arrives as -1 and is refused when the
    // minimum is 0. The bytes have been consumed by then.
    if (read < value.minimum || read > value.maximum) {
        const std::string text = "Invalid value while reading " + value.name + ".";
        const TextualErrorInfo info(text.c_str());
        in.set_failed(&info);
        return false;
    }
    value.value = read;
    return true;
}

void check_version(std::int32_t stored, std::int32_t supported, const char* block_name) {
    // Versions up to and including the supported one are accepted. A newer one throws whatever the
    // stream's mask says, since the layout that follows is unknown to the reader.
    if (stored <= supported)
        return;
    throw IOVersionException("Attempt to load a newer version (" + std::to_string(stored) + ") of io-block " +
                             (block_name ? block_name : "") +
                             ". The maximum supported loadable version: " + std::to_string(supported));
}

std::int32_t read_version(IStream& in, std::int32_t supported, const char* block_name) {
    std::int32_t version = 0;
    in.read_int32(version);
    if (!in)
        return 0;
    check_version(version, supported, block_name);
    return version;
}

// ---------------------------------------------------------------------------------------------
// Containers

namespace detail {

bool read_keyed_count(IStream& in, std::uint32_t& count) {
    std::int32_t stored = 0;
    in.read_int32(stored);
    if (!in)
        return false;
    if (stored < 0) {
        in.set_failed();
        return false;
    }
    count = static_cast<std::uint32_t>(stored);
    // Asks for just one byte per item, which is enough to refuse a count larger than the remaining
    // data before a caller acts on it.
    return in.check_count(count);
}

bool read_sequence_count(IStream& in, std::uint32_t& count) {
    std::int32_t stored = 0;
    in.read_int32(stored);
    if (!in)
        return false;
    // -2 is a marker with the real count in the next word: -2 followed by 5 gives 5. Any other
    // negative word fails the stream, and so does a second -2.
    if (stored == -2) {
        in.read_int32(stored);
        if (!in)
            return false;
    }
    if (stored < 0) {
        in.set_failed();
        return false;
    }
    count = static_cast<std::uint32_t>(stored);
    return in.check_count(count);
}

}  // namespace detail

void read_string_map(IStream& in, std::map<std::string, std::string>& items) {
    read_item(in, items);
}

// ---------------------------------------------------------------------------------------------
// File and archive streams

FStreamMixin::FStreamMixin() : file_buffer_(std::make_unique<FileBuf>()) {}
FStreamMixin::~FStreamMixin() = default;

IFStream::IFStream() {
    init(file_buffer_.get());
}

void Stream::begin_open_(std::uint32_t mask) {
    new_epoch_();
    clear(0);
    // Opening without a buffer cannot work, so bad joins the mask and the test below throws even
    // if the caller asked for no exceptions.
    mask_ = mask | (buffer_ ? 0 : bad);
    mask_test_();
}

void Stream::fail_open_(const char* path, const ErrorInfo* error) {
    // Joins the path to the buffer's own error. Both live only for this call, during which
    // set_failed may throw.
    const ErrorInfo info(path, error);
    set_failed(&info);
}

IFStream::~IFStream() {
    file_buffer_->close();
}

bool IFStream::is_open() const {
    return file_buffer_->is_open();
}

void IFStream::close() {
    file_buffer_->close();
    // The ids belong to the archive just closed; a file opened next numbers its objects from the
    // beginning.
    reset_tables_();
}

void IFStream::open(const char* path, int mode, std::uint32_t mask) {
    if (file_buffer_->is_open())
        close();
    begin_open_(mask);
    if (file_buffer_->open(path, mode | open_mode::in | open_mode::binary)) {
        if (!(flags_ & flag_no_header))
            read_header();
        return;
    }
    fail_open_(path, file_buffer_->last_error());
}

OFStream::OFStream() {
    init(file_buffer_.get());
}

// Because the constructor delegates, the object counts as complete before open runs. If open
// throws, the destructor still runs and closes the buffer.
OFStream::OFStream(const char* path, int mode, std::uint32_t mask) : OFStream() {
    open(path, mode, mask);
}

OFStream::~OFStream() {
    // The result is dropped here. A caller that needs to know whether the last bytes reached the
    // file has to call close() itself.
    file_buffer_->close();
}

bool OFStream::is_open() const {
    return file_buffer_->is_open();
}

bool OFStream::close() {
    const bool closed = file_buffer_->close();
    reset_tables_();
    // Comes after the tables are reset because it may throw, and the stream should be ready for
    // another open even then.
    if (!closed)
        set_failed();
    return closed;
}

void OFStream::open(const char* path, int mode, std::uint32_t mask) {
    if (file_buffer_->is_open()) {
        file_buffer_->close();
        reset_tables_();
    }
    begin_open_(mask);
    if (file_buffer_->open(path, mode | open_mode::out | open_mode::binary)) {
        if (!(flags_ & flag_no_header))
            write_header();
        return;
    }
    fail_open_(path, file_buffer_->last_error());
}

ArcStreamMixin::ArcStreamMixin() = default;
ArcStreamMixin::~ArcStreamMixin() = default;

IArcStream::IArcStream() = default;

IArcStream::~IArcStream() {
    if (arc_buffer_)
        arc_buffer_->close();
}

void IArcStream::open(const char* path, int /*mode*/, std::uint32_t mask) {
    arc_buffer_.reset(ArcFormatsManager::instance().open(path));
    // The reset above destroyed the former buffer, so both plain pointers must follow at once,
    // before anything uses the stream.
    buffer_ = arc_buffer_.get();
    buffer_ex_ = arc_buffer_.get();
    new_epoch_();
    reset_tables_();
    {
        const ErrorInfo info(path);
        state_ = buffer_ ? 0 : bad;
        // Still tested against the mask of the previous use, with the path as detail; the new mask
        // applies only from the assignment below.
        mask_test_(&info);
    }
    // The mask is taken as given: with a mask of 0 a missing file only leaves the state bad and
    // failed, so a caller that tests the stream is not surprised by an exception.
    mask_ = mask;
    mask_test_();
    if (!buffer_) {
        const ErrorInfo info("m_arc_buf == NULL");
        set_state(fail | bad, &info);
    } else if (arc_buffer_->is_open()) {
        // With flag_no_header set, the data is taken to start with the first record, and the
        // stream keeps its present flags and registry.
        if (!(flags_ & flag_no_header))
            read_header();
    } else {
        set_failed(arc_buffer_->last_error());
    }
}

}  // namespace ostra::io
