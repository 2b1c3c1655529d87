// varnwick-level: plays one level of a shop headless with the automatic player.
//
//     varnwick-level [--data DIR] [--shop ID] [--level ID] [--seed N] [--profiles-dir DIR]
//
// Prints one line per game action (game time and the action's name) and a closing summary;
// the same seed gives the same output. The profile lives in a temporary folder removed at the
// end unless --profiles-dir names one to keep.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "game/core/session.h"
#include "game/logic/auto_player.h"
#include "game/logic/game.h"
#include "tools/varnwick-level/headless_level.h"

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: varnwick-level [--data DIR] [--shop ID] [--level ID] [--seed N] [--profiles-dir DIR]\n");
    return 2;
}

bool parse_seed(const std::string& text, unsigned& seed) {
    if (text.empty() || text.size() > 10)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value > 0xFFFFFFFFul)
        return false;
    seed = static_cast<unsigned>(value);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace ostra::varnwick;
    tools::HeadlessLevelOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return usage();
        const std::string value = argv[++i];
        if (arg == "--data") {
            options.data = value;
        } else if (arg == "--shop") {
            options.shop = value;
        } else if (arg == "--level") {
            options.level = value;
        } else if (arg == "--profiles-dir") {
            options.profiles_dir = value;
        } else if (arg == "--seed") {
            if (!parse_seed(value, options.seed))
                return usage();
        } else {
            return usage();
        }
    }

    try {
        tools::HeadlessLevel level(options);
        for (const std::string& problem : level.session().load_problems())
            std::fprintf(stderr, "varnwick-level: %s\n", problem.c_str());
        level.player().set_listener([](float time, const logic::GameAction& action) {
            std::printf("%9.3f %s\n", static_cast<double>(time), logic::game_action_name(action.kind));
        });
        const bool ended = level.play();
        const auto& summary = level.player().summary();
        std::printf("shop %s, level %s, seed %u\n", options.shop.c_str(), options.level.c_str(),
                    options.seed);
        std::printf("customers served: %d\n", summary.served);
        std::printf("customers not served: %d\n", summary.not_served);
        std::printf("money: %d\n", summary.money);
        std::printf("respect: %+.1f\n", static_cast<double>(summary.respect));
        std::printf("mission result: %d%s\n", summary.result, ended ? "" : " (not over)");
        return ended ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnwick-level: %s\n", e.what());
        return 1;
    }
}
