/*
 * Runs the program from its arguments to its exit code, either through the application's own Start
 * or by a text script that drives it frame by frame. run_program sets up the allocator, clock, log
 * and working folder before it creates the GameApp, since the application depends on them. In a
 * scripted run, run_script feeds input and steps the application, and its result becomes the exit
 * code. After a run without an exception the screen mode is stored, the application is destroyed,
 * and the web shortcuts in the program folder are opened.
 */
#include "Gui/app/program.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <typeinfo>
#include <vector>

#include <malloc.h>
#include <unistd.h>

#include "Gui/app/game_app.h"
#include "Gui/app/screen_system.h"
#include "Gui/app/session_controller.h"
#include "Gui/screens/screens_context.h"
#include "ostra/exception.h"
#include "ostra/lark/gui/logo_screen.h"
#include "ostra/log.h"
#include "ostra/path.h"
#include "ostra/profiler.h"
#include "ostra/properties/config_registry.h"
#include "platform/headless.h"
#include "platform/shell.h"
#include "platform/window.h"

namespace ostra::varnwick {

namespace {

// Accepts http and https addresses with something after the prefix; a bare prefix fails on the
// size test. The prefix is compared without regard to case, so the literals passed to starts must
// be lower case.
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
    // Rejects control characters, spaces, quotes, backslashes and backticks anywhere in the
    // address. The cast keeps bytes of 0x80 and above from counting as negative and so as below
    // 0x21.
    for (char c : url)
        if (static_cast<unsigned char>(c) < 0x21 || c == '"' || c == '\'' || c == '\\' || c == '`')
            return false;
    return true;
}

std::string trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

}  // namespace

// Paths relative to the program folder, in the order they are tried. They are written with
// backslashes, which open_exit_time_files converts.
const std::vector<std::string>& exit_time_files() {
    static const std::vector<std::string> files = {"play.url", "Homepage.url", "fscommand\\wgame.exe"};
    return files;
}

// Picks the address by section: the first URL line under [InternetShortcut] decides the result at
// once, even if its value is rejected and the answer is empty. If there is no such line, the first
// non-empty URL found elsewhere is used. The key matches in any case, the section name exactly.
std::string parse_url_file(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::string section;
    std::string first_url;
    while (std::getline(lines, line)) {
        // Trimming also removes the carriage return that getline leaves on lines with Windows
        // endings.
        line = trim(line);
        if (line.empty())
            continue;
        if (line.front() == '[') {
            section = line;
            continue;
        }
        if (line.size() < 4)
            continue;
        // The key and its equals sign are compared as four characters, so "url=" matches and "URL
        // =" does not.
        std::string key = line.substr(0, 4);
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (key != "URL=")
            continue;
        const std::string url = trim(line.substr(4));
        if (section == "[InternetShortcut]")
            return is_web_address(url) ? url : std::string();
        // An empty value does not occupy the fallback, so a later line can still fill it; a
        // non-empty one does, even if it is no web address.
        if (first_url.empty())
            first_url = url;
    }
    return is_web_address(first_url) ? first_url : std::string();
}

// Returns the addresses handed to open_url, in list order. A file that is missing, too large or
// without an address is skipped and the others are still tried.
std::vector<std::string> open_exit_time_files(const std::string& folder,
                                              const std::function<void(const std::string&)>& open_url) {
    std::vector<std::string> opened;
    for (const std::string& name : exit_time_files()) {
        std::string relative = name;
        // On a POSIX system a backslash is an ordinary file name character, so the folder part
        // would not be found without this.
        for (char& c : relative)
            if (c == '\\')
                c = '/';
        const std::filesystem::path file = std::filesystem::path(folder) / relative;
        std::error_code error;
        // The overload with an error code does not throw, so a missing or unreachable file simply
        // counts as not regular.
        if (!std::filesystem::is_regular_file(file, error))
            continue;
        if (file.extension() != ".url") {
            // A program that lies in the installation is never started from here.
            ostra::anonymous_log0.record() << "Not starting " << file.string() << std::endl;
            continue;
        }
        std::ifstream in(file, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // 65536 bytes still pass; a larger file is skipped without a log entry.
        if (text.size() > 64 * 1024)
            continue;
        const std::string url = parse_url_file(text);
        if (url.empty()) {
            ostra::anonymous_log0.record() << "No web address in " << file.string() << std::endl;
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

// One step of the scripted run: the virtual clock moves by one frame period, then the
// application runs its update step (messages, updates, drawing).
void scripted_step(GameApp& app) {
    if (app.IsShuttingDown())
        return;
    // Frame time times 1000, rounded to the nearest whole number by adding 0.5: 0.0167 gives 16.7,
    // then 17.2, and is cut to 17.
    platform::headless::advance_virtual_clock(static_cast<DWORD>(app.GetFrameTime() * 1000 + 0.5));
    app.UpdateApp();
}

std::string top_screen_name(GameApp& app) {
    gui::ScreenSystem* screens = app.game_screens();
    if (!screens || screens->stack_empty())
        return "none";
    // typeid on a reference to a polymorphic object gives the class of the actual screen, not of
    // the base.
    screens::Screen& top = *screens->top_screen();
    std::string name = typeid(top).name();
    // The class name without its namespaces and length prefixes, as the log shows it.
    std::string plain;
    // Walks a mangled name in which a length precedes each part; plain is overwritten each time,
    // so the last part remains. "N5ostra8varnwick7screens6ScreenE" passes ostra, varnwick and
    // screens and ends with "Screen".
    for (std::size_t i = 0; i < name.size();) {
        if (std::isdigit(static_cast<unsigned char>(name[i]))) {
            std::size_t length = 0;
            while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])))
                length = length * 10 + static_cast<std::size_t>(name[i++] - '0');
            plain = name.substr(i, length);
            i += length;
        } else {
            ++i;
        }
    }
    return plain.empty() ? name : plain;
}

}  // namespace

