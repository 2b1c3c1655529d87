/*
 * Turns channel calls into log records and keeps the level settings and folders they depend on. A
 * channel's record() loads the settings once, tests the level against the global set and then the
 * channel's own or the default set, fetches the stream and takes its buffer's lock. The LogRecord
 * handed back shares that lock among its copies, and a refused record comes back closed and
 * swallows what is written to it. Registry and folder changes are made under one recursive logging
 * lock. Folders should be set before the first record, because the settings load and the default
 * stream work out their file names when first needed.
 */
#include "base/foundation/log.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "base/foundation/log_registry.h"
#include "base/foundation/open_mode.h"
#include "base/foundation/path.h"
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
    // Recursive because holders call functions that lock again: log_levels_for calls
    // log_levels_of, and default_log_stream reaches log_folder through default_log_file_name.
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
    // The acquire pairs with the release store below, so a thread that sees true also sees the
    // loaded levels. A suspended thread turns back here, since the recursive lock would not stop
    // it from starting a second load inside the first.
    if (settings_loaded.load(std::memory_order_acquire) || thread_suspension > 0)
        return;
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    // A thread that waited for the lock while another one loaded finds the work done. The mutex
    // already orders the two, so a relaxed read is enough.
    if (settings_loaded.load(std::memory_order_relaxed))
        return;
    try {
        load_log_settings();
    } catch (...) {
        // Opening a record never throws: a settings file that cannot be read changes nothing.
    }
    // Set after a failed load too, so an unreadable file is not tried again at each record.
    settings_loaded.store(true, std::memory_order_release);
}

// The error bit wins over the warning bit: flags 3 give kLogError, 2 gives kLogWarning, and 4 or 0
// give kLogInfo.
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

// Streams for the trace channels: buffers without a file.
LogStream* trace_stream(int which) {
    // Made once, buffers before the streams that point at them, and never freed. The index must be
    // 0 or 1.
    static LogFileBuf* buffers = new LogFileBuf[2];
    static LogStream* streams[2] = {new LogStream(buffers[0]), new LogStream(buffers[1])};
    return streams[which];
}

}  // namespace

// ---- Streams and records ----------------------------------------------------------------------

LogStream::LogStream(LogFileBuf& buffer, const char* path, int mode)
    : std::ostream(&buffer), buffer_(&buffer) {
    buffer.set_path(path, mode | open_mode::out);
}

// The stream keeps a plain pointer and does not own the buffer, which must outlive it.
LogStream::LogStream(LogFileBuf& buffer) : std::ostream(&buffer), buffer_(&buffer) {}

LogStream::~LogStream() = default;

LogStream::Sentry::Sentry(LogStream& stream) : stream_(stream), ok_(false) {
    // Locked before the stream is touched, because another thread's open record may be using its
    // state.
    stream_.log_buffer().lock().lock();
    // A record that could not be written (no file yet, a full disk) leaves no mark on the next.
    stream_.clear();
    ok_ = stream_.good();
}

// Runs when the last copy of the record goes. A recursive mutex must be unlocked by the thread
// that locked it, so that copy has to end in the thread that opened the record.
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

// A null name here is looked up as "" and gets an entry of its own, whereas the constructor
// without a stream leaves levels_ null and follows the default set.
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
        // Tested before a stream is fetched, so a refused record never causes the default log to
        // be made. With threshold[kLogInfo] at 0, an info record of level 0 passes and one of
        // level 1 is refused.
        if (thread_suspension > 0 || !r.global.passes(kind_, level))
            return LogRecord();
        if (!(levels ? levels : &r.defaults)->passes(kind_, level))
            return LogRecord();
        LogStream* stream = nullptr;
        {
            // Released before the Sentry waits for the buffer's lock. A thread with an open record
            // holds that buffer and may need the logging lock for another record, so waiting here
            // with both could deadlock.
            std::lock_guard<std::recursive_mutex> guard(logging_lock());
            // Fetched at the first record that passes and then kept, so constructing a static
            // channel does not create the default log.
            if (!stream_ && stream_getter_)
                stream_ = stream_getter_();
            stream = stream_;
        }
        if (!stream)
            return LogRecord();
        // Taken before begin_record, which may flush pending text. If that call throws, the local
        // pointer releases the lock on the way to the handler.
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
    // Looks the name up without creating it: an unknown name gives null, and open_ then uses the
    // default set.
    return open_(channel_name ? channel_name : "", log_levels_of(channel_name ? channel_name : ""), level);
}

LogRecord LogChannel::record(const char* channel_name) const {
    return record(channel_name, default_level_);
}

// Adds no line end. The record is returned still open, so the caller can append text and finish it
// with std::endl.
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

