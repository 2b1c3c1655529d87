/*
 * Holds the progress of a campaign in plain values and in maps keyed by shop, item or expedition
 * id, and saves and loads it as one binary record. Packs and items start in a for-buy list and
 * move to a for-game list. Buying a bonus changes the shop's levels, its combined effects and the
 * player's respect together. Some lookups throw for an unknown id while others answer with a
 * default, so callers must know which kind they use. write_version and read go through the fields
 * in one shared order without tags, so a change to one needs the same change in the other.
 */
#include "game/core/campaign_player.h"

#include <algorithm>
#include <limits>

#include "base/foundation/exception.h"
#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"

namespace ostra::varnwick::core {

namespace {

ostra::LogChannel campaign_log_info("Core.CampaignPlayer", ostra::kLogInfoFlag, 0);

constexpr char kBonusKindName[] = "enum ostra::varnwick::logic::bonus::BonusKind";
// Kinds run from 0 to 11. The public methods test an int kind against this bound before narrowing
// it to a byte, since 256 would otherwise turn into kind 0.
constexpr std::uint8_t kLastBonusKind = 11;

// The campaign player's failure records carry these file and function names, which stay fixed
// whatever this file's layout and signatures; the line is the throw site's.
namespace source {
constexpr char kFile[] = "Core\\CampaignPlayer";
constexpr char kAddActiveItem[] = "ostra::varnwick::core::CampaignPlayer::add_active_item";
constexpr char kGetShopState[] = "ostra::varnwick::core::CampaignPlayer::get_shop_state";
constexpr char kItemNumber[] = "ostra::varnwick::core::CampaignPlayer::item_number";
constexpr char kSetItemAvailableForGame[] =
    "ostra::varnwick::core::CampaignPlayer::set_item_available_for_game";
constexpr char kSetPackAvailableForGame[] =
    "ostra::varnwick::core::CampaignPlayer::set_pack_available_for_game";
}  // namespace source

// As a default argument, __builtin_LINE() yields the line of the calling statement; used in the
// body it would give the same line for every failure. Since this never returns, callers can use an
// iterator right after their check.
[[noreturn]] void throw_campaign_error(const char* function, const char* message,
                                       int line = __builtin_LINE()) {
    ostra::throw_runtime_error({source::kFile, line, function}, message);
}

template <class Map, class Key, class Value>
Value value_or(const Map& map, const Key& key, Value fallback) {
    // find is used instead of operator[] so that a lookup adds no entry and works on a const map.
    // The result is a copy, and its type comes from the fallback.
    auto found = map.find(key);
    return found != map.end() ? found->second : fallback;
}

void write_bonus_kind(ostra::io::OStream& out, std::uint8_t kind) {
    ostra::io::write_value(out, ostra::io::ValueToWrite{kind, 1, kBonusKindName});
}
bool read_bonus_kind(ostra::io::IStream& in, std::uint8_t& kind) {
    // The permitted range 0 to kLastBonusKind goes along with the request. The caller's kind is
    // assigned only after success, so a failed read leaves it unchanged.
    ostra::io::ValueToRead record{kind, 0, kLastBonusKind, 1, kBonusKindName};
    if (!ostra::io::read_value(in, record))
        return false;
    kind = static_cast<std::uint8_t>(record.value);
    return true;
}

// A map from texts to values of a custom form: int32 count, then key and value per entry,
// stopping at the first failure.
template <class Value, class ReadValue>
void read_text_map(ostra::io::IStream& in, std::map<std::string, Value>& map, ReadValue read_value) {
    // The old entries go first, so a load replaces the map even when the count can't be read.
    map.clear();
    std::uint32_t count = 0;
    if (!ostra::io::detail::read_keyed_count(in, count))
        return;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string key;
        in.read_string(key);
        if (!in)
            return;
        // The value is built apart and stored only when it was read in full. A failure therefore
        // drops the current entry but keeps the ones before it.
        Value value{};
        if (!read_value(value) || !in)
            return;
        // A key that occurs twice in the stream keeps its later value.
        map[std::move(key)] = std::move(value);
    }
}

template <class Value, class WriteValue>
void write_text_map(ostra::io::OStream& out, const std::map<std::string, Value>& map,
                    WriteValue write_value) {
    // The count goes out before the entries, which follow in the map's key order, so equal maps
    // give equal bytes.
    out.write_int32(static_cast<std::int32_t>(map.size()));
    for (const auto& [key, value] : map) {
        if (!out)
            return;
        out.write_string(key);
        write_value(value);
    }
}

// Removes every copy of the id and keeps the order of the rest; an id that isn't there changes
// nothing.
void erase_all(CampaignPlayer::Ids& ids, const std::string& id) {
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
}

}  // namespace

