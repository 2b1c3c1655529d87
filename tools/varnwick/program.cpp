#include "tools/varnwick/program.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <typeinfo>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/foundation/path.h"
#include "base/foundation/profiler.h"
#include "base/properties/config_registry.h"
#include "base/util/CrashCatcher.h"
#include "engine/app/CrashReporterLaunch.h"
#include "engine/resources/ImageCodec.h"
#include "game/app/game_app.h"
#include "game/screens/program_screen_table.h"
#include "platform/driver_choice.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/messagebox.h"
#include "platform/shell.h"
#include "platform/signals.h"
#include "platform/window.h"

#ifndef VARNWICK_FILES_FROM_PROGRAM
#define VARNWICK_FILES_FROM_PROGRAM "../share/games/varnwick"
#endif
#ifndef VARNWICK_HELPERS_FROM_PROGRAM
#define VARNWICK_HELPERS_FROM_PROGRAM "../lib/varnwick"
#endif

namespace ostra::varnwick {

namespace {

// Where an installation keeps the game's files and its helper programs, relative to the program's
// folder (the install rule's folders seen from its program folder).
constexpr const char* kFilesFromProgram = VARNWICK_FILES_FROM_PROGRAM;
constexpr const char* kHelpersFromProgram = VARNWICK_HELPERS_FROM_PROGRAM;
constexpr const char* kCrashReporterName = "varnwick-reporter";
// The game's icon among its data, as the resource "root/common/icon" names it.
constexpr const char* kGameIcon = "data/images/icon";

bool is_web_address(const std::string& url) {
    auto starts = [&](const char* prefix) {
        const std::size_t n = std::strlen(prefix);
        if (url.size() <= n)
            return false;
        for (std::size_t i = 0; i < n; ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
                return false;
        return true;
    };
    if (!starts("http://") && !starts("https://"))
        return false;
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x21 || c == '"' || c == '\'' || c == '\\' || c == '`')
            return false;
    return true;
}

// What the program tells of its run (information, not faults).
LogChannel program_log("Varnwick.Program", kLogInfoFlag, 0);
LogChannel program_errors("Varnwick.Program", kLogErrorFlag, 0);

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

namespace {

std::string as_folder(std::string path) {
    if (!path.empty() && path.back() != '/')
        path += '/';
    return path;
}

// The program's own folder when `holds` says it holds what is looked for, else the installation's
// folder `relative` to it when that does; "" when neither does.
std::string found_from_program(const std::string& program_folder, const char* relative,
                               const std::function<bool(const std::filesystem::path&)>& holds) {
    namespace fs = std::filesystem;
    const fs::path own = program_folder.empty() ? fs::path(".") : fs::path(program_folder);
    if (holds(own))
        return as_folder(program_folder);
    std::error_code error;
    const fs::path installed = fs::weakly_canonical(own / relative, error);
    if (!error && holds(installed))
        return as_folder(installed.string());
    return std::string();
}

}  // namespace

const char* installed_files_from_program() {
    return kFilesFromProgram;
}

const char* installed_helpers_from_program() {
    return kHelpersFromProgram;
}

std::string game_files_folder(const std::string& program_folder) {
    namespace fs = std::filesystem;
    const std::string found =
        found_from_program(program_folder, kFilesFromProgram, [](const fs::path& folder) {
            std::error_code error;
            return fs::is_directory(folder / "data", error) ||
                   fs::is_regular_file(folder / "main.pak", error);
        });
    return found.empty() ? as_folder(program_folder) : found;
}

std::string crash_reporter_program(const std::string& program_folder) {
    namespace fs = std::filesystem;
    const std::string found =
        found_from_program(program_folder, kHelpersFromProgram, [](const fs::path& folder) {
            std::error_code error;
            return fs::is_regular_file(folder / kCrashReporterName, error);
        });
    return found.empty() ? std::string() : found + kCrashReporterName;
}

bool use_game_icon() {
    const std::unique_ptr<ImageCodec::Image> icon(ImageCodec::LoadImageFile(kGameIcon, true));
    return icon && platform::set_window_icon(icon->mWidth, icon->mHeight, icon->mBits);
}

const std::vector<std::string>& exit_time_files() {
    static const std::vector<std::string> files = {"play.url", "Homepage.url", "fscommand\\wgame.exe"};
    return files;
}

std::string parse_url_file(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::string section;
    std::string first_url;
    while (std::getline(lines, line)) {
        line = trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            section = line;
            continue;
        }
        if (line.size() < 4)
            continue;
        std::string key = line.substr(0, 4);
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (key != "URL=")
            continue;
        const std::string url = trim(line.substr(4));
        if (section == "[InternetShortcut]")
            return is_web_address(url) ? url : std::string();
        if (first_url.empty())
            first_url = url;
    }
    return is_web_address(first_url) ? first_url : std::string();
}

std::vector<std::string> open_exit_time_files(const std::string& folder,
                                              const std::function<void(const std::string&)>& open_url) {
    std::vector<std::string> opened;
    for (const std::string& name : exit_time_files()) {
        std::string relative = name;
        for (char& c : relative)
            if (c == '\\')
                c = '/';
        const std::filesystem::path file = std::filesystem::path(folder) / relative;
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error))
            continue;
        if (file.extension() != ".url") {
            // A program that lies in the installation is never started from here.
            program_log.record() << "Not starting " << file.string() << std::endl;
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.size() > 64 * 1024)
            continue;
        const std::string url = parse_url_file(text);
        if (url.empty()) {
            program_log.record() << "No web address in " << file.string() << std::endl;
            continue;
        }
        open_url(url);
        opened.push_back(url);
    }
    return opened;
}

