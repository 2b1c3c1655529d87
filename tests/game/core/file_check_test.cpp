// The check files beside the players' files: a damaged check file is told apart from a damaged
// player's file, a save killed at any step leaves files that agree with their check file, a file
// that fails its check never becomes the previous copy, and files saved before there were check
// files are read as they always were.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/core/file_check.h"
#include "game/core/safe_save.h"
#include "tests/support/temp_folder.h"

namespace core = ostra::varnwick::core;
using core::CheckRecord;
using core::CheckValue;
using core::FileCheck;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

namespace {

// A record as a save under way leaves it: two values of the file, one of its copy.
CheckRecord record_during_a_save() {
    CheckRecord record;
    record.file = {core::check_value_of("the old contents"), core::check_value_of("the new contents")};
    record.previous = {core::check_value_of("the copy")};
    return record;
}

// The check file's header, the lines and a self line that agrees with them (the digest of
// everything before it): a check file that is whole as far as its own digest can tell.
std::string with_self_line(const std::string& lines) {
    const std::string empty = core::check_file_text(CheckRecord());
    const std::string text = empty.substr(0, empty.find('\n') + 1) + lines;
    return text + "self " + core::check_value_of(text).md5 + "\n";
}

std::string flip_byte(std::string text, std::size_t at) {
    text[at] = static_cast<char>(~text[at]);
    return text;
}

FileCheck::Verdict verdict(const std::string& path) {
    return core::check_saved_file(path).verdict;
}

FileCheck::Verdict previous_verdict(const std::string& path) {
    return core::check_previous_copy(path, core::previous_file_path(path)).verdict;
}

bool saved(const std::string& path, const std::string& bytes, bool keep_previous = true) {
    core::SaveFailure failure;
    return core::save_file_safely(path, bytes, failure, keep_previous);
}

}  // namespace

// Every cut and every single flipped byte or bit of a check file makes it a damaged check file,
// never one that reads with other values (which would pass a damaged player's file or fail a
// whole one); so do texts that are not check records although their self line agrees.
TEST(CheckFile, ADamagedCheckFileIsToldApart) {
    const CheckRecord record = record_during_a_save();
    const std::string text = core::check_file_text(record);
    CheckRecord read;
    ASSERT_TRUE(core::parse_check_file(text, read));
    EXPECT_EQ(read.file, record.file);
    EXPECT_EQ(read.previous, record.previous);

    int refused = 0, tried = 0;
    for (std::size_t length = 0; length < text.size(); ++length, ++tried)
        refused += !core::parse_check_file(text.substr(0, length), read);
    for (std::size_t at = 0; at < text.size(); ++at) {
        ++tried;
        refused += !core::parse_check_file(flip_byte(text, at), read);
        for (int bit = 0; bit < 8; ++bit, ++tried) {
            std::string flipped = text;
            flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
            refused += !core::parse_check_file(flipped, read);
        }
    }
    EXPECT_EQ(refused, tried);

    const std::string digest(32, 'a');
    const struct {
        const char* what;
        std::string text;
    } malformed[] = {
        {"more values than a check file holds",
         with_self_line("file 1 " + digest + "\nfile 2 " + digest + "\nfile 3 " + digest + "\nfile 4 " +
                        digest + "\nfile 5 " + digest + "\n")},
        {"a length with a leading zero", with_self_line("file 01 " + digest + "\n")},
        {"a length with a sign", with_self_line("file +1 " + digest + "\n")},
        {"a digest in capitals", with_self_line("file 1 " + std::string(32, 'A') + "\n")},
        {"a digest too short", with_self_line("file 1 " + digest.substr(1) + "\n")},
        {"a word it does not know", with_self_line("files 1 " + digest + "\n")},
        {"a line without its digest", with_self_line("file 1\n")},
        {"text after the self line", with_self_line("file 1 " + digest + "\n") + "file 1 " + digest + "\n"},
        {"another format's header", "Varnwick check 2\n" + text.substr(text.find('\n') + 1)},
        {"empty", ""},
    };
    ASSERT_TRUE(core::parse_check_file(with_self_line("file 1 " + digest + "\n"), read))
        << "the table's texts are whole but for their fault";
    for (const auto& c : malformed) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(core::parse_check_file(c.text, read)) << c.text;
    }
}