CampaignPlayer::CampaignPlayer() = default;
CampaignPlayer::CampaignPlayer(const CampaignPlayer& other) = default;
CampaignPlayer& CampaignPlayer::operator=(const CampaignPlayer& other) = default;
CampaignPlayer::~CampaignPlayer() = default;

// The copy has its own lists and maps, but level results are held by shared pointers, so both
// players refer to the same result objects.
std::shared_ptr<ProfileProperty> CampaignPlayer::clone() const {
    return std::make_shared<CampaignPlayer>(*this);
}

// The cast to a reference throws std::bad_cast for a property of another class, before anything
// here has changed.
void CampaignPlayer::assign(const ProfileProperty& other) {
    *this = dynamic_cast<const CampaignPlayer&>(other);
}

void CampaignPlayer::change_money(std::int32_t delta) {
    // Adding in 64 bits keeps the sum from overflowing before it is limited to 0 and the int32
    // maximum. With 100 in hand, a change of -250 leaves 0 and reports no shortfall, so a caller
    // that must refuse a purchase has to compare first.
    const std::int64_t sum = static_cast<std::int64_t>(money_) + delta;
    money_ = sum < 0 ? 0
                     : static_cast<std::int32_t>(
                           std::min<std::int64_t>(sum, std::numeric_limits<std::int32_t>::max()));
}

void CampaignPlayer::add_respect(float x) {
    // The order of the limits decides which one wins: the floor lifts the value, the maximum may
    // cut it again, and zero comes last in case the floor is negative. With respect 30, floor 20
    // and a change of -15, the sum 15 is lifted to 20.
    float value = respect_ + x;
    value = std::max(value, respect_floor_);
    value = std::min(value, kMaxRespect);
    respect_ = std::max(value, 0.0f);
}

void CampaignPlayer::set_levelset(std::int32_t n) {
    levelset_ = n;
    campaign_log_info.record() << "Levelset set to: " << n << std::endl;
}

void CampaignPlayer::set_level(std::int32_t n) {
    level_ = n;
    campaign_log_info.record() << "Level set to: " << n << std::endl;
}

// Throws for a shop whose state was never set, unlike expedition_state, which answers unknown.
// shop_ids lists the ids that are accepted here.
ShopState CampaignPlayer::get_shop_state(const std::string& shop_id) const {
    auto found = shop_states_.find(shop_id);
    if (found == shop_states_.end())
        throw_campaign_error(source::kGetShopState, "Attempt to get non-existent shop state");
    return found->second;
}

CampaignPlayer::Ids CampaignPlayer::shop_ids() const {
    Ids ids;
    for (const auto& [id, state] : shop_states_)
        ids.push_back(id);
    return ids;
}

void CampaignPlayer::set_shop_state(const std::string& shop_id, ShopState state) {
    shop_states_[shop_id] = state;
}

// Duplicates are not filtered: a pack added twice is listed twice, and set_pack_available_for_game
// moves one copy per call.
void CampaignPlayer::add_pack_available_for_buy(const std::string& pack_id) {
    packs_for_buy_.push_back(pack_id);
}

void CampaignPlayer::set_pack_available_for_game(const std::string& pack_id) {
    auto found = std::find(packs_for_buy_.begin(), packs_for_buy_.end(), pack_id);
    if (found == packs_for_buy_.end())
        throw_campaign_error(source::kSetPackAvailableForGame,
                             "Attempt to set invalid pack to available for game");
    packs_for_buy_.erase(found);
    packs_for_game_.push_back(pack_id);
}

// An unknown shop gives an empty list. The list is a copy, so changing it has no effect on the
// player.
CampaignPlayer::Ids CampaignPlayer::items_available_for_game(const std::string& shop_id) const {
    return value_or(items_for_game_, shop_id, Ids());
}

CampaignPlayer::Ids CampaignPlayer::items_available_for_buy(const std::string& shop_id) const {
    return value_or(items_for_buy_, shop_id, Ids());
}

void CampaignPlayer::set_items_available_for_buy(const std::string& shop_id, const Ids& item_ids,
                                                 unsigned n) {
    // Replaces the shop's whole for-buy list; its for-game list is not touched.
    items_for_buy_[shop_id] = item_ids;
    if (n == 0)
        return;
    // Numbers repeat in groups of n: five items with n = 3 get 0, 1, 2, 0, 1. The early return for
    // n = 0 avoids a division by zero and leaves earlier numbers alone. Numbers are keyed by item
    // id alone, so an item listed in two shops has one number, the one set last.
    for (std::size_t i = 0; i < item_ids.size(); ++i)
        item_numbers_[item_ids[i]] = static_cast<std::int32_t>(i % n);
}

