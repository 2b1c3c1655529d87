// A library with a thread-local block of its own, for exit_with_threads.cpp to load with dlopen.
// Its block is small, as many of the system's libraries' are, so that the allocator hands it out
// among the small blocks that may lie 16 bytes into a page.
thread_local char t_block[40];

extern "C" char* touch_block() {
    t_block[0] = 1;
    return t_block;
}
