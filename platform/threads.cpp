// Critical sections, thread-local slots, threads with best-effort priorities and affinity,
// mutexes (named ones backed by lock files, for the single-instance guard), waiting and closing.

#include "platform/threads.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/text.h"
#include "platform/time.h"

// ---- Critical sections ------------------------------------------------------------------------

namespace {
// CRITICAL_SECTION only offers raw storage, so the pthread mutex built inside it must fit both the
// size and the alignment of that storage. A platform with a larger pthread_mutex_t stops here at
// compile time instead of overwriting what follows the section.
static_assert(sizeof(pthread_mutex_t) <= sizeof(CRITICAL_SECTION::storage));
static_assert(alignof(pthread_mutex_t) <= 16);

// The storage is declared as another type than the mutex living in it, so std::launder is needed
// to get a usable pointer to the mutex. Valid only between InitializeCriticalSection and
// DeleteCriticalSection.
pthread_mutex_t* mutex_of(CRITICAL_SECTION* section) {
    return std::launder(reinterpret_cast<pthread_mutex_t*>(section->storage));
}
}  // namespace

void InitializeCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    // Recursive, so a thread already inside may enter again; a default mutex could deadlock there.
    // Each successful enter needs its own leave before another thread gets in.
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    auto* mutex = new (section->storage) pthread_mutex_t;
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

// The spin count is ignored: contended entry is left to the pthread mutex.
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD) {
    InitializeCriticalSection(section);
    return TRUE;
}

// The section must not be held by any thread here, since destroying a locked pthread mutex is
// undefined.
void DeleteCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutex_destroy(mutex_of(section));
}
void EnterCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutex_lock(mutex_of(section));
}
// Never blocks. It also succeeds for the thread that already holds the section, which then owes
// one more leave.
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section) {
    return pthread_mutex_trylock(mutex_of(section)) == 0 ? TRUE : FALSE;
}
void LeaveCriticalSection(CRITICAL_SECTION* section) {
    pthread_mutex_unlock(mutex_of(section));
}

// ---- Thread-local slots -----------------------------------------------------------------------

DWORD TlsAlloc() {
    pthread_key_t key;
    // No destructor is registered, so a value still in the slot when its thread exits is not
    // freed; whoever stored it must release it. A new slot reads null in every thread.
    if (pthread_key_create(&key, nullptr) != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return TLS_OUT_OF_INDEXES;
    }
    return static_cast<DWORD>(key);
}