namespace {

// The lowest level there is but one: every threshold then lies below every record's level.
constexpr int kLogDefaultsLevel = -2147483647;

}  // namespace

void use_program_allocator_settings() {
    constexpr int kLargestHeapBlock = 32 * 1024 * 1024;  // the most the allocator takes
    constexpr int kKeptFreeHeap = 128 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap);
    // A start fills some 13 MB of fresh memory (decoded pictures, textures, frames), and the first
    // touch of each 4 KB page is a trap into the kernel: thousands of them, the costliest part of
    // the first frame on a busy or virtual machine. The heap is grown once by a large step here and
    // the kernel asked to back it with 2 MB pages where it can, so the start traps a few hundred
    // times. The memory is only reserved: a page counts once it is touched.
    constexpr int kHeapStep = 64 * 1024 * 1024;
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    mallopt(M_TOP_PAD, kHeapStep);
    const auto heap_end = [] { return reinterpret_cast<std::uintptr_t>(sbrk(0)); };
    const std::uintptr_t from = (heap_end() + kHugePage - 1) & ~(kHugePage - 1);
    void* volatile grown = malloc(kHeapStep / 8);  // volatile: the pair is not left out
    free(grown);
    if (heap_end() > from)
        madvise(reinterpret_cast<void*>(from), heap_end() - from, MADV_HUGEPAGE);
}

const char* usage_text() {
    return "Usage: varnwick [OPTION]...\n"
           "Plays Varnwick, a shop time-management game, in a window.\n"
           "\n"
           "  --headless          run without a window (as VARNWICK_HEADLESS=1 does)\n"
           "  --script FILE       run headless on the virtual clock from a script of play;\n"
           "                      the exit status is 0 when the game ended by itself\n"
           "                      or was closed by SIGTERM or SIGINT (which it names)\n"
           "  -play               replay the last run's demo\n"
           "  -playnum=N          replay the N-th newest numbered demo\n"
           "  -record             record the run as a demo (done by default)\n"
           "  -recnum=N           record into a new numbered demo, keeping the newest N\n"
           "  -demofile=FILE      the demo file to record or replay\n"
           "  -changedir=FOLDER   read the game's data from FOLDER instead of the program's\n"
           "  -screensaver        run as a screensaver (a second copy may run)\n"
           "  -crash              report a crash at once (to try the crash reporter)\n"
           "  -h, --help          show this help and exit\n";
}

ProgramOptions parse_program_options(int argc, const char* const* argv) {
    // The engine's own switches, read again by the engine from the process's command line.
    static const char* const engine_switches[] = {"-play",     "-playnum", "-record",      "-recnum",
                                                  "-demofile", "-crash",   "-screensaver", "-changedir"};
    ProgramOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "-h" || word == "--help") {
            options.help = true;
        } else if (word == "--headless") {
            options.headless = true;
        } else if (word == "--script") {
            if (i + 1 >= argc) {
                options.error = "--script needs a file";
                return options;
            }
            options.script_file = argv[++i];
        } else {
            const std::string name = word.substr(0, word.find('='));
            bool known = false;
            for (const char* engine_switch : engine_switches)
                known = known || name == engine_switch;
            if (!known) {
                options.error = "unknown option " + word;
                return options;
            }
        }
    }
    return options;
}

