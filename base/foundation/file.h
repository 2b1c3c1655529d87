// The library's files: a thin file class over system file descriptors behind an abstract
// interface, and the fallback opener that finds a usable folder, keeps one previous copy of a
// file it overwrites and falls back to numbered names when the name is in use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/foundation/error_info.h"
#include "base/foundation/open_mode.h"
#include "platform/types.h"

namespace ostra {

// The system's page size, read once (4096 when the system reports nothing).
std::size_t system_page_size();

class AbstractFile {
public:
    AbstractFile();
    virtual ~AbstractFile();
    AbstractFile(const AbstractFile&) = delete;
    AbstractFile& operator=(const AbstractFile&) = delete;

    // Opens through do_open and stores the mode on success.
    bool open(const char* path, int mode);
    // Closes through do_close when open; the mode becomes 0.
    bool close();
    std::uint64_t size() const { return do_size(); }
    bool flush() { return do_flush(); }
    int read(void* buffer, int count) { return do_read(buffer, count); }
    int write(const void* buffer, int count) { return do_write(buffer, count); }
    // Origin 0 begin, 1 current, 2 end; the new position or -1.
    std::int64_t seek(std::int64_t offset, int origin) { return do_seek(offset, origin); }
    const ErrorInfo& error() const { return do_error(); }

    int mode() const noexcept { return mode_; }
    bool is_open() const noexcept { return mode_ != 0; }
    // Bytes a piece of text takes in the file: its length in binary mode, else one more for
    // every newline.
    std::size_t text_length(const char* first, const char* last) const noexcept;

protected:
    virtual bool do_open(const char* path, int mode) = 0;
    virtual bool do_close() = 0;
    virtual std::uint64_t do_size() const = 0;
    virtual bool do_flush() = 0;
    virtual int do_read(void* buffer, int count) = 0;
    virtual int do_write(const void* buffer, int count) = 0;
    virtual std::int64_t do_seek(std::int64_t offset, int origin) = 0;
    virtual const ErrorInfo& do_error() const = 0;
    void set_mode_(int mode) noexcept { mode_ = mode; }

private:
    int mode_ = 0;
};

// A file over a system file handle. Writers hold an exclusive advisory lock (flock) for as long
// as the file is open, so a second writer of the same file fails as "in use"; readers share.
// Text mode reads drop the carriage return of CR LF and end at a Ctrl-Z byte.
class File : public AbstractFile {
public:
    File();
    ~File() override;

    // Makes a closed file use an existing handle without owning it.
    bool attach(HANDLE handle, int mode);
    HANDLE handle() const noexcept { return handle_; }
    // The path the file was opened with (as given).
    const std::string& path() const noexcept { return path_; }

protected:
    bool do_open(const char* path, int mode) override;
    bool do_close() override;
    std::uint64_t do_size() const override;
    bool do_flush() override;
    int do_read(void* buffer, int count) override;
    int do_write(const void* buffer, int count) override;
    std::int64_t do_seek(std::int64_t offset, int origin) override;
    const ErrorInfo& do_error() const override;

private:
    void fail_(const char* what);
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool owned_ = false;
    std::string path_;
    SystemErrorInfo error_;
};

// Tries one folder: the full path is folder + separator + name + extension. For writing, an
// existing file not in use is first kept as name + ".prev" + extension; when the name cannot
// be opened for writing, numbered names name_1, name_2, ... (base 36) are tried, 101 at most.
bool open_in_folder(AbstractFile& file, const std::string& folder, const std::string& name,
                    const std::string& extension, int mode);

// The fallback opener: the path's own folder, the program's folder, the application-data
// folder plus the file's name, the temporary folder, the current folder; for reading only the
// first two. True when the file opened.
bool open_file(AbstractFile& file, const char* path, int mode);

}  // namespace ostra