// Executes one command per line and ends early when the application shuts down. Results: 0 the
// game ended, 2 unknown command, 4 the script ran out while the game runs, 5 no screenshot, 6 the
// awaited screen did not come. Blank lines and lines starting with # are skipped but counted, so
// reported line numbers match the script.
int run_script(GameApp& app, std::istream& script, std::ostream& out) {
    // The window is shown (as the main loop's start does) and has the focus, so scripted input
    // goes to it as to the window a player works in.
    if (HWND window = app.GetWindow()) {
        ShowWindow(window, SW_SHOW);
        platform::headless::focus(window);
    }
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command[0] == '#')
            continue;
        // Fetched again for each command, so a window replaced by an earlier command is not used.
        HWND window = app.GetWindow();
        if (command == "steps") {
            int count = 0;
            // A missing or unreadable number leaves count at 0, and no step is run.
            words >> count;
            for (int i = 0; i < count && !app.IsShuttingDown(); ++i)
                scripted_step(app);
        } else if (command == "click") {
            int x = 0, y = 0;
            words >> x >> y;
            // Move, press and release are followed by a step each, so the application sees them in
            // three separate frames.
            platform::headless::mouse_move(window, x, y);
            scripted_step(app);
            platform::headless::mouse_down(window, platform::headless::Button::left, x, y);
            scripted_step(app);
            platform::headless::mouse_up(window, platform::headless::Button::left, x, y);
            scripted_step(app);
        } else if (command == "key") {
            // "key VK" presses and releases one key; "key 17 121" holds the first keys (Ctrl)
            // while the last is pressed, and lets them go in reverse order.
            std::vector<unsigned> codes;
            // Reading stops at the first word that is not a number. "key 17 121" takes four steps:
            // 17 down, 121 down, 121 up, 17 up.
            for (unsigned code = 0; words >> code;)
                codes.push_back(code);
            for (unsigned code : codes) {
                platform::headless::key_down(code);
                scripted_step(app);
            }
            for (auto code = codes.rbegin(); code != codes.rend(); ++code) {
                platform::headless::key_up(*code);
                scripted_step(app);
            }
        } else if (command == "type") {
            std::string text;
            // std::ws drops the blanks after the command; the rest of the line is typed with its
            // inner spaces.
            std::getline(words >> std::ws, text);
            platform::headless::type_text(text);
            scripted_step(app);
        } else if (command == "wait") {
            // Loading runs on threads at their own pace: a script waits for the screen instead of
            // counting the steps it takes.
            std::string screen;
            int limit = 0;
            words >> screen >> limit;
            int waited = 0;
            // The screen is tested before stepping, so a screen already on top costs 0 steps. The
            // loop also ends on shutdown.
            for (; waited < limit && !app.IsShuttingDown() && top_screen_name(app) != screen; ++waited)
                scripted_step(app);
            // Tested once more because the loop may have used up its limit on the very step that
            // brought the screen.
            if (top_screen_name(app) != screen) {
                out << "script line " << number << ": no " << screen << " within " << limit << " steps"
                    << std::endl;
                return 6;
            }
            out << "waited " << waited << " steps for " << screen << std::endl;
        } else if (command == "top") {
            out << "top " << top_screen_name(app) << std::endl;
        } else if (command == "screenshot") {
            std::string file;
            words >> file;
            // The process id keeps programs running at the same time from sharing a folder, and
            // emptying it first removes frames from an earlier screenshot.
            const std::filesystem::path folder =
                std::filesystem::temp_directory_path() / ("varnwick-shot-" + std::to_string(getpid()));
            std::error_code error;
            std::filesystem::remove_all(folder, error);
            std::filesystem::create_directories(folder, error);
            // The variable is set for a single step, so the frames of other steps are not directed
            // to this folder.
            setenv("VARNWICK_SCREENSHOT_DIR", folder.c_str(), 1);
            scripted_step(app);
            unsetenv("VARNWICK_SCREENSHOT_DIR");
            std::filesystem::path newest;
            // If the step left several files, the one with the greatest name is taken.
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                if (newest.empty() || entry.path().filename() > newest.filename())
                    newest = entry.path();
            if (newest.empty() ||
                !std::filesystem::copy_file(newest, file, std::filesystem::copy_options::overwrite_existing,
                                            error)) {
                out << "script line " << number << ": no frame to write to " << file << std::endl;
                std::filesystem::remove_all(folder, error);
                return 5;
            }
            std::filesystem::remove_all(folder, error);
            out << "screenshot " << file << std::endl;
        } else {
            out << "script line " << number << ": unknown command " << command << std::endl;
            return 2;
        }
        // Remaining lines are not executed once the game shuts down; that is the successful end of
        // a script.
        if (app.IsShuttingDown())
            break;
    }
    if (!app.IsShuttingDown()) {
        out << "the script ended while the game runs" << std::endl;
        return 4;
    }
    out << "the game ended" << std::endl;
    return 0;
}