// Moves an item from the shop's for-buy list to its for-game list. The three checks come before
// the first change, so a refused item leaves both lists as they were.
void CampaignPlayer::set_item_available_for_game(const std::string& shop_id, const std::string& item_id) {
    constexpr const char* function = source::kSetItemAvailableForGame;
    auto buy = items_for_buy_.find(shop_id);
    if (buy == items_for_buy_.end())
        throw_campaign_error(function, "Attempt to change item's state in unknown shop");
    if (std::find(buy->second.begin(), buy->second.end(), item_id) == buy->second.end())
        throw_campaign_error(function, "Item is not available for buy");
    // This creates an empty list for the shop's first item. The check below can't fail on a new
    // list, so a throw never leaves an empty entry behind.
    Ids& game = items_for_game_[shop_id];
    if (std::find(game.begin(), game.end(), item_id) != game.end())
        throw_campaign_error(function, "Item already available for game");
    erase_all(buy->second, item_id);
    game.push_back(item_id);
}

// Takes the items out of both lists of every shop, but keeps their numbers, counts and positions.
// item_ids must point to at least count strings; with a count of 0 it isn't read.
void CampaignPlayer::remove_items(const std::string* item_ids, unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        for (auto& [shop, ids] : items_for_game_)
            erase_all(ids, item_ids[i]);
        for (auto& [shop, ids] : items_for_buy_)
            erase_all(ids, item_ids[i]);
    }
}

// An item without a number is an error here, whereas sold_count and order_count answer 0 for an
// unknown item.
std::int32_t CampaignPlayer::item_number(const std::string& item_id) const {
    auto found = item_numbers_.find(item_id);
    if (found == item_numbers_.end())
        throw_campaign_error(source::kItemNumber, "Attempt to take non-existent item's number");
    return found->second;
}

void CampaignPlayer::set_item_number(const std::string& item_id, std::int32_t n) {
    item_numbers_[item_id] = n;
}

std::int32_t CampaignPlayer::sold_count(const std::string& item_id) const {
    return value_or(sold_counts_, item_id, 0);
}

std::int32_t CampaignPlayer::order_count(const std::string& item_id) const {
    return value_or(order_counts_, item_id, 0);
}

void CampaignPlayer::reset_order_counts() {
    // Existing entries go to 1, not 0, and no entry is added, so an item without one still reads
    // as 0.
    for (auto& entry : order_counts_)
        entry.second = 1;
}

std::pair<float, float> CampaignPlayer::item_position(const std::string& item_id) const {
    // The smallest positive normal float, about 1.18e-38, in both coordinates stands for "no
    // position". It is not the most negative float, so a caller has to test for equality with this
    // value, not for a sign.
    const float none = std::numeric_limits<float>::min();
    return value_or(item_positions_, item_id, std::pair<float, float>(none, none));
}

void CampaignPlayer::set_item_position(const std::string& item_id, float x, float y) {
    item_positions_[item_id] = {x, y};
}

// The answer -1 covers an unknown shop, a kind out of range and a kind not bought yet. It lies
// just below level 0, so the comparison in buy_bonus lets the first level through.
std::int32_t CampaignPlayer::bonus_level(const std::string& shop_id, int kind) const {
    auto shop = bonus_levels_.find(shop_id);
    if (shop == bonus_levels_.end() || kind < 0 || kind > kLastBonusKind)
        return -1;
    return value_or(shop->second, static_cast<std::uint8_t>(kind), -1);
}

const BonusEffects& CampaignPlayer::bonus_effects(const std::string& shop_id) const {
    // The method returns a reference, so shops without purchases need an object that outlives the
    // call; they share this neutral one.
    static const BonusEffects defaults;
    auto found = bonus_effects_.find(shop_id);
    return found != bonus_effects_.end() ? found->second : defaults;
}

