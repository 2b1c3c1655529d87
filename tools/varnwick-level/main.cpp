// varnwick-level: plays one level of a shop headless, or the whole campaign.
//
//     varnwick-level [--data DIR] [--shop ID] [--level ID] [--seed N] [--profiles-dir DIR]
//                    [--player auto|first-time|novice|casual|expert] [--campaign] [--draw-every N]
//
// With the automatic player (--player auto, the default) the level is played on the simulation
// alone: one line per game action (game time and the action's name) and a closing summary; the
// profile lives in a temporary folder removed at the end unless --profiles-dir names one to keep.
// A player of human speed (first-time, novice, casual or expert) plays on the game's own level
// screen, the game program running headless over the data folder's parent (its data/, config/
// and publisher/), and the summary counts its clicks and looks too. --campaign plays the whole campaign with
// the human player and prints one line per day; --draw-every N draws only every N-th frame of
// the screen (a faster run). The same seed gives the same output.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "game/core/session.h"
#include "game/logic/auto_player.h"
#include "game/logic/game.h"
#include "tools/varnwick-level/campaign_run.h"
#include "tools/varnwick-level/headless_level.h"
#include "tools/varnwick-level/human_timing.h"
#include "tools/varnwick-level/screen_game.h"

namespace {

using namespace ostra::varnwick;

int usage() {
    std::fprintf(
        stderr,
        "usage: varnwick-level [--data DIR] [--shop ID] [--level ID] [--seed N] [--profiles-dir DIR]\n"
        "                      [--player auto|first-time|novice|casual|expert] [--campaign]\n"
        "                      [--draw-every N]\n");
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

bool known_player(const std::string& name) {
    if (name == "auto")
        return true;
    for (const std::string& known : tools::human_profile_names())
        if (known == name)
            return true;
    return false;
}

int play_auto(const tools::HeadlessLevelOptions& options) {
    tools::HeadlessLevel level(options);
    for (const std::string& problem : level.session().load_problems())
        std::fprintf(stderr, "varnwick-level: %s\n", problem.c_str());
    level.player().set_listener([](float time, const logic::GameAction& action) {
        std::printf("%9.3f %s\n", static_cast<double>(time), logic::game_action_name(action.kind));
    });
    const bool ended = level.play();
    const auto& summary = level.player().summary();
    std::printf("shop %s, level %s, seed %u\n", options.shop.c_str(), options.level.c_str(), options.seed);
    std::printf("customers served: %d\n", summary.served);
    std::printf("customers not served: %d\n", summary.not_served);
    std::printf("money: %d\n", summary.money);
    std::printf("respect: %+.1f\n", static_cast<double>(summary.respect));
    std::printf("mission result: %d%s\n", summary.result, ended ? "" : " (not over)");
    return ended ? 0 : 1;
}

// The game's content folder: the one holding the data folder.
tools::ScreenGameOptions screen_options(const tools::HeadlessLevelOptions& options, unsigned draw_every) {
    tools::ScreenGameOptions screen;
    screen.draw_every = draw_every;
    screen.content = std::filesystem::absolute(options.data).parent_path().string();
    return screen;
}

int play_human(const tools::HeadlessLevelOptions& options, const std::string& player, unsigned draw_every) {
    tools::ScreenGame game(screen_options(options, draw_every));
    const tools::DayFigures day =
        game.play_day(options.shop, tools::human_profile(player), options.seed, options.level);
    std::printf("shop %s, level %s, seed %u, player %s\n", day.shop.c_str(), day.level.c_str(), options.seed,
                player.c_str());
    std::printf("customers served: %d\n", day.served);
    std::printf("customers not served: %d\n", day.lost);
    std::printf("money: %d\n", day.money);
    std::printf("respect: %+.1f\n", static_cast<double>(day.respect));
    std::printf("day seconds: %.1f\n", static_cast<double>(day.seconds));
    std::printf("clicks: %u (missed %u), items hovered: %u, orders read: %u, hints read: %u, looks: %u\n",
                day.counts.clicks, day.counts.misses, day.counts.hovers, day.counts.orders_read,
                day.counts.hints_read, day.counts.looks);
    if (day.strays)
        std::printf("other screens opened by a stray click and closed: %d\n", day.strays);
    if (!day.completed)
        std::printf("not over: %s\n", day.error.c_str());
    return day.completed ? 0 : 1;
}

int play_whole_campaign(const tools::HeadlessLevelOptions& options, const std::string& player,
                        unsigned draw_every) {
    tools::ScreenGame game(screen_options(options, draw_every));
    std::printf("%s\n", tools::campaign_table_header().c_str());
    const tools::CampaignRun run = tools::play_campaign(
        game, tools::human_profile(player), options.seed, [](const tools::CampaignDay& day) {
            std::printf("%s\n", tools::campaign_table_line(day).c_str());
            std::fflush(stdout);
        });
    for (const std::string& expedition : run.expeditions)
        std::printf("expedition: %s\n", expedition.c_str());
    std::printf("earned: %d, first upgrade: %d, first upgrade asking for respect after day %d\n",
                tools::campaign_earnings(run), run.first_upgrade_price, run.first_respect_upgrade_day);
    std::printf("campaign %s%s%s\n", run.finished ? "finished" : "not finished",
                run.stopped.empty() ? "" : ": ", run.stopped.c_str());
    return run.finished ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    tools::HeadlessLevelOptions options;
    std::string player = "auto";
    bool campaign = false;
    unsigned draw_every = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--campaign") {
            campaign = true;
            continue;
        }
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
        } else if (arg == "--draw-every") {
            if (!parse_seed(value, draw_every) || draw_every == 0)
                return usage();
        } else if (arg == "--player") {
            if (!known_player(value))
                return usage();
            player = value;
        } else {
            return usage();
        }
    }
    if (campaign && player == "auto")
        return usage();

    try {
        if (campaign)
            return play_whole_campaign(options, player, draw_every);
        return player == "auto" ? play_auto(options) : play_human(options, player, draw_every);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "varnwick-level: %s\n", e.what());
        return 1;
    }
}
