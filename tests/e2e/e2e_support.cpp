/*
 * Runs the game from scripts and gathers what a test needs to judge the run. read_script turns a
 * script into ScriptLine values; recording_script and replay_script turn those into commands for
 * the program, with the input or with steps in its place. start_program yields a process id, which
 * wait_program, kill_program or follow_script_run must take exactly once, since they reap the
 * process and return its exit code or signal and its output. That output is searched for fixed
 * words, which must agree with what the program prints. Further helpers compare pictures and
 * files.
 */
#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "game/screens/program_screen_table.h"
#include "platform/headless.h"
#include "tests/support/golden_png.h"
#include "tests/support/program_progress.h"
#include "tests/support/user_folders.h"

extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

// Works in two passes: the first reads line by line, the second checks waits that repeat lines,
// which needs the lines before and after them. Blank lines and # comments are skipped but counted,
// so a reported number is the line in the file. Errors are thrown with path and number.
std::vector<ScriptLine> read_script(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read the script " + path);
    std::vector<ScriptLine> lines;
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        std::istringstream words(text);
        std::string command;
        if (!(words >> command) || command[0] == '#')
            continue;
        ScriptLine line;
        line.number = number;
        line.script = fs::path(path).filename().string();
        bool read = true;
        if (command == "steps") {
            line.kind = ScriptLine::steps;
            read = static_cast<bool>(words >> line.a) && line.a >= 0;
        } else if (command == "click") {
            line.kind = ScriptLine::click;
            read = static_cast<bool>(words >> line.a >> line.b);
        } else if (command == "key") {
            line.kind = ScriptLine::key;
            read = static_cast<bool>(words >> line.a);
        } else if (command == "type") {
            line.kind = ScriptLine::type;
            std::getline(words >> std::ws, line.text);
            read = !line.text.empty();
        } else if (command == "wait") {
            line.kind = ScriptLine::wait;
            read = static_cast<bool>(words >> line.text >> line.a);
            // The ending is optional: when no word follows, the extraction fails and repeat keeps
            // its value. Any other word, or a count below 1, is an error.
            std::string repeating;
            if (read && words >> repeating &&
                !(repeating == "repeating" && words >> line.repeat && line.repeat > 0))
                throw std::runtime_error(path + ":" + std::to_string(number) +
                                         ": a wait ends with its steps or with \"repeating N\"");
        } else if (command == "expect" || command == "point") {
            line.kind = command == "expect" ? ScriptLine::expect : ScriptLine::point;
            read = static_cast<bool>(words >> line.text);
            PixelBox& box = line.box;
            if (read && words >> box.left &&
                !(words >> box.top >> box.right >> box.bottom && !box.empty() && box.left >= 0 &&
                  box.top >= 0))
                throw std::runtime_error(path + ":" + std::to_string(number) + ": the box of " + command +
                                         " is not LEFT TOP RIGHT BOTTOM");
        } else {
            throw std::runtime_error(path + ":" + std::to_string(number) + ": unknown command " + command);
        }
        if (!read)
            throw std::runtime_error(path + ":" + std::to_string(number) + ": " + command +
                                     " lacks its values");
        lines.push_back(line);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ScriptLine& line = lines[i];
        if (line.kind != ScriptLine::wait || line.repeat == 0)
            continue;
        const std::string at = path + ":" + std::to_string(line.number) + ": ";
        const std::size_t repeated = static_cast<std::size_t>(line.repeat);
        bool repeatable = repeated <= i;
        for (std::size_t before = i - std::min(i, repeated); before < i; ++before)
            repeatable = repeatable && lines[before].kind != ScriptLine::wait &&
                         lines[before].kind != ScriptLine::expect && lines[before].kind != ScriptLine::point;
        if (!repeatable)
            throw std::runtime_error(at + "the " + std::to_string(line.repeat) +
                                     " lines a wait repeats are input and steps lines before it");
        std::size_t next = i + 1;
        while (next < lines.size() && lines[next].kind == ScriptLine::steps)
            ++next;
        if (next == lines.size() || lines[next].kind != ScriptLine::expect || lines[next].text != line.text)
            throw std::runtime_error(at + "a wait that repeats lines is followed by an expect of " +
                                     line.text);
    }
    return lines;
}