// A save killed before any of its steps (the test's interruption stands for the kill) leaves the
// file and its previous copy each with the old or the new contents and agreeing with the check
// file, whatever the files were before it: checked, saved before there were check files, or a
// damaged file being replaced (which must not become the previous copy). The next whole save then
// checks both.
TEST(SavedFileChecks, ASaveKilledAtAnyStepLeavesFilesThatAgreeWithTheirCheck) {
    enum class Before { checked, unchecked, damaged };
    const struct {
        const char* what;
        Before before;
    } starts[] = {
        {"checked files", Before::checked},
        {"files saved before check files", Before::unchecked},
        {"a damaged file", Before::damaged},
    };
    for (const auto& start : starts) {
        for (int step = 0; step < static_cast<int>(core::SaveStep::count); ++step) {
            SCOPED_TRACE(std::string(start.what) + ", killed before step " + std::to_string(step));
            TempFolder folder;
            const std::string path = folder / "saves/results.bin";
            const std::string previous = core::previous_file_path(path);
            std::filesystem::create_directories(folder / "saves");
            if (start.before == Before::unchecked) {
                write_file(previous, "the copy");
                write_file(path, "the old contents");
            } else {
                ASSERT_TRUE(saved(path, "the copy"));
                ASSERT_TRUE(saved(path, "the old contents"));
            }
            if (start.before == Before::damaged)
                write_file(path, "the old c0ntents");
            const std::string old = read_file(path);
            const bool keep_previous = start.before != Before::damaged;

            core::set_save_interruption([step](core::SaveStep at) { return static_cast<int>(at) == step; });
            EXPECT_FALSE(saved(path, "the new contents", keep_previous));
            core::set_save_interruption(nullptr);

            const std::string now = read_file(path);
            const std::string copy = read_file(previous);
            EXPECT_TRUE(now == old || now == "the new contents") << now;
            EXPECT_TRUE(copy == "the copy" || (keep_previous && copy == old)) << copy;
            if (start.before == Before::damaged && now == old) {
                EXPECT_EQ(verdict(path), FileCheck::Verdict::failed) << "the damage stays caught";
            } else {
                EXPECT_NE(verdict(path), FileCheck::Verdict::failed) << core::check_saved_file(path).reason;
            }
            EXPECT_NE(previous_verdict(path), FileCheck::Verdict::failed)
                << core::check_previous_copy(path, previous).reason;

            ASSERT_TRUE(saved(path, "the next contents", true));
            EXPECT_EQ(verdict(path), FileCheck::Verdict::passed);
            EXPECT_EQ(read_file(path), "the next contents");
            const std::string kept = read_file(previous);
            if (now == "the new contents" || (start.before != Before::damaged && now == old)) {
                EXPECT_EQ(kept, now) << "the file the next save replaced";
                EXPECT_EQ(previous_verdict(path), FileCheck::Verdict::passed);
            } else {
                EXPECT_EQ(kept, "the copy") << "a damaged file never becomes the copy";
            }
        }
    }
}

// A file whose bytes are not those its check file lists stays out of the previous copy even when
// its saver asks for the copy to be kept: the save replaces it, and the copy and its check value
// stay as they were, so that the copy is still known good.
TEST(SavedFileChecks, AFileThatFailsItsCheckIsNeverKeptAsThePreviousCopy) {
    const struct {
        const char* what;
        const char* file_then;  // what the file holds when the save comes
        bool keep_previous;
        const char* copy_after;
    } cases[] = {
        {"a whole file", "the last save", true, "the last save"},
        {"a flipped byte", "the last savf", true, "the first save"},
        {"cut short", "the last sa", true, "the first save"},
        {"grown", "the last save!", true, "the first save"},
        {"damaged, its saver knowing it", "the last savf", false, "the first save"},
        {"whole, its saver thinking it damaged", "the last save", false, "the first save"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder / "profiles.dat";
        ASSERT_TRUE(saved(path, "the first save"));
        ASSERT_TRUE(saved(path, "the last save"));
        write_file(path, c.file_then);
        ASSERT_TRUE(saved(path, "the new save", c.keep_previous));
        EXPECT_EQ(read_file(core::previous_file_path(path)), c.copy_after);
        EXPECT_EQ(previous_verdict(path), FileCheck::Verdict::passed);
        EXPECT_EQ(verdict(path), FileCheck::Verdict::passed);
    }
}

// What the check says of a file, by what lies beside it: nothing (a file saved before there were
// check files, read as it always was), a whole check file, or a damaged one, which is told in the
// log and read past, the next save writing it whole again. The reasons name the check file.
TEST(SavedFileChecks, EachFileIsJudgedByWhatItsCheckFileSays) {
    const struct {
        const char* what;
        std::function<void(const std::string& path)> spoil;
        FileCheck::Verdict verdict;
        const char* reason;  // in the reason, "" for none
        bool check_damaged;
    } cases[] = {
        {"no check file", [](const std::string& path) { std::filesystem::remove(path + ".check"); },
         FileCheck::Verdict::unchecked, "", false},
        {"no check file, the file changed",
         [](const std::string& path) {
             std::filesystem::remove(path + ".check");
             write_file(path, "changed");
         },
         FileCheck::Verdict::unchecked, "", false},
        {"whole", [](const std::string&) {}, FileCheck::Verdict::passed, "", false},
        {"the file cut", [](const std::string& path) { write_file(path, read_file(path).substr(0, 5)); },
         FileCheck::Verdict::failed, "it holds 5 bytes, not the 13 its last save wrote, by its check file ",
         false},
        {"a byte of the file changed", [](const std::string& path) { write_file(path, "the last savE"); },
         FileCheck::Verdict::failed, "its bytes are not those its last save wrote, by its check file ",
         false},
        {"the check file cut",
         [](const std::string& path) {
             write_file(path + ".check", read_file(path + ".check").substr(0, 40));
         },
         FileCheck::Verdict::unchecked, "", true},
        {"the check file changed, the file too",
         [](const std::string& path) {
             write_file(path + ".check", flip_byte(read_file(path + ".check"), 30));
             write_file(path, "the last savE");
         },
         FileCheck::Verdict::unchecked, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        const std::string path = folder / "results.bin";
        ASSERT_TRUE(saved(path, "the last save"));
        c.spoil(path);
        const FileCheck check = core::check_saved_file(path);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.reason, *c.reason ? c.reason + path + ".check" : "");
        EXPECT_EQ(check.check_damaged, c.check_damaged
                                           ? "The check file " + path + ".check is damaged; " + path +
                                                 " is read without it, and the next save "
                                                 "writes it again."
                                           : "");
        ASSERT_TRUE(saved(path, "the next save", check.verdict != FileCheck::Verdict::failed));
        EXPECT_EQ(verdict(path), FileCheck::Verdict::passed) << "the next save checks it";
    }
}
