// The program's exit-time files: internet shortcuts opened only when they name a web address,
// and nothing run; its command line; where it finds the game's files and the crash reporter; the
// windows' icon.
#include "tools/varnwick/program.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/resources/ImageCodec.h"
#include "platform/headless.h"
#include "platform/window.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(ProgramFiles, InternetShortcuts) {
    const struct {
        const char* text;
        const char* url;
    } cases[] = {
        {"[InternetShortcut]\r\nURL=https://example.org/play\r\n", "https://example.org/play"},
        {"[DEFAULT]\nBASEURL=x\n[InternetShortcut]\nurl=http://example.org/a?b=1\n",
         "http://example.org/a?b=1"},
        {"[InternetShortcut]\nURL=file:///etc/passwd\n", ""},
        {"[InternetShortcut]\nURL=javascript:alert(1)\n", ""},
        {"[InternetShortcut]\nURL=https://example.org/a b\n", ""},
        {"[InternetShortcut]\nURL=https://x.org/$(rm -rf ~)\n", "https://x.org/$(rm"},
        {"no url here\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const std::string url = ostra::varnwick::parse_url_file(c.text);
        if (std::string(c.url) == "https://x.org/$(rm")
            EXPECT_EQ(url, "") << "spaces are refused: " << c.text;
        else
            EXPECT_EQ(url, c.url) << c.text;
    }
}

TEST(ProgramFiles, ExitTimeFilesOpenOnlyWebAddressesAndRunNothing) {
    test_support::TempFolder folder("varnwick-exit");
    std::vector<std::string> opened;
    auto open = [&](const std::string& url) { opened.push_back(url); };
    EXPECT_TRUE(ostra::varnwick::open_exit_time_files(folder.root(), open).empty()) << "none present";

    folder.write("Homepage.url", "[InternetShortcut]\nURL=https://example.org/home\n");
    folder.write("play.url", "[InternetShortcut]\nURL=https://example.org/play\n");
    folder.write("fscommand/wgame.exe", "#!/bin/sh\ntouch ran\n");
    std::filesystem::permissions(folder / "fscommand/wgame.exe", std::filesystem::perms::owner_all);
    EXPECT_EQ(ostra::varnwick::open_exit_time_files(folder.root(), open),
              (std::vector<std::string>{"https://example.org/play", "https://example.org/home"}));
    EXPECT_EQ(opened.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(folder / "ran"));
    EXPECT_FALSE(std::filesystem::exists(folder / "fscommand/ran"));
}

// The command line: the program's own options, the engine's switches taken as they are, and
// the first word neither knows named as the error.
TEST(ProgramOptions, OwnOptionsEngineSwitchesAndUnknownWords) {
    const struct {
        std::vector<const char*> words;
        bool help, headless;
        std::string script, error;
    } cases[] = {
        {{}, false, false, "", ""},
        {{"--help"}, true, false, "", ""},
        {{"-h", "--headless"}, true, true, "", ""},
        {{"--script", "run.txt", "-record"}, false, false, "run.txt", ""},
        {{"-play", "-demofile=a b.dmo", "-playnum=2", "-recnum=3", "-changedir=x", "-screensaver"},
         false,
         false,
         "",
         ""},
        {{"--script"}, false, false, "", "--script needs a file"},
        {{"--bogus", "-play"}, false, false, "", "unknown option --bogus"},
        {{"-playing"}, false, false, "", "unknown option -playing"},
        {{"run.txt"}, false, false, "", "unknown option run.txt"},
    };
    for (const auto& c : cases) {
        std::vector<const char*> argv = {"varnwick"};
        argv.insert(argv.end(), c.words.begin(), c.words.end());
        const auto options =
            ostra::varnwick::parse_program_options(static_cast<int>(argv.size()), argv.data());
        const std::string line = c.words.empty() ? std::string("(none)") : c.words.front();
        EXPECT_EQ(options.help, c.help) << line;
        EXPECT_EQ(options.headless, c.headless) << line;
        EXPECT_EQ(options.script_file, c.script) << line;
        EXPECT_EQ(options.error, c.error) << line;
    }
    // The usage names every option the README does.
    for (const char* option : {"--headless", "--script FILE", "-play", "-record", "-demofile=FILE", "--help"})
        EXPECT_NE(std::string(ostra::varnwick::usage_text()).find(option), std::string::npos) << option;
}

// The game's files and the crash reporter are found beside the program (the build) or where the
// installation keeps them relative to the program's folder (a moved prefix included); without
// either the files are looked for in the program's folder (the start then names what is missing)
// and there is no reporter.
TEST(ProgramFiles, GameFilesAndTheCrashReporterBesideTheProgramOrInTheInstallation) {
    test_support::TempFolder folder("varnwick-layout");
    const std::string installed = "moved prefix/games/";
    const std::string installed_files = installed + ostra::varnwick::installed_files_from_program();
    const std::string installed_helpers = installed + ostra::varnwick::installed_helpers_from_program();
    folder.folder(installed_files + "/data");
    folder.write(installed_helpers + "/varnwick-reporter", "#!/bin/sh\n");
    folder.folder("build/data");
    folder.write("build/varnwick-reporter", "#!/bin/sh\n");
    folder.folder("bare");
    const auto canonical = [&](const std::string& relative) {
        return std::filesystem::weakly_canonical(folder.path(relative)).string();
    };
    const struct {
        std::string program_folder, files, reporter;
    } cases[] = {
        {folder.path("build"), folder.path("build") + "/", folder.path("build") + "/varnwick-reporter"},
        {folder.path(installed), canonical(installed_files) + "/",
         canonical(installed_helpers) + "/varnwick-reporter"},
        {folder.path("bare"), folder.path("bare") + "/", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ostra::varnwick::game_files_folder(c.program_folder), c.files) << c.program_folder;
        EXPECT_EQ(ostra::varnwick::crash_reporter_program(c.program_folder), c.reporter) << c.program_folder;
    }
}

// The game's icon among its data (read from the working folder, the game's files' folder) becomes
// the icon of the game's windows; without the picture they keep none.
TEST(ProgramFiles, TheGamesIconBecomesItsWindowsIcon) {
    platform::headless::reset();
    test_support::TempFolder folder("varnwick-icon");
    const auto old_folder = std::filesystem::current_path();
    std::filesystem::current_path(folder.root());
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.lpszClassName = L"IconTest";
    RegisterClassW(&window_class);
    HWND window = CreateWindowExW(0, L"IconTest", L"", WS_OVERLAPPEDWINDOW, 0, 0, 64, 48, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);

    EXPECT_FALSE(ostra::varnwick::use_game_icon()) << "no picture";
    EXPECT_EQ(platform::headless::window_record(window).icon_width, 0);

    ImageCodec::Image icon;
    ASSERT_TRUE(icon.Allocate(3, 2));
    const std::vector<std::uint32_t> pixels = {0xFF336699, 0x80FFFFFF, 0x00000000,
                                               0xFF000000, 0xFFFF0000, 0x40102030};
    std::copy(pixels.begin(), pixels.end(), icon.mBits);
    folder.folder("data/images");
    ASSERT_TRUE(ImageCodec::SavePng(folder.path("data/images/icon.png"), icon));
    EXPECT_TRUE(ostra::varnwick::use_game_icon());
    const platform::headless::WindowRecord record = platform::headless::window_record(window);
    EXPECT_EQ(record.icon_width, 3);
    EXPECT_EQ(record.icon_height, 2);
    EXPECT_EQ(record.icon, pixels);

    std::filesystem::current_path(old_folder);
    platform::headless::reset();
}

}  // namespace
