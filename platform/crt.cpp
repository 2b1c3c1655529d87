// The C runtime's 15-bit random-number generator, one state per thread.

#include "platform/crt.h"

namespace {
thread_local std::uint32_t t_state = 1;
}

namespace platform {

int rand() {
    t_state = t_state * 214013u + 2531011u;
    return static_cast<int>((t_state >> 16) & 0x7FFF);
}

void srand(unsigned seed) {
    t_state = seed;
}

std::uint32_t rand_state() {
    return t_state;
}
void set_rand_state(std::uint32_t state) {
    t_state = state;
}

}  // namespace platform
