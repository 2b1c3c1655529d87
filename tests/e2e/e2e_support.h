// The game played end to end: a program folder with the real program and its data, scripts of
// play and what they become for each way of running them, and the checks of what a run left.
//
// A script of play holds the lines the program's scripted run reads ("steps N", "click X Y",
// "key VK", "type TEXT", "wait SCREEN N") and three lines of its own:
//   expect SCREEN   the screen on top must be SCREEN here (its frame is kept and compared too);
//   point NAME      a fixed point: the frame drawn here is kept as NAME.png and compared;
//   # ...           a comment.
// An expect or a point may end with a box, "LEFT TOP RIGHT BOTTOM": a run in a real window then
// waits only for that part of the frame (every pixel of it) to show what the recording drew there,
// and plays the next line the moment it does. A hint that comes up over a fade, whose whole frame
// a real window never matches, is found so by its balloon, and clicked while it is new.
// A wait whose screen the next expect looks for may end with "repeating N": a run in a real window,
// whose day goes otherwise than the recording's, plays the N lines before it (input and steps)
// again and again while it waits for that screen, for as long as the game's customers may stay (a
// day's end comes only once they have gone, their payments collected). The other runs read it as
// the plain wait.
// From one script come the recording run's script (the program's "top" and "screenshot" lines),
// the replay's (every input line becomes the steps it took, the demo brings the input back) and
// the actions of the run under X (X input, waiting for drawn frames).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "game/app/game_app.h"
#include "tests/support/temp_folder.h"

namespace e2e {

// A box of pixels, [left, right) x [top, bottom); empty when right <= left.
struct PixelBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

// One line of a script of play.
struct ScriptLine {
    enum Kind { steps, click, key, type, wait, expect, point } kind = steps;
    int a = 0;           // steps: the count; click: x; key: the virtual key; wait: the most steps
    int b = 0;           // click: y
    int repeat = 0;      // wait: the lines before it a real window plays again while it waits
    std::string text;    // type: the text; wait, expect: the screen; point: the name
    PixelBox box;        // expect, point: the part of the frame a real window waits for (empty: all)
    int number = 0;      // the line in the file
    std::string script;  // the file's name ("campaign.txt")
};

// Where a line is, as a person finds it: "campaign.txt:57 expect ProgramLevelScreen".
std::string where(const ScriptLine& line);

// Prints a line of a long test's progress at once (a run CTest cuts short then says how far it
// got).
void say(const std::string& text);

// Reads a script of play; throws std::runtime_error naming the file, the line and the word it
// does not know, or a wait's "repeating" that does not repeat input and steps before a wait for
// the screen the next expect looks for.
std::vector<ScriptLine> read_script(const std::string& path);

// The file name of the frame kept at an expect or a point line.
std::string picture_name(const ScriptLine& line);

// The update steps a line runs in the program's scripted run (a wait: 0, it depends on the run).
int steps_of(const ScriptLine& line);

// The program's script for the recording run: input as written, "top" for each expect and
// "screenshot <folder>/<name>.png" for each point.
std::string recording_script(const std::vector<ScriptLine>& lines, const std::string& shots);
// The program's script for the replay: every input line becomes the steps it took, then
// `tail_steps` more so that a run whose end came a little later still ends.
std::string replay_script(const std::vector<ScriptLine>& lines, const std::string& shots, int tail_steps);

// The screens the program's output names on its "top ..." lines, in order.
std::vector<std::string> screens_named(const std::string& output);
// The screens a script expects, in order.
std::vector<std::string> expected_screens(const std::vector<ScriptLine>& lines);
// The steps each wait took, from the program's "waited N steps for ..." lines, in order.
std::vector<int> steps_waited(const std::string& output);

// A program folder in a temporary folder: the program, the sample data and its configuration, and
// the per-user folders (data, configuration, logs, cache, runtime) of the runs made in it.
class ProgramFolder {
public:
    ProgramFolder();
    test_support::TempFolder& folder() { return folder_; }
    std::string program() const { return folder_ / "program/varnwick"; }
    std::string program_folder() const { return folder_ / "program/"; }
    // The per-user folders of one player's machine: several runs in one program folder each
    // get their own.
    std::string home(const std::string& user = "home") const { return folder_ / user; }
    // The saves folder of the players' files.
    std::string saves(const std::string& user = "home") const {
        return home(user) + "/Ostravel42/Varnwick/ostravel42/saves";
    }
    // Points the per-user folders of the programs started from now on into this folder: the
    // user's data folder holds its configuration, logs, cache and runtime folders.
    void use_user_folders(const std::string& user = "home") const;

private:
    test_support::TempFolder folder_;
};

// The game run inside a test process (a child the test forks), as the program runs it: in the
// program folder, with the program's screen table, headless, without sound.
class InProcessGame : public ostra::varnwick::GameApp {
public:
    explicit InProcessGame(const std::string& program_folder);
};

// The result of a run of the program.
struct RunResult {
    int exit_code = -1;  // -1: it did not exit by itself
    int signal = 0;      // the signal that ended it
    std::string output;  // standard output and error
};

// Starts the program with the arguments and waits for its end.
RunResult run_program(const std::vector<std::string>& args, const std::string& output_file);
// Waits for the end of a program started so that runs a script made of `lines` (the recording's
// or the replay's), saying as it goes each wait, expect and fixed point its output reports
// reached. `budget` as for wait_program.
RunResult follow_script_run(int pid, const std::string& output_file, const std::vector<ScriptLine>& lines,
                            double budget);
// Starts the program (its output into the file, or nowhere when the name is empty); answers its
// process id, or -1.
int start_program(const std::vector<std::string>& args, const std::string& output_file);
// Waits for the end of a program started so. With a budget (seconds of the program's own
// processor time, see tests/support/program_progress.h) a program that uses it up, or hangs, is
// killed and answers exit code -1 and signal SIGKILL; without one too, when it hangs or runs past
// the test's time. The output of a program given up on begins with why.
RunResult wait_program(int pid, const std::string& output_file, double budget = 0);
// Kills a program started so and answers how it ended.
RunResult kill_program(int pid, const std::string& output_file);

// A hash of every file below the folder, by relative path (an empty map for no folder).
std::map<std::string, std::uint64_t> file_hashes(const std::string& folder);
// FNV-1a of the bytes.
std::uint64_t hash_bytes(const void* data, std::size_t size, std::uint64_t seed = 1469598103934665603ull);

// The pixels in which two PNG files differ; -1 when either cannot be read or their sizes differ.
long pixels_differing(const std::string& a, const std::string& b);
// The same, not counting the pixels inside the box.
long pixels_differing(const std::string& a, const std::string& b, const PixelBox& skipped);

// What a run of a script is made from, a line a file: the game program, this test program (which
// writes the run's script, and plays the game itself in the kill tests) and the sample content by
// size and time of change, the script by its bytes. What a run made from other inputs left is
// not used.
std::string run_inputs(const std::string& script_file);

// A folder to make what a run publishes as `published` in, beside it ("<name>.part-XXXXXX"), so
// that the published folder appears whole, by a rename, or not at all: the old one goes first.
// Empty when the folder cannot be made.
std::string part_folder_for(const std::string& published);

// Where a test keeps what a run made for people to look at: <build>/e2e/<name>, made empty.
std::string artefact_folder(const std::string& name);

}  // namespace e2e