// Gives text such as menu.txt:12 click 40 60. A line with a text shows that instead of its number,
// so a wait names its screen and not its step count.
std::string where(const ScriptLine& line) {
    // Indexed by the kind, so the words must stand in the order of ScriptLine's enumerators.
    static const char* const kWords[] = {"steps", "click", "key", "type", "wait", "expect", "point"};
    std::string text = line.script + ":" + std::to_string(line.number) + " " + kWords[line.kind];
    if (line.kind == ScriptLine::click)
        return text + " " + std::to_string(line.a) + " " + std::to_string(line.b);
    if (!line.text.empty())
        return text + " " + line.text;
    return text + " " + std::to_string(line.a);
}

void say(const std::string& text) {
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

int steps_of(const ScriptLine& line) {
    switch (line.kind) {
        case ScriptLine::steps:
            return line.a;
        case ScriptLine::click:
            return 3;  // move, press, release: one step each
        case ScriptLine::key:
            return 2;
        case ScriptLine::type:
            return 1;
        case ScriptLine::point:
        case ScriptLine::expect:
            return 1;  // the screenshot draws one more frame
        // The length of a wait is not known beforehand; steps_waited reads it from the output
        // after the run.
        case ScriptLine::wait:
            return 0;
    }
    return 0;
}

std::string picture_name(const ScriptLine& line) {
    if (line.kind == ScriptLine::expect)
        return "line" + std::to_string(line.number) + "-" + line.text + ".png";
    return line.text + ".png";
}

namespace {

std::string shot_line(const std::string& shots, const ScriptLine& line) {
    return "screenshot " + shots + "/" + picture_name(line) + "\n";
}

}  // namespace

std::string recording_script(const std::vector<ScriptLine>& lines, const std::string& shots) {
    std::string script;
    for (const ScriptLine& line : lines) {
        switch (line.kind) {
            case ScriptLine::steps:
                script += "steps " + std::to_string(line.a) + "\n";
                break;
            case ScriptLine::click:
                script += "click " + std::to_string(line.a) + " " + std::to_string(line.b) + "\n";
                break;
            case ScriptLine::key:
                script += "key " + std::to_string(line.a) + "\n";
                break;
            case ScriptLine::type:
                script += "type " + line.text + "\n";
                break;
            case ScriptLine::wait:
                script += "wait " + line.text + " " + std::to_string(line.a) + "\n";
                break;
            case ScriptLine::expect:
                // top comes before the picture and makes the program name its current screen, so
                // the output holds one name for each expect reached, in the order expected_screens
                // returns.
                script += "top\n" + shot_line(shots, line);
                break;
            case ScriptLine::point:
                script += shot_line(shots, line);
                break;
        }
    }
    return script;
}

// Keeps waits, expects and points as recorded, under the same picture names, and replaces input by
// the steps it took: click 40 60 becomes steps 3 and a key becomes steps 2. tail_steps lets the
// game run on after the last line.
std::string replay_script(const std::vector<ScriptLine>& lines, const std::string& shots, int tail_steps) {
    std::string script;
    for (const ScriptLine& line : lines) {
        if (line.kind == ScriptLine::expect)
            script += "top\n" + shot_line(shots, line);
        else if (line.kind == ScriptLine::wait)
            script += "wait " + line.text + " " + std::to_string(line.a) + "\n";
        else if (line.kind == ScriptLine::point)
            script += shot_line(shots, line);
        else
            script += "steps " + std::to_string(steps_of(line)) + "\n";
    }
    script += "steps " + std::to_string(tail_steps) + "\n";
    return script;
}

// Takes the last "top " in a line and accepts it only when a single word follows: debug text top
// Menu gives Menu, while top of the list is passed over.
std::vector<std::string> screens_named(const std::string& output) {
    std::vector<std::string> names;
    std::istringstream lines(output);
    std::string line;
    // The platform's debug output may share the line, without a line end of its own.
    while (std::getline(lines, line))
        if (const std::size_t at = line.rfind("top ");
            at != std::string::npos && line.find(' ', at + 4) == std::string::npos)
            names.push_back(line.substr(at + 4));
    return names;
}

std::vector<int> steps_waited(const std::string& output) {
    std::vector<int> steps;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (const std::size_t at = line.find("waited "); at != std::string::npos)
            steps.push_back(std::atoi(line.c_str() + at + 7));
    return steps;
}

std::vector<std::string> expected_screens(const std::vector<ScriptLine>& lines) {
    std::vector<std::string> names;
    for (const ScriptLine& line : lines)
        if (line.kind == ScriptLine::expect)
            names.push_back(line.text);
    return names;
}

ProgramFolder::ProgramFolder() : folder_("varnwick-e2e") {
    const std::string program = folder_ / "program";
    fs::create_directories(program + "/data");
    fs::create_directories(program + "/config");
    const std::string content = std::string(VARNWICK_SOURCE_DIR) + "/content/data";
    // Links to the sample data's entries, as the build's program folder has them; the property
    // files are copies, since the game writes them back when it ends.
    for (const auto& entry : fs::directory_iterator(content)) {
        // A link's target is resolved from the link's own folder, so VARNWICK_SOURCE_DIR has to be
        // an absolute path for the links below to work.
        const std::string name = entry.path().filename().string();
        if (name.rfind("properties", 0) == 0 && entry.path().extension() == ".xml")
            fs::copy_file(entry.path(), fs::path(program) / "data" / name);
        else
            fs::create_symlink(entry.path(), fs::path(program) / "data" / name);
    }
    // The sample's own configuration (its starting state, the greeting; no logos, no patch check).
    fs::copy_file(std::string(VARNWICK_SOURCE_DIR) + "/content/config/Varnwick.cfg.xml",
                  program + "/config/Varnwick.cfg.xml");
    // The publisher file, which the game's files hold.
    fs::create_directories(program + "/publisher");
    fs::copy_file(std::string(VARNWICK_SOURCE_DIR) + "/content/publisher/app.xml",
                  program + "/publisher/app.xml");
    // A second name of the built program where the file system allows it: a copy of the
    // instrumented program is some hundred megabytes written for every program folder.
    std::error_code linked;
    fs::create_hard_link(VARNWICK_GAME_PROGRAM, program + "/varnwick", linked);
    if (linked)
        fs::copy_file(VARNWICK_GAME_PROGRAM, program + "/varnwick");
}

InProcessGame::InProcessGame(const std::string& program_folder)
    : GameApp(ostra::varnwick::gui::program_screen_table()) {
    mTitle = L"VarnwickEndToEnd" + std::to_wstring(getpid());
    mNoSound = true;
    mCommandLineParsed = true;
    mProgramFolder = program_folder;
}

void ProgramFolder::use_user_folders(const std::string& user) const {
    const std::string data = home(user);
    test_support::use_private_user_folders(
        {data, data + "/config", data + "/state", data + "/cache", data + "/runtime"});
}

int start_program(const std::vector<std::string>& args, const std::string& output_file) {
    // argv needs writable strings, so the arguments are copied; copy must not change afterwards,
    // as argv points into its strings.
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = output_file.empty() ? std::string("/dev/null") : output_file;
    // Descriptor 1 is opened first and 2 is then made a duplicate of it. The other way round,
    // error output would go to the test's own output. The file is truncated, so a second run with
    // the same name replaces the first one's output.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    // posix_spawnp returns its error number instead of setting errno. args must not be empty,
    // since argv[0] names the program.
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

namespace {

// Reaps the program (bounded as wait_for_end is: a program that does not end is killed) and
// reads its output; a wait that gave up says so first in the output.
RunResult reap(int pid, const std::string& output_file, std::string why = {}) {
    RunResult run;
    const test_support::ProgramEnd end = test_support::wait_for_end(pid, "the program's end");
    if (!end.ended && why.empty())
        why = end.why;
    if (WIFEXITED(end.status))
        run.exit_code = WEXITSTATUS(end.status);
    else if (WIFSIGNALED(end.status))
        run.signal = WTERMSIG(end.status);
    if (!why.empty())
        run.output = "(the test gave the program up: " + why + ")\n";
    if (!output_file.empty())
        run.output += test_support::read_file(output_file);
    return run;
}

}  // namespace

RunResult wait_program(int pid, const std::string& output_file, double budget) {
    // Handles a failed start before any kill: kill with -1 would signal every process the user may
    // signal.
    if (pid <= 0) {
        RunResult run;
        run.output = "the program could not be started";
        return run;
    }
    std::string why;
    if (budget > 0) {
        test_support::ProgramProgress progress(pid, budget, "the program's end");
        while (progress.wait_a_moment()) {
        }
        // The loop stops both when the program ends and when progress gives it up; running tells
        // them apart. The reason is taken before the kill.
        if (test_support::process_times(pid).running) {
            why = progress.why();
            kill(pid, SIGKILL);
        }
    }
    return reap(pid, output_file, why);
}

RunResult kill_program(int pid, const std::string& output_file) {
    // A killed child stays a zombie until it is waited for, so wait_program follows in either
    // case; it also answers for an id that never started.
    if (pid > 0)
        kill(pid, SIGKILL);
    return wait_program(pid, output_file);
}

RunResult run_program(const std::vector<std::string>& args, const std::string& output_file) {
    return wait_program(start_program(args, output_file), output_file);
}

namespace {

// The line of the script a line of the program's output reports reached: a screenshot by its
// picture's name, the n-th "waited" line by the n-th wait line; null for other output.
const ScriptLine* reported_line(const std::vector<ScriptLine>& lines, const std::string& output, int& waits) {
    if (output.rfind("screenshot ", 0) == 0) {
        const std::string picture = fs::path(output.substr(11)).filename().string();
        for (const ScriptLine& line : lines)
            if ((line.kind == ScriptLine::expect || line.kind == ScriptLine::point) &&
                picture_name(line) == picture)
                return &line;
        return nullptr;
    }
    if (output.find("waited ") == std::string::npos)
        return nullptr;
    // waits is the number of waits reported so far. With waits at 1 the first wait line is passed
    // over, the second is returned and waits becomes 2; output beyond the last wait line finds
    // nothing.
    int seen = 0;
    for (const ScriptLine& line : lines)
        if (line.kind == ScriptLine::wait && seen++ == waits) {
            ++waits;
            return &line;
        }
    return nullptr;
}

}  // namespace

RunResult follow_script_run(int pid, const std::string& output_file, const std::vector<ScriptLine>& lines,
                            double budget) {
    if (pid <= 0)
        return wait_program(pid, output_file, budget);
    std::uintmax_t read = 0;
    int waits = 0;
    // The output is looked at many times a second: only when it has grown, and only what is new
    // is read.
    const auto report = [&] {
        std::error_code error;
        const std::uintmax_t size = fs::file_size(output_file, error);
        if (error || size <= read)
            return;
        std::ifstream in(output_file, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(read));
        std::string output(static_cast<std::size_t>(size - read), '\0');
        in.read(output.data(), static_cast<std::streamsize>(output.size()));
        output.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
        std::size_t start = 0;
        // Only lines with their line end are reported, and read moves just past the last of them.
        // From waited 37, a line end and screens, 10 bytes are consumed and the 7 of the
        // unfinished line are read again next time.
        for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string text = output.substr(start, end - start);
            if (const ScriptLine* line = reported_line(lines, text, waits))
                say(where(*line) + (line->kind == ScriptLine::wait ? ": " + text.substr(text.find("waited "))
                                                                   : ": reached"));
        }
        read += start;
    };
    test_support::ProgramProgress progress(pid, budget, "the script's run to its end");
    while (progress.wait_a_moment())
        report();
    report();
    std::string why;
    if (test_support::process_times(pid).running) {
        why = progress.why();
        say("the program stopped here: " + why);
        kill(pid, SIGKILL);
    }
    return reap(pid, output_file, why);
}

// Each byte is mixed in before the multiplication, which wraps at 64 bits, so the order of the
// bytes counts. Passing an earlier result as seed continues it over another block; no bytes at all
// give the seed back.
std::uint64_t hash_bytes(const void* data, std::size_t size, std::uint64_t seed) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t hash = seed;
    for (std::size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

// Keys are paths relative to the folder, so the maps of two folders can be compared directly. A
// folder that does not exist gives an empty map, and links to folders are not entered.
std::map<std::string, std::uint64_t> file_hashes(const std::string& folder) {
    std::map<std::string, std::uint64_t> hashes;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return hashes;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file())
            continue;
        const std::string bytes = test_support::read_file(entry.path().string());
        hashes[fs::relative(entry.path(), folder).string()] = hash_bytes(bytes.data(), bytes.size());
    }
    return hashes;
}

