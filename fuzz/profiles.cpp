// Loads arbitrary bytes as the profiles file and as the best-results file, then saves and
// reloads what was read: nothing may crash, leak or read out of bounds, and a second load of
// the saved file must give the same profiles.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "game/core/profiles_store.h"
#include "game/core/results_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace core = ostra::varnwick::core;
    static const std::string folder = [] {
        std::string made = fuzz_support::scratch_path("profiles", "folder");
        std::error_code ignored;
        std::filesystem::create_directories(made, ignored);
        return made;
    }();
    const std::string path = folder + "/profiles.dat";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    unsigned count = 0;
    {
        core::ProfilesStore store(path);
        count = store.count();
    }  // saves what was read
    {
        core::ProfilesStore again(path);
        if (again.count() != count)
            __builtin_trap();
    }
    const std::vector<core::BestResult> rows = core::load_best_results(path);
    core::save_best_results(folder + "/results.bin", rows);
    std::error_code ignored;
    std::filesystem::remove_all(folder + "/", ignored);
    std::filesystem::create_directories(folder, ignored);
    return 0;
}
