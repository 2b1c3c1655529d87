// The check file beside a player's file ("profiles.dat.check" beside "profiles.dat"): what the
// file and its previous copy held when they were saved, so that damage that still reads (a flipped
// bit that renames a player, a count that still fits) is caught before the file is used or kept as
// the previous copy. The player's files themselves keep their bytes as every version wrote them.
//
// A check value is the length and the MD5 digest of the whole file. The check file is text:
//
//     Varnwick check 1
//     file 1234 9e107d9d372bb6826bd81d3542a419d6
//     previous 1200 e4d909c290d0fb1ca068ffaddf22cbd0
//     self 1f3870be274f6c49b3e31a0c6728957f
//
// "file" lines give the values the file may have: one after a save, two (the old and the new)
// while a save is under way, so that a kill between replacing the check file and the file leaves
// them agreeing; "previous" lines do the same for the previous copy ("<name>.prev<extension>"),
// none when that copy has no check value. "self" is the digest of every line before it: a check
// file that is damaged itself is told apart from a damaged player's file, and the file is then
// read without its check. A file without a check file (saved before there were any) is read as it
// always was. save_file_safely (safe_save.h) writes the check file with every save.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostra::varnwick::core {

// The length and the MD5 digest (32 lower-case hexadecimal digits) of a file's bytes.
struct CheckValue {
    std::uint64_t length = 0;
    std::string md5;
    bool operator==(const CheckValue& other) const = default;
};

CheckValue check_value_of(std::string_view bytes);

// What a check file holds.
struct CheckRecord {
    std::vector<CheckValue> file;
    std::vector<CheckValue> previous;
};

// The most values of one kind a check file holds (a save under way lists two).
constexpr std::size_t kMostCheckValues = 4;

// "<path>.check".
std::string check_file_path(const std::string& path);

// The check file's text for the record.
std::string check_file_text(const CheckRecord& record);
// Reads the text of a check file; false (the record then empty) when it is not whole: a check file
// that is cut, changed or not one at all.
bool parse_check_file(std::string_view text, CheckRecord& record);

// The whole bytes of a file (the path goes through the platform's resolver); false when it cannot
// be read (missing, a folder).
bool read_whole_file(const std::string& path, std::string& bytes);

// How a player's file compares with its check file.
struct FileCheck {
    enum class Verdict {
        unchecked,  // no check value for it: read it as it always was
        passed,     // its bytes are those saved last
        failed      // damaged: its bytes are not those saved last
    };
    Verdict verdict = Verdict::unchecked;
    // Why it failed, naming the check file ("it holds 300 bytes, not the 420 its last save wrote,
    // by its check file ..."); empty otherwise.
    std::string reason;
    // A check file that is damaged itself, named with what the file is then read as; empty when
    // there is none or it is whole. Only for the log: nothing of the player's is lost.
    std::string check_damaged;
    bool failed() const noexcept { return verdict == Verdict::failed; }
};

// The file at the path against its check file.
FileCheck check_saved_file(const std::string& path);
// The file's previous copy (at `previous`, see previous_file_path) against the file's check file.
FileCheck check_previous_copy(const std::string& path, const std::string& previous);

}  // namespace ostra::varnwick::core
