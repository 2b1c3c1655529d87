/*
 * Runs the platform's path resolver and its Win32-style file calls against real files on a file
 * system that tells letter case apart. The resolver tests fix how a spelling maps to a name on
 * disk and when a changed folder must be looked at again; the later tests open, search, move and
 * delete through such spellings. Tests that need files build a temporary tree first, then compare
 * results, last errors and what is left on disk. The last error is overwritten by later calls, so
 * it is read straight after the call it belongs to. The current folder and the environment
 * variables belong to the whole process, so tests that change them save the old values and put
 * them back at the end.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/threads.h"
#include "platform/time.h"
#include "tests/support/temp_folder.h"

// Each component of the path is matched against the folder found so far. Backslashes count as
// slashes, repeated slashes and "." components vanish, and a trailing slash stays. Once a
// component is not on disk, the rest is kept as the caller wrote it, because there is no folder
// left to match it against.
TEST(Resolver, SpellingsOfOneTreeFindTheFilesOnDisk) {
    test_support::TempFolder tree;
    tree.file("Data/Levels-Xml/Level_001.xml", "level");
    tree.file("Data/Levels-Xml/Both.txt", "upper");
    tree.file("Data/Levels-Xml/both.txt", "lower");
    const std::string r = tree.path();
    struct Case {
        std::string asked;
        std::string expected;
    };
    // In the row with x, "data" becomes "Data", x is not found, and "../levels-xml/level_001.xml"
    // stays in lower case although the folder exists. In the next row the component before ".."
    // does exist, so matching goes on behind it and the ".." itself stays in the result. BOTH.TXT
    // equals neither file exactly, and "B" (0x42) sorts before "b" (0x62), so Both.txt is the
    // answer.
    const Case cases[] = {
        {r + "/Data/Levels-Xml/Level_001.xml", r + "/Data/Levels-Xml/Level_001.xml"},
        {r + "\\data\\levels-xml\\level_001.xml", r + "/Data/Levels-Xml/Level_001.xml"},
        {r + "/data/levels-xml/level_001.xml", r + "/Data/Levels-Xml/Level_001.xml"},
        {r + "//DATA///Levels-XML//LEVEL_001.XML", r + "/Data/Levels-Xml/Level_001.xml"},
        {r + "/./data/./levels-xml/./level_001.xml", r + "/Data/Levels-Xml/Level_001.xml"},
        {r + "/data/levels-xml/", r + "/Data/Levels-Xml/"},
        {r + "\\data\\", r + "/Data/"},
        {r + "/data/x/../levels-xml/level_001.xml", r + "/Data/x/../levels-xml/level_001.xml"},  // x missing
        {r + "/data/Levels-Xml/../levels-xml/level_001.xml",
         r + "/Data/Levels-Xml/../Levels-Xml/Level_001.xml"},
        // A name in two cases: the exact spelling wins; otherwise the first in byte order.
        {r + "/data/levels-xml/both.txt", r + "/Data/Levels-Xml/both.txt"},
        {r + "/data/levels-xml/Both.txt", r + "/Data/Levels-Xml/Both.txt"},
        {r + "/data/levels-xml/BOTH.TXT", r + "/Data/Levels-Xml/Both.txt"},
        // New components keep the caller's spelling.
        {r + "/data/New Folder/File.TXT", r + "/Data/New Folder/File.TXT"},
        {r + "/data/levels-xml/level_001.xml/deeper", r + "/Data/Levels-Xml/Level_001.xml/deeper"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::resolve_path(c.asked), c.expected) << c.asked;

    // Paths with nothing to match. The empty path stays empty rather than becoming ".", and "./"
    // loses its slash, unlike a named folder, which keeps it.
    EXPECT_EQ(platform::resolve_path(""), "");
    EXPECT_EQ(platform::resolve_path("."), ".");
    EXPECT_EQ(platform::resolve_path("./"), ".");
    EXPECT_EQ(platform::resolve_path("/"), "/");
}

TEST(Resolver, RelativePathsAndChangesOnDisk) {
    test_support::TempFolder tree;
    tree.file("Saves/Profiles.dat", "p");
    // The current folder is shared by the whole process, so it is remembered here and put back on
    // the last line for the tests that run afterwards.
    const std::string previous = std::filesystem::current_path().string();
    ASSERT_TRUE(SetCurrentDirectoryA(tree.path().c_str()));
    // A relative path stays relative: the answer has no current folder in front of it, and a
    // leading ".\" is dropped.
    EXPECT_EQ(platform::resolve_path("saves\\profiles.dat"), "Saves/Profiles.dat");
    EXPECT_EQ(platform::resolve_path(".\\saves\\"), "Saves/");

    // A file created right after the folder was listed is found at once.
    EXPECT_EQ(platform::resolve_path("saves/results.bin"), "Saves/results.bin");
    // The miss above may have left a remembered listing without this name. The file is spelt
    // differently from the question, so only a fresh look at the folder can give "Results.BIN"; an
    // answer from the old listing would repeat the caller's "results.bin".
    tree.file("Saves/Results.BIN", "r");
    EXPECT_EQ(platform::resolve_path("saves/results.bin"), "Saves/Results.BIN");
    // The file goes and comes back in a third spelling, so an answer kept from the last lookup
    // would name a file that is no longer there.
    std::filesystem::remove(tree.path("Saves/Results.BIN"));
    tree.file("Saves/RESULTS.bin", "r");
    EXPECT_EQ(platform::resolve_path("saves/results.bin"), "Saves/RESULTS.bin");

    // A folder listed long after its last change, whose miss is not looked at twice, still finds
    // a file created afterwards.
    tree.file("Old/Keep.txt", "k");
    // Adding Keep.txt has just set the folder's time to now, so the time has to be moved back
    // after the file is made, not before.
    std::filesystem::last_write_time(tree.path("Old"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // This miss is what may be remembered: the name comes back as asked, with "TXT" in capitals.
    EXPECT_EQ(platform::resolve_path("old/new.TXT"), "Old/new.TXT");
    // Making the file also moves the folder's time from an hour ago to now, which is the sign that
    // the remembered miss no longer holds.
    tree.file("Old/New.txt", "n");
    EXPECT_EQ(platform::resolve_path("old/new.TXT"), "Old/New.txt");
    // A spelling not asked before must find the same file as the one that was missed.
    EXPECT_EQ(platform::resolve_path("Old/NEW.txt"), "Old/New.txt");
    ASSERT_TRUE(SetCurrentDirectoryA(previous.c_str()));
}

// A name looked up and missed, then written by the program's own calls or by anything else: the
// next open for reading and the next attribute query find it at once, in a folder listed long
// after its last change as in one listed right after it; a name still missing is reported so.
TEST(Resolver, AMissedNameWrittenAfterwardsIsFoundAtOnce) {
    using Write = bool (*)(const std::string& path, const std::string& scratch);
    // The lambdas below capture nothing, so they convert to plain function pointers; whatever they
    // need has to come in through the two path arguments.
    struct Case {
        const char* how;
        Write write;
    };
    const Case cases[] = {
        {"platform::fopen",
         [](const std::string& path, const std::string&) {
             std::FILE* f = platform::fopen(path, "wb");
             return f && std::fputs("x", f) >= 0 && std::fclose(f) == 0;
         }},
        {"CreateFileA",
         [](const std::string& path, const std::string&) {
             HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
             return h != INVALID_HANDLE_VALUE && CloseHandle(h);
         }},
        {"MoveFileA",
         [](const std::string& path, const std::string& scratch) {
             test_support::write_file(scratch, "x");
             return MoveFileA(scratch.c_str(), path.c_str()) != FALSE;
         }},
        {"CopyFileA",
         [](const std::string& path, const std::string& scratch) {
             test_support::write_file(scratch, "x");
             // TRUE makes the copy fail when the target exists, so its success also shows that the
             // name really was missing until now.
             return CopyFileA(scratch.c_str(), path.c_str(), TRUE) != FALSE;
         }},
        {"another writer",
         [](const std::string& path, const std::string&) {
             // Written by the test's own helper, this stands for a change made behind the
             // platform's back: nothing but the disk can tell the resolver of it.
             test_support::write_file(path, "x");
             return true;
         }},
    };
    // A folder changed just before it was listed is the harder case: a file made within the same
    // step of the file system's clock may leave the folder's time as it was, so an unchanged time
    // proves nothing. With a time an hour old, any later change shows.
    for (const bool settled : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.how) + (settled ? ", folder listed long after its change" : ""));
            test_support::TempFolder tree;
            tree.file("Saves/Keep.txt", "k");
            // The scratch file lies beside Saves, not in it, so preparing it leaves the time of
            // Saves alone and only the write under test adds an entry there.
            tree.file("scratch.txt", "s");
            if (settled)
                std::filesystem::last_write_time(
                    tree.path("Saves"),
                    std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
            // As spelt on disk, and in other cases.
            const std::string spellings[] = {tree.path() + "/Saves/Profiles.dat",
                                             tree.path() + "/saves/profiles.dat"};
            // OPEN_EXISTING never makes the file, so asking for a missing name leaves it missing
            // for the next question.
            const auto open_existing = [](const std::string& asked) {
                return CreateFileA(asked.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
            };
            // Both spellings are missed through all three calls before anything is written, so
            // that whatever one of them remembers about the miss is in place when the file
            // appears.
            for (const std::string& asked : spellings) {
                EXPECT_EQ(platform::fopen(asked, "rb"), nullptr);
                EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
                EXPECT_EQ(open_existing(asked), INVALID_HANDLE_VALUE);
                EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
                EXPECT_EQ(GetFileAttributesA(asked.c_str()), INVALID_FILE_ATTRIBUTES);
                EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
            }
            // A missing folder on the way is told apart from a missing file in a folder that
            // exists: callers get a different last error for each.
            EXPECT_EQ(GetFileAttributesA((tree.path() + "/none/profiles.dat").c_str()),
                      INVALID_FILE_ATTRIBUTES);
            EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

            // The file is written in the disk's spelling whichever way it is asked for, so both
            // questions below must resolve to this one path.
            ASSERT_TRUE(c.write(tree.path() + "/Saves/Profiles.dat", tree.path() + "/scratch.txt"));
            for (const std::string& asked : spellings) {
                std::FILE* f = platform::fopen(asked, "rb");
                EXPECT_NE(f, nullptr) << asked;
                if (f)
                    std::fclose(f);
                HANDLE file = open_existing(asked);
                EXPECT_NE(file, INVALID_HANDLE_VALUE) << asked;
                if (file != INVALID_HANDLE_VALUE)
                    CloseHandle(file);
                EXPECT_NE(GetFileAttributesA(asked.c_str()), INVALID_FILE_ATTRIBUTES) << asked;
                // Opening shows that some file was reached; this shows that the lower-case
                // question now gets the spelling on disk and not its own text back.
                EXPECT_EQ(platform::resolve_path(asked), tree.path() + "/Saves/Profiles.dat");
            }
        }
    }
}

// A folder is no file: a stream opened on one would tell a reader it holds nearly 2^63 bytes (a
// playlist cut to "data/music/" names its folder as a track). It is refused in any mode, named in
// any case, as the system refuses a folder to a file's open.
TEST(Resolver, AFolderIsNotOpenedAsAFile) {
    test_support::TempFolder tree;
    tree.file("Music/theme.ogg", "o");
    // The three spellings reach the same folder: as on disk, in lower case with a trailing slash,
    // and with a "." component that the resolver drops. The modes matter because the C library on
    // Linux lets a folder be opened for reading and refuses only writing, so "r" and "rb" need a
    // check of their own while "r+b" must end in the same last error.
    for (const char* asked : {"/Music", "/music/", "/MUSIC/."})
        for (const char* mode : {"r", "rb", "r+b"}) {
            SCOPED_TRACE(std::string(asked) + " " + mode);
            std::FILE* f = platform::fopen(tree.path() + asked, mode);
            EXPECT_EQ(f, nullptr);
            if (f)
                std::fclose(f);
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        }
    // The counterpart: a file inside that folder, asked for in another case, still opens.
    std::FILE* f = platform::fopen(tree.path() + "/music/THEME.ogg", "rb");
    EXPECT_NE(f, nullptr);
    if (f)
        std::fclose(f);
}

// Inside a scope that checks each folder once, a name missed and then written by this thread
// through the program's own calls is found at once; after the scope, so is one written by anyone.
TEST(Resolver, AScopeOfFolderChecksHidesNoFileWrittenInItOrAfterIt) {
    test_support::TempFolder tree;
    tree.file("Saves/Keep.txt", "k");
    tree.file("scratch.txt", "s");
    // A folder listed long after its last change is not listed again for a name it lacks.
    const auto settle = [&] {
        // Any file made in Saves sets its time to now, so this has to be called again before each
        // lookup that needs a folder with an old time.
        std::filesystem::last_write_time(
            tree.path("Saves"), std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    };
    const std::string scratch = tree.path() + "/scratch.txt";
    using Write = bool (*)(const std::string& path, const std::string& scratch);
    // The ways of writing through the program's own calls. CREATE_NEW and the TRUE given to
    // CopyFileA fail on an existing target, so their success confirms that the name was absent
    // before.
    const Write writes[] = {
        [](const std::string& path, const std::string&) {
            std::FILE* f = platform::fopen(path, "wb");
            return f && std::fclose(f) == 0;
        },
        [](const std::string& path, const std::string&) {
            HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
            return h != INVALID_HANDLE_VALUE && CloseHandle(h);
        },
        [](const std::string& path, const std::string& from) {
            return CopyFileA(from.c_str(), path.c_str(), TRUE) != FALSE;
        },
        [](const std::string& path, const std::string& from) {
            // A move takes its source away, so it gets a file of its own and the shared scratch
            // file stays for the others.
            test_support::write_file(from + ".moved", "m");
            return MoveFileA((from + ".moved").c_str(), path.c_str()) != FALSE;
        },
    };
    // The number gives every write a name not used before, written-0.dat to written-3.dat. The
    // earlier files stay in Saves, so a repeated name would be found at the first question and the
    // miss would not be tested.
    int n = 0;
    for (const Write write : writes) {
        SCOPED_TRACE(n);
        const std::string asked = tree.path() + "/Saves/written-" + std::to_string(n++) + ".dat";
        settle();
        // Lives until the end of the loop's body, so each write is tested in a new scope. settle()
        // comes first because the scope checks a folder once: a time changed after that check
        // might go unnoticed.
        const platform::FolderCheckScope checks;
        // This miss uses up the scope's one check of the folder. The file found two lines below
        // can therefore not depend on a second check; the write itself has to make the name known.
        EXPECT_EQ(GetFileAttributesA(asked.c_str()), INVALID_FILE_ATTRIBUTES);
        ASSERT_TRUE(write(asked, scratch));
        EXPECT_NE(GetFileAttributesA(asked.c_str()), INVALID_FILE_ATTRIBUTES);
        std::FILE* f = platform::fopen(asked, "rb");
        EXPECT_NE(f, nullptr);
        if (f)
            std::fclose(f);
    }
    // A relative name after a change of the current folder is looked up in the new one.
    test_support::TempFolder other;
    // Only this second tree has Saves/Other.dat, so the same relative name is missing in one
    // current folder and present in the other.
    other.file("Saves/Other.dat", "o");
    const std::string previous = std::filesystem::current_path().string();
    ASSERT_TRUE(SetCurrentDirectoryA(tree.path().c_str()));
    settle();
    {
        const platform::FolderCheckScope checks;
        EXPECT_EQ(GetFileAttributesA("Saves/Other.dat"), INVALID_FILE_ATTRIBUTES);
        // Changing the folder inside the scope is the point: a check remembered under the relative
        // text "Saves" would go on answering for the first tree.
        ASSERT_TRUE(SetCurrentDirectoryA(other.path().c_str()));
        EXPECT_NE(GetFileAttributesA("Saves/Other.dat"), INVALID_FILE_ATTRIBUTES);
    }
    ASSERT_TRUE(SetCurrentDirectoryA(previous.c_str()));

    const std::string later = tree.path() + "/Saves/later.dat";
    settle();
    {
        // Two scopes at once, both ended by the brace below, the inner one first. Nothing they
        // remembered may outlast the outer one.
        const platform::FolderCheckScope outer;
        const platform::FolderCheckScope inner;
        EXPECT_EQ(GetFileAttributesA(later.c_str()), INVALID_FILE_ATTRIBUTES);
    }
    // Written by the test's helper after the scopes have ended, so the name must be found by
    // looking at the folder again, without help from the platform's own calls.
    test_support::write_file(later, "l");
    EXPECT_NE(GetFileAttributesA(later.c_str()), INVALID_FILE_ATTRIBUTES);
}

// The pattern has to cover the whole name. "*" takes any run of characters, even an empty one, "?"
// takes exactly one, and "*.*" matches a name without a dot too, as Windows has it.
TEST(Wildcards, MatchCaseInsensitively) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*", "anything", true},
        {"*.*", "noextension", true},
        {"*.xml", "Level_001.XML", true},
        {"*.xml", "level.xml.bak", false},
        {"level_???.xml", "LEVEL_042.xml", true},
        {"level_???.xml", "level_42.xml", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"*a", "banana", true},
        {"", "", true},
        {"?", "", false},
        {"exact.txt", "EXACT.TXT", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::wildcard_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

namespace {
// Collects the names of a whole search in the order they are reported, with each name's attributes
// at the same index when a list is given. A search that finds nothing returns an empty list; it
// has no handle to close, and the last error is left for the caller.
std::vector<std::string> find_all(const std::string& pattern, std::vector<DWORD>* attributes = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already filled in the first entry, so it is stored before the next one is
    // asked for.
    do {
        names.push_back(data.cFileName);
        if (attributes)
            attributes->push_back(data.dwFileAttributes);
    } while (FindNextFileA(search, &data));
    // A false from FindNextFileA means either the end or a failure, and only the last error tells
    // which. It is read before FindClose, which may change it.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    return names;
}
}  // namespace

// Names come sorted without regard to case and spelt as on disk. In byte order the capitals would
// come first: Idle.A3D, Sub.a3d, blink.a3d, walk.a3d.
TEST(Find, SortedWildcardMatchesWithFolderAttributeAndSizes) {
    test_support::TempFolder tree;
    tree.file("Anims/walk.a3d", "12345");
    tree.file("Anims/Idle.A3D", "1");
    tree.file("Anims/blink.a3d", "");
    tree.file("Anims/notes.txt", "x");
    tree.folder("Anims/Sub.a3d");

    std::vector<DWORD> attributes;
    EXPECT_EQ(find_all(tree.path("anims/*.a3d"), &attributes),
              (std::vector<std::string>{"blink.a3d", "Idle.A3D", "Sub.a3d", "walk.a3d"}));
    ASSERT_EQ(attributes.size(), 4u);
    // Index 2 is Sub.a3d, a folder that matches the pattern by its name like any file; index 0 is
    // blink.a3d, an empty file.
    EXPECT_EQ(attributes[2] & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(attributes[0] & FILE_ATTRIBUTE_DIRECTORY, 0u);

    // "." and ".." are entries like the others: "*.*" matches them, while "*.a3d" above leaves
    // them out.
    EXPECT_EQ(
        find_all(tree.path("ANIMS\\*.*")),
        (std::vector<std::string>{".", "..", "blink.a3d", "Idle.A3D", "notes.txt", "Sub.a3d", "walk.a3d"}));
    EXPECT_EQ(find_all(tree.path("anims/?alk.*")), std::vector<std::string>{"walk.a3d"});
    // A pattern without wildcards is a search for one name, and it reports the disk's spelling
    // rather than the caller's.
    EXPECT_EQ(find_all(tree.path("anims/WALK.A3D")), std::vector<std::string>{"walk.a3d"});

    WIN32_FIND_DATAA data;
    HANDLE one = FindFirstFileA(tree.path("anims/walk.a3d").c_str(), &data);
    ASSERT_NE(one, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_NE(platform::to_u64(data.ftLastWriteTime), 0u);
    FindClose(one);

    // A folder with no match and a folder that does not exist both give an invalid handle; only
    // the last error tells them apart.
    EXPECT_EQ(FindFirstFileA(tree.path("anims/*.png").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileA(tree.path("missing/*.*").c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_FALSE(FindNextFileA(INVALID_HANDLE_VALUE, &data));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Follows one file through its life with a writer and a reader open on it together, so that what
// one handle does is seen through the other.
TEST(FileHandles, ModesTheFoundationOpensWith) {
    test_support::TempFolder tree;
    const std::string path = tree.path("Log.txt");
    // Read of a missing file, and in a missing folder.
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(
        CreateFileA(tree.path("no/such.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
        INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    // Create, write, and the shared reader sees it while the writer is open.
    HANDLE writer = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(writer, INVALID_HANDLE_VALUE);
    // The failed open before this left ERROR_PATH_NOT_FOUND, so a successful create has to set the
    // last error itself and not just leave it.
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(writer, "hello world", 11, &done, nullptr));
    EXPECT_EQ(done, 11u);
    // The reader has to share writing because the writer is still open, just as the writer shared
    // reading. The name is given in another case and must reach the same file.
    HANDLE reader = CreateFileA(tree.path("LOG.TXT").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    char buffer[32] = {};
    // Asks for 32 bytes and gets the 11 there are: a short read is a success, and the count tells
    // how much of the buffer is valid.
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "hello world");
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(done, 0u) << "end of file reads nothing and succeeds";

    // Truncate at the position; append by moving to the end.
    LARGE_INTEGER position{};
    position.QuadPart = 5;
    // The file is cut at the writer's position: 5 of the 11 bytes stay, "hello".
    ASSERT_TRUE(SetFilePointerEx(writer, position, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(writer));
    position.QuadPart = 0;
    // The same variable is the distance to move and the place for the new position: 0 from the end
    // goes in, and 5, the length after the cut, comes out.
    ASSERT_TRUE(SetFilePointerEx(writer, position, &position, FILE_END));
    EXPECT_EQ(position.QuadPart, 5);
    WriteFile(writer, "!", 1, &done, nullptr);
    LARGE_INTEGER size{};
    // Asked through the reader, which did not write: 5 bytes plus the "!" make 6.
    ASSERT_TRUE(GetFileSizeEx(reader, &size));
    EXPECT_EQ(size.QuadPart, 6);
    position.QuadPart = -1;
    EXPECT_FALSE(SetFilePointerEx(writer, position, nullptr, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_TRUE(CloseHandle(writer));
    EXPECT_TRUE(CloseHandle(reader));
    EXPECT_FALSE(CloseHandle(reader)) << "a closed handle is refused, not reused";
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // Open-or-create on an existing file reports it; create-new refuses it.
    HANDLE again = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    // The open succeeded and still leaves an error code, so callers must judge success by the
    // handle and use the last error only to learn whether the file was there before.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(again);
    EXPECT_EQ(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    // A folder is not a file.
    EXPECT_EQ(CreateFileA(tree.path().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

// A file opened for reading is the one the resolver names, whichever way the name is spelt: a
// name that is on disk as spelt is opened straight away, any other (another case, a backslash
// for a slash) through the resolver, and a name with a backslash never as a name of its own (a
// file may be called Data\Odd.txt on this system). A folder is refused either way.
TEST(FileHandles, ReadersOpenTheFileTheResolverNames) {
    test_support::TempFolder tree;
    tree.file("Data/Odd.txt", "resolved");
    // Here a backslash is an ordinary character, so this file lies in the root of the tree, beside
    // the folder Data. An open that passed "Data\Odd.txt" on unchanged would read this text
    // instead of "resolved".
    tree.file("Data\\Odd.txt", "named with a backslash");
    tree.file("Data/Both.txt", "upper");
    tree.file("Data/both.txt", "lower");
    const std::string r = tree.path();
    struct Case {
        std::string asked;
        // The text expected from the file, which shows which of the similar names was opened.
        const char* read;  // null: refused
        DWORD error;
    };
    // None.txt is missing in a folder that exists, so the file is not found; Odd.txt/deeper goes
    // through a file as if it were a folder, so the path is not found.
    const Case cases[] = {
        {r + "/Data/Odd.txt", "resolved", ERROR_SUCCESS},
        {r + "/data/odd.TXT", "resolved", ERROR_SUCCESS},
        {r + "/Data\\Odd.txt", "resolved", ERROR_SUCCESS},
        {r + "\\data\\odd.txt", "resolved", ERROR_SUCCESS},
        {r + "//Data/./Odd.txt", "resolved", ERROR_SUCCESS},
        {r + "/Data/both.txt", "lower", ERROR_SUCCESS},
        {r + "/Data/Both.txt", "upper", ERROR_SUCCESS},
        {r + "/Data/BOTH.txt", "upper", ERROR_SUCCESS},
        {r + "/Data", nullptr, ERROR_ACCESS_DENIED},
        {r + "/data/", nullptr, ERROR_ACCESS_DENIED},
        {r + "/Data/None.txt", nullptr, ERROR_FILE_NOT_FOUND},
        {r + "/Data/Odd.txt/deeper", nullptr, ERROR_PATH_NOT_FOUND},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        // A code that no row expects, so a call that leaves the last error untouched fails the
        // check, on success as well.
        SetLastError(ERROR_INVALID_FUNCTION);
        HANDLE file = CreateFileA(c.asked.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        EXPECT_EQ(GetLastError(), c.error);
        if (!c.read) {
            EXPECT_EQ(file, INVALID_HANDLE_VALUE);
            continue;
        }
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        char buffer[64] = {};
        DWORD done = 0;
        EXPECT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
        EXPECT_EQ(std::string(buffer, done), c.read);
        EXPECT_TRUE(CloseHandle(file));
    }
}

// Every way of opening against every kind of name: the handle and last error each answers, and
// what is left on disk (an existing file kept or emptied, a new one made, nothing made when the
// open is refused), for reading, writing and both. A name is found in another case and with "\"
// for "/" as the resolver finds it; a link whose target is missing opens as that target would.
TEST(FileHandles, EveryDispositionOnEveryKindOfName) {
    // The first two codes come with an open handle, the second saying that the file was there
    // before; the others are refusals.
    constexpr DWORD ok = ERROR_SUCCESS, had = ERROR_ALREADY_EXISTS, taken = ERROR_FILE_EXISTS,
                    denied = ERROR_ACCESS_DENIED, no_file = ERROR_FILE_NOT_FOUND,
                    no_path = ERROR_PATH_NOT_FOUND;
    // The order matters: the position in this list is the index into each name's errors.
    constexpr DWORD dispositions[] = {CREATE_NEW, CREATE_ALWAYS, OPEN_EXISTING, OPEN_ALWAYS,
                                      TRUNCATE_EXISTING};
    struct Name {
        const char* asked;
        const char* on_disk;  // the file an open would reach, below the folder
        DWORD errors[5];      // by disposition, in the order above
    };
    // Link.txt points to a missing Gone.txt. CREATE_NEW is refused because the link itself holds
    // the name, CREATE_ALWAYS and OPEN_ALWAYS make Gone.txt, and the two that need an existing
    // file find none. A trailing slash asks for a folder, so New/ and Odd.txt/ are never made or
    // opened as files. The new file of "data/new.txt" lands in Data but keeps its own lower-case
    // name.
    const Name names[] = {
        {"Data/Odd.txt", "Data/Odd.txt", {taken, had, ok, had, ok}},
        {"data\\ODD.txt", "Data/Odd.txt", {taken, had, ok, had, ok}},
        {"Data/Link.txt", "Data/Gone.txt", {taken, ok, no_file, ok, no_file}},
        {"Data/New.txt", "Data/New.txt", {ok, ok, no_file, ok, no_file}},
        {"data/new.txt", "Data/new.txt", {ok, ok, no_file, ok, no_file}},
        {"Data", "Data", {taken, denied, denied, denied, denied}},
        {"data/", "Data", {taken, denied, denied, denied, denied}},
        {"Data/New/", "Data/New", {denied, denied, no_path, denied, no_path}},
        {"Data/Odd.txt/", "Data/Odd.txt", {denied, denied, no_path, denied, no_path}},
        {"Data/Odd.txt/deeper", "Data/Odd.txt/deeper", {no_path, no_path, no_path, no_path, no_path}},
        {"None/New.txt", "None/New.txt", {no_path, no_path, no_path, no_path, no_path}},
    };
    for (const DWORD access : {GENERIC_READ, GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE}) {
        for (const Name& name : names) {
            for (int d = 0; d < 5; ++d) {
                const DWORD disposition = dispositions[d];
                // The shift leaves the access's top four bits as a short number: 8 for reading, 4
                // for writing, 12 for both.
                SCOPED_TRACE(std::string(name.asked) + ", disposition " + std::to_string(disposition) +
                             ", access " + std::to_string(access >> 28));
                // Opens make, empty or keep files, so each of the 165 combinations (3 accesses, 11
                // names, 5 dispositions) starts from a new tree.
                test_support::TempFolder tree;
                tree.file("Data/Odd.txt", "old");
                // A relative link target counts from the link's own folder, so this means
                // Data/Gone.txt.
                std::filesystem::create_symlink("Gone.txt", tree.path("Data/Link.txt"));
                const std::string reached = tree.path(name.on_disk);
                // Taken before the open, which may make the file. For the link this looks at the
                // missing target, so it is false there.
                const bool existed = std::filesystem::exists(reached);
                // Truncating without writing is refused before the name is looked at.
                const bool refused = disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE);
                // The refusal goes before every row of the table: with GENERIC_READ alone, even a
                // missing name answers ERROR_INVALID_PARAMETER.
                const DWORD error = refused ? ERROR_INVALID_PARAMETER : name.errors[d];
                SetLastError(ERROR_INVALID_FUNCTION);
                HANDLE file = CreateFileA((tree.path() + "/" + name.asked).c_str(), access, FILE_SHARE_READ,
                                          nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
                EXPECT_EQ(GetLastError(), error);
                const bool opened = error == ok || error == had;
                EXPECT_EQ(file != INVALID_HANDLE_VALUE, opened);
                if (file != INVALID_HANDLE_VALUE)
                    EXPECT_TRUE(CloseHandle(file));
                // These two empty an existing file; OPEN_EXISTING and OPEN_ALWAYS leave its
                // content alone.
                const bool emptied = disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING;
                if (!existed) {
                    EXPECT_EQ(std::filesystem::exists(reached), opened) << "made only when opened";
                    if (opened)
                        EXPECT_EQ(test_support::read_file(reached), "");
                } else if (std::filesystem::is_regular_file(reached)) {
                    // Both conditions are needed. CREATE_ALWAYS on Data/Odd.txt opens and leaves
                    // "", but on Data/Odd.txt/ it is refused, and the file must still hold "old".
                    // Folders do not reach this check.
                    EXPECT_EQ(test_support::read_file(reached), opened && emptied ? "" : "old");
                }
            }
        }
    }
}

TEST(FileOperations, AttributesTimesMoveDeleteAndFolders) {
    test_support::TempFolder tree;
    tree.file("Saves/profiles.dat", "abc");
    EXPECT_EQ(GetFileAttributesA(tree.path("saves").c_str()) & FILE_ATTRIBUTE_DIRECTORY,
              FILE_ATTRIBUTE_DIRECTORY);
    // The whole value is compared here, not one bit as for the folder above: a plain file has no
    // attribute but NORMAL.
    EXPECT_EQ(GetFileAttributesA(tree.path("saves/PROFILES.dat").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesA(tree.path("saves/none.dat").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(GetFileAttributesA(tree.path("nofolder/none.dat").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

    WIN32_FILE_ATTRIBUTE_DATA info{};
    ASSERT_TRUE(GetFileAttributesExA(tree.path("saves/profiles.dat").c_str(), GetFileExInfoStandard, &info));
    EXPECT_EQ(info.nFileSizeLow, 3u);
    // The time has to be the same whether asked for here or through the attribute call, in any
    // spelling of the path.
    const std::uint64_t written = platform::file_write_time(tree.path("SAVES/profiles.dat"));
    EXPECT_EQ(written, platform::to_u64(info.ftLastWriteTime));
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    EXPECT_LE(written, platform::to_u64(now));
    // File times count steps of 100 nanoseconds, 10,000,000 to the second, so ten minutes are 600
    // times that, 6,000,000,000. This is more than 32 bits hold, hence the ull.
    EXPECT_GT(written + 600ull * 10'000'000, platform::to_u64(now)) << "written within the last ten minutes";
    // Zero stands for a file that is not there.
    EXPECT_EQ(platform::file_write_time(tree.path("missing")), 0u);

    // Move: refuses an existing target, replaces with the flag, keeps the new spelling.
    tree.file("Saves/other.dat", "zz");
    // OTHER.dat is not on disk in that spelling, but it resolves to other.dat, so the move counts
    // as one onto an existing file.
    EXPECT_FALSE(MoveFileA(tree.path("saves/profiles.dat").c_str(), tree.path("saves/OTHER.dat").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(MoveFileExA(tree.path("saves/profiles.dat").c_str(), tree.path("saves/other.dat").c_str(),
                            MOVEFILE_REPLACE_EXISTING));
    // Only the existing part of the target is matched to the disk: "saves" becomes Saves, while
    // the new last name keeps the caller's capital P.
    EXPECT_TRUE(
        MoveFileA(tree.path("saves/other.dat").c_str(), tree.path("saves/Profiles.prev.dat").c_str()));
    EXPECT_TRUE(std::filesystem::exists(tree.path("Saves/Profiles.prev.dat")));
    EXPECT_TRUE(
        CopyFileA(tree.path("saves/profiles.prev.dat").c_str(), tree.path("saves/copy.dat").c_str(), TRUE));
    EXPECT_FALSE(
        CopyFileA(tree.path("saves/profiles.prev.dat").c_str(), tree.path("saves/copy.dat").c_str(), TRUE));
    // A copy onto an existing file answers another code than the move above, which gave
    // ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(DeleteFileA(tree.path("SAVES/COPY.DAT").c_str()));
    EXPECT_FALSE(DeleteFileA(tree.path("saves/copy.dat").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // Folders.
    EXPECT_FALSE(CreateDirectoryA(tree.path("saves").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // CreateDirectoryA makes one level only, so the missing parent "a" is an error; create_folders
    // below makes Deep and er in one call.
    EXPECT_FALSE(CreateDirectoryA(tree.path("a/b").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(platform::create_folders(tree.path("SAVES/Deep/er")));
    // Checked in the disk's spelling: the new folders must go into the existing Saves, not into a
    // second folder called SAVES.
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("Saves/Deep/er")));
    // Deep still holds er, so it is refused, and nothing below it is removed.
    EXPECT_FALSE(RemoveDirectoryA(tree.path("saves/deep").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    EXPECT_TRUE(RemoveDirectoryA(tree.path("saves/deep/ER").c_str()));
    // A file stands in the middle of the path, so no folder can be made below it.
    EXPECT_FALSE(platform::create_folders(tree.path("saves/profiles.prev.dat/sub")));
}

// The test program has to be built under the name platform_tests, which the first checks expect.
// The rest points the environment at a temporary tree and checks which folder each variable leads
// to.
TEST(Folders, ProgramTempAndUserFolders) {
    const std::string exe = platform::program_path();
    EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "platform_tests");
    EXPECT_EQ(platform::program_folder() + "platform_tests", exe);
    char buffer[MAX_PATH];
    // The length returned leaves out the closing null.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buffer, MAX_PATH), exe.size());
    EXPECT_EQ(std::string(buffer), exe);
    char tiny[4];
    // When the path does not fit, the answer is the buffer's size, 4, and the buffer holds the
    // first 3 characters and a null.
    EXPECT_EQ(GetModuleFileNameA(nullptr, tiny, 4), 4u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::strlen(tiny), 3u);

    EXPECT_EQ(platform::temp_folder().back(), '/');
    EXPECT_EQ(GetTempPathA(MAX_PATH, buffer), platform::temp_folder().size());
    // One more than the length returned on success, as the size needed counts the closing null.
    EXPECT_EQ(GetTempPathA(1, buffer), platform::temp_folder().size() + 1) << "the size needed";

    test_support::TempFolder tree;
    // Copied into a string because setenv may make the pointer from getenv invalid. The flag
    // beside it tells an unset variable from an empty one, so that it can be unset again at the
    // end.
    const std::string saved_data = getenv("XDG_DATA_HOME") ? getenv("XDG_DATA_HOME") : "";
    const bool had_data = getenv("XDG_DATA_HOME") != nullptr;
    setenv("XDG_DATA_HOME", tree.path("data").c_str(), 1);
    EXPECT_EQ(platform::user_data_folder(), tree.path("data"));
    // The test has not made this folder; the last argument, TRUE, asks the call to make it, which
    // is checked two lines below.
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, buffer, CSIDL_APPDATA, TRUE));
    EXPECT_EQ(std::string(buffer), tree.path("data"));
    EXPECT_TRUE(std::filesystem::is_directory(tree.path("data")));
    // A relative value is ignored, and the folder below HOME is used instead.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    const std::string saved_home = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", tree.path("home").c_str(), 1);
    EXPECT_EQ(platform::user_data_folder(), tree.path("home") + "/.local/share");
    // The logs' folder and the cache folder: the variable when it is absolute, else below the home.
    const struct {
        const char* variable;
        std::string (*folder)();
        const char* below_home;
    } kinds[] = {{"XDG_STATE_HOME", platform::user_state_folder, "/.local/state"},
                 {"XDG_CACHE_HOME", platform::user_cache_folder, "/.cache"}};
    for (const auto& kind : kinds) {
        const std::string saved = getenv(kind.variable) ? getenv(kind.variable) : "";
        const bool had = getenv(kind.variable) != nullptr;
        // Each variable is tried unset, relative and absolute. The first two lead below HOME,
        // which still points into the tree here; the absolute one is used as it is, less its
        // trailing slash. The first row names its type because the list's element type is taken
        // from it.
        for (const auto& [value, folder] :
             {std::pair<const char*, std::string>{nullptr, tree.path("home") + kind.below_home},
              {"relative/ignored", tree.path("home") + kind.below_home},
              {"/var/kept/x/", "/var/kept/x"}}) {
            if (value)
                setenv(kind.variable, value, 1);
            else
                unsetenv(kind.variable);
            EXPECT_EQ(kind.folder(), folder) << kind.variable << "=" << (value ? value : "unset");
        }
        // Put back before the next variable is tried, by its own flag, so an unset variable does
        // not come back as an empty one.
        if (had)
            setenv(kind.variable, saved.c_str(), 1);
        else
            unsetenv(kind.variable);
    }
    setenv("HOME", saved_home.c_str(), 1);
    if (had_data)
        setenv("XDG_DATA_HOME", saved_data.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}
