// Log channels, level settings and the log file.
//
// A channel is a static object with a name ("Core.Profiles"), a kind (error, warning or info)
// and a default level. Code opens a record, writes into it with stream insertion and ends it
// with std::endl:
//
//     static ostra::LogChannel log_info("Core.Profiles", ostra::kLogInfoFlag, 0);
//     log_info.record() << "loaded " << count << " profiles" << std::endl;
//
// Whether a record reaches the log file is decided per channel by the module's ".log.ini"
// settings file, read once at the first record.
#pragma once

#include <iosfwd>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <streambuf>
#include <string>

namespace ostra {

// Kinds.
inline constexpr int kLogError = 0;
inline constexpr int kLogWarning = 1;
inline constexpr int kLogInfo = 2;
// Kind flags of the channel constructors: bit 0 error, else bit 1 warning, else info.
inline constexpr int kLogErrorFlag = 1;
inline constexpr int kLogWarningFlag = 2;
inline constexpr int kLogInfoFlag = 4;

inline constexpr int kLogLevelAll = 2147483647;
inline constexpr int kLogLevelNone = -2147483647;

// Thresholds per kind; a record of kind k and level L passes when the suspension count is not
// above 0 and threshold[k] >= L.
struct LogLevels {
    int threshold[3] = {kLogLevelAll, kLogLevelAll, kLogLevelAll};
    int suspended = 0;  // used by the global set only

    bool passes(int kind, int level) const noexcept {
        return suspended <= 0 && kind >= 0 && kind < 3 && threshold[kind] >= level;
    }
};

// The log file buffer: prefixes every record with "[channel] " plus "error: " or "warning: ",
// indents continuation lines by the prefix's width, and opens its file lazily at the first
// flush through the fallback opener (keeping the previous file as ".prev"). Finished records
// are gathered in memory and written in blocks: an error or warning record at once (with all
// before it), others when 64 KB have gathered or a second has passed since the last write, and
// everything when the buffer ends, its path changes, the program exits or it crashes (see
// flush_log_files). A file that cannot be opened, or that fails a write (a full disk), is given
// up: its path is cleared, later records reach no file, and a failed write is told once on the
// standard error; the program goes on.
class LogFileBuf : public std::streambuf {
public:
    LogFileBuf();
    ~LogFileBuf() override;
    LogFileBuf(const LogFileBuf&) = delete;
    LogFileBuf& operator=(const LogFileBuf&) = delete;

    // Sets the file path and open mode (ostra/file.h open-mode bits); an empty or null path
    // leaves the buffer without a file (mode 0).
    void set_path(const char* path, int mode);
    // The current path; emptied when the file could not be opened or written.
    std::string path() const;
    // The path of the file actually opened (may be a fallback); empty until opened.
    std::string opened_path() const;

    // Starts a record: flushes pending text of another channel or kind, then sets the prefix.
    void begin_record(const char* channel_name, int kind, int level);

    // The buffer's lock, held by an open record for its whole life.
    std::recursive_mutex& lock() noexcept;

    // Opens the file now if it is not open yet (an earlier file of the name is kept as ".prev"
    // first), so that a session that records nothing still starts its log afresh; what was
    // gathered while the file was held goes in first. False when there is no path or the file
    // cannot be opened anywhere.
    bool open_now();

    // Keeps a file not yet open shut until open_now: the records gather in memory, whatever the
    // path (set_path keeps them for the new one). An error or a warning, and whatever the buffer
    // writes before open_now (write_to_file, the writes at exit or after a crash, its end), is
    // added at once to the end of the file already there, which keeps its name and its previous
    // copy, instead of starting a new one: a program killed before open_now leaves its errors
    // there. open_now takes them out of that file again before it starts the new one, which gets
    // every record gathered.
    void hold();

