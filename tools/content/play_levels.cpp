// varnwick-content-play: plays sample levels headless with the automatic player, with the
// customers' patience from the data folder's own property file, and prints one line per level:
//
//     varnwick-content-play [--data DIR] [--seed N] [--every N] [--expect-losses] LEVEL_ID... | --all
//
// A level is played in its home shop (the level's background names it, "shop-N/background").
// --all plays every level of the folder, --every N only every N-th of them and always the last.
// --expect-losses fails when no played level loses a customer, which is how the checks hold the
// hardest days hard. Exit status 1 when a level fails to load or never ends.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/core/level_descriptor.h"
#include "game/core/session.h"
#include "game/logic/auto_player.h"
#include "tools/varnwick-level/headless_level.h"

namespace {

namespace fs = std::filesystem;
using namespace ostra::varnwick;

int usage() {
    std::fprintf(stderr,
                 "usage: varnwick-content-play [--data DIR] [--seed N] [--every N] [--expect-losses] "
                 "LEVEL_ID... | --all\n");
    return 2;
}

// "level_NNN" of every "level_NNN.xml" of the levels folder, in name order.
std::vector<std::string> all_levels(const std::string& data) {
    std::vector<std::string> ids;
    for (const auto& entry : fs::directory_iterator(fs::path(data) / "levels-xml")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("level_", 0) == 0 && entry.path().extension() == ".xml")
            ids.push_back(entry.path().stem().string());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The shop a level is made for: the first part of its background ("shop-2/background").
std::string home_shop(const core::Session& session, const std::string& level) {
    const std::string& background = session.level_descriptor(level).background();
    const std::size_t cut = background.find('/');
    return cut == std::string::npos ? std::string("shop-0") : background.substr(0, cut);
}

}  // namespace

int main(int argc, char** argv) {
    tools::HeadlessLevelOptions options;
    std::vector<std::string> levels;
    bool all = false;
    bool expect_losses = false;
    unsigned every = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--all") {
            all = true;
        } else if (arg == "--expect-losses") {
            expect_losses = true;
        } else if ((arg == "--data" || arg == "--seed" || arg == "--every") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--data") {
                options.data = value;
            } else {
                char* end = nullptr;
                const unsigned long n = std::strtoul(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || n == 0 || n > 1000000)
                    return usage();
                (arg == "--seed" ? options.seed : every) = static_cast<unsigned>(n);
            }
        } else if (!arg.empty() && arg[0] != '-') {
            levels.push_back(arg);
        } else {
            return usage();
        }
    }
    if (all == !levels.empty())
        return usage();
    options.properties = (fs::path(options.data) / "properties.xml").string();

    try {
        if (all) {
            const std::vector<std::string> found = all_levels(options.data);
            for (std::size_t n = 0; n < found.size(); ++n)
                if (n % every == 0 || n + 1 == found.size())
                    levels.push_back(found[n]);
        }
        int failed = 0;
        int lost = 0;
        // Levels in name order mostly share their home shop with the level before: that shop is
        // tried first, so that a level is loaded a second time only where the shop changes.
        options.shop = "shop-0";
        for (const std::string& level : levels) {
            options.level = level;
            std::unique_ptr<tools::HeadlessLevel> run = std::make_unique<tools::HeadlessLevel>(options);
            const std::string home = home_shop(run->session(), level);
            if (home != options.shop) {
                // The level is loaded again from the start in its own shop.
                options.shop = home;
                run.reset();
                run = std::make_unique<tools::HeadlessLevel>(options);
            }
            const bool ended = run->play();
            const auto& summary = run->player().summary();
            std::printf("%s in %s: %d served, %d lost, money %d, respect %+.1f%s\n", level.c_str(),
                        options.shop.c_str(), summary.served, summary.not_served, summary.money,
                        static_cast<double>(summary.respect), ended ? "" : " (not over)");
            lost += summary.not_served;
            if (!ended)
                ++failed;
        }
        if (expect_losses && lost == 0) {
            std::fprintf(stderr, "varnwick-content-play: no level lost a customer\n");
            return 1;
        }
        return failed ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnwick-content-play: %s\n", e.what());
        return 1;
    }
}
