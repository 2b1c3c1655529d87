#pragma once
// Threads and their helpers: re-entrant critical sections, thread-local slots, threads with
// best-effort priorities and processor affinity, and the named single-instance guard.

#include <cstdint>
#include <string>

#include "platform/types.h"

// A re-entrant lock (the owning thread may enter it again; it leaves as often as it entered).
// The storage holds the lock itself; use it through the functions below.
struct CRITICAL_SECTION {
    alignas(16) unsigned char storage[64];
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(CRITICAL_SECTION* section);
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* section, DWORD spin_count);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);

// Thread-local slots: one pointer per thread and slot, null until set.
inline constexpr DWORD TLS_OUT_OF_INDEXES = 0xFFFFFFFF;
DWORD TlsAlloc();
BOOL TlsFree(DWORD index);
LPVOID TlsGetValue(DWORD index);
BOOL TlsSetValue(DWORD index, LPVOID value);

// Threads. A handle from CreateThread is waited on with WaitForSingleObject and released with
// CloseHandle (the thread keeps running when its handle is closed early).
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
inline constexpr DWORD CREATE_SUSPENDED = 0x4;
HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD flags, DWORD* thread_id);
DWORD ResumeThread(HANDLE thread);  // previous suspend count, or 0xFFFFFFFF
BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code);
inline constexpr DWORD STILL_ACTIVE = 259;

// Waits for a thread to end or a mutex to be free (taking it). Answers WAIT_OBJECT_0,
// WAIT_TIMEOUT or WAIT_FAILED.
inline constexpr DWORD WAIT_OBJECT_0 = 0;
inline constexpr DWORD WAIT_ABANDONED = 0x80;
inline constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;
DWORD WaitForSingleObject(HANDLE object, DWORD timeout_ms);

// Releases any handle of this layer (file, thread, mutex, process or thread pseudo-handle).
BOOL CloseHandle(HANDLE object);

// The calling thread and process: pseudo-handles that need no closing, and their numbers.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

// Priorities and affinity are best-effort: the call answers TRUE when the system refused, so that
// callers keep working. The refusal an ordinary user always meets (no privilege to raise a
// priority) is not told; any other writes one diagnostic the first time. Affinity bit n is processor n; a
// mask naming no processor that exists fails (FALSE / 0) as on Windows.
inline constexpr int THREAD_PRIORITY_IDLE = -15;
inline constexpr int THREAD_PRIORITY_LOWEST = -2;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
inline constexpr int THREAD_PRIORITY_NORMAL = 0;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
inline constexpr int THREAD_PRIORITY_HIGHEST = 2;
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;
BOOL SetThreadPriority(HANDLE thread, int priority);
int GetThreadPriority(HANDLE thread);
DWORD_PTR SetThreadAffinityMask(HANDLE thread, DWORD_PTR mask);  // previous mask, 0 on failure

inline constexpr DWORD IDLE_PRIORITY_CLASS = 0x40;
inline constexpr DWORD BELOW_NORMAL_PRIORITY_CLASS = 0x4000;
inline constexpr DWORD NORMAL_PRIORITY_CLASS = 0x20;
inline constexpr DWORD ABOVE_NORMAL_PRIORITY_CLASS = 0x8000;
inline constexpr DWORD HIGH_PRIORITY_CLASS = 0x80;
inline constexpr DWORD REALTIME_PRIORITY_CLASS = 0x100;
BOOL SetPriorityClass(HANDLE process, DWORD priority_class);
DWORD GetPriorityClass(HANDLE process);

// Named mutexes serve as the single-instance guard: the first process to create a name owns
// it; a later CreateMutex of the same name (from any process of this user) still answers a
// handle but sets the last error to ERROR_ALREADY_EXISTS. Backed by a lock file under
// $XDG_RUNTIME_DIR (or the temp folder) that is released when the owner closes the handle or
// ends. An unnamed mutex is a plain in-process re-entrant mutex.
HANDLE CreateMutexA(SECURITY_ATTRIBUTES* attributes, BOOL initial_owner, LPCSTR name);
HANDLE CreateMutexW(SECURITY_ATTRIBUTES* attributes, BOOL initial_owner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE mutex);

namespace platform {

// A re-entrant lock usable with std::lock_guard / std::unique_lock.
class CriticalSection {
public:
    CriticalSection() { InitializeCriticalSection(&section_); }
    ~CriticalSection() { DeleteCriticalSection(&section_); }
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;
    void lock() { EnterCriticalSection(&section_); }
    bool try_lock() { return TryEnterCriticalSection(&section_) != FALSE; }
    void unlock() { LeaveCriticalSection(&section_); }
    CRITICAL_SECTION* native() { return &section_; }

private:
    CRITICAL_SECTION section_;
};

// Number of processors the process may run on (at least 1).
unsigned processor_count();

// The single-instance guard as a value: owns the name while it lives.
class InstanceGuard {
public:
    explicit InstanceGuard(const std::string& name);
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;
    // True when this object holds the name (no other live instance had it).
    bool owned() const { return owned_; }

private:
    HANDLE mutex_ = nullptr;
    bool owned_ = false;
};

}  // namespace platform