// Answers from the levels as they stand and does not load the settings file, unlike would_record.
// The kind is the argument, not the channel's own.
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
    // Widened first, because subtracting 1 from the lowest int would overflow; the result is
    // clamped back to that lowest value. A from_level of 1 gives 0, so level 0 still passes and
    // level 1 does not.
    const long long limit = static_cast<long long>(from_level) - 1;
    const int below = static_cast<int>(std::max<long long>(limit, -2147483648LL));
    LevelsRegistry& r = levels_registry();
    for (int kind = 0; kind < 3; ++kind) {
        // Bit k stands for kind k: mask 5 covers errors (bit 0) and infos (bit 2).
        if ((kind_mask & (1 << kind)) == 0)
            continue;
        // The minimum only ever lowers a threshold. Existing named entries are left alone, yet
        // their records are cut off too because the global set is tested first.
        r.global.threshold[kind] = std::min(r.global.threshold[kind], below);
        // Entries created later copy this set and so start with the lowered thresholds.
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
    // passes() checks the count in whichever set it is called on, so a copied count would keep the
    // new channel silent after the default set had resumed.
    copy.suspended = 0;
    return &r.entries.emplace(std::string(name ? name : ""), copy).first->second;
}

namespace detail {

// Overwrites the thresholds of each existing entry, so levels meant for single channels must be
// applied after this call. Suspension counts are not copied.
void copy_default_levels_to_entries() {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    LevelsRegistry& r = levels_registry();
    for (auto& entry : r.entries) {
        std::copy(std::begin(r.defaults.threshold), std::end(r.defaults.threshold),
                  std::begin(entry.second.threshold));
    }
}

void suspend_logging(bool suspend) {
    // A count rather than a flag, so suspensions can nest. Each true needs its false on the same
    // thread.
    thread_suspension += suspend ? 1 : -1;
}

}  // namespace detail

void reset_log_settings_for_tests() {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    LevelsRegistry& r = levels_registry();
    r.global = LogLevels();
    r.defaults = LogLevels();
    // Entries are reset in place, not erased, because channels hold pointers to them in levels_.
    for (auto& entry : r.entries)
        entry.second = LogLevels();
    settings_loaded.store(false);
}

namespace {

// The folders of the logs and of their settings ("" or ending in "/"), under the logging lock.
struct LogFolders {
    std::string logs;
    std::string settings;
    bool default_stream_made = false;
};

LogFolders& log_folders() {
    static auto* folders = new LogFolders;
    return *folders;
}

// "logs" becomes "logs/". An empty folder stays empty, since "/" alone would name the root.
std::string as_folder(const std::string& folder) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\')
        return folder;
    return folder + "/";
}

}  // namespace

LogStream* default_log_stream() {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    static LogStream* stream = [] {
        auto* buffer = new LogFileBuf;
        // Tells set_log_folder that there is a stream to redirect. Until then it need not create
        // one, because the file name is worked out here from the folder set by that time.
        log_folders().default_stream_made = true;
        return new LogStream(*buffer, default_log_file_name().c_str(), open_mode::out | open_mode::trunc);
    }();
    return stream;
}

std::string default_log_file_name() {
    return log_folder() + module_based_name(".log");
}

std::string log_settings_file_name() {
    return log_settings_folder() + module_based_name(".log.ini");
}

std::string log_folder() {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    return log_folders().logs;
}

void set_log_folder(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    // Stored before the rest, because default_log_file_name below reads it back, and the directory
    // is made before the buffer is given a path inside it.
    log_folders().logs = as_folder(folder);
    if (!log_folders().logs.empty())
        create_directories(log_folders().logs);
    if (log_folders().default_stream_made)
        default_log_stream()->log_buffer().set_path(default_log_file_name().c_str(),
                                                    open_mode::out | open_mode::trunc);
}

std::string log_settings_folder() {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    return log_folders().settings;
}

void set_log_settings_folder(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> guard(logging_lock());
    log_folders().settings = as_folder(folder);
}

bool start_default_log() {
    return default_log_stream()->log_buffer().open_now();
}

void hold_default_log() {
    default_log_stream()->log_buffer().hold();
}

bool ReportedOnce::first(const std::string& key) {
    std::lock_guard lock(mutex_);
    // insert reports true only for a key not yet in the set. Keys are never removed, so a fault
    // stays reported for the whole run.
    return keys_.insert(key).second;
}

ReportedOnce& reported_files() {
    static ReportedOnce files;
    return files;
}

// ---- The foundation's channels ----------------------------------------------------------------

LogChannel anonymous_log0(static_cast<const char*>(nullptr), kLogErrorFlag, 0);
// The cast picks the constructor that takes a name; a bare nullptr would fit the LogStream* one
// equally well.
LogChannel anonymous_log1(static_cast<const char*>(nullptr), kLogErrorFlag, 1);
LogChannel anonymous_log2(static_cast<const char*>(nullptr), kLogErrorFlag, 2);
LogChannel trace_log0(trace_stream(0), kLogInfoFlag, 0);
LogChannel trace_log1(trace_stream(1), kLogInfoFlag, 0);

namespace io {
// The three channels share the one "ostra.io" entry and differ by kind, so each is governed by its
// own threshold in it.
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
    // The temporary record lives to the end of the statement, so the buffer stays locked until the
    // line is finished.
    platform_log.record() << (text ? text : "") << std::endl;
}

// Must stay below platform_log: statics of one source file are initialized from top to bottom, so
// the channel exists before the sink can be called.
[[maybe_unused]] const bool platform_sink_installed = [] {
    platform::set_diagnostic_sink(&platform_diagnostic);
    return true;
}();

}  // namespace

}  // namespace ostra