namespace {

// Exit statuses besides 0 (a normal end) and the script's own.
constexpr int kExitStartFailed = -1;    // the game could not start or could not go on
constexpr int kExitBadCommandLine = 2;  // an option the program does not know, a script it cannot read

// Tells the player why the game cannot run and that the run ends: on the standard error, and in a
// window a message box as well where there is a screen to show it on (without one, the lines are
// all). A start that failed has left the players' files as they were.
void report_failure(const std::string& reason, bool started) {
    const std::string text =
        reason + (started ? "\nVarnwick cannot go on and ends."
                          : "\nVarnwick cannot start and ends; the players' files are left as they were.");
    // The log keeps the reason too: the player's report of a start that ended at once.
    program_errors.record() << text << std::endl;
    std::fprintf(stderr, "varnwick: %s\n", text.c_str());
    std::fflush(stderr);
    if (platform::chosen_backend() != platform::Backend::headless)
        platform::message_box_if_seen_utf8(text, kProductName,
                                           MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
}

}  // namespace

int run_program(int argc, char** argv) {
    use_program_allocator_settings();
    const ProgramOptions options = parse_program_options(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "varnwick: %s\n%s", options.error.c_str(), usage_text());
        return kExitBadCommandLine;
    }
    if (options.help) {
        std::fputs(usage_text(), stdout);
        return 0;
    }
    std::ifstream script;
    if (!options.script_file.empty()) {
        script.open(options.script_file);
        if (!script) {
            std::fprintf(stderr, "varnwick: cannot read the script %s: %s\n", options.script_file.c_str(),
                         std::strerror(errno));
            return kExitBadCommandLine;
        }
        // A scripted run is headless and runs on the virtual clock, one frame per step.
        setenv("VARNWICK_HEADLESS", "1", 1);
        platform::headless::use_virtual_clock(true, 100000);
    }
    if (options.headless)
        setenv("VARNWICK_HEADLESS", "1", 1);
    // SIGTERM and SIGINT close the game as its window's close button does; caught before the
    // window system starts, so that it keeps these handlers.
    platform::catch_stop_signals();
    // A crash from here on is reported: the catcher writes the report and has the application
    // start the crash reporter, which shows it.
    Lark::CrashCatcher::Instance();

    // Every record is off from here on: the log settings among the game's files
    // ("varnwick.log.ini", read at the first record) switch on what is logged, and without them
    // nothing is. Set before anything can write a record (the profiler's first scope may already
    // tell of a refused priority), so that the settings read at that record are not switched off
    // again.
    set_log_defaults(kLogErrorFlag | kLogWarningFlag | kLogInfoFlag, kLogDefaultsLevel);

    // The game's files are found from the program's own place and become the working folder, so
    // that they are found from wherever the program was started. They are only read: the logs go
    // to the user's state folder, each session's log started afresh (the last one kept as
    // "varnwick.prev.log") whether or not it records anything, once its start has got going. Until
    // then the log is held: a start that fails adds its records to the last session's log (its
    // errors and warnings at once, so that a start killed leaves them there too) and leaves the
    // logs where they are.
    std::string folder;
    PathBuffer module;
    if (module_file_name(module) > 0)
        folder = std::filesystem::path(module.str()).parent_path().string();
    const std::string files = game_files_folder(folder);
    Lark::SetCrashReporterProgram(crash_reporter_program(folder));
    set_log_settings_folder(files);
    set_log_folder(platform::user_state_folder() + "/" + kUserFolderName + "/");
    hold_default_log();
    if (!files.empty()) {
        std::error_code error;
        std::filesystem::current_path(files, error);
    }

    ProfileScope scope("Main");
    program_log.record() << "Program folder: " << folder << std::endl;
    program_log.record() << "Game files: " << files << ", logs: " << log_folder() << std::endl;

    // Every screen of the game, built here once: the application's screens open one another
    // and the campaign's through this table.
    auto app = std::make_unique<GameApp>(gui::program_screen_table());
    app->mProgramFolder = files;
    // An installation's files (found away from the program) stay as installed, even where this
    // user could write them; beside the program (the build) the property files are written back.
    if (!files.empty() && files != as_folder(folder))
        app->keep_property_files_in_memory();
    if (!options.script_file.empty()) {
        app->accept_parameter("--script");
        app->accept_parameter(options.script_file);
    }
    int script_result = 0;
    // Until the window is made the start can still fail; a start that fails leaves the player's
    // files as they were (GameApp::abandon_start).
    bool started = false;
    try {
        app->Init();
        if (!use_game_icon())
            program_log.record() << "No window icon: " << kGameIcon << " cannot be read" << std::endl;
        app->MakeWindow();
        if (!app->GetWindow() && !app->ended_by_failure()) {
            // The window system has said why (no display, as a rule) on the standard error and in
            // the log; the game cannot be played without a window.
            program_errors.record() << "The game's window could not be made: the run ends." << std::endl;
            app->abandon_start();
            app.reset();
            return kExitStartFailed;
        }
        started = !app->ended_by_failure();
        if (started) {
            // From here on the run keeps what it writes: its log, its settings, its load times.
            start_default_log();
            app->BeginRun();
        }
        if (options.script_file.empty())
            app->Start();
        else
            script_result = run_script(*app, script, std::cout);
    } catch (const std::exception& failure) {
        report_failure(failure.what(), started);
        if (!started)
            app->abandon_start();
        app.reset();
        return kExitStartFailed;
    }
    if (app->ended_by_failure() && !started)
        app->abandon_start();
    if (app->ended_by_failure()) {
        app.reset();
        return kExitStartFailed;
    }
    lark::ConfigRegistry::user().set_bool("screen/@full_screen", !app->windowed());
    app.reset();
    open_exit_time_files(files.empty() ? std::string(".") : files,
                         [](const std::string& url) { platform::open_url(url); });
    return script_result;
}

}  // namespace ostra::varnwick
