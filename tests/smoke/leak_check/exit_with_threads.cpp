// Loads a library with thread-local data (argv[1]), has kThreads threads touch their block of it,
// and exits while they still wait: the leak check at exit then stops and scans every thread with
// its thread-local blocks, as it does in the test programs whose SDL drivers load Mesa and the
// sound server's libraries. Exits 0 when the check passes; the sanitizer ends it otherwise.
#include <dlfcn.h>
#include <pthread.h>

#include <cstdio>

namespace {

constexpr int kThreads = 16;

// Plain POSIX ones: they have no destructors, which would wait at exit for the threads that
// still wait on them.
pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t g_changed = PTHREAD_COND_INITIALIZER;
int g_ready = 0;
using Touch = char* (*)();
Touch g_touch = nullptr;

void* hold_block(void*) {
    g_touch();
    pthread_mutex_lock(&g_mutex);
    ++g_ready;
    pthread_cond_broadcast(&g_changed);
    for (;;) {
        pthread_cond_wait(&g_changed, &g_mutex);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    g_touch = reinterpret_cast<Touch>(dlsym(library, "touch_block"));
    if (g_touch == nullptr) {
        std::fprintf(stderr, "%s: no touch_block\n", argv[1]);
        return 2;
    }
    for (int i = 0; i < kThreads; ++i) {
        pthread_t thread;
        if (pthread_create(&thread, nullptr, hold_block, nullptr) != 0) {
            std::fprintf(stderr, "no thread %d\n", i);
            return 2;
        }
    }
    g_touch();
    pthread_mutex_lock(&g_mutex);
    while (g_ready < kThreads) {
        pthread_cond_wait(&g_changed, &g_mutex);
    }
    pthread_mutex_unlock(&g_mutex);
    std::printf("%d threads hold their blocks at exit\n", kThreads);
    return 0;
}