    // Writes the gathered records to the file now; false when the file did not take them all
    // (it is then given up), or when another thread held the buffer for a second (a thread that
    // crashed while writing a record holds it for good).
    bool write_to_file();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    struct Impl;
    bool flush_(int_type c);
    std::unique_ptr<Impl> impl_;
};

// An output stream bound to one LogFileBuf.
class LogStream : public std::ostream {
public:
    // Gives the buffer the path and the mode with the write bit added.
    LogStream(LogFileBuf& buffer, const char* path, int mode);
    // Leaves the buffer as it is (without a file unless set elsewhere).
    explicit LogStream(LogFileBuf& buffer);
    ~LogStream() override;

    LogFileBuf& log_buffer() noexcept { return *buffer_; }

    // Held by an open record: the buffer's lock for the record's whole life.
    class Sentry {
    public:
        explicit Sentry(LogStream& stream);
        ~Sentry();
        Sentry(const Sentry&) = delete;
        Sentry& operator=(const Sentry&) = delete;
        bool ok() const noexcept { return ok_; }

    private:
        LogStream& stream_;
        bool ok_;
    };

private:
    LogFileBuf* buffer_;
};

// A copyable handle on an open record (or a closed one, which swallows everything). The last
// copy releases the buffer's lock.
class LogRecord {
public:
    LogRecord() = default;
    LogRecord(LogStream* stream, std::shared_ptr<LogStream::Sentry> sentry)
        : stream_(stream), sentry_(std::move(sentry)) {}

    bool is_open() const noexcept { return stream_ != nullptr; }
    explicit operator bool() const noexcept { return is_open(); }
    // The stream, or null when the record is not open.
    std::ostream* stream() const noexcept { return stream_; }

    template <class T>
    const LogRecord& operator<<(const T& value) const {
        if (stream_)
            *stream_ << value;
        return *this;
    }
    const LogRecord& operator<<(std::ostream& (*manipulator)(std::ostream&)) const {
        if (stream_)
            manipulator(*stream_);
        return *this;
    }
    const LogRecord& operator<<(std::ios_base& (*manipulator)(std::ios_base&)) const {
        if (stream_)
            manipulator(*stream_);
        return *this;
    }

private:
    LogStream* stream_ = nullptr;
    std::shared_ptr<LogStream::Sentry> sentry_;
};

using LogStreamGetter = LogStream* (*)();

class LogChannel {
public:
    // A named channel over the default log stream, with its entry found or created; a null
    // name gives a nameless channel over the default stream, which follows the default set.
    LogChannel(const char* name, int kind_flags, int default_level);
    // A named channel over a given stream.
    LogChannel(LogStream* stream, const char* name, int kind_flags, int default_level);
    // A nameless channel over a given stream: it follows the default set.
    LogChannel(LogStream* stream, int kind_flags, int default_level);
    LogChannel(const LogChannel&) = delete;
    LogChannel& operator=(const LogChannel&) = delete;

    // Opens a record at the level (or the default level); not open when disabled. Never throws
    // from the settings file.
    LogRecord record(int level) const;
    LogRecord record() const;
    // Opens a record on this channel's stream and kind under another channel name, tested
    // against that name's settings.
    LogRecord record(const char* channel_name, int level) const;
    LogRecord record(const char* channel_name) const;

    // A record at the default level with the text written; returned for further text.
    LogRecord write(const char* text) const;
    LogRecord write(char c) const;

    bool enabled(int kind, int level) const noexcept;
    // Whether a record at the default level would open now (the settings file read first); a
    // cheap test for callers that would otherwise open and drop a record on every call.
    bool would_record() const noexcept;

    const std::string& name() const noexcept { return name_; }
    // The stream once obtained (null before the first open record).
    LogStream* current_stream() const noexcept { return stream_; }
    int kind() const noexcept { return kind_; }
    int default_level() const noexcept { return default_level_; }

private:
    LogRecord open_(const char* name, const LogLevels* levels, int level) const;

