// The fuzz targets the replay program holds, listed by the build (one entry per fuzz/<name>.cpp,
// whose LLVMFuzzerTestOneInput is compiled as varnwick_fuzz_<name>).
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzz_replay {

using Target = int (*)(const uint8_t* data, size_t size);

struct NamedTarget {
    const char* name;
    Target run;
};

extern const NamedTarget kTargets[];
extern const std::size_t kTargetCount;

}  // namespace fuzz_replay