namespace {

// The publisher's and the game's logos before loading ("screen/@show_logo"); the controller
// moves on to loading when they are over or skipped.
std::shared_ptr<screens::Screen> make_logo_screen(gui::ScreenSystem&, std::function<void()> finished) {
    auto logo = std::make_shared<lark::DefaultLogoScreen>();
    logo->set_completion(std::move(finished));
    return logo;
}

}  // namespace

// Blocks below 32 MiB come from the heap instead of their own mappings, and up to 128 MiB of free
// memory at the heap's top is kept before it goes back to the system. Setting these values also
// turns off glibc's own adjustment of the mapping threshold.
void use_program_allocator_settings() {
    constexpr int kLargestHeapBlock = 32 * 1024 * 1024;  // the most the allocator takes
    constexpr int kKeptFreeHeap = 128 * 1024 * 1024;
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeHeap);
}

int run_program(int argc, char** argv) {
    // Comes first so that the allocations of the whole run fall under these settings.
    use_program_allocator_settings();
    std::string script_file;
    // Unknown arguments are ignored, as is a "--script" with no file name after it.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0)
            setenv("VARNWICK_HEADLESS", "1", 1);
        else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc)
            script_file = argv[++i];
    }
    if (!script_file.empty()) {
        // A scripted run is headless and runs on the virtual clock, one frame per step.
        setenv("VARNWICK_HEADLESS", "1", 1);
        platform::headless::use_virtual_clock(true, 100000);
    }

    ProfileScope scope("Main");

    // Every record is off from here on: the log settings beside the program ("varnwick.log.ini",
    // read at the first record) switch on what is logged, and without them nothing is.
    set_log_defaults(kLogErrorFlag | kLogWarningFlag | kLogInfoFlag, kLogDefaultsLevel);

    // The program's folder becomes the working folder, so the data beside it is found from
    // wherever the program was started.
    std::string folder;
    PathBuffer module;
    // If the name cannot be determined, folder stays empty, the working folder is left alone and
    // "." stands in for it at the end.
    if (module_file_name(module) > 0) {
        std::error_code error;
        folder = std::filesystem::path(module.str()).parent_path().string();
        if (!folder.empty()) {
            ostra::anonymous_log0.record() << "Program folder: " << folder << std::endl;
            // A failure lands in error and the run goes on. Relative paths, the script's included,
            // are resolved against the new folder from here on.
            std::filesystem::current_path(folder, error);
        }
    }

    // The factory and the campaign screens are registered before the application exists, so they
    // are in place when Init runs.
    gui::set_logo_screen_factory(&make_logo_screen);
    gui::install_campaign_screens();
    auto app = std::make_unique<GameApp>();
    if (!script_file.empty()) {
        app->accept_parameter("--script");
        app->accept_parameter(script_file);
    }
    int script_result = 0;
    try {
        app->Init();
        app->MakeWindow();
        if (script_file.empty()) {
            app->Start();
        } else {
            std::ifstream script(script_file);
            // Thrown inside the try block, so an unreadable script is reported and ends the run
            // with -1 like any other start failure.
            if (!script)
                throw std::runtime_error("Cannot read the script " + script_file);
            script_result = run_script(*app, script, std::cout);
        }
    } catch (const std::exception& failure) {
        // Reported while the application still exists. This path leaves before the screen mode is
        // stored and the shortcuts are opened.
        report_exception(failure, 0, nullptr, nullptr);
        app.reset();
        return -1;
    }
    // Has to come before the reset, because windowed() is asked of the application.
    lark::ConfigRegistry::user().set_bool("screen/@full_screen", !app->windowed());
    // The application is destroyed before any address is opened, so it is gone when the pages come
    // up.
    app.reset();
    open_exit_time_files(folder.empty() ? std::string(".") : folder,
                         [](const std::string& url) { platform::open_url(url); });
    return script_result;
}

}  // namespace ostra::varnwick
