/*
 * Checks small Windows-style services of the platform layer: GUIDs, system information, opening
 * documents and message boxes. The last two rely on the headless backend, which records what would
 * have been opened or shown and answers message boxes by itself. That record is shared by the
 * whole process, so those tests first assert that the backend is in use and reset it, then make
 * the Win32 calls, and finally read the record back in order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "platform/driver_choice.h"
#include "platform/headless.h"
#include "platform/messagebox.h"
#include "platform/shell.h"
#include "platform/threads.h"
#include "tests/support/temp_folder.h"

namespace {
// True when the text has the shape {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} in upper-case hex.
bool guid_shaped(const std::string& text) {
    const std::string shape = "{HHHHHHHH-HHHH-HHHH-HHHH-HHHHHHHHHHHH}";
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        // At an H a hex digit is needed, and lower case fails; anywhere else the character must
        // equal the one in the shape.
        if (shape[i] == 'H' ? !hex : c != shape[i])
            return false;
    }
    return true;
}
}  // namespace

TEST(Guid, RandomVersionFourInUpperCaseText) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const GUID guid = platform::new_guid();
        // The top four bits of Data3 hold the version, and the top two bits of Data4[0] must be
        // binary 10, the variant.
        EXPECT_EQ(guid.Data3 >> 12, 4);
        EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);
        const std::string text = platform::guid_text(guid);
        EXPECT_TRUE(guid_shaped(text)) << text;
        // One brace, eight digits, a dash, four digits and a dash come first, so index 15 is the
        // first digit of Data3.
        EXPECT_EQ(text[15], '4') << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 100u);
    // Leading zeros must stay (0A0B, 0F), and Data4 is split by a dash after its second byte.
    const GUID fixed{0x0123ABCD, 0x0A0B, 0x4C0D, {0x8E, 0x0F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
    EXPECT_EQ(platform::guid_text(fixed), "{0123ABCD-0A0B-4C0D-8E0F-102132435465}");
}

TEST(SystemFacts, VersionIsNtSixOneAndSizesAreChecked) {
    OSVERSIONINFOA basic{};
    basic.dwOSVersionInfoSize = sizeof basic;
    ASSERT_TRUE(GetVersionExA(&basic));
    EXPECT_EQ(basic.dwMajorVersion, 6u);
    EXPECT_EQ(basic.dwMinorVersion, 1u);
    EXPECT_EQ(basic.dwPlatformId, VER_PLATFORM_WIN32_NT);
    // Callers pass these sizes in the structure, so the layout must match Windows: five 4-byte
    // fields and 128 characters make 148, and the extended form adds three 2-byte and two 1-byte
    // fields.
    EXPECT_EQ(sizeof(OSVERSIONINFOA), 148u);
    EXPECT_EQ(sizeof(OSVERSIONINFOEXA), 156u);
    OSVERSIONINFOEXA extended{};
    extended.dwOSVersionInfoSize = sizeof extended;
    // Both forms go through one pointer type; the size field tells the call which one it was
    // given. A size that fits neither, such as 12 below, is refused.
    ASSERT_TRUE(GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&extended)));
    EXPECT_EQ(extended.wServicePackMajor, 1);
    OSVERSIONINFOA wrong{};
    wrong.dwOSVersionInfoSize = 12;
    EXPECT_FALSE(GetVersionExA(&wrong));

    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    ASSERT_TRUE(GlobalMemoryStatusEx(&memory));
    EXPECT_GT(memory.ullTotalPhys, 0u);
    // The real figures differ between machines, so only relations that must hold are checked.
    EXPECT_LE(memory.ullAvailPhys, memory.ullTotalPhys);
    EXPECT_LE(memory.dwMemoryLoad, 100u);
    const platform::ProcessMemory process = platform::process_memory();
    EXPECT_GT(process.working_set, 0u);
    EXPECT_GE(process.peak_working_set, process.working_set);

    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    EXPECT_EQ(info.dwNumberOfProcessors, platform::processor_count());
    EXPECT_GE(info.dwPageSize, 4096u);
    EXPECT_FALSE(IsDebuggerPresent());
    DebugBreak();  // without a debugger: nothing happens
}

// Only web and mail addresses reach the desktop's handler, directly or through an internet
// shortcut; other schemes and local files are refused, since the handler would open or run them.
TEST(Shell, OnlyWebAndMailAddressesAreOpened) {
    // Has to stop the test before the first call: with another backend the addresses below would
    // go to the real desktop.
    ASSERT_EQ(platform::chosen_backend(), platform::Backend::headless);
    platform::headless::reset();
    test_support::TempFolder tree;
    tree.file("Homepage.url", "[InternetShortcut]\r\nURL=https://example.org/shop\r\n");
    tree.file("local.url", "[InternetShortcut]\r\nURL=file:///etc/passwd\r\n");
    tree.file("-readme.txt", "x");
    // ShellExecuteA returns a number dressed as a handle: above 32 is success, anything else an
    // error code.
    const auto code = [](HINSTANCE h) { return reinterpret_cast<std::uintptr_t>(h); };
    const std::uintptr_t refused = SE_ERR_NOASSOC;
    const std::uintptr_t missing = ERROR_FILE_NOT_FOUND;
    const std::string folder = tree.path();
    struct Case {
        const char* verb;
        std::string file;
        const char* folder;
        std::uintptr_t answer;  // 0: opened (above 32)
    };
    // The shortcuts are judged by the address inside them, and homepage.URL must find Homepage.url
    // despite the case. A shortcut that does not exist gives "not found" rather than a refusal,
    // and a verb such as print is refused even for a web address.
    const Case cases[] = {
        {"open", "https://example.org/a b", nullptr, 0},   {nullptr, "HTTP://example.org/", nullptr, 0},
        {"open", "mailto:shop@example.org", nullptr, 0},   {nullptr, tree.path("homepage.URL"), nullptr, 0},
        {"open", "file:///etc/passwd", nullptr, refused},  {"open", "javascript:alert(1)", nullptr, refused},
        {"open", "ftp://example.org/x", nullptr, refused}, {"open", "/etc/passwd", nullptr, refused},
        {"open", "-readme.txt", folder.c_str(), refused},  {"open", tree.path("local.url"), nullptr, refused},
        {"open", tree.path("play.url"), nullptr, missing}, {"print", "https://example.org", nullptr, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::uintptr_t answer =
            code(ShellExecuteA(nullptr, c.verb, c.file.c_str(), nullptr, c.folder, SW_SHOW));
        if (c.answer == 0)
            EXPECT_GT(answer, 32u);
        else
            EXPECT_EQ(answer, c.answer);
    }
    // Only the four accepted calls left an entry, and the shortcut is listed by its target, not
    // its path.
    EXPECT_EQ(platform::headless::opened_documents(),
              (std::vector<std::string>{"https://example.org/a b", "HTTP://example.org/",
                                        "mailto:shop@example.org", "https://example.org/shop"}));
    EXPECT_FALSE(platform::open_url("file:///etc/passwd"));
    EXPECT_TRUE(platform::open_url("https://example.org/"));
}

TEST(MessageBoxes, HeadlessBoxesAnswerFromTheScriptOrTheDefaultButton) {
    ASSERT_EQ(platform::chosen_backend(), platform::Backend::headless);
    platform::headless::reset();
    struct Case {
        UINT type;
        int answer;
    };
    // Without a script the default button answers, counted from the left: MB_DEFBUTTON2 on Yes,
    // No, Cancel gives No.
    const Case defaults[] = {
        {MB_OK | MB_ICONERROR, IDOK},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR, IDABORT},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDIGNORE},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, IDNO},
        {MB_RETRYCANCEL, IDRETRY},
        {MB_YESNO | MB_DEFBUTTON4, IDYES},  // no fourth button: the first
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
    };
    for (const Case& c : defaults)
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.answer) << c.type;

    // Clears the boxes recorded by the loop above, which would otherwise be counted in
    // shown.size() below.
    platform::headless::reset();
    platform::headless::push_message_box_answer(IDRETRY);
    EXPECT_EQ(MessageBoxA(nullptr, "\xCE\xF8\xE8\xE1\xEA\xE0", "Assertion", MB_ABORTRETRYIGNORE), IDRETRY);
    EXPECT_EQ(MessageBoxW(nullptr, L"wide", L"FATAL ERROR", MB_OK), IDOK) << "script used up: default";
    const auto shown = platform::headless::shown_message_boxes();
    // The narrow and the wide call add to the same list, with both texts held as UTF-8, so the six
    // bytes passed in come back as twelve.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0")
        << "windows-1251 shown as UTF-8";
    EXPECT_EQ(shown[0].caption, "Assertion");
    EXPECT_EQ(shown[0].answer, IDRETRY);
    EXPECT_EQ(shown[1].caption, "FATAL ERROR");
}
