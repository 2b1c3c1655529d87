// The SDL message-box driver: SDL's own modal box, its text wrapped to lines that keep it within
// the screen. Supports every MB_* button set, the default button (Enter) and the closing answer
// (Escape), and the error, warning and information icons; the question icon shows as
// information, and the owner window (the box is modal to it). Omits the other modality flags,
// which SDL has no equivalent for. Fails, with SDL's reason, without a screen.
// A stop signal (platform/signals.h) closes the box as its close button does: the box waits on a
// thread of its own while the caller watches for the request; SDL shows the box from a child
// process on X (its own box, or a helper program's where that fails), which is ended, so that
// the box goes away and answers as closed.

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/messagebox.h"
#include "platform/messagebox/driver.h"
#include "platform/sdl/library.h"
#include "platform/signals.h"
#include "platform/window/driver.h"

namespace {

using platform::detail::sdl;

// SDL's box is as wide as its longest line, in a font of six to seven pixels a character: lines
// of at most 60 characters keep it near 400 pixels, inside the game's window and any screen.
constexpr std::size_t kMessageColumns = 60;

// How long the boxes of a stopped program are ended before the watch gives up (a box SDL shows in
// this process goes with the program): seconds of the time they had, and of the wall clock.
constexpr double kEndingOwnSeconds = 5;
constexpr auto kEndingWallLimit = std::chrono::seconds(120);

Uint32 sdl_flags(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONERROR:
            return SDL_MESSAGEBOX_ERROR;
        case MB_ICONWARNING:
            return SDL_MESSAGEBOX_WARNING;
        default:
            return SDL_MESSAGEBOX_INFORMATION;
    }
}

// Whether the thread `thread` of this process has started a process, from its list of children in
// /proc; unknown where the system keeps no such list. Allocates no memory: it is asked while SDL
// forks the box's process from that thread, and a thread inside the memory allocator at the fork
// would leave it locked in the child, which allocates (an allocator without fork handlers, as the
// sanitizers' is, does not take its locks across the fork as the C library's does).
enum class Forked { no, yes, unknown };
Forked thread_forked(pid_t thread) {
    // "/proc/self/task/<thread>/children", the number written backwards and turned.
    char path[64] = "/proc/self/task/";
    std::size_t at = std::strlen(path);
    const std::size_t digits_from = at;
    for (unsigned long n = static_cast<unsigned long>(thread); n > 0 || at == digits_from; n /= 10)
        path[at++] = static_cast<char>('0' + n % 10);
    std::reverse(path + digits_from, path + at);
    std::memcpy(path + at, "/children", sizeof "/children");
    const int list = open(path, O_RDONLY | O_CLOEXEC);
    if (list < 0)
        return Forked::unknown;
    char first = 0;
    const ssize_t got = read(list, &first, 1);
    close(list);
    return got < 0 ? Forked::unknown : got == 1 ? Forked::yes : Forked::no;
}

