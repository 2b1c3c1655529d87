// varnwick-content-load: loads a game-data folder through the game's own readers and runs the
// data validators, as the session does at start-up.
//
//     varnwick-content-load [FOLDER]
//
// FOLDER is the one that holds "data/" (the working folder when omitted); the paths are the
// game's own, spelt as the game spells them. The program prints what it loaded and fails (exit
// status 1) when a file does not read, a validator has a finding, or a list the game needs is
// empty: a shop without its base shelf upgrade, an expedition without parties, a level without
// waves.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>

#include "base/foundation/log.h"
#include "base/properties/config_registry.h"
#include "game/core/bonuses_settings.h"
#include "game/core/data_folders.h"
#include "game/core/data_validators.h"
#include "game/core/descriptors_container.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/item_descriptor.h"
#include "game/core/items_pack_descriptor.h"
#include "game/core/level_descriptor.h"
#include "game/core/level_graphics.h"
#include "game/core/respects_settings.h"
#include "game/core/shop_descriptor.h"

namespace core = ostra::varnwick::core;

namespace {

// The bonus kind of the free base shelf every shop grants on entry.
constexpr int kShopItemsQuantity = 10;

int problems = 0;

void problem(const std::string& text) {
    std::printf("problem: %s\n", text.c_str());
    ++problems;
}

void load_graphics(const std::string& path) {
    core::LevelGraphics graphics;
    if (!graphics.load(path))
        problem(path + ": cannot be opened");
    else if (graphics.sprites_count() == 0)
        problem(path + ": no sprites");
    else
        std::printf("%s: %u sprites, %u animated sprites\n", path.c_str(), graphics.sprites_count(),
                    graphics.animated_sprites_count());
}

void load_all() {
    core::DescriptorsContainer<core::LevelDescriptor> levels(core::levels_dir(), core::kLevelsMask);
    core::DescriptorsContainer<core::ItemDescriptor> items(core::items_dir(), core::kItemsMask);
    core::DescriptorsContainer<core::ItemsPackDescriptor> packs(core::items_packs_dir(),
                                                                core::kItemsPacksMask);
    core::DescriptorsContainer<core::ExpeditionDescriptor> expeditions(core::expeditions_dir(),
                                                                       core::kExpeditionsMask);
    core::DescriptorsContainer<core::ShopDescriptor> shops(core::shops_dir(), core::kShopsMask);
    std::printf("%u levels, %u items, %u packs, %u expeditions, %u shops\n", levels.descriptor_count(),
                items.descriptor_count(), packs.descriptor_count(), expeditions.descriptor_count(),
                shops.descriptor_count());
    if (levels.descriptor_count() == 0 || items.descriptor_count() == 0 || packs.descriptor_count() == 0 ||
        expeditions.descriptor_count() == 0 || shops.descriptor_count() == 0)
        problem("a descriptor folder is empty");

    for (const core::LevelDescriptor& level : levels)
        if (level.customers().waves().empty())
            problem("level " + level.descriptor_id() + ": no waves");

    const core::RespectsSettings respects(core::levels_dir() + "/respects.xml");
    std::printf("%u respect levels\n", respects.size());
    if (respects.size() == 0)
        problem("no respect levels");

    for (const core::ShopDescriptor& shop : shops) {
        const std::string path = core::shops_dir() + "/bonuses-settings-" + shop.descriptor_id() + ".xml";
        core::BonusesSettings bonuses;
        if (!bonuses.load(path))
            problem(path + ": cannot be opened");
        else if (!bonuses.has_bonus(kShopItemsQuantity, 0))
            problem(path + ": no shop_items_quantity/upgrade-0");
        else
            std::printf("%s: %u upgrades, %u generated prices\n", path.c_str(), bonuses.size(),
                        shop.generated_items_count());
        load_graphics("data/Shops-Xml/" + shop.descriptor_id() + "-graphics.xml");
    }
    load_graphics("data/Levels-Xml/common-graphics.xml");

    for (const core::ExpeditionDescriptor& expedition : expeditions) {
        std::printf("expedition %s: %u parties, %u active items, %u items with hints\n",
                    expedition.descriptor_id().c_str(), expedition.n_parties(), expedition.n_active_items(),
                    expedition.n_hint_items());
        if (expedition.n_parties() == 0)
            problem("expedition " + expedition.descriptor_id() + ": no parties");
    }

    static ostra::LogChannel log("Core.Session_Impl_", ostra::kLogInfoFlag, 0);
    const core::PacksReport report =
        core::check_packs_invariant(packs, items, core::packs_validator_request_tags_number.value(), log);
    if (!report.clean())
        problem("packs validator: " + std::to_string(report.items_without_requests) +
                " items without requests, " + std::to_string(report.requests_without_items) +
                " requests without items, " + std::to_string(report.duplicated_requests) +
                " duplicated requests, " + std::to_string(report.items_with_duplicated_tags) +
                " items with duplicated tags, " + std::to_string(report.requests_over_threshold) +
                " requests over the tag threshold");
    core::check_expeditions_invariant(expeditions, log);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [folder holding data/]\n", argv[0]);
        return 2;
    }
    if (argc == 2 && ::chdir(argv[1]) != 0) {
        std::fprintf(stderr, "%s: cannot enter %s\n", argv[0], argv[1]);
        return 2;
    }
    try {
        // No configuration file is read: every configuration value takes its default, as in a
        // first start of the game.
        ostra::lark::ConfigRegistry::application().sync_all();
        load_all();
    } catch (const std::exception& error) {
        problem(error.what());
    }
    std::printf("%d problem(s)\n", problems);
    return problems == 0 ? 0 : 1;
}
