// The sample game data in content/data loads through every reader from a scratch copy, the
// containers log one "N descriptors loaded" per folder matching its files, and the data
// validators find nothing to report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "base/foundation/log.h"
#include "data_fixture.h"
#include "game/core/bonuses_settings.h"
#include "game/core/data_folders.h"
#include "game/core/data_validators.h"
#include "game/core/descriptors_container.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/item_descriptor.h"
#include "game/core/items_pack_descriptor.h"
#include "game/core/level_descriptor.h"
#include "game/core/level_graphics.h"
#include "game/core/names.h"
#include "game/core/respects_settings.h"
#include "game/core/shop_descriptor.h"

namespace {

using namespace ostra::varnwick::core;
using ::testing::HasSubstr;
using varnwick_test::CapturedLog;
using varnwick_test::DataFolder;

namespace fs = std::filesystem;

// Files of the folder whose names start with the prefix and end in ".xml", without regard to case.
unsigned files_matching(const fs::path& folder, const std::string& prefix) {
    unsigned n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        // Only the file's name is lowered, so callers must pass the prefix in lower case. The
        // lambda takes unsigned char because std::tolower is undefined for negative values.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // The size test comes first: it keeps size() - 4 from wrapping round on short names and
        // stops the prefix and ".xml" from sharing characters. Searching with rfind from position
        // 0 can match only at the start, and an empty prefix matches every name.
        if (entry.is_regular_file() && name.size() >= prefix.size() + 4 && name.rfind(prefix, 0) == 0 &&
            name.compare(name.size() - 4, 4, ".xml") == 0)
            ++n;
    }
    return n;
}

// Runs each test inside a scratch copy of the sample data, with that copy's parent as the current
// folder, so relative data paths lead into the copy and the checkout stays untouched.
class SampleData : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path source = fs::path(VARNWICK_SOURCE_DIR) / "content" / "data";
        // A fatal failure here leaves SetUp before previous_ is set, and TearDown then has no
        // folder to go back to.
        ASSERT_TRUE(fs::exists(source)) << "no sample data in " << source << ": the checkout holds it";
        fs::copy(source, dir_.path("data"), fs::copy_options::recursive);
        // Remembered only after the copy has succeeded, so a non-empty previous_ means that the
        // current folder is about to change.
        previous_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override {
        // The process must leave the scratch folder before dir_ is destroyed, and later tests
        // expect the folder they started in.
        if (!previous_.empty())
            fs::current_path(previous_);
    }

    DataFolder dir_;
    fs::path previous_;
};