// Appends the decimal digits of `n` to the text ending at `at`; returns its new end.
char* put_number(char* at, unsigned long n) {
    char* const from = at;
    do {
        *at++ = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    std::reverse(from, at);
    return at;
}

// Reads up to `size - 1` bytes of the file at `path` into `text`, ended by a zero; the count read,
// or -1 when the file cannot be read. Allocates no memory.
ssize_t read_small_file(const char* path, char* text, std::size_t size) {
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return -1;
    const ssize_t got = read(file, text, size - 1);
    close(file);
    text[got > 0 ? got : 0] = '\0';
    return got;
}

// The nanoseconds a thread has waited for a processor so far (the second figure of its schedstat
// file, under /proc/<folder>/task/<thread>); 0 when it is gone. Allocates no memory.
std::uint64_t thread_waited(const char* folder, pid_t thread) {
    char path[96] = "/proc/";
    char* at = path + std::strlen(path);
    const std::size_t folder_length = std::strlen(folder);
    if (folder_length > 40)
        return 0;
    at = std::copy(folder, folder + folder_length, at);
    at = std::copy_n("/task/", 6, at);
    at = put_number(at, static_cast<unsigned long>(thread));
    std::memcpy(at, "/schedstat", sizeof "/schedstat");
    char text[96];
    if (read_small_file(path, text, sizeof text) <= 0)
        return 0;
    char* rest = nullptr;
    std::strtoull(text, &rest, 10);
    return std::strtoull(rest, nullptr, 10);
}

// The nanoseconds the threads of the process `pid` have waited for a processor so far, summed over
// the threads it has now. Allocates no memory (the thread list is read with getdents64).
std::uint64_t process_waited(pid_t pid) {
    char folder[24];
    *put_number(folder, static_cast<unsigned long>(pid)) = '\0';
    char path[64] = "/proc/";
    std::memcpy(put_number(path + std::strlen(path), static_cast<unsigned long>(pid)), "/task",
                sizeof "/task");
    const int tasks = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (tasks < 0)
        return 0;
    std::uint64_t waited = 0;
    alignas(8) char entries[2048];
    for (;;) {
        const long got = syscall(SYS_getdents64, tasks, entries, sizeof entries);
        if (got <= 0)
            break;
        for (long at = 0; at < got;) {
            // struct linux_dirent64: inode (8), offset (8), record length (2), type (1), name.
            unsigned short length = 0;
            std::memcpy(&length, entries + at + 16, sizeof length);
            const char* name = entries + at + 19;
            char* end = nullptr;
            const long thread = std::strtol(name, &end, 10);
            if (thread > 0 && *end == '\0')
                waited += thread_waited(folder, static_cast<pid_t>(thread));
            at += length;
        }
    }
    close(tasks);
    return waited;
}

// The time the box's processes had, while the watch ends them: the wall time less the time they,
// the thread that shows the box (it reaps each ended box and starts SDL's next kind) and the
// watching thread waited for a processor. On a starved machine an ended box takes a while of the
// wall clock to go, and SDL's next box to start; that is no reason to stop watching for it, where
// a box SDL shows in this process itself (no process to end) is given up after a while of its own
// time. Allocates no memory: SDL forks its next box meanwhile.
class BoxTime {
public:
    explicit BoxTime(pid_t showing) : showing_(showing) { waited_ = waited_now(); }

    // Takes a reading; the seconds of own time so far.
    double tick() {
        const auto now = std::chrono::steady_clock::now();
        const std::uint64_t waited = waited_now();
        const double elapsed = std::chrono::duration<double>(now - at_).count();
        // A process ended since the last reading takes its wait with it: never less than nothing.
        const double lost = waited > waited_ ? static_cast<double>(waited - waited_) / 1e9 : 0;
        own_ += std::max(0.0, elapsed - lost);
        at_ = now;
        waited_ = waited;
        return own_;
    }

private:
    std::uint64_t waited_now() const {
        std::uint64_t waited = thread_waited("self", static_cast<pid_t>(syscall(SYS_gettid)));
        if (showing_ == 0)
            return waited;
        waited += thread_waited("self", showing_);
        // The box's processes: the children of the thread that shows the box.
        char path[64] = "/proc/self/task/";
        std::memcpy(put_number(path + std::strlen(path), static_cast<unsigned long>(showing_)), "/children",
                    sizeof "/children");
        char list[256];
        if (read_small_file(path, list, sizeof list) <= 0)
            return waited;
        for (char* at = list;;) {
            char* end = nullptr;
            const long child = std::strtol(at, &end, 10);
            if (end == at)
                break;
            if (child > 0)
                waited += process_waited(static_cast<pid_t>(child));
            at = end;
        }
        return waited;
    }

    pid_t showing_;
    std::chrono::steady_clock::time_point at_ = std::chrono::steady_clock::now();
    std::uint64_t waited_ = 0;
    double own_ = 0;
};

// The processes this process started (their ids), read from /proc.
std::set<pid_t> child_processes() {
    std::set<pid_t> children;
    const pid_t self = getpid();
    DIR* folder = opendir("/proc");
    if (!folder)
        return children;
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == self)
            children.insert(static_cast<pid_t>(pid));
    }
    closedir(folder);
    return children;
}

// One box on its waiting thread: what SDL reads (kept alive as long as the thread runs) and
// what it answered.
struct ShownBox {
    std::string caption;
    std::string text;
    std::vector<SDL_MessageBoxButtonData> buttons;
    SDL_Window* parent = nullptr;
    Uint32 flags = 0;

    // The thread that shows the box (its id; 0 until it runs): SDL forks the box's process from it.
    std::atomic<pid_t> thread{0};

    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    int result = 0;
    int chosen = -1;
    std::string error;

    void show() {
        const SDL_MessageBoxData data{
            flags,          parent, caption.c_str(), text.c_str(), static_cast<int>(buttons.size()),
            buttons.data(), nullptr};
        int answer = -1;
        const int result_now = sdl().ShowMessageBox(&data, &answer);
        std::lock_guard lock(mutex);
        result = result_now;
        chosen = answer;
        if (result != 0)
            error = sdl().GetError();
        done = true;
        done_signal.notify_all();
    }
};

