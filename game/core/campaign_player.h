// The campaign progress of one player, a profile property: money, respect, day and stage, the
// state of every shop, the packs and items available for the game or for buying, the bonuses
// bought per shop with their combined effects, the items bought for expeditions and the
// expeditions' states. The screens and the level reach it through
// Profile::get_property<CampaignPlayer>(); under a transaction that is a working copy.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/core/bonuses_settings.h"
#include "game/core/level_result.h"
#include "game/core/profile_property.h"

namespace ostra::varnwick::core {

class CampaignPlayer : public ProfileProperty {
public:
    static constexpr char kTypeName[] = "class ostra::varnwick::core::CampaignPlayer";
    static constexpr std::int32_t kVersion = 1;
    // The respect never exceeds this.
    static constexpr float kMaxRespect = 7.0f;
    // A working day's end moves the respect by this step: up after a good day, down after a bad one.
    static constexpr float kRespectStep = 0.2f;

    using Ids = std::vector<std::string>;

    CampaignPlayer();
    CampaignPlayer(const CampaignPlayer& other);
    CampaignPlayer& operator=(const CampaignPlayer& other);
    ~CampaignPlayer() override;

    std::shared_ptr<ProfileProperty> clone() const override;
    void assign(const ProfileProperty& other) override;
    const char* type_name() const noexcept override { return kTypeName; }

    // Money, respect, day and stage.
    std::int32_t money() const noexcept { return money_; }
    // money + delta, 0 when that is negative.
    void change_money(std::int32_t delta);
    float respect() const noexcept { return respect_; }
    float respect_floor() const noexcept { return respect_floor_; }
    // respect + x, then at least the floor, at most 7, at least 0.
    void add_respect(float x);
    std::int32_t day() const noexcept { return day_; }
    void next_day() { ++day_; }
    std::int32_t levelset() const noexcept { return levelset_; }
    void set_levelset(std::int32_t n);
    std::int32_t level() const noexcept { return level_; }
    void set_level(std::int32_t n);
    bool show_greeting() const noexcept { return greeting_pending_ != 0; }
    void set_show_greeting(bool flag) { greeting_pending_ = flag ? 1 : 0; }
    bool is_game_over() const noexcept { return game_over_shown_ != 0; }
    void set_game_over() { game_over_shown_ = 1; }

    // Shops. No entry: "Attempt to get non-existent shop state".
    ShopState get_shop_state(const std::string& shop_id) const;
    void set_shop_state(const std::string& shop_id, ShopState state);
    // The shops with a state, by id.
    Ids shop_ids() const;

    // Packs.
    const Ids& packs_available_for_game() const noexcept { return packs_for_game_; }
    const Ids& packs_available_for_buy() const noexcept { return packs_for_buy_; }
    void add_pack_available_for_buy(const std::string& pack_id);
    // Moves the first occurrence from the buy list to the game list; a pack not on the buy list
    // fails with "Attempt to set invalid pack to available for game" and changes nothing.
    void set_pack_available_for_game(const std::string& pack_id);

    // Items of a shop (copies; empty for a shop without an entry).
    Ids items_available_for_game(const std::string& shop_id) const;
    Ids items_available_for_buy(const std::string& shop_id) const;
    // The buy list becomes the items; the item at position i gets the number i % n (n > 0).
    void set_items_available_for_buy(const std::string& shop_id, const Ids& item_ids, unsigned n);
    // Moves every occurrence of the item from the shop's buy list to the end of its game list.
    // Errors: "Attempt to change item's state in unknown shop", "Item is not available for
    // buy", "Item already available for game".
    void set_item_available_for_game(const std::string& shop_id, const std::string& item_id);
    // Removes each item from every game and buy list of every shop.
    void remove_items(const std::string* item_ids, unsigned count);
    // No entry: "Attempt to take non-existent item's number".
    std::int32_t item_number(const std::string& item_id) const;
    void set_item_number(const std::string& item_id, std::int32_t n);
    void add_sold(const std::string& item_id) { ++sold_counts_[item_id]; }
    void reset_sold_count(const std::string& item_id) { sold_counts_[item_id] = 0; }
    std::int32_t sold_count(const std::string& item_id) const;
    void add_order_count(const std::string& item_id) { ++order_counts_[item_id]; }
    std::int32_t order_count(const std::string& item_id) const;
    // Every stored order count becomes 1.
    void reset_order_counts();
    // Without an entry both coordinates are the smallest positive normal float.
    std::pair<float, float> item_position(const std::string& item_id) const;
    void set_item_position(const std::string& item_id, float x, float y);

