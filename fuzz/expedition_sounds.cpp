// Reads arbitrary bytes as an expedition's sounds list and runs the player for a few updates,
// with a sound output that plays nothing, so that every entry read, looped start and scheduled
// start is exercised.
#include <cstddef>
#include <cstdint>

#include "base/foundation/log.h"
#include "fuzz/fuzz_support.h"
#include "game/campaign/random_sounds_player.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        ostra::disable_log_levels(7, 0);
        return true;
    }();
    (void)quiet;
    static const std::string path = fuzz_support::scratch_path("expedition_sounds", "sounds.xml");
    if (!fuzz_support::write_file(path, data, size))
        return 0;
    int next = 0;
    ostra::varnwick::gui::RandomSoundsPlayer player(
        "", {[&next](const std::string&, bool) { return ++next; }, [](int) {}});
    player.load(path);
    for (int step = 0; step < 8; ++step)
        player.update(0.5f);
    player.stop_looped();
    return 0;
}
