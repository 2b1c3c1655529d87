// The log file buffer (LogFileBuf, log.h): records gathered in memory and written to the log
// file in blocks, the file opened lazily through the fallback opener. Apart from log.cpp because
// it writes through the library's files, which report their own failures on log channels.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/foundation/debugger.h"
#include "base/foundation/file.h"
#include "base/foundation/log.h"
#include "base/foundation/log_registry.h"
#include "platform/shell.h"

namespace ostra {
namespace {

bool debug_output_wanted() {
    const char* value = std::getenv("VARNWICK_DEBUG_OUTPUT");
    if (value && std::strcmp(value, "1") == 0)
        return true;
    return detail::debugger_attached();
}

}  // namespace

// ---- The log file buffer ----------------------------------------------------------------------

// Finished pieces wait in memory and go to the file in one write: at once after an error or a
// warning record, else when this many bytes wait or a second has passed since the last write,
// and always when the buffer ends, its path changes, the program exits or crashes.
constexpr std::size_t kWriteBlock = 64 * 1024;
constexpr std::int64_t kWriteAfterMs = 1000;

std::int64_t now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return std::int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct LogFileBuf::Impl {
    std::recursive_mutex lock;
    bool debugger = debug_output_wanted();
    File file;
    int mode = 0;
    std::string path;
    std::unique_ptr<char[]> buffer;
    std::size_t buffer_size = 0;
    std::string record_name;
    bool record_name_set = false;
    int record_kind = kLogInfo;
    int record_level = 0;
    std::string prefix;
    bool at_record_start = false;
    bool after_newline = false;
    std::string unwritten;  // finished pieces not yet in the file
    std::int64_t last_write_ms = 0;
    bool write_failed = false;
    bool held = false;  // the file stays shut, the pieces in memory, until open_now
    // While held: the file already there that the unwritten pieces' first `appended` bytes were
    // added to at once (an error or a warning), and its size before (-1: the start made it).
    File held_file;
    std::size_t appended = 0;
    std::int64_t held_size_before = -1;

    // Adds the unwritten pieces not added yet to the end of the file already there, at once,
    // keeping them all for the session's own file: a start killed before its session begins
    // leaves its errors in the last session's log. Only where the file cannot be opened, because
    // another program writes it, does the fallback opener pick another name: that file is this
    // start's own (a copy beside a running program), written afresh.
    void append_while_held() {
        if (path.empty() || appended >= unwritten.size())
            return;
        if (!held_file.is_open()) {
            const bool existed = ::access(path.c_str(), F_OK) == 0;
            const int appending = (mode & ~open_mode::trunc) | open_mode::out | open_mode::app;
            // The file layer's own messages are not logged while the log file opens.
            detail::suspend_logging(true);
            const bool opened =
                held_file.open(path.c_str(), appending) || open_file(held_file, path.c_str(), appending);
            detail::suspend_logging(false);
            if (!opened)
                return;
            held_size_before = existed && !start_afresh_if_renamed(held_file)
                                   ? static_cast<std::int64_t>(held_file.size())
                                   : -1;
        }
        detail::suspend_logging(true);
        const int count = static_cast<int>(unwritten.size() - appended);
        if (held_file.write(unwritten.data() + appended, count) == count)
            appended = unwritten.size();
        detail::suspend_logging(false);
    }

    // The session begins: what the start added to the last session's log is taken out of it
    // again (it goes to the session's own log with the rest), so that log is as it was.
    void take_back_appended() {
        if (!held_file.is_open())
            return;
        const std::string appended_to = held_file.path();
        detail::suspend_logging(true);
        held_file.close();
        detail::suspend_logging(false);
        if (held_size_before < 0)
            ::unlink(appended_to.c_str());
        else if (::truncate(appended_to.c_str(), static_cast<off_t>(held_size_before)) != 0)
            return;  // left as it is: the records are in it twice
        appended = 0;
    }

    // Hands the unwritten pieces to the file; false when the file took less than all. A file
    // that takes less than all (a full disk, a size limit) is given up for good. Pieces of a held
    // buffer go to the end of the file already there.
    bool write_unwritten() {
        if (unwritten.empty())
            return !write_failed;
        if (held) {
            append_while_held();
            if (held_file.is_open()) {
                last_write_ms = now_ms();
                return appended == unwritten.size();
            }
            open_appending();
        }
        last_write_ms = now_ms();
        // The file layer reports a failed write on a log channel, which would come back here to
        // the same file, fail again and report again without end.
        detail::suspend_logging(true);
        const int written =
            file.is_open() ? file.write(unwritten.data(), static_cast<int>(unwritten.size())) : -1;
        detail::suspend_logging(false);
        write_failed = written != static_cast<int>(unwritten.size());
        unwritten.clear();
        if (write_failed && file.is_open())
            give_up_file();
        return !write_failed;
    }

    // Opens the file of the path to add to its end, leaving an earlier file where it is (with its
    // previous copy): only where it cannot be opened, because another program writes it, does the
    // fallback opener pick another name, written afresh. The buffer then writes as an open one.
    void open_appending() {
        held = false;
        if (path.empty() || file.is_open())
            return;
        const int appending = (mode & ~open_mode::trunc) | open_mode::out | open_mode::app;
        // The file layer's own messages are not logged while the log file opens.
        detail::suspend_logging(true);
        if (!file.open(path.c_str(), appending) && !open_file(file, path.c_str(), appending))
            path.clear();
        else
            start_afresh_if_renamed(file);
        detail::suspend_logging(false);
    }

    // A file the fallback opener found under another name than the path's (a numbered one, the
    // path's file being written by another program) is emptied: what an earlier program left
    // there is not this one's, and a log is started afresh, as a new one would be. The file's
    // lock is held, so no other writer has it. True when the file is such a one.
    bool start_afresh_if_renamed(File& opened) const {
        if (opened.path() == path)
            return false;
        // Should it fail, the records follow what was there: nothing of them is lost.
        [[maybe_unused]] const int emptied = ::truncate(opened.path().c_str(), 0);
        return true;
    }

    // Closes a file that failed a write and clears the path, so that nothing more is written or
    // opened: the program goes on without its log, and the standard error says so once.
    void give_up_file() {
        char reason[256];
        file.error().describe(reason, sizeof reason);
        const std::string message = "The log file " + file.path() + " cannot be written (" + reason +
                                    "): nothing more is logged in this run.\n";
        detail::suspend_logging(true);
        file.close();
        detail::suspend_logging(false);
        path.clear();
        // A plain system call: this may run in the crash handler.
        const ssize_t ignored = ::write(STDERR_FILENO, message.data(), message.size());
        (void)ignored;
    }
};

namespace {

// Every live log buffer, for the writes at exit and after a crash. Kept until exit.
struct Buffers {
    std::mutex lock;
    std::vector<LogFileBuf*> live;
};

Buffers& buffers() {
    static auto* instance = new Buffers;
    return *instance;
}

// Waits a bounded time for a lock another thread may hold for good (a thread that crashed or
// was left running at exit while writing a record).
bool lock_within_a_second(std::recursive_mutex& lock) {
    for (int i = 0; i < 100; ++i) {
        if (lock.try_lock())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void write_all_buffers() {
    std::lock_guard<std::mutex> guard(buffers().lock);
    for (LogFileBuf* buffer : buffers().live)
        buffer->write_to_file();
}

}  // namespace

LogFileBuf::LogFileBuf() : impl_(std::make_unique<Impl>()) {
    static const bool at_exit = [] { return std::atexit(&write_all_buffers) == 0; }();
    (void)at_exit;
    std::lock_guard<std::mutex> guard(buffers().lock);
    buffers().live.push_back(this);
}

LogFileBuf::~LogFileBuf() {
    {
        std::lock_guard<std::mutex> guard(buffers().lock);
        auto& live = buffers().live;
        live.erase(std::remove(live.begin(), live.end(), this), live.end());
    }
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    if (pptr() != pbase())
        flush_(traits_type::eof());
    impl_->write_unwritten();
    impl_->file.close();
    impl_->held_file.close();
}

bool LogFileBuf::write_to_file() {
    std::recursive_mutex& lock = impl_->lock;
    if (!lock_within_a_second(lock))
        return false;
    const bool ok = impl_->write_unwritten();
    lock.unlock();
    return ok;
}

void flush_log_files() {
    write_all_buffers();
}

namespace detail {

void write_logs_after_crash() {
    write_all_buffers();
}

}  // namespace detail

void LogFileBuf::set_path(const char* path, int mode) {
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    // What was written so far belongs to the file open now; later records go to the new path
    // (or nowhere), never on into the old file. A held buffer's records belong to no file yet:
    // they wait for the new one.
    if (pptr() != pbase())
        flush_(traits_type::eof());
    if (!impl_->held)
        impl_->write_unwritten();
    impl_->file.close();
    // What a held buffer added to the old path's file stays there.
    impl_->held_file.close();
    impl_->appended = 0;
    if (!path || !*path) {
        impl_->path.clear();
        impl_->mode = 0;
        impl_->unwritten.clear();
        impl_->held = false;
        return;
    }
    impl_->path = path;
    impl_->mode = mode;
}

void LogFileBuf::hold() {
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    if (!impl_->file.is_open())
        impl_->held = true;
}

bool LogFileBuf::open_now() {
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    Impl& s = *impl_;
    s.held = false;
    if (s.file.is_open())
        return true;
    if (s.path.empty() || (s.mode & open_mode::out) == 0)
        return false;
    s.take_back_appended();
    // The file layer's own messages are not logged while the log file opens.
    detail::suspend_logging(true);
    const bool opened = open_file(s.file, s.path.c_str(), s.mode);
    detail::suspend_logging(false);
    // What was gathered while the file was held goes in first.
    if (opened)
        s.write_unwritten();
    return opened;
}

std::string LogFileBuf::path() const {
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    return impl_->path;
}

std::string LogFileBuf::opened_path() const {
    std::lock_guard<std::recursive_mutex> guard(impl_->lock);
    return impl_->file.is_open() ? impl_->file.path() : std::string();
}

std::recursive_mutex& LogFileBuf::lock() noexcept {
    return impl_->lock;
}

void LogFileBuf::begin_record(const char* channel_name, int kind, int level) {
    Impl& s = *impl_;
    const bool name_differs =
        (channel_name == nullptr) != !s.record_name_set || (channel_name && s.record_name != channel_name);
    if (pptr() != pbase() && (kind != s.record_kind || name_differs))
        flush_(traits_type::eof());
    s.record_name_set = channel_name != nullptr;
    s.record_name = channel_name ? channel_name : "";
    s.record_kind = kind;
    s.record_level = level;
    s.prefix = "[" + s.record_name + "] ";
    if (kind == kLogError)
        s.prefix += "error: ";
    else if (kind == kLogWarning)
        s.prefix += "warning: ";
    s.at_record_start = true;
    s.after_newline = false;
}

LogFileBuf::int_type LogFileBuf::overflow(int_type c) {
    Impl& s = *impl_;
    if ((s.mode & open_mode::out) == 0)
        return traits_type::eof();
    if (!s.buffer) {
        s.buffer_size = system_page_size();
        s.buffer = std::make_unique<char[]>(s.buffer_size);
        setp(s.buffer.get(), s.buffer.get() + s.buffer_size - 2);
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    return flush_(c) ? traits_type::not_eof(c) : traits_type::eof();
}

int LogFileBuf::sync() {
    if (!impl_->buffer)
        return 0;
    return flush_(traits_type::eof()) ? 0 : -1;
}

bool LogFileBuf::flush_(int_type c) {
    Impl& s = *impl_;
    if (!s.buffer)
        return false;
    char* end = pptr();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        *end++ = traits_type::to_char_type(c);
    if (end == pbase())
        return true;

    if (!s.file.is_open() && !s.path.empty() && !s.held) {
        // The file layer's own messages are not logged while the log file opens.
        detail::suspend_logging(true);
        if (!open_file(s.file, s.path.c_str(), s.mode))
            s.path.clear();
        detail::suspend_logging(false);
    }

    // The piece: the prefix at a record's start, the indentation after a line end, the text with
    // every following line indented. It joins the unwritten pieces when there is a file, or one
    // held shut.
    const bool to_file = s.file.is_open() || (s.held && !s.path.empty());
    std::string piece_for_debugger;
    std::string& piece = to_file ? s.unwritten : piece_for_debugger;
    const std::size_t piece_start = piece.size();
    if (s.at_record_start) {
        piece += s.prefix;
        s.at_record_start = false;
    } else if (s.after_newline) {
        piece.append(s.prefix.size(), ' ');
    }
    const char* text = pbase();
    const std::size_t length = static_cast<std::size_t>(end - text);
    for (std::size_t i = 0; i < length;) {
        const char* line_end = static_cast<const char*>(std::memchr(text + i, '\n', length - i));
        const std::size_t stop = line_end ? static_cast<std::size_t>(line_end - text) + 1 : length;
        piece.append(text + i, stop - i);
        i = stop;
        if (line_end && i < length)
            piece.append(s.prefix.size(), ' ');
    }
    s.after_newline = text[length - 1] == '\n';

    bool ok = false;
    if (s.debugger) {
        if (s.record_kind == kLogError || s.record_kind == kLogWarning)
            OutputDebugStringA(std::string(piece, piece_start).c_str());
        ok = true;
    }
    if (to_file) {
        ok = ok || !s.write_failed;
        // Errors and warnings are written at once, so that they are in the file whatever happens
        // next; other records when a block has gathered or some time has passed. A held file
        // takes only errors and warnings, at the end of the file already there, until it is
        // opened.
        const bool urgent = s.record_kind == kLogError || s.record_kind == kLogWarning;
        const bool due =
            urgent || s.unwritten.size() >= kWriteBlock || now_ms() - s.last_write_ms >= kWriteAfterMs;
        if (due && !s.held)
            ok = s.write_unwritten() || s.debugger;
        else if (urgent && s.held)
            s.append_while_held();
    }
    setp(s.buffer.get(), s.buffer.get() + s.buffer_size - 2);
    return ok;
}

}  // namespace ostra