    // Bonuses.
    // The level bought, -1 when none.
    std::int32_t bonus_level(const std::string& shop_id, int kind) const;
    // The shop's combined effects; a shared default record when nothing was bought there.
    const BonusEffects& bonus_effects(const std::string& shop_id) const;
    // Records the upgrade unless a level at least as high is bought: level, effects, respect
    // floor and respect. The price is the caller's.
    void buy_bonus(const std::string& shop_id, const BonusSettings& upgrade);
    std::int32_t offered_bonus_level(const std::string& shop_id, int kind) const;
    void set_offered_bonus_level(const std::string& shop_id, int kind, std::int32_t level);

    // Expeditions.
    LevelState expedition_state(const std::string& id) const;
    void set_expedition_state(const std::string& id, LevelState state);
    // A second time: "Attempt to add active items twice".
    void add_active_item(const std::string& expedition_id, const std::string& item_id);
    bool is_item_active(const std::string& expedition_id, const std::string& item_id) const;
    unsigned active_items_count(const std::string& expedition_id) const;
    unsigned copy_active_items(const std::string& expedition_id, std::string* destination, unsigned n) const;
    void add_dummy_item(const std::string& item_id) { dummy_items_.insert(item_id); }
    bool has_dummy_item(const std::string& item_id) const { return dummy_items_.count(item_id) != 0; }
    void add_equipped_expedition(const std::string& id) { equipped_expeditions_.insert(id); }
    bool is_expedition_equipped(const std::string& id) const { return equipped_expeditions_.count(id) != 0; }
    void add_started_expedition(const std::string& id) { started_expeditions_.insert(id); }
    bool is_expedition_started(const std::string& id) const { return started_expeditions_.count(id) != 0; }

    // Level results by key.
    const std::map<std::string, std::shared_ptr<LevelResultI>>& level_results() const noexcept {
        return level_results_;
    }
    void set_level_result(const std::string& key, std::shared_ptr<LevelResultI> result);

    void write(ostra::io::OStream& out) const override;
    // Version 0 leaves the started expeditions as they are; a newer version than 1 throws
    // ostra::io::IOVersionException.
    void read(ostra::io::IStream& in) override;

    // Writes the record as the given version (0 leaves out the started expeditions).
    void write_version(ostra::io::OStream& out, std::int32_t version) const;

private:
    using BonusLevels = std::map<std::uint8_t, std::int32_t>;

    std::map<std::string, std::shared_ptr<LevelResultI>> level_results_;
    std::map<std::string, LevelState> expedition_states_;
    Ids packs_for_game_;
    Ids packs_for_buy_;
    std::int32_t money_ = 0;
    std::int32_t day_ = 1;
    std::int32_t levelset_ = 0;
    std::int32_t level_ = 1;
    float respect_ = 0.0f;
    std::map<std::string, ShopState> shop_states_;
    std::map<std::string, Ids> items_for_game_;
    std::map<std::string, Ids> items_for_buy_;
    std::map<std::string, std::int32_t> sold_counts_;
    std::map<std::string, std::int32_t> order_counts_;
    std::map<std::string, std::int32_t> item_numbers_;
    std::map<std::string, BonusLevels> bonus_levels_;
    std::map<std::string, BonusEffects> bonus_effects_;
    std::map<std::pair<std::string, std::uint8_t>, std::int32_t> offered_bonus_levels_;
    std::uint8_t greeting_pending_ = 1;
    std::map<std::string, std::pair<float, float>> item_positions_;
    float respect_floor_ = 0.0f;
    std::map<std::string, Ids> active_items_;
    std::set<std::string> dummy_items_;
    std::set<std::string> equipped_expeditions_;
    std::uint8_t game_over_shown_ = 0;
    std::set<std::string> started_expeditions_;
};

}  // namespace ostra::varnwick::core