BOOL TlsFree(DWORD index) {
    if (pthread_key_delete(static_cast<pthread_key_t>(index)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

LPVOID TlsGetValue(DWORD index) {
    // Null is a legitimate stored value, so the error is cleared first: a caller that gets null
    // can look at the last error to tell an empty slot from a failure.
    SetLastError(ERROR_SUCCESS);
    return pthread_getspecific(static_cast<pthread_key_t>(index));
}

BOOL TlsSetValue(DWORD index, LPVOID value) {
    if (pthread_setspecific(static_cast<pthread_key_t>(index), value) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// ---- Threads ----------------------------------------------------------------------------------

namespace {

// What a thread and its handle share; either may go first.
struct ThreadState {
    std::mutex mutex;
    // Signals three different events: the system id is known, the thread was resumed, the thread
    // finished. Waiters on different events share it, so every notification is notify_all and
    // every wait tests its own predicate.
    std::condition_variable changed;
    bool resumed = false;
    // Kept apart from exit_code because a start routine may itself return the STILL_ACTIVE value;
    // waits therefore test this flag.
    bool finished = false;
    DWORD exit_code = STILL_ACTIVE;
    int priority = THREAD_PRIORITY_NORMAL;
    pthread_t thread{};
    // Zero until the new thread has stored its own id; CreateThread returns a handle only after
    // that.
    std::atomic<pid_t> tid{0};
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
};

// The handle's side of the pair. The running thread holds its own shared_ptr to the same state, so
// closing the handle neither stops the thread nor frees what it still uses.
struct ThreadObject final : PlatformObject {
    explicit ThreadObject(std::shared_ptr<ThreadState> s)
        : PlatformObject(Kind::thread), state(std::move(s)) {}
    std::shared_ptr<ThreadState> state;
};

struct PseudoObject final : PlatformObject {
    PseudoObject() : PlatformObject(Kind::pseudo) {}
};
// The current-thread and current-process handles are the addresses of these two objects. They are
// recognised by comparing addresses, and as they are static, CloseHandle must never delete them.
PseudoObject g_current_thread;
PseudoObject g_current_process;

thread_local int t_priority = THREAD_PRIORITY_NORMAL;
std::atomic<DWORD> g_priority_class{NORMAL_PRIORITY_CLASS};
std::atomic<DWORD> g_next_thread_id{1};

// A priority the system would not give. An ordinary user may not raise a priority (EPERM,
// EACCES): that is how every such user runs, no fault, and it is not told. Any other refusal is
// told once, and the program runs on without it.
void refused(const char* what, int error) {
    if (error == EPERM || error == EACCES)
        return;
    platform::detail::diagnostic_once(what,
                                      std::string("platform: the system refused ") + what + " (" +
                                          platform::system_error_text(platform::error_from_errno(error)) +
                                          "); running on without it");
}

// Applies a priority to a thread (tid 0: the caller). Raising needs privileges an ordinary user
// lacks; the program then runs on at normal priority (see refused).
void apply_priority(pid_t tid, int priority) {
    // Time-critical threads leave nice values behind and run under the real-time FIFO policy at
    // its highest priority.
    if (priority >= THREAD_PRIORITY_TIME_CRITICAL) {
        sched_param param{};
        param.sched_priority = sched_get_priority_max(SCHED_FIFO);
        if (sched_setscheduler(tid, SCHED_FIFO, &param) != 0)
            refused("a time-critical thread priority", errno);
        return;
    }
    // Nice values: -2 .. 2 map to 4 .. -4; idle maps to 19.
    const int nice = priority <= THREAD_PRIORITY_IDLE ? 19 : -2 * priority;
    // Linux keeps nice values per thread, so passing a thread id here changes that one thread.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0)
        refused("a raised thread priority", errno);
}

void* thread_main(void* raw) {
    // Copies the shared_ptr before freeing the heap cell that carried it, so the state lives until
    // this function returns even if the handle is closed at once.
    auto state = *static_cast<std::shared_ptr<ThreadState>*>(raw);
    delete static_cast<std::shared_ptr<ThreadState>*>(raw);
    {
        std::unique_lock lock(state->mutex);
        // Publishing the id wakes CreateThread, which waits for it. The thread then parks until
        // resumed; because the predicate is tested first, a ResumeThread that came earlier is not
        // lost.
        state->tid = static_cast<pid_t>(syscall(SYS_gettid));
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->resumed; });
        // Read after the resume and under the lock, so a priority set through the handle while the
        // thread was suspended is what the thread sees as its own.
        t_priority = state->priority;
    }
    const DWORD code = state->start(state->parameter);
    {
        // Both fields change under one lock, so whoever sees finished also sees the final exit
        // code, and code holding the lock with finished still false knows that the thread id is in
        // use.
        std::lock_guard lock(state->mutex);
        state->finished = true;
        state->exit_code = code;
    }
    state->changed.notify_all();
    return nullptr;
}

// Answers null for a handle that is not a thread. The raw pointer is kept alive by the handle's
// object, so callers rely on the handle staying open while they use it.
ThreadState* thread_state(HANDLE handle) {
    auto* object =
        static_cast<ThreadObject*>(platform::detail::lookup_handle(handle, PlatformObject::Kind::thread));
    return object ? object->state.get() : nullptr;
}

bool is_current_thread(HANDLE handle) {
    return handle == &g_current_thread;
}

}  // namespace

HANDLE CreateThread(SECURITY_ATTRIBUTES*, SIZE_T stack_size, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD flags, DWORD* thread_id) {
    if (!start) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>();
    state->start = start;
    state->parameter = parameter;
    // Suspension is emulated: the system thread starts either way, but thread_main holds back the
    // start routine until resumed is true.
    state->resumed = (flags & CREATE_SUSPENDED) == 0;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A small request is raised to the system's minimum, which pthread_attr_setstacksize would
    // otherwise reject; zero keeps the default size.
    if (stack_size)
        pthread_attr_setstacksize(&attributes, std::max<SIZE_T>(stack_size, PTHREAD_STACK_MIN));
    // pthread_create passes a single raw pointer, so a shared_ptr travels in a heap cell. The new
    // thread deletes the cell; if no thread was created, the failure branch below must do it.
    auto* handoff = new std::shared_ptr<ThreadState>(state);
    const int e = pthread_create(&state->thread, &attributes, thread_main, handoff);
    pthread_attr_destroy(&attributes);
    if (e != 0) {
        delete handoff;
        SetLastError(platform::error_from_errno(e));
        return nullptr;
    }
    // Nobody joins these threads: waiting goes through finished and the condition variable, so the
    // system may reclaim the thread as soon as it ends.
    pthread_detach(state->thread);
    {
        // The thread is addressed by its system id from now on; wait until it has one.
        std::unique_lock lock(state->mutex);
        state->changed.wait(lock, [&] { return state->tid.load() != 0; });
    }
    if (thread_id)
        *thread_id = g_next_thread_id.fetch_add(1);
    return platform::detail::register_handle(new ThreadObject(state));
}

DWORD ResumeThread(HANDLE thread) {
    ThreadState* state = thread_state(thread);
    if (!state)
        return 0xFFFFFFFF;
    bool was_suspended;
    {
        std::lock_guard lock(state->mutex);
        // There is no suspend count, only a flag: the first resume of a suspended thread answers
        // 1, and later ones, or one on a thread created running, answer 0.
        was_suspended = !state->resumed;
        state->resumed = true;
    }
    state->changed.notify_all();
    return was_suspended ? 1 : 0;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code) {
    ThreadState* state = thread_state(thread);
    if (!state || !exit_code)
        return FALSE;
    // Does not wait: until the thread has finished, the answer is STILL_ACTIVE.
    std::lock_guard lock(state->mutex);
    *exit_code = state->exit_code;
    return TRUE;
}

HANDLE GetCurrentThread() {
    return &g_current_thread;
}
HANDLE GetCurrentProcess() {
    return &g_current_process;
}
DWORD GetCurrentThreadId() {
    return static_cast<DWORD>(syscall(SYS_gettid));
}
DWORD GetCurrentProcessId() {
    return static_cast<DWORD>(getpid());
}

BOOL SetThreadPriority(HANDLE thread, int priority) {
    if (is_current_thread(thread)) {
        // The requested value is recorded whether or not the system grants it, and the call still
        // answers TRUE. GetThreadPriority therefore reports the request, not the effective
        // priority.
        t_priority = priority;
        apply_priority(0, priority);
        return TRUE;
    }
    ThreadState* state = thread_state(thread);
    if (!state)
        return FALSE;
    std::lock_guard lock(state->mutex);
    state->priority = priority;
    // Under the state's lock the thread cannot end, so its id names it still.
    if (!state->finished)
        apply_priority(state->tid.load(), priority);
    return TRUE;
}

int GetThreadPriority(HANDLE thread) {
    if (is_current_thread(thread))
        return t_priority;
    ThreadState* state = thread_state(thread);
    if (!state)
        return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard lock(state->mutex);
    return state->priority;
}

DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask) {
    // Declared outside the branch so that, for another thread, the lock lasts until the function
    // returns and the id stays valid through every affinity call below. For the caller itself it
    // stays empty and tid 0 is used.
    std::unique_lock<std::mutex> lock;
    pid_t tid = 0;
    if (!is_current_thread(thread)) {
        ThreadState* state = thread_state(thread);
        if (!state)
            return 0;
        lock = std::unique_lock(state->mutex);  // the thread cannot end while this is held
        if (state->finished) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        tid = state->tid.load();
    }
    cpu_set_t process_set;
    CPU_ZERO(&process_set);
    // The processors the calling thread may run on; the requested mask is checked against these.
    sched_getaffinity(0, sizeof process_set, &process_set);
    cpu_set_t previous;
    CPU_ZERO(&previous);
    if (sched_getaffinity(tid, sizeof previous, &previous) != 0)
        previous = process_set;
    cpu_set_t wanted;
    CPU_ZERO(&wanted);
    DWORD_PTR available = 0, previous_mask = 0;
    // A mask has one bit per processor, so processors beyond its width (64 with a 64-bit
    // DWORD_PTR) can be neither reported nor requested.
    for (unsigned cpu = 0; cpu < sizeof(DWORD_PTR) * 8; ++cpu) {
        const DWORD_PTR bit = DWORD_PTR{1} << cpu;
        if (CPU_ISSET(cpu, &previous))
            previous_mask |= bit;
        if (!CPU_ISSET(cpu, &process_set))
            continue;
        available |= bit;
        if (mask & bit)
            CPU_SET(cpu, &wanted);
    }
    // The first test catches an empty mask, the second a mask naming an unavailable processor.
    // With processors 0 to 3 available (binary 1111), 0011 passes, while 10011 is refused as a
    // whole because of bit 4.
    if ((mask & available) == 0 || (mask & ~available) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (sched_setaffinity(tid, sizeof wanted, &wanted) != 0)
        refused("a processor affinity", errno);
    // Zero means failure to the caller, so if no previous processor fits the mask, the available
    // set is answered instead.
    return previous_mask ? previous_mask : available;
}

BOOL SetPriorityClass(HANDLE process, DWORD priority_class) {
    if (process != &g_current_process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    int nice;
    switch (priority_class) {
        case IDLE_PRIORITY_CLASS:
            nice = 19;
            break;
        case BELOW_NORMAL_PRIORITY_CLASS:
            nice = 5;
            break;
        case NORMAL_PRIORITY_CLASS:
            nice = 0;
            break;
        case ABOVE_NORMAL_PRIORITY_CLASS:
            nice = -5;
            break;
        case HIGH_PRIORITY_CLASS:
            nice = -10;
            break;
        case REALTIME_PRIORITY_CLASS:
            nice = -20;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    // Stored before the system is asked, so GetPriorityClass answers the requested class even when
    // the nice value is refused.
    g_priority_class = priority_class;
    if (setpriority(PRIO_PROCESS, 0, nice) != 0)
        refused("a raised process priority", errno);
    return TRUE;
}

DWORD GetPriorityClass(HANDLE process) {
    if (process != &g_current_process) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return g_priority_class;
}

// ---- Mutexes ----------------------------------------------------------------------------------

namespace {

struct MutexObject final : PlatformObject {
    MutexObject() : PlatformObject(Kind::mutex) {}
    ~MutexObject() override {
        // Closing the descriptors also drops the file locks held through them, so closing the
        // handle ends both this object's claim on the name and any ownership it still had.
        if (owner_fd >= 0)
            ::close(owner_fd);
        if (exist_fd >= 0)
            ::close(exist_fd);
    }
    // In-process part: the owning thread and its recursion count.
    std::mutex mutex;
    std::condition_variable released;
    // Meaningful only while count is above 0. Owner and count belong to this object: a second
    // handle of the same name has its own pair and competes through the owner file's lock.
    pid_t owner = 0;
    unsigned count = 0;
    // Named mutexes: a lock file whose shared lock marks that the name exists, and a second one
    // whose exclusive lock is the ownership across processes.
    int exist_fd = -1;
    int owner_fd = -1;
};

// Characters outside the plain set become underscores, so a slash in the name cannot lead into
// another folder. The test runs per byte: a two-byte UTF-8 letter gives two underscores. The user
// id keeps different users' locks apart.
std::string lock_file_name(const std::string& name) {
    std::string safe;
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.';
        safe += plain ? c : '_';
    }
    return platform::runtime_folder() + "/varnwick-" + std::to_string(getuid()) + "-" + safe;
}

int open_lock_file(const std::string& path) {
    // Close-on-exec keeps a program started from here from inheriting the descriptor and with it
    // the lock. A symbolic link at the path is refused, and only the owning user may open the
    // file. The file stays behind afterwards; its locks carry the meaning, not its presence.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Tries to take the mutex for the calling thread without waiting.
bool try_take(MutexObject& m, pid_t self) {
    // The caller must hold m.mutex. While this object is owned, the owner just counts up without
    // touching the file lock, and any other thread is turned away.
    if (m.count > 0) {
        if (m.owner != self)
            return false;
        ++m.count;
        return true;
    }
    // The file lock is asked for only on the step from free to owned, and without blocking, since
    // the wait loop holds m.mutex during this call.
    if (m.owner_fd >= 0 && flock(m.owner_fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    m.owner = self;
    m.count = 1;
    return true;
}

DWORD wait_mutex(MutexObject& m, DWORD timeout_ms) {
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    // Measured once on the steady clock, so repeated wake-ups do not stretch the timeout and
    // changes of the wall clock do not matter. Unused for INFINITE.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock lock(m.mutex);
    for (;;) {
        if (try_take(m, self))
            return WAIT_OBJECT_0;
        if (timeout_ms == 0)
            return WAIT_TIMEOUT;
        // Another process may hold a named mutex: poll it; in-process releases wake us at once.
        const auto step =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(m.owner_fd >= 0 ? 5 : 1000);
        // Each sleep ends at the next poll or at the deadline, whichever comes first. A named
        // mutex with a timeout of 12 ms, held throughout by another process, is tried at about 0,
        // 5, 10 and 12 ms.
        const auto until = timeout_ms == INFINITE ? step : std::min(step, deadline);
        m.released.wait_until(lock, until);
        if (timeout_ms != INFINITE && std::chrono::steady_clock::now() >= deadline) {
            // One last try, because the mutex may have come free during the final sleep.
            return try_take(m, self) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        }
    }
}

}  // namespace

HANDLE CreateMutexA(SECURITY_ATTRIBUTES*, BOOL initial_owner, LPCSTR name) {
    auto* m = new MutexObject;
    bool existed = false;
    if (name && *name) {
        const std::string base = lock_file_name(name);
        m->exist_fd = open_lock_file(base + ".lock");
        // Tried only if the first file opened, so errno still belongs to the open that failed. It
        // is saved before the delete, whose close calls could change it.
        m->owner_fd = m->exist_fd >= 0 ? open_lock_file(base + ".owner") : -1;
        if (m->exist_fd < 0 || m->owner_fd < 0) {
            platform::set_last_error_from_errno();
            delete m;
            return nullptr;
        }
        // Whoever gets the exclusive lock is first; everyone then holds it shared while open.
        // Open-file-description locks convert atomically, so no second process slips in between.
        struct flock lock {};
        lock.l_whence = SEEK_SET;
        lock.l_type = F_WRLCK;
        // The write lock covers the whole file and conflicts with the shared lock of every other
        // holder, in this process too, because these locks belong to the open file and not to the
        // process. Failing to get it is taken to mean that the name exists.
        existed = fcntl(m->exist_fd, F_OFD_SETLK, &lock) != 0;
        lock.l_type = F_RDLCK;
        // For the first holder this turns the exclusive lock into a shared one. A later one may
        // have to wait here for the moment in which the first still holds it exclusively.
        fcntl(m->exist_fd, F_OFD_SETLKW, &lock);
    }
    // An existing mutex is not taken at creation even if asked for; the caller sees
    // ERROR_ALREADY_EXISTS and has to wait for it.
    if (initial_owner && !existed) {
        std::lock_guard lock(m->mutex);
        try_take(*m, static_cast<pid_t>(syscall(SYS_gettid)));
    }
    HANDLE handle = platform::detail::register_handle(m);
    // Set last, after the calls that might change it, and on success too, so that a stale error
    // cannot look like an existing name.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE CreateMutexW(SECURITY_ATTRIBUTES* attributes, BOOL initial_owner, LPCWSTR name) {
    // Null is passed on as null, since it means an unnamed mutex and has no text to convert.
    if (!name)
        return CreateMutexA(attributes, initial_owner, nullptr);
    return CreateMutexA(attributes, initial_owner, platform::utf8_from_wide(name).c_str());
}

BOOL ReleaseMutex(HANDLE handle) {
    auto* m = static_cast<MutexObject*>(platform::detail::lookup_handle(handle, PlatformObject::Kind::mutex));
    if (!m)
        return FALSE;
    {
        std::lock_guard lock(m->mutex);
        // Only the owning thread may release, and only while it holds the mutex; anything else
        // leaves the count untouched.
        if (m->count == 0 || m->owner != static_cast<pid_t>(syscall(SYS_gettid))) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        // A mutex taken twice goes from 2 to 1 and stays owned. Only the last release clears the
        // owner and opens the file lock to other processes.
        if (--m->count == 0) {
            m->owner = 0;
            if (m->owner_fd >= 0)
                flock(m->owner_fd, LOCK_UN);
        }
    }
    // Reaches the threads waiting on this same object; waiters on other handles of the name notice
    // the release through their polling.
    m->released.notify_all();
    return TRUE;
}

// ---- Waiting and closing ----------------------------------------------------------------------

DWORD WaitForSingleObject(HANDLE object, DWORD timeout_ms) {
    // Waiting for a thread changes nothing, so any number of waiters may succeed, now or after it
    // has ended. Waiting for a mutex takes it, and each success needs a ReleaseMutex.
    if (ThreadState* state = thread_state(object)) {
        std::unique_lock lock(state->mutex);
        if (timeout_ms == INFINITE) {
            state->changed.wait(lock, [&] { return state->finished; });
            return WAIT_OBJECT_0;
        }
        return state->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                       [&] { return state->finished; })
                   ? WAIT_OBJECT_0
                   : WAIT_TIMEOUT;
    }
    if (auto* m =
            static_cast<MutexObject*>(platform::detail::lookup_handle(object, PlatformObject::Kind::mutex))) {
        return wait_mutex(*m, timeout_ms);
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

BOOL CloseHandle(HANDLE object) {
    if (object == &g_current_thread || object == &g_current_process)
        return TRUE;
    // The object leaves the handle table before it is deleted, so a second close of the same
    // handle no longer finds it there.
    PlatformObject* released = platform::detail::release_handle(object);
    if (!released) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete released;
    return TRUE;
}

namespace platform {

// Counts the processors this thread may run on rather than those installed, so a restricted
// affinity gives a smaller number. If that cannot be read, the hardware count stands in, and as
// that may be unknown (0), the answer is at least 1.
unsigned processor_count() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return static_cast<unsigned>(n);
    }
    const unsigned hw = std::thread::hardware_concurrency();
    return hw ? hw : 1;
}

InstanceGuard::InstanceGuard(const std::string& name) {
    // Ownership is not requested: being the first to hold the name is the whole test. The last
    // error must be read directly after this call, before anything else can replace it.
    mutex_ = CreateMutexA(nullptr, FALSE, name.c_str());
    owned_ = mutex_ != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

// Closing gives up the shared lock on the name; once no other holder is left, the next guard of
// that name counts as first again.
InstanceGuard::~InstanceGuard() {
    if (mutex_)
        CloseHandle(mutex_);
}

}  // namespace platform
