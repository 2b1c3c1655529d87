#include "base/foundation/log.h"

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/foundation/exception.h"
#include "base/foundation/file.h"
#include "base/foundation/log_registry.h"
#include "base/foundation/path.h"
#include "platform/shell.h"
#include "platform/types.h"

namespace ostra {
namespace {

// The settings registry: the global set "!", the default set "*" and one set per channel
// name. Entries are never removed; unordered_map keeps their addresses stable.
struct LevelsRegistry {
    LogLevels global;
    LogLevels defaults;
    std::unordered_map<std::string, LogLevels> entries;
};

// Created on first use and kept until exit, so channels of other static objects can use them
// at any time.
std::recursive_mutex& logging_lock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

LevelsRegistry& levels_registry() {
    static auto* instance = new LevelsRegistry;
    return *instance;
}

std::atomic<bool> settings_loaded{false};

// Logging suspended for the calling thread alone: while a thread opens the settings or the log
// file, the file layer's own messages are not logged, and other threads' records still are.
thread_local int thread_suspension = 0;

// Loads the settings once. Other threads wait for the loading to end, so that their first
// records already follow the file; the loading thread's own records pass by (suspended).
void ensure_settings_loaded() {
    if (settings_loaded.load(std::memory_order_acquire) || thread_suspension > 0)
        return;
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    if (settings_loaded.load(std::memory_order_relaxed))
        return;
    try {
        load_log_settings();
    } catch (...) {
        // Opening a record never throws: a settings file that cannot be read changes nothing.
    }
    settings_loaded.store(true, std::memory_order_release);
}

int kind_of_flags(int flags) {
    if (flags & kLogErrorFlag)
        return kLogError;
    if (flags & kLogWarningFlag)
        return kLogWarning;
    return kLogInfo;
}

// The module's base name with the suffix, or "_ostra" with it.
std::string module_based_name(const char* suffix) {
    PathBuffer module;
    if (module_file_name(module) == 0)
        return std::string("_ostra") + suffix;
    const std::string text = module.str();
    const SplitPath parts = split_path(text);
    return text.substr(parts.name.first, parts.name.size()) + suffix;
}

bool debug_output_wanted() {
    const char* value = std::getenv("VARNWICK_DEBUG_OUTPUT");
    if (value && std::strcmp(value, "1") == 0)
        return true;
    return detail::debugger_attached();
}

// Streams for the trace channels: buffers without a file.
LogStream* trace_stream(int which) {
    static LogFileBuf* buffers = new LogFileBuf[2];
    static LogStream* streams[2] = {new LogStream(buffers[0]), new LogStream(buffers[1])};
    return streams[which];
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

    // Hands the unwritten pieces to the file; false when the file took less than all.
    bool write_unwritten() {
        if (unwritten.empty())
            return !write_failed;
        last_write_ms = now_ms();
        const int written =
            file.is_open() ? file.write(unwritten.data(), static_cast<int>(unwritten.size())) : -1;
        write_failed = written != static_cast<int>(unwritten.size());
        unwritten.clear();
        return !write_failed;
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
    // (or nowhere), never on into the old file.
    if (pptr() != pbase())
        flush_(traits_type::eof());
    impl_->write_unwritten();
    impl_->file.close();
    if (!path || !*path) {
        impl_->path.clear();
        impl_->mode = 0;
        return;
    }
    impl_->path = path;
    impl_->mode = mode;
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

    if (!s.file.is_open() && !s.path.empty()) {
        // The file layer's own messages are not logged while the log file opens.
        detail::suspend_logging(true);
        if (!open_file(s.file, s.path.c_str(), s.mode))
            s.path.clear();
        detail::suspend_logging(false);
    }

    // The piece: the prefix at a record's start, the indentation after a line end, the text with
    // every following line indented. It joins the unwritten pieces when there is a file.
    const bool to_file = s.file.is_open();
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
        // next; other records when a block has gathered or some time has passed.
        if (s.record_kind == kLogError || s.record_kind == kLogWarning || s.unwritten.size() >= kWriteBlock ||
            now_ms() - s.last_write_ms >= kWriteAfterMs) {
            ok = s.write_unwritten() || s.debugger;
        }
    }
    setp(s.buffer.get(), s.buffer.get() + s.buffer_size - 2);
    return ok;
}

// ---- Streams and records ----------------------------------------------------------------------

LogStream::LogStream(LogFileBuf& buffer, const char* path, int mode)
    : std::ostream(&buffer), buffer_(&buffer) {
    buffer.set_path(path, mode | open_mode::out);
}

LogStream::LogStream(LogFileBuf& buffer) : std::ostream(&buffer), buffer_(&buffer) {}

LogStream::~LogStream() = default;

LogStream::Sentry::Sentry(LogStream& stream) : stream_(stream), ok_(false) {
    stream_.log_buffer().lock().lock();
    // A record that could not be written (no file yet, a full disk) leaves no mark on the next.
    stream_.clear();
    ok_ = stream_.good();
}

LogStream::Sentry::~Sentry() {
    stream_.log_buffer().lock().unlock();
}

// ---- Channels ---------------------------------------------------------------------------------

LogChannel::LogChannel(const char* name, int kind_flags, int default_level)
    : stream_(nullptr),
      stream_getter_(&default_log_stream),
      name_(name ? name : ""),
      levels_(name ? log_levels_for(name) : nullptr),
      kind_(kind_of_flags(kind_flags)),
      default_level_(default_level) {}

LogChannel::LogChannel(LogStream* stream, const char* name, int kind_flags, int default_level)
    : stream_(stream),
      stream_getter_(nullptr),
      name_(name ? name : ""),
      levels_(log_levels_for(name_.c_str())),
      kind_(kind_of_flags(kind_flags)),
      default_level_(default_level) {}

LogChannel::LogChannel(LogStream* stream, int kind_flags, int default_level)
    : stream_(stream),
      stream_getter_(nullptr),
      levels_(nullptr),
      kind_(kind_of_flags(kind_flags)),
      default_level_(default_level) {}

LogRecord LogChannel::open_(const char* name, const LogLevels* levels, int level) const {
    try {
        ensure_settings_loaded();
        const LevelsRegistry& r = levels_registry();
        if (thread_suspension > 0 || !r.global.passes(kind_, level))
            return LogRecord();
        if (!(levels ? levels : &r.defaults)->passes(kind_, level))
            return LogRecord();
        LogStream* stream = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(logging_lock());
            if (!stream_ && stream_getter_)
                stream_ = stream_getter_();
            stream = stream_;
        }
        if (!stream)
            return LogRecord();
        auto sentry = std::make_shared<LogStream::Sentry>(*stream);
        stream->log_buffer().begin_record(name, kind_, level);
        return LogRecord(stream, std::move(sentry));
    } catch (...) {
        return LogRecord();
    }
}

LogRecord LogChannel::record(int level) const {
    return open_(name_.c_str(), levels_, level);
}

LogRecord LogChannel::record() const {
    return record(default_level_);
}

LogRecord LogChannel::record(const char* channel_name, int level) const {
    return open_(channel_name ? channel_name : "", log_levels_of(channel_name ? channel_name : ""), level);
}

LogRecord LogChannel::record(const char* channel_name) const {
    return record(channel_name, default_level_);
}

LogRecord LogChannel::write(const char* text) const {
    LogRecord r = record();
    if (text)
        r << text;
    return r;
}

LogRecord LogChannel::write(char c) const {
    LogRecord r = record();
    r << c;
    return r;
}

bool LogChannel::enabled(int kind, int level) const noexcept {
    const LevelsRegistry& r = levels_registry();
    return thread_suspension <= 0 && r.global.passes(kind, level) &&
           (levels_ ? levels_ : &r.defaults)->passes(kind, level);
}

bool LogChannel::would_record() const noexcept {
    try {
        ensure_settings_loaded();
    } catch (...) {
        return true;  // let record() decide
    }
    const LevelsRegistry& r = levels_registry();
    return thread_suspension <= 0 && r.global.passes(kind_, default_level_) &&
           (levels_ ? levels_ : &r.defaults)->passes(kind_, default_level_);
}

// ---- Settings registry ------------------------------------------------------------------------

bool is_log_enabled(int kind, int level) {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    return thread_suspension <= 0 && levels_registry().global.passes(kind, level);
}

bool is_log_enabled(const char* channel_name, int kind, int level) {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    const LevelsRegistry& r = levels_registry();
    const LogLevels* levels = log_levels_of(channel_name ? channel_name : "");
    return thread_suspension <= 0 && r.global.passes(kind, level) &&
           (levels ? levels : &r.defaults)->passes(kind, level);
}

void disable_log_levels(int kind_mask, int from_level) {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    const long long limit = static_cast<long long>(from_level) - 1;
    const int below = static_cast<int>(std::max<long long>(limit, -2147483648LL));
    LevelsRegistry& r = levels_registry();
    for (int kind = 0; kind < 3; ++kind) {
        if ((kind_mask & (1 << kind)) == 0)
            continue;
        r.global.threshold[kind] = std::min(r.global.threshold[kind], below);
        r.defaults.threshold[kind] = std::min(r.defaults.threshold[kind], below);
    }
}

LogLevels* log_levels_of(const char* name) {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    LevelsRegistry& r = levels_registry();
    const std::string key(name ? name : "");
    if (key == "!")
        return &r.global;
    if (key == "*")
        return &r.defaults;
    auto found = r.entries.find(key);
    return found == r.entries.end() ? nullptr : &found->second;
}

LogLevels* log_levels_for(const char* name) {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    if (LogLevels* levels = log_levels_of(name))
        return levels;
    LevelsRegistry& r = levels_registry();
    LogLevels copy = r.defaults;
    copy.suspended = 0;
    return &r.entries.emplace(std::string(name ? name : ""), copy).first->second;
}

namespace detail {

void copy_default_levels_to_entries() {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    LevelsRegistry& r = levels_registry();
    for (auto& entry : r.entries) {
        std::copy(std::begin(r.defaults.threshold), std::end(r.defaults.threshold),
                  std::begin(entry.second.threshold));
    }
}

void suspend_logging(bool suspend) {
    thread_suspension += suspend ? 1 : -1;
}

}  // namespace detail

void reset_log_settings_for_tests() {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    LevelsRegistry& r = levels_registry();
    r.global = LogLevels();
    r.defaults = LogLevels();
    for (auto& entry : r.entries)
        entry.second = LogLevels();
    settings_loaded.store(false);
}

LogStream* default_log_stream() {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    static LogStream* stream = [] {
        auto* buffer = new LogFileBuf;
        return new LogStream(*buffer, default_log_file_name().c_str(), open_mode::out | open_mode::trunc);
    }();
    return stream;
}

std::string default_log_file_name() {
    return module_based_name(".log");
}

std::string log_settings_file_name() {
    return module_based_name(".log.ini");
}

// ---- The foundation's channels ----------------------------------------------------------------

LogChannel anonymous_log0(static_cast<const char*>(nullptr), kLogErrorFlag, 0);
LogChannel anonymous_log1(static_cast<const char*>(nullptr), kLogErrorFlag, 1);
LogChannel anonymous_log2(static_cast<const char*>(nullptr), kLogErrorFlag, 2);
LogChannel trace_log0(trace_stream(0), kLogInfoFlag, 0);
LogChannel trace_log1(trace_stream(1), kLogInfoFlag, 0);

namespace io {
LogChannel log_info("ostra.io", kLogInfoFlag, 0);
LogChannel log_warning("ostra.io", kLogWarningFlag, 0);
LogChannel log_error("ostra.io", kLogErrorFlag, 0);
}  // namespace io

LogChannel screen_system_log("ScreenSystem", kLogInfoFlag, 0);

namespace {

// The platform layer's own diagnostics (a refused thread priority, a box shown without a
// screen) become records of the "platform" channel.
LogChannel platform_log("platform", kLogInfoFlag, 0);

void platform_diagnostic(const char* text) {
    platform_log.record() << (text ? text : "") << std::endl;
}

[[maybe_unused]] const bool platform_sink_installed = [] {
    platform::set_diagnostic_sink(&platform_diagnostic);
    return true;
}();

}  // namespace

}  // namespace ostra
