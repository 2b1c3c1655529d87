// The program's exit-time files: internet shortcuts opened only when they name a web address,
// and nothing run; its command line.
#include "tools/varnwick/program.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