TEST_F(SampleData, EveryContainerLoadsEveryFileAndTheValidatorsAreSilent) {
    // The capture has to exist before the containers, because they log their counts while they are
    // being constructed.
    CapturedLog log(dir_.path("run.log"));
    DescriptorsContainer<LevelDescriptor> levels(levels_dir(), kLevelsMask);
    DescriptorsContainer<ItemDescriptor> items(items_dir(), kItemsMask);
    DescriptorsContainer<ItemsPackDescriptor> packs(items_packs_dir(), kItemsPacksMask);
    DescriptorsContainer<ExpeditionDescriptor> expeditions(expeditions_dir(), kExpeditionsMask);
    DescriptorsContainer<ShopDescriptor> shops(shops_dir(), kShopsMask);

    // The order follows the construction order of the containers, since the expected log below is
    // built from this array. Items and packs take every XML file of their folder, while the other
    // three folders also hold files that are not descriptors, such as common-graphics.xml among
    // the levels.
    const unsigned counts[] = {
        files_matching(levels_dir(), "level"),
        files_matching(items_dir(), ""),
        files_matching(items_packs_dir(), ""),
        files_matching(expeditions_dir(), "expedition-descriptor"),
        files_matching(shops_dir(), "shop-descriptor"),
    };
    EXPECT_EQ(levels.descriptor_count(), counts[0]);
    EXPECT_EQ(items.descriptor_count(), counts[1]);
    EXPECT_EQ(packs.descriptor_count(), counts[2]);
    EXPECT_EQ(expeditions.descriptor_count(), counts[3]);
    EXPECT_EQ(shops.descriptor_count(), counts[4]);
    std::string expected;
    // Joins the five lines into one string, so the log must hold them next to each other and in
    // this order, with no other line between them.
    for (unsigned n : counts)
        expected += "[Core.DescriptorsContainer] " + std::to_string(n) + " descriptors loaded\n";
    EXPECT_THAT(log.text(), HasSubstr(expected));

    // Matching counts alone would also pass with empty folders, 0 against 0, so these lines fix
    // how much sample data there must be.
    EXPECT_GE(levels.descriptor_count(), 12u);
    EXPECT_GE(items.descriptor_count(), 48u);
    EXPECT_EQ(shops.descriptor_count(), 4u);
    EXPECT_EQ(expeditions.descriptor_count(), 2u);
    // The descriptor's id is streamed into each check so that a failure names the data to correct.
    for (const LevelDescriptor& level : levels) {
        EXPECT_GT(level.settings().max_requests_per_order(), 0u) << level.descriptor_id();
        EXPECT_GT(level.settings().level_time(), 0.0f) << level.descriptor_id();
        EXPECT_GT(level.customers().n_waves(), 0u) << level.descriptor_id();
        EXPECT_FALSE(level.orders().distribution().empty()) << level.descriptor_id();
    }
    for (const ItemDescriptor& item : items)
        EXPECT_FALSE(item.tags().empty()) << item.descriptor_id();
    // Ties the shops to the other data: each pack a shop offers must be a loaded pack, and the
    // shop's id must lead to its own bonus settings and graphics files.
    for (const ShopDescriptor& shop : shops) {
        EXPECT_GE(shop.generated_items_count(), 6u) << shop.descriptor_id();
        for (const std::string& pack : shop.available_packs())
            EXPECT_TRUE(packs.contains(pack)) << pack;
        BonusesSettings bonuses;
        // Fatal on failure, because the checks that follow read entries of these settings.
        ASSERT_TRUE(bonuses.load(shops_dir() + "/bonuses-settings-" + shop.descriptor_id() + ".xml"));
        // Each bonus kind needs an entry at level 0, the level a shop starts from.
        for (int kind = 0; kind < kBonusKindsNumber; ++kind)
            EXPECT_TRUE(bonuses.has_bonus(kind, 0)) << shop.descriptor_id() << " " << bonus_kind_name(kind);
        // Kind 10 is the shop items quantity. The strict comparisons demand a rectangle with some
        // width and height, so one left at all zeros fails.
        const BoundsRect& r = bonuses.bonus(10, 0).effects().items_ranger_bounds();
        EXPECT_GT(r.right, r.left) << shop.descriptor_id();
        EXPECT_GT(r.bottom, r.top) << shop.descriptor_id();
        EXPECT_GT(bonuses.bonus(10, 0).effects().max_shop_items(), 0u) << shop.descriptor_id();
        LevelGraphics graphics;
        EXPECT_TRUE(graphics.load(shops_dir() + "/" + shop.descriptor_id() + "-graphics.xml"))
            << shop.descriptor_id();
    }
    LevelGraphics common;
    EXPECT_TRUE(common.load(levels_dir() + "/common-graphics.xml"));
    EXPECT_EQ(RespectsSettings(levels_dir() + "/respects.xml").size(), 8u);
    for (const ExpeditionDescriptor& expedition : expeditions) {
        EXPECT_GT(expedition.n_parties(), 0u) << expedition.descriptor_id();
        EXPECT_GT(expedition.n_active_items(), 0u) << expedition.descriptor_id();
    }

    static ostra::LogChannel validators_log("Core.SampleData", ostra::kLogInfoFlag, 0);
    // Needs both containers in full, because the report counts mismatches in both directions:
    // items that no request asks for and requests that no item meets.
    const PacksReport report = check_packs_invariant(packs, items, 4, validators_log);
    // A failure prints each count and then the captured log, which holds what was logged up to
    // this point.
    EXPECT_TRUE(report.clean()) << "items without requests " << report.items_without_requests
                                << ", requests without items " << report.requests_without_items
                                << ", duplicated requests " << report.duplicated_requests
                                << ", items with duplicated tags " << report.items_with_duplicated_tags
                                << ", long requests " << report.requests_over_threshold << "\n"
                                << log.text();
    // This check is judged by whether it throws, where the one above returns a report to read.
    EXPECT_NO_THROW(check_expeditions_invariant(expeditions, validators_log));
}

}  // namespace
