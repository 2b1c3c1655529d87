// A stopwatch over the system's high-resolution counter.
#pragma once

#include <cstdint>

namespace ostra {

class Stopwatch {
public:
    // Starts at 0 elapsed.
    Stopwatch();
    // Makes the stopwatch read the given elapsed ticks now.
    void restart(std::int64_t elapsed_ticks = 0);
    bool stopped() const noexcept { return stopped_; }
    std::int64_t elapsed_ticks() const;
    std::int64_t elapsed_ms() const;
    static std::int64_t frequency();

private:
    std::int64_t start_ = 0;
    std::int64_t held_ = 0;
    bool stopped_ = false;
};

}  // namespace ostra