    mutable LogStream* stream_;
    LogStreamGetter stream_getter_;
    std::string name_;
    LogLevels* levels_;
    int kind_;
    int default_level_;
};

// The keys (as a rule file names) a fault has been logged for. A fault met again at every frame
// or click, such as a missing file the game goes on without, is logged the first time in a run
// only:
//
//     static ostra::ReportedOnce reported;
//     if (!image && reported.first(path))
//         log.record() << "The picture " << path << " is missing" << std::endl;
class ReportedOnce {
public:
    // True the first time the key is given; safe from any thread.
    bool first(const std::string& key);

private:
    std::mutex mutex_;
    std::set<std::string> keys_;
};

// The one keeper of the data files whose failure has been logged, keyed by the file's name as
// it lies on disk: a file that fails to load, for whatever reason and whichever part of the
// program asks for it again, is logged once in a run.
ReportedOnce& reported_files();

// The enabled test against the global set alone, and against the global set plus a named
// entry (or the default set); both under the logging lock.
bool is_log_enabled(int kind, int level);
bool is_log_enabled(const char* channel_name, int kind, int level);
// For each kind in the mask (1 error, 2 warning, 4 info), in the global and the default set:
// threshold = min(threshold, from_level - 1).
void disable_log_levels(int kind_mask, int from_level);
// The program entry's logging defaults: the same lowering of the thresholds.
inline void set_log_defaults(int kind_mask, int level) {
    disable_log_levels(kind_mask, level);
}
// "!" the global set, "*" the default set, any other name its entry or null.
LogLevels* log_levels_of(const char* name);
// As log_levels_of, creating a missing entry as a copy of the default set.
LogLevels* log_levels_for(const char* name);

// Reads and applies the settings file (the module's base name with ".log.ini").
void load_log_settings();
// Applies the settings text of the stream. "+=" and "-=" are not supported: the token is
// ignored and the rest is read.
void parse_log_settings(std::istream& in);

LogStream* default_log_stream();
// Writes the records every log buffer has gathered to their files now.
void flush_log_files();
// The log folder followed by the module's base name with ".log" ("_ostra.log" when the module
// name cannot be read).
std::string default_log_file_name();
// The settings folder followed by the module's base name with ".log.ini" (or "_ostra.log.ini").
std::string log_settings_file_name();

// Where the logs go and where their settings are read from. Both are "" until set: a bare file
// name, looked for beside the program first (open_file's fallbacks). A program whose folder is
// not its own to write (an installation) names a folder per user for its logs and the folder
// of its read-only files for the settings, before its first record. The default log, the device
// layer's logs, crash records and the profiler's report follow the log folder.
//
//     ostra::set_log_folder(state_folder);       // "~/.local/state/varnwick/"
//     ostra::set_log_settings_folder(files_folder);
//     ostra::start_default_log();                // the session's log starts now
//
// The folder ends in "/" when set; set_log_folder makes it when it is missing and points the
// default log at it (records gathered for the old path go to the old file first).
std::string log_folder();
void set_log_folder(const std::string& folder);
std::string log_settings_folder();
void set_log_settings_folder(const std::string& folder);
// Opens the default log file now: the previous session's log becomes "<name>.prev.log" and this
// session's starts empty, whether or not anything is recorded. False when it cannot be opened.
bool start_default_log();
// Holds the default log shut (LogFileBuf::hold) until start_default_log: a program that ends
// before its session got going adds its records to the previous session's log (its errors and
// warnings at once), and leaves that log and the one before it where they are.
void hold_default_log();

// Nameless error channels of levels 0, 1 and 2 for general messages.
extern LogChannel anonymous_log0;
extern LogChannel anonymous_log1;
extern LogChannel anonymous_log2;
// Nameless info channels over streams whose buffers have no file: trace output that reaches
// nothing (the archive streams' object trace).
extern LogChannel trace_log0;
extern LogChannel trace_log1;

// The screen stack's channel "ScreenSystem" (info).
extern LogChannel screen_system_log;

// The file layer's and the archive streams' channels, all named "ostra.io".
namespace io {
extern LogChannel log_info;
extern LogChannel log_warning;
extern LogChannel log_error;
}  // namespace io

// Test support: forget every setting and every per-name entry's levels (entries stay, reset to
// all enabled), and let the settings file be read again at the next record.
void reset_log_settings_for_tests();

}  // namespace ostra
