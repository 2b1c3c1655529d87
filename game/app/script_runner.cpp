#include "game/app/script_runner.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include "engine/graphics/DrawRecord.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/screens/screen_system.h"
#include "game/app/game_app.h"
#include "game/app/game_screen_system.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "platform/signals.h"
#include "platform/window.h"

namespace ostra::varnwick {

namespace {

double clock_seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// What the steps since the last "times" line cost: how many there were, and the costliest one's
// number (from 1), its CPU time on the main thread and its real time, in seconds.
struct StepCosts {
    int steps = 0;
    int worst = 0;
    double worst_cpu = 0;
    double worst_wall = 0;
};
StepCosts g_step_costs;

// One step of the scripted run: the virtual clock moves by one frame period, then the
// application runs its update step (messages, updates, drawing).
void scripted_step(GameApp& app) {
    if (app.IsShuttingDown())
        return;
    // Only the last step's record is ever taken (with a screenshot): the earlier ones go, else
    // the record would grow by a frame's draws every step until the next screenshot.
    Lark::DrawRecord::BeginFrame();
    platform::headless::advance_virtual_clock(static_cast<DWORD>(app.GetFrameTime() * 1000 + 0.5));
    const double cpu = clock_seconds(CLOCK_THREAD_CPUTIME_ID), wall = clock_seconds(CLOCK_MONOTONIC);
    app.UpdateApp();
    StepCosts& costs = g_step_costs;
    ++costs.steps;
    const double step_cpu = clock_seconds(CLOCK_THREAD_CPUTIME_ID) - cpu;
    if (step_cpu > costs.worst_cpu) {
        costs.worst = costs.steps;
        costs.worst_cpu = step_cpu;
        costs.worst_wall = clock_seconds(CLOCK_MONOTONIC) - wall;
    }
}

std::string top_screen_name(GameApp& app) {
    gui::ScreenSystem* screens = app.game_screens();
    if (!screens || screens->stack_empty())
        return "none";
    screens::Screen& top = *screens->top_screen();
    std::string name = typeid(top).name();
    // The class name without its namespaces and length prefixes, as the log shows it.
    std::string plain;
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

// Beside the screenshot FILE.png: FILE.layout, one JSON line for each text, control, tooltip and
// character the frame drew (see Lark::DrawRecord), then the window's title.
bool write_layout(const std::filesystem::path& shot, HWND window,
                  const std::vector<Lark::DrawRecordEntry>& entries) {
    std::filesystem::path layout = shot;
    layout.replace_extension(".layout");
    std::ofstream out(layout, std::ios::binary | std::ios::trunc);
    for (const Lark::DrawRecordEntry& entry : entries)
        out << Lark::DrawRecord::ToJson(entry) << '\n';
    std::wstring title(static_cast<std::size_t>(std::max(0, GetWindowTextLengthW(window))) + 1, L'\0');
    title.resize(static_cast<std::size_t>(
        std::max(0, GetWindowTextW(window, title.data(), static_cast<int>(title.size())))));
    Lark::DrawRecordEntry entry;
    entry.mKind = "window-title";
    entry.mText = Lark::DrawRecord::Utf8(title);
    out << Lark::DrawRecord::ToJson(entry) << '\n';
    return static_cast<bool>(out.flush());
}

// The game is closing because SIGTERM or SIGINT asked it to.
bool stopped_by_signal(GameApp& app) {
    return app.IsShuttingDown() && platform::stop_signal() != 0;
}

std::string signal_name(int signal) {
    switch (signal) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        default:
            return "signal " + std::to_string(signal);
    }
}

}  // namespace

int run_script(GameApp& app, std::istream& script, std::ostream& out) {
    // The window is shown (as the main loop's start does) and has the focus, so scripted input
    // goes to it as to the window a player works in.
    if (HWND window = app.GetWindow()) {
        ShowWindow(window, SW_SHOW);
        platform::headless::focus(window);
    }
    // From the start: texts rendered into images long before a screenshot are kept with them.
    Lark::DrawRecord::SetEnabled(true);
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        std::istringstream words(line);
        std::string command;
        if (!(words >> command) || command[0] == '#')
            continue;
        HWND window = app.GetWindow();
        if (command == "steps") {
            int count = 0;
            words >> count;
            for (int i = 0; i < count && !app.IsShuttingDown(); ++i)
                scripted_step(app);
        } else if (command == "click") {
            // "click X Y" moves there, presses and releases, a step after each; "click X Y N"
            // runs N steps after each instead (0: the move, press and release reach the
            // window between two frames, as a quick click of a player's mouse does).
            int x = 0, y = 0, gap = 1;
            words >> x >> y;
            if (!(words >> gap))
                gap = 1;
            const auto pause = [&app, gap] {
                for (int i = 0; i < gap && !app.IsShuttingDown(); ++i)
                    scripted_step(app);
            };
            platform::headless::mouse_move(window, x, y);
            pause();
            platform::headless::mouse_down(window, platform::headless::Button::left, x, y);
            pause();
            platform::headless::mouse_up(window, platform::headless::Button::left, x, y);
            scripted_step(app);
        } else if (command == "move") {
            // The pointer moves there and rests (tooltips come after the hover time).
            int x = 0, y = 0;
            words >> x >> y;
            platform::headless::mouse_move(window, x, y);
            scripted_step(app);
        } else if (command == "key") {
            // "key VK" presses and releases one key; "key 17 121" holds the first keys (Ctrl)
            // while the last is pressed, and lets them go in reverse order.
            std::vector<unsigned> codes;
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
            for (; waited < limit && !app.IsShuttingDown() && top_screen_name(app) != screen; ++waited)
                scripted_step(app);
            if (top_screen_name(app) != screen) {
                if (stopped_by_signal(app))
                    break;  // the screen did not come because the game was closed
                out << "script line " << number << ": no " << screen << " within " << limit << " steps"
                    << std::endl;
                return 6;
            }
            out << "waited " << waited << " steps for " << screen << std::endl;
        } else if (command == "times") {
            // The CPU time of the whole process since it started (its threads and its start-up
            // included), and the costliest of the steps since the last such line.
            const StepCosts costs = std::exchange(g_step_costs, StepCosts{});
            out << "times process_cpu_s=" << clock_seconds(CLOCK_PROCESS_CPUTIME_ID)
                << " steps=" << costs.steps << " worst_step=" << costs.worst
                << " worst_cpu_ms=" << costs.worst_cpu * 1e3 << " worst_wall_ms=" << costs.worst_wall * 1e3
                << std::endl;
        } else if (command == "top") {
            out << "top " << top_screen_name(app) << std::endl;
        } else if (command == "screenshot") {
            std::string file;
            words >> file;
            // A relative name is taken from where the program was started, as the script's own.
            const std::string target = platform::from_start_folder(file);
            const std::filesystem::path folder =
                std::filesystem::temp_directory_path() / ("varnwick-shot-" + std::to_string(getpid()));
            std::error_code error;
            std::filesystem::remove_all(folder, error);
            std::filesystem::create_directories(folder, error);
            setenv("VARNWICK_SCREENSHOT_DIR", folder.c_str(), 1);
            // The frame is drawn even when the picture stands still (the game then draws only
            // what may have changed).
            if (Lark::WidgetManager* widgets = app.GetWidgetManager())
                widgets->MarkAllDirty();
            Lark::DrawRecord::BeginFrame();
            scripted_step(app);
            unsetenv("VARNWICK_SCREENSHOT_DIR");
            if (stopped_by_signal(app)) {
                std::error_code ignored;
                std::filesystem::remove_all(folder, ignored);
                break;  // no frame: the game was closed
            }
            const std::vector<Lark::DrawRecordEntry> drawn = Lark::DrawRecord::TakeFrame();
            std::filesystem::path newest;
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
                if (newest.empty() || entry.path().filename() > newest.filename())
                    newest = entry.path();
            if (newest.empty() ||
                !std::filesystem::copy_file(newest, target, std::filesystem::copy_options::overwrite_existing,
                                            error)) {
                out << "script line " << number << ": no frame to write to " << file << std::endl;
                std::filesystem::remove_all(folder, error);
                return 5;
            }
            std::filesystem::remove_all(folder, error);
            if (!write_layout(target, window, drawn)) {
                out << "script line " << number << ": no layout written beside " << file << std::endl;
                return 5;
            }
            out << "screenshot " << file << std::endl;
        } else {
            out << "script line " << number << ": unknown command " << command << std::endl;
            return 2;
        }
        if (app.IsShuttingDown())
            break;
    }
    if (!app.IsShuttingDown()) {
        out << "the script ended while the game runs" << std::endl;
        return 4;
    }
    // Closed by a stop signal as by its window's close button: the game ended as it should,
    // although the script did not see it through.
    if (stopped_by_signal(app)) {
        out << "the game was stopped by " << signal_name(platform::stop_signal()) << std::endl;
        return 0;
    }
    out << "the game ended" << std::endl;
    return 0;
}

}  // namespace ostra::varnwick
