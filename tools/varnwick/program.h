// The program's entry and exit: logging defaults, the game's files found from the program's own
// place (beside it in the build, under the installation's share folder when installed) as the
// working folder (an installation's only read: its property files are kept in memory), the logs
// in the user's state folder, the game's application run to its end, the full-screen state
// recorded in the user configuration, and after the game the exit-time files among the game's
// files that exist, in order: "play.url" and "Homepage.url" (internet shortcuts: their URL= line
// is handed to the platform's URL opener; only http and https addresses are opened) and
// "fscommand\wgame.exe", which is never run (a program named by a file in the installation is not
// started).
//
//     int main(int argc, char** argv) { return ostra::varnwick::run_program(argc, argv); }
//
// Returns 0 after a normal run and -1 after a start-up failure (then the screen mode is not
// recorded and no exit-time file is opened).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/app/script_runner.h"

namespace ostra::varnwick {

// Options: --headless (no window), --script FILE (a scripted headless run on the virtual clock;
// the exit code is then run_script's), -h/--help (the usage, exit 0) and the engine's switches
// ("-play", "-recnum=N", ...). An unknown option prints the usage and answers 2, so does a script
// that cannot be read (one line naming it). A start that fails (no data, a broken data file)
// tells why on the standard error, in a message box as well when a window was to show, and
// answers -1. SIGTERM and SIGINT close the game as its window's close button does.
int run_program(int argc, char** argv);

// The command line as the program reads it: its own options and the engine's switches
// (accepted here, read by the engine itself).
struct ProgramOptions {
    bool help = false;
    bool headless = false;
    std::string script_file;
    std::string error;  // the first word the program does not take, "" when none
};
ProgramOptions parse_program_options(int argc, const char* const* argv);

// The usage the program prints for --help and after an unknown option.
const char* usage_text();

// The allocator settings run_program starts with: blocks up to 32 MB (frame-sized pictures,
// render targets and their read-back copies, made and freed at every screen change) come from
// the heap, and up to 128 MB of freed heap is kept for reuse, instead of pages mapped and
// unmapped each time, each of which costs a fault when it is touched again. The heap grows in
// 64 MB steps, the first of them at once, backed by 2 MB pages where the kernel can.
void use_program_allocator_settings();

// The installation's layout seen from the program's folder: where the game's files lie
// ("../share/games/varnwick" for "<prefix>/games/varnwick") and where its helper programs lie
// ("../lib/varnwick").
const char* installed_files_from_program();
const char* installed_helpers_from_program();

// The folder of the game's own files (data/ or main.pak, config/, publisher/, varnwick.log.ini),
// ending in "/": the program's folder when they lie beside it (the build), else the installation's
// folder for them found relative to the program's own place, so that a moved installation still
// works; the program's folder again when neither holds them (the start then names the data folder
// it misses).
std::string game_files_folder(const std::string& program_folder);

// The crash reporter program the game starts after a crash: "varnwick-reporter" beside the program
// when it is there (the build), else in the installation's helper folder found relative to the
// program's own place; "" when neither holds it.
std::string crash_reporter_program(const std::string& program_folder);

// Gives the window system the game's own icon, the data's "images/icon" (the picture the desktop
// entry's icons are drawn from), read from the working folder, for every window of the game: its
// title bar and the task switcher show it. False, the windows keeping what they had, when the
// picture cannot be read.
bool use_game_icon();

// The exit-time files, relative to the game's files' folder, in the order they are handled.
const std::vector<std::string>& exit_time_files();

// The URL of an internet shortcut's text (the value of its URL= line in the [InternetShortcut]
// section, or the first URL= line); "" when there is none or it is not an http(s) address.
std::string parse_url_file(const std::string& text);

// Handles the exit-time files found in the folder: each existing ".url" file's address goes to
// `open_url`; other entries are logged and skipped. Answers the addresses opened.
std::vector<std::string> open_exit_time_files(const std::string& folder,
                                              const std::function<void(const std::string&)>& open_url);

}  // namespace ostra::varnwick