long pixels_differing(const std::string& a, const std::string& b) {
    return pixels_differing(a, b, PixelBox{});
}

// Returns -1 when a picture cannot be read or the sizes differ, so a caller must tell that from 0,
// which means no pixel differs. The buffers are static, so two calls must not run at the same
// time.
long pixels_differing(const std::string& a, const std::string& b, const PixelBox& skipped) {
    // The two pictures' buffers are kept from one comparison to the next: a run compares dozens of
    // whole frames, and a frame's pixels allocated anew for each would be fresh memory every time.
    static std::vector<std::uint32_t> first, second;
    int width = 0, height = 0, second_width = 0, second_height = 0;
    if (!test_support::read_png(a, first, width, height) ||
        !test_support::read_png(b, second, second_width, second_height) || width != second_width ||
        height != second_height)
        return -1;
    // Row by row: a row whose words are all equal has no pixel that differs, and only the others
    // are counted pixel by pixel, the skipped box's columns left out.
    const std::size_t row_size = static_cast<std::size_t>(width);
    const int box_left = std::clamp(skipped.left, 0, width), box_right = std::clamp(skipped.right, 0, width);
    long differing = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* one = first.data() + static_cast<std::size_t>(y) * row_size;
        const std::uint32_t* other = second.data() + static_cast<std::size_t>(y) * row_size;
        if (std::memcmp(one, other, row_size * sizeof *one) == 0)
            continue;
        const bool in_box = y >= skipped.top && y < skipped.bottom && box_left < box_right;
        for (int x = 0; x < width; ++x) {
            // Jumps over the box once per row. With width 8 and box 2 to 5, columns 0, 1, 5, 6 and
            // 7 are compared; a box that reaches the right edge leaves x at the width, hence the
            // check below.
            if (in_box && x == box_left)
                x = box_right;
            // The top byte is masked off, so a row that differs only there fails memcmp but counts
            // nothing.
            if (x < width)
                differing += (one[x] & 0xFFFFFFu) != (other[x] & 0xFFFFFFu);
        }
    }
    return differing;
}