// Records a purchase without touching the money, so charging the price is up to the caller. A kind
// out of range is ignored.
void CampaignPlayer::buy_bonus(const std::string& shop_id, const BonusSettings& upgrade) {
    const int kind = upgrade.kind();
    if (kind < 0 || kind > kLastBonusKind)
        return;
    const auto level = static_cast<std::int32_t>(upgrade.level());
    // A level already reached is skipped, which keeps its factors and respect from being applied
    // twice. Levels may be jumped: going from 0 straight to 2 combines only the effects of level
    // 2.
    if (bonus_level(shop_id, kind) >= level)
        return;
    bonus_levels_[shop_id][static_cast<std::uint8_t>(kind)] = level;
    // The first purchase in a shop creates a neutral record here, so combining then yields the
    // upgrade's own factors.
    bonus_effects_[shop_id].combine(upgrade.effects());
    const float inc_respect = upgrade.effects().inc_respect();
    // The floor moves first so that add_respect already limits against the new one. With respect
    // and floor both at 5 and a gain of 5, both become 10 if the maximum allows it, and later
    // losses can't take the respect below 10.
    respect_floor_ += inc_respect;
    add_respect(inc_respect);
}

std::int32_t CampaignPlayer::offered_bonus_level(const std::string& shop_id, int kind) const {
    if (kind < 0 || kind > kLastBonusKind)
        return -1;
    return value_or(offered_bonus_levels_, std::make_pair(shop_id, static_cast<std::uint8_t>(kind)), -1);
}

// Offered levels are kept apart from bought ones and are stored as given, without a comparison
// with the bought or the earlier offered level.
void CampaignPlayer::set_offered_bonus_level(const std::string& shop_id, int kind, std::int32_t level) {
    if (kind < 0 || kind > kLastBonusKind)
        return;
    offered_bonus_levels_[{shop_id, static_cast<std::uint8_t>(kind)}] = level;
}

LevelState CampaignPlayer::expedition_state(const std::string& id) const {
    return value_or(expedition_states_, id, LevelState::unknown);
}

void CampaignPlayer::set_expedition_state(const std::string& id, LevelState state) {
    expedition_states_[id] = state;
}

// The list keeps the order of adding and holds no id twice, so its size is the number of different
// active items. A first item creates the expedition's list.
void CampaignPlayer::add_active_item(const std::string& expedition_id, const std::string& item_id) {
    Ids& items = active_items_[expedition_id];
    if (std::find(items.begin(), items.end(), item_id) != items.end())
        throw_campaign_error(source::kAddActiveItem, "Attempt to add active items twice");
    items.push_back(item_id);
}

bool CampaignPlayer::is_item_active(const std::string& expedition_id, const std::string& item_id) const {
    auto found = active_items_.find(expedition_id);
    return found != active_items_.end() &&
           std::find(found->second.begin(), found->second.end(), item_id) != found->second.end();
}

unsigned CampaignPlayer::active_items_count(const std::string& expedition_id) const {
    auto found = active_items_.find(expedition_id);
    return found != active_items_.end() ? static_cast<unsigned>(found->second.size()) : 0;
}

// Copies at most n ids in the order they were added and returns how many: with n = 5 and three
// active items it writes three. The destination needs room for that many strings, and the rest of
// it stays untouched.
unsigned CampaignPlayer::copy_active_items(const std::string& expedition_id, std::string* destination,
                                           unsigned n) const {
    auto found = active_items_.find(expedition_id);
    if (found == active_items_.end())
        return 0;
    const unsigned copied = std::min<unsigned>(n, static_cast<unsigned>(found->second.size()));
    std::copy_n(found->second.begin(), copied, destination);
    return copied;
}

// Replaces an earlier result under the same key. A null pointer is accepted, and write_version has
// a case for it.
void CampaignPlayer::set_level_result(const std::string& key, std::shared_ptr<LevelResultI> result) {
    level_results_[key] = std::move(result);
}

void CampaignPlayer::write(ostra::io::OStream& out) const {
    write_version(out, kVersion);
}

