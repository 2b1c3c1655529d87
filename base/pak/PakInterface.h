// The pack-aware file layer. Every data file (XML, images, sounds, fonts, animations, ...) is
// read through the pak_* functions below in place of the C library's streams. A path is looked
// up first in the directory of the pack files mounted in the process ("main.pak" in a released
// build) and, when it is not there, opened from the disk through the platform's
// case-insensitive path resolver ("\" and "/" both separate folders), so a development tree
// works from loose files with the same code.
//
// One PakInterface serves the whole process; it is created during static initialisation and
// found through shared_pak_interface(). Without an instance the pak_* functions go straight to
// the disk.
//
//     packlib::PakFile* f = packlib::pak_fopen("data/resources.xml", "rb");
//     if (f) { ... packlib::pak_fread(buf, 1, n, f); ... packlib::pak_fclose(f); }
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

struct WIN32_FIND_DATAA;

namespace packlib {

// An open file: an entry of a mounted pack or a disk file. Owned by the caller from a
// successful open until it is closed.
struct PakFile;

// The interface every pack reader offers. Operations on a PakFile follow the C library
// function they stand in for (fread, fgetc, fseek, ...).
class PakInterfaceBase {
public:
    virtual ~PakInterfaceBase();

    // Modes "r", "rb" and "rt" (any case) look in the packs first; every other mode, and a
    // path no pack holds, opens the disk file. Null when neither has it.
    virtual PakFile* Open(const char* path, const char* mode) = 0;
    // Frees the handle (closing a disk file); answers 0 for a pack entry, fclose's answer
    // for a disk file.
    virtual int Close(PakFile* file) = 0;
    // Origin 0 (SEEK_SET), 1 (SEEK_CUR) or 2 (SEEK_END). Inside a pack the position is clamped
    // to 0 ... size and the answer is always 0.
    virtual int Seek(PakFile* file, long offset, int origin) = 0;
    virtual long Tell(PakFile* file) = 0;
    // Answers the number of whole elements read; a trailing partial element is still copied.
    virtual std::size_t Read(void* buffer, std::size_t element_size, std::size_t count, PakFile* file) = 0;
    // The next byte (0-255), or -1 at the end. Text reads pass over carriage returns.
    virtual int GetChar(PakFile* file) = 0;
    // The next 16-bit little-endian unit, or 0xFFFF at the end. Passes over carriage returns.
    virtual std::uint16_t GetWideChar(PakFile* file) = 0;
    // Steps back one byte (not below 0) and answers the character; the character is not
    // stored, the next read returns the byte at that position again.
    virtual int UngetChar(int character, PakFile* file) = 0;
    // Reads up to size - 1 bytes, through the end of the line (the line feed is kept), and
    // terminates them; null at the end when nothing was read.
    virtual char* GetLine(char* buffer, int size, PakFile* file) = 0;
    // Non-zero at or after the end.
    virtual int AtEnd(PakFile* file) = 0;

    // In a pack, or on disk.
    virtual bool Exists(const char* path) = 0;
    // In a pack; the disk is not consulted.
    virtual bool Contains(const char* path) = 0;
    // Some pack entry has this path with any extension (or none).
    virtual bool ContainsStem(const char* path) = 0;

    // A search over the packs' directory, then over the disk; a file in both is reported
    // twice. Names from a pack are upper case. INVALID_HANDLE_VALUE / false when nothing
    // (more) is found, as FindFirstFileA and FindNextFileA answer.
    virtual HANDLE FindFirst(const char* pattern, WIN32_FIND_DATAA* data) = 0;
    virtual bool FindNext(HANDLE search, WIN32_FIND_DATAA* data) = 0;
    virtual bool FindEnd(HANDLE search) = 0;
};

// The process's pack reader: the mounted packs (memory-mapped, read-only) and one directory of
// their entries. A later mount replaces the entries of paths an earlier pack already holds.
class PakInterface : public PakInterfaceBase {
public:
    // Registers itself as the process's instance when none is registered yet.
    PakInterface();
    // Unmaps every pack; unregisters itself, so the pak_* functions fall back to the disk.
    // Files opened from its packs must be closed before.
    ~PakInterface() override;
    PakInterface(const PakInterface&) = delete;
    PakInterface& operator=(const PakInterface&) = delete;

    // Maps a pack file and adds its entries. False (with a log record naming the pack) when
    // the file cannot be mapped, is not a pack, or its directory or data do not fit in it.
    // Mounting happens at start-up, before other threads read files.
    bool MountPak(const std::string& path);

    PakFile* Open(const char* path, const char* mode) override;
    int Close(PakFile* file) override;
    int Seek(PakFile* file, long offset, int origin) override;
    long Tell(PakFile* file) override;
    std::size_t Read(void* buffer, std::size_t element_size, std::size_t count, PakFile* file) override;
    int GetChar(PakFile* file) override;
    std::uint16_t GetWideChar(PakFile* file) override;
    int UngetChar(int character, PakFile* file) override;
    char* GetLine(char* buffer, int size, PakFile* file) override;
    int AtEnd(PakFile* file) override;
    bool Exists(const char* path) override;
    bool Contains(const char* path) override;
    bool ContainsStem(const char* path) override;
    HANDLE FindFirst(const char* pattern, WIN32_FIND_DATAA* data) override;
    bool FindNext(HANDLE search, WIN32_FIND_DATAA* data) override;
    bool FindEnd(HANDLE search) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process's instance, or null when there is none.
PakInterfaceBase* shared_pak_interface();

// The directory key of a path: separators become one backslash each, "x\.." pairs are
// dropped, letters are upper-cased, and a path under the working directory becomes relative
// to it. "Data//Images/a.png" -> "DATA\IMAGES\A.PNG".
std::string normalize_pak_path(const char* path);

// The C library's stream functions, pack-aware.
PakFile* pak_fopen(const char* path, const char* mode);
int pak_fclose(PakFile* file);
int pak_fseek(PakFile* file, long offset, int origin);
long pak_ftell(PakFile* file);
std::size_t pak_fread(void* buffer, std::size_t element_size, std::size_t count, PakFile* file);
int pak_fgetc(PakFile* file);
std::uint16_t pak_fgetwc(PakFile* file);
int pak_ungetc(int character, PakFile* file);
char* pak_fgets(char* buffer, int size, PakFile* file);
int pak_feof(PakFile* file);
bool pak_file_exists(const char* path);

// The name a message gives a data file looked for under each of `extensions` in turn (each with
// its "."), so that a player or packager can find it: the first that
// is there, as it lies on disk (platform::resolve_path); when none is, the name resolved as far
// as its folders are, with the one extension tried or with all of them in braces:
// "data/images/logo.png", "data/images/logo.{tga,jpg,png}".
std::string pak_file_name(const std::string& base, const std::vector<std::string>& extensions);
HANDLE pak_find_first_file(const char* pattern, WIN32_FIND_DATAA* data);
bool pak_find_next_file(HANDLE search, WIN32_FIND_DATAA* data);
bool pak_find_close(HANDLE search);

}  // namespace packlib