// Removes an earlier published folder at once, so a run that fails later does not leave the old
// one behind. The new folder lies beside it, where a rename can put it in place. mkdtemp fills in
// the six X in part itself; on failure the result is empty.
std::string part_folder_for(const std::string& published) {
    const fs::path folder = fs::path(published).parent_path();
    std::error_code error;
    fs::create_directories(folder, error);
    fs::remove_all(published, error);
    std::string part = published + ".part-XXXXXX";
    return mkdtemp(part.data()) ? part : std::string();
}

// Describes what a run depends on, so that equal text means its inputs are taken as unchanged.
// Files are noted by size and write time, the script by its bytes, so saving the script again
// without a change makes no difference.
std::string run_inputs(const std::string& script_file) {
    std::ostringstream inputs;
    std::error_code error;
    const auto note = [&](const fs::path& file) {
        inputs << file.string() << " " << fs::file_size(file, error) << " "
               << fs::last_write_time(file, error).time_since_epoch().count() << "\n";
    };
    note(VARNWICK_GAME_PROGRAM);
    note(fs::read_symlink("/proc/self/exe", error));
    const std::string script = test_support::read_file(script_file);
    inputs << "script " << hash_bytes(script.data(), script.size()) << "\n";
    std::vector<fs::path> content;
    for (const char* folder : {"/content/data", "/content/config"})
        for (const auto& entry :
             fs::recursive_directory_iterator(std::string(VARNWICK_SOURCE_DIR) + folder, error))
            if (entry.is_regular_file())
                content.push_back(entry.path());
    // Directory iteration has no fixed order; without sorting, equal contents could give different
    // text.
    std::sort(content.begin(), content.end());
    for (const fs::path& file : content)
        note(file);
    return inputs.str();
}

std::string artefact_folder(const std::string& name) {
    const fs::path folder = fs::path(VARNWICK_BINARY_DIR) / "e2e" / name;
    std::error_code error;
    // Each call empties the folder, so two uses of one name must not need each other's files.
    fs::remove_all(folder, error);
    fs::create_directories(folder);
    return folder.string();
}

}  // namespace e2e