// Writes the record in the form of the given version: version 0 ends after the offered bonus
// levels, and from version 1 on the started expeditions follow. The public write passes the
// current version.
void CampaignPlayer::write_version(ostra::io::OStream& out, std::int32_t version) const {
    using ostra::io::write_item;
    out.write_int32(version);
    write_text_map(out, level_results_, [&](const std::shared_ptr<LevelResultI>& result) {
        // A null result can't be asked for its type name, so the score result's name is passed in
        // its place.
        write_shared_object(out, result, result ? result->type_name() : ScoreLevelResult::kTypeName);
    });
    write_text_map(out, expedition_states_, [&](LevelState state) { write_level_state(out, state); });
    write_item(out, packs_for_game_);
    write_item(out, packs_for_buy_);
    out.write_int32(money_).write_int32(day_).write_int32(levelset_).write_int32(level_);
    write_item(out, respect_);
    write_text_map(out, shop_states_, [&](ShopState state) { write_shop_state(out, state); });
    write_item(out, items_for_game_);
    write_item(out, items_for_buy_);
    write_item(out, sold_counts_);
    write_item(out, order_counts_);
    write_item(out, item_numbers_);
    // Each shop's value is itself a counted list of kind and level pairs, which the reader in read
    // takes apart in the same way.
    write_text_map(out, bonus_levels_, [&](const BonusLevels& levels) {
        out.write_int32(static_cast<std::int32_t>(levels.size()));
        for (const auto& [kind, level] : levels) {
            write_bonus_kind(out, kind);
            out.write_int32(level);
        }
    });
    write_text_map(out, bonus_effects_, [&](const BonusEffects& effects) { effects.write(out); });
    ostra::io::write_byte(out, greeting_pending_);
    write_item(out, item_positions_);
    write_item(out, respect_floor_);
    write_item(out, active_items_);
    write_item(out, dummy_items_);
    write_item(out, equipped_expeditions_);
    ostra::io::write_byte(out, game_over_shown_);
    // Written by hand because the key is a pair of shop and kind, while write_text_map takes plain
    // text keys. The layout is a count, then shop, kind and level per entry.
    out.write_int32(static_cast<std::int32_t>(offered_bonus_levels_.size()));
    for (const auto& [key, level] : offered_bonus_levels_) {
        if (!out)
            break;
        out.write_string(key.first);
        write_bonus_kind(out, key.second);
        out.write_int32(level);
    }
    if (version >= 1)
        write_item(out, started_expeditions_);
}

void CampaignPlayer::read(ostra::io::IStream& in) {
    using ostra::io::read_item;
    // If the version can't be read, the player stays as it was. A failure further on leaves the
    // fields before it loaded, so the caller must test the stream before using the result.
    const std::int32_t version = ostra::io::read_version(in, kVersion, kTypeName);
    if (!in)
        return;
    // A null record, or an object of another class, is consumed whole and kept as no result.
    read_text_map(in, level_results_, [&](std::shared_ptr<LevelResultI>& result) {
        // An entry without a usable result still stays in the map under its key. The reader can
        // answer true because read_text_map tests the stream itself.
        result = std::dynamic_pointer_cast<LevelResultI>(read_shared_object(in));
        return true;
    });
    read_text_map(in, expedition_states_, [&](LevelState& state) { return read_level_state(in, state); });
    read_item(in, packs_for_game_);
    read_item(in, packs_for_buy_);
    in.read_int32(money_).read_int32(day_).read_int32(levelset_).read_int32(level_);
    read_item(in, respect_);
    read_text_map(in, shop_states_, [&](ShopState& state) { return read_shop_state(in, state); });
    read_item(in, items_for_game_);
    read_item(in, items_for_buy_);
    read_item(in, sold_counts_);
    read_item(in, order_counts_);
    read_item(in, item_numbers_);
    // A failure inside one shop's list drops all levels of that shop, since read_text_map stores a
    // value only after its reader succeeds; shops read earlier stay.
    read_text_map(in, bonus_levels_, [&](BonusLevels& levels) {
        std::uint32_t count = 0;
        if (!ostra::io::detail::read_keyed_count(in, count))
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint8_t kind = 0;
            std::int32_t level = 0;
            if (!read_bonus_kind(in, kind) || !in.read_int32(level))
                return false;
            levels[kind] = level;
        }
        return true;
    });
    read_text_map(in, bonus_effects_, [&](BonusEffects& effects) {
        // This read returns nothing, so the stream's state is the only sign of success.
        effects.read(in);
        return static_cast<bool>(in);
    });
    ostra::io::read_byte(in, greeting_pending_);
    read_item(in, item_positions_);
    read_item(in, respect_floor_);
    read_item(in, active_items_);
    read_item(in, dummy_items_);
    read_item(in, equipped_expeditions_);
    ostra::io::read_byte(in, game_over_shown_);
    // Cleared before the count is read, so no offers from before the load remain if the count
    // fails.
    offered_bonus_levels_.clear();
    std::uint32_t count = 0;
    if (ostra::io::detail::read_keyed_count(in, count)) {
        for (std::uint32_t i = 0; i < count; ++i) {
            std::string shop;
            std::uint8_t kind = 0;
            std::int32_t level = 0;
            in.read_string(shop);
            if (!in || !read_bonus_kind(in, kind) || !in.read_int32(level))
                break;
            offered_bonus_levels_[{std::move(shop), kind}] = level;
        }
    }
    // Version 0 data ends before this list; reading it anyway would consume bytes that belong to
    // whatever follows in the stream.
    if (version == 1)
        read_item(in, started_expeditions_);
}

}  // namespace ostra::varnwick::core