class SdlMessageBoxDriver final : public platform::detail::MessageBoxDriver {
public:
    bool show(const platform::detail::MessageBoxRequest& box, int& answer, std::string& reason) override {
        if (!platform::detail::sdl_library()) {
            reason = platform::detail::sdl_library_error();
            return false;
        }
        auto shown = std::make_shared<ShownBox>();
        for (std::size_t i = 0; i < box.buttons.size(); ++i) {
            Uint32 flags = 0;
            if (i == box.default_button)
                flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
            if (box.buttons[i].answer == box.closing_answer)
                flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            shown->buttons.push_back(
                SDL_MessageBoxButtonData{flags, box.buttons[i].answer, box.buttons[i].label});
        }
        shown->parent =
            box.owner ? static_cast<SDL_Window*>(platform::detail::window_driver().native_handle(box.owner))
                      : nullptr;
        shown->flags = sdl_flags(box.type);
        shown->caption = box.caption;
        shown->text = platform::detail::wrap_message_text(box.text, kMessageColumns);
        if (platform::stop_requested()) {
            answer = box.closing_answer;
            return true;
        }
        const std::set<pid_t> before = child_processes();
        // Asked until the box's process exists: allocates nothing where the system lists a thread's
        // children.
        const auto forked = [&before, &shown] {
            const pid_t thread = shown->thread.load();
            const Forked answer = thread == 0 ? Forked::no : thread_forked(thread);
            if (answer != Forked::unknown)
                return answer == Forked::yes;
            for (const pid_t child : child_processes())
                if (!before.count(child))
                    return true;
            return false;
        };
        // No thread of this program may be inside the window system when SDL forks the box's
        // process (the child would inherit a lock held there, locked for ever): the gate stays
        // closed until the child exists or the box is over. Nor inside the memory allocator: this
        // thread's watch for the child allocates nothing (forked()), and the program's other
        // threads wait at the gate or for their work.
        platform::detail::WindowSystemGate& gate = platform::detail::window_system_gate();
        gate.close();
        bool gate_closed = true;
        const auto open_gate = [&] {
            if (std::exchange(gate_closed, false))
                gate.open();
        };
        // An SDL thread: SDL frees what it keeps per thread (its error text) when the thread ends.
        auto* held = new std::shared_ptr<ShownBox>(shown);
        SDL_Thread* waiting = sdl().CreateThread(
            [](void* data) {
                std::unique_ptr<std::shared_ptr<ShownBox>> box(static_cast<std::shared_ptr<ShownBox>*>(data));
                (*box)->thread = gettid();
                (*box)->show();
                return 0;
            },
            "message box", held);
        if (!waiting) {
            open_gate();
            delete held;
            reason = sdl().GetError();
            return false;
        }
        bool stopped = false, done = false;
        {
            std::unique_lock lock(shown->mutex);
            const auto finished = [&] { return shown->done; };
            while (!shown->done_signal.wait_for(lock, std::chrono::milliseconds(20), finished)) {
                if (gate_closed) {
                    lock.unlock();
                    if (forked())
                        open_gate();
                    lock.lock();
                }
                if (!platform::stop_requested())
                    continue;
                // The box's process took this process's signal handlers with it: only SIGKILL
                // ends it. SDL answers a box whose process ended by trying its next kind of box,
                // in a process of its own again: each is ended, until SDL gives up.
                // Given up after a while of the time the boxes had (on a starved machine an
                // ended box, and SDL's next, take long on the wall clock), or a long while of the
                // wall clock that they never get a processor in.
                stopped = true;
                BoxTime box_time(shown->thread.load());
                const auto wall_limit = std::chrono::steady_clock::now() + kEndingWallLimit;
                do {
                    lock.unlock();
                    for (const pid_t child : child_processes())
                        if (!before.count(child))
                            kill(child, SIGKILL);
                    lock.lock();
                } while (!shown->done_signal.wait_for(lock, std::chrono::milliseconds(20), finished) &&
                         box_time.tick() < kEndingOwnSeconds &&
                         std::chrono::steady_clock::now() < wall_limit);
                break;
            }
            done = shown->done;
        }
        open_gate();
        // A box that did not go with its process (one SDL shows in this process itself) stays
        // until the program ends, which the stop request is about to bring.
        if (done)
            sdl().WaitThread(waiting, nullptr);
        else
            sdl().DetachThread(waiting);
        if (stopped) {
            answer = box.closing_answer;
            return true;
        }
        if (shown->result != 0) {
            reason = shown->error;
            return false;
        }
        answer = shown->chosen < 0 ? box.closing_answer : shown->chosen;
        return true;
    }
};

}  // namespace

namespace platform::detail {

MessageBoxDriver& sdl_message_box_driver() {
    // Never destroyed: a box may still be shown while the program exits.
    static auto* driver = new SdlMessageBoxDriver;
    return *driver;
}

}  // namespace platform::detail
