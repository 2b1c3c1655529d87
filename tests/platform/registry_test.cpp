/*
 * Exercises the Win32 registry calls over a registry kept as folders and text files, from the
 * entry points down to the parser and serialiser of the values file. The fixture points
 * XDG_CONFIG_HOME at a temporary folder before each of its tests and puts the old setting back
 * afterwards, so the registry may be used only between those two steps. In the restart test a
 * forked child writes the values and exits, and the parent then reads them back from what reached
 * the disk. Other tests look at the folder tree directly, or plant a file by hand. The last test
 * works on strings in memory and needs no fixture.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "tests/support/temp_folder.h"

namespace {

// Points the registry at a fresh folder for one test.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("XDG_CONFIG_HOME");
        had_ = old != nullptr;
        // Copied before setenv below, which may invalidate the pointer getenv returned. had_ is
        // kept apart from the text because a variable that was unset must be unset again, not set
        // to an empty string.
        if (had_)
            saved_ = old;
        setenv("XDG_CONFIG_HOME", tree_.path().c_str(), 1);
    }
    void TearDown() override {
        if (had_)
            setenv("XDG_CONFIG_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    test_support::TempFolder tree_;
    bool had_ = false;
    std::string saved_;
};

// Several levels deep, so creating it in a fresh folder has to create the parents as well.
const char kKey[] = "SOFTWARE\\Ostravel42\\Varnwick";

// Runs a function in a separate process, as a program that ends before the next one starts.
template <typename F>
void in_child_process(F f) {
    // The child works on its own copy of memory, so whatever the registry code holds there is lost
    // to the parent; only the files carry over.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        f();
        // Leaves without running exit handlers or static destructors, so the values must be on
        // disk already, and the child does not go on to run the remaining tests. A function that
        // fails calls _exit(1) itself, which the parent sees in the status.
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

TEST_F(RegistryTest, TypesAndBytesRoundTripAcrossARestart) {
    in_child_process([] {
        HKEY key = nullptr;
        DWORD disposition = 0;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, const_cast<LPSTR>("Key"), REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS ||
            disposition != REG_CREATED_NEW_KEY)
            _exit(1);
        const DWORD volume = 0x12345678;
        RegSetValueExA(key, "MusicVolume", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&volume), 4);
        RegSetValueExA(key, "DemoJumpTime", 0, REG_SZ, reinterpret_cast<const BYTE*>("12:30"), 5);  // no NUL
        // Bytes that a line-based text file with quotes and percent escapes could mangle; the name
        // below holds the same kinds of character.
        const char odd[] = {'\0', '"', '\n', '%', '\xFF', ' '};
        RegSetValueExA(key, "Odd \"name\"\n%", 0, REG_BINARY, reinterpret_cast<const BYTE*>(odd), sizeof odd);
        // A null name means the key's default value, which is read back below under the name "".
        // The size of 8 counts the seven letters and one NUL.
        RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("default\0"), 8);
        RegSetValueExA(key, "Empty", 0, REG_SZ, nullptr, 0);
        RegCloseKey(key);
    });

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\OSTRAVEL42\\varnwick", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
    };
    const DWORD volume = 0x12345678;
    const Case cases[] = {
        {"musicvolume", REG_DWORD, std::string(reinterpret_cast<const char*>(&volume), 4)},
        {"DemoJumpTime", REG_SZ, "12:30"},
        {"ODD \"NAME\"\n%", REG_BINARY, std::string("\0\"\n%\xFF ", 6)},
        {"", REG_SZ, std::string("default\0", 8)},
        {"Empty", REG_SZ, ""},
    };
    for (const Case& c : cases) {
        DWORD type = 0, size = 0;
        // Without a data buffer the call reports only the type and the size needed.
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        ASSERT_EQ(size, c.bytes.size()) << c.name;
        // One byte more than the value, filled with 0xEE, shows a write past the end. It also
        // keeps data() usable for the empty value. The size from the first call goes in again as
        // the capacity, so the fit is exact.
        std::vector<BYTE> data(size + 1, 0xEE);
        ASSERT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, data.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data.data()), size), c.bytes) << c.name;
        EXPECT_EQ(data[size], 0xEE) << "nothing written beyond the value";
    }
    EXPECT_EQ(RegSetValueExA(key, "X", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&volume), 4),
              ERROR_ACCESS_DENIED)
        << "a key opened for reading";
    RegCloseKey(key);
}

TEST_F(RegistryTest, MissingKeysValuesAndSmallBuffersGiveWin32Codes) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Nobody", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD type = 0, size = 4;
    BYTE data[4];
    EXPECT_EQ(RegQueryValueExA(key, "InProgress", nullptr, &type, data, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>("abcdef"), 7),
              ERROR_SUCCESS);
    size = 4;
    // The value has 7 bytes and the buffer 4: the call fails, but size comes back as 7 so that the
    // caller can allocate and retry. Since size is both input and output, it is set to 4 again
    // before each query that passes the buffer.
    EXPECT_EQ(RegQueryValueExA(key, "text", nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);
    EXPECT_EQ(RegQueryValueExA(key, "text", nullptr, &type, data, nullptr), ERROR_INVALID_PARAMETER);

    // Replacing keeps one value under its first spelling; deleting removes it.
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(key, "TEXT", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_SUCCESS);
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Text", nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(RegDeleteValueA(key, "text"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "text"), ERROR_FILE_NOT_FOUND);

    // Sub-keys; a key with sub-keys is not deleted.
    HKEY child = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(key, "CommonParam\\AppPos", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    RegCloseKey(child);
    // The same path in another case must find the existing key; the disposition tells the two
    // outcomes apart, as both calls succeed.
    ASSERT_EQ(RegCreateKeyExA(key, "commonparam\\apppos", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    RegCloseKey(child);
    // AppPos still exists below it, so the parent is refused; the leaf can be deleted by its path
    // from the open key.
    EXPECT_EQ(RegDeleteKeyA(key, "CommonParam"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(key, "CommonParam\\AppPos"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExA(key, "CommonParam\\AppPos", 0, KEY_READ, &child), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, &type, nullptr, &size), ERROR_INVALID_HANDLE);
    // The machine-wide root is empty and read-only here: opening a key finds nothing and creating
    // one is denied.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, KeyNamesBecomeSafeFolderNames) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "..\\a/b\\.hidden", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const DWORD v = 7;
    ASSERT_EQ(RegSetValueExA(key, "v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    // Everything stays below the registry folder.
    const std::filesystem::path root = platform::registry_folder() + "/HKEY_CURRENT_USER";
    // A leading dot becomes %2E and a slash %2F, so ".." turns into the plain name "%2E." and
    // cannot climb to the parent folder. Escaping the leading dot also keeps a key from taking the
    // name of the .values file.
    EXPECT_TRUE(std::filesystem::exists(root / "%2E." / "a%2Fb" / "%2Ehidden" / ".values"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree_.path()), {}), 1);
}

TEST_F(RegistryTest, ADamagedValuesFileIsKeptAsideNotLost) {
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExA(HKEY_CURRENT_USER, "Damaged", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const std::string file = platform::registry_folder() + "/HKEY_CURRENT_USER/Damaged/.values";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // query. "Good" is type 4, REG_DWORD, with little-endian bytes that read as 1; "Bad" has half
    // a byte.
    std::ofstream(file) << "varnwick registry 1\n\"Good\" 4 01000000\n\"Bad\" 4 0\n";
    DWORD type = 0, value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Good", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    const DWORD two = 2;
    ASSERT_EQ(RegSetValueExA(key, "New", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&two), 4),
              ERROR_SUCCESS);
    // Writing "New" replaces the values file, so by now the damaged text must have been saved
    // beside it, and "Good" must have survived the rewrite.
    EXPECT_TRUE(std::filesystem::exists(file + ".damaged"));
    size = 4;
    EXPECT_EQ(RegQueryValueExA(key, "Good", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

TEST(RegistryValuesFile, ParseRejectsDamageAndSerializeRoundTrips) {
    std::vector<platform::RegistryValue> values;
    // Each text breaks one rule: no header, a wrong header, an unquoted name, a type that is no
    // number, a digit that is not hex, a type beyond 32 bits, a percent escape cut short, and no
    // data field.
    const char* bad[] = {"",
                         "other header\n",
                         "varnwick registry 1\nnoquote 4 00\n",
                         "varnwick registry 1\n\"a\" x 00\n",
                         "varnwick registry 1\n\"a\" 4 0G\n",
                         "varnwick registry 1\n\"a\" 99999999999 00\n",
                         "varnwick registry 1\n\"a%2\" 4 00\n",
                         "varnwick registry 1\n\"a\" 4\n"};
    for (const char* text : bad) {
        values.clear();
        EXPECT_FALSE(platform::parse_registry_values(text, values)) << text;
    }
    // Explicit lengths keep the NUL bytes, at which a plain literal would be cut. The comparison
    // below goes by index, so order must survive as well.
    const std::vector<platform::RegistryValue> original{{"", REG_SZ, std::string("x\0", 2)},
                                                        {"A b", REG_DWORD, std::string("\1\0\0\0", 4)},
                                                        {"e", REG_NONE, ""}};
    values.clear();
    ASSERT_TRUE(platform::parse_registry_values(platform::serialize_registry_values(original), values));
    ASSERT_EQ(values.size(), original.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].name, original[i].name);
        EXPECT_EQ(values[i].type, original[i].type);
        EXPECT_EQ(values[i].bytes, original[i].bytes);
    }
}
