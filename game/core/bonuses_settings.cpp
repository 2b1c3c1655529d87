/*
 * Turns the flattened XML attributes of a shop's upgrade file into a list of upgrade levels, and
 * folds the effects of bought upgrades into one running record. BonusesSettings::load builds a
 * BonusSettings per kind and level, which reads its own values and passes the same path on to its
 * BonusEffects. The running record starts from neutral values and takes in one purchase at a time
 * through combine, which cannot be undone. The stream forms of write and read share a fixed order
 * of twelve 32-bit words, so they must change together.
 */
#include "game/core/bonuses_settings.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <vector>

#include "base/foundation/exception.h"
#include "base/foundation/io_stream.h"
#include "game/core/data_reading.h"
#include "game/core/names.h"

namespace ostra::varnwick::core {

// ---- BonusEffects ----------------------------------------------------------------------------

struct BonusEffects::Impl {
    // -1 marks a record that belongs to no single upgrade: a default one, or one read back from a
    // stream.
    int kind = -1;
    int level = -1;
    // The factors start at 1, the neutral value of the multiplication in combine, so an upgrade
    // that doesn't mention a factor leaves the running product as it is.
    float waiting_time_k = 1.0f;
    float item_price_k = 1.0f;
    std::int32_t assistant_items_capacity = 1;
    std::int32_t n_assistants = 1;
    float speed_k = 1.0f;
    float pay_attention_k = 1.0f;
    float inc_respect = 0.0f;
    // Zero is the smallest unsigned value, so an upgrade without this attribute can never lower
    // the limit when combine takes the larger one.
    std::uint32_t max_shop_items = 0;
    // The default rectangle has area 0 and loses to one with a positive area in combine.
    BoundsRect bounds;
};

namespace {

// The area in a width that cannot overflow.
__int128 area_of(const BoundsRect& r) {
    // Each side is widened before the subtraction, because two int32 edges can lie 4294967295
    // apart. The product of two such sides is about 1.8e19, beyond the int64 maximum of about
    // 9.2e18, hence the 128-bit result.
    return static_cast<__int128>(static_cast<std::int64_t>(r.right) - r.left) *
           (static_cast<std::int64_t>(r.bottom) - r.top);
}

bool fits_int32(std::int64_t v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// A negative count cast to unsigned is larger than any non-negative one: -1 becomes 4294967295,
// wins over 5, and is -1 again after the cast back in combine.
std::uint32_t larger_unsigned(std::uint32_t a, std::uint32_t b) {
    return std::max(a, b);
}

}  // namespace

BonusEffects::BonusEffects() = default;
BonusEffects::BonusEffects(int kind, int level) {
    impl_->kind = kind;
    impl_->level = level;
}
BonusEffects::BonusEffects(const BonusEffects&) = default;
BonusEffects& BonusEffects::operator=(const BonusEffects&) = default;
BonusEffects::~BonusEffects() = default;

void BonusEffects::read(const ostra::lark::xml::AttributeMap& map, const std::string& path) {
    using namespace data;
    // Each getter receives the current value as its fallback, so reading a second path into the
    // same record overrides only what that path mentions.
    Impl& e = *impl_;
    e.waiting_time_k = get_float(map, path + "/@waiting_time_k", e.waiting_time_k);
    e.item_price_k = get_float(map, path + "/@item_price_k", e.item_price_k);
    e.assistant_items_capacity =
        get_int(map, path + "/@assistant_items_capacity", e.assistant_items_capacity);
    e.n_assistants = get_int(map, path + "/@n_assistants", e.n_assistants);
    e.speed_k = get_float(map, path + "/@speed_k", e.speed_k);
    e.pay_attention_k = get_float(map, path + "/@pay_attention_k", e.pay_attention_k);
    e.inc_respect = get_float(map, path + "/@inc_respect", e.inc_respect);
    e.max_shop_items = get_uint(map, path + "/@max_shop_items", e.max_shop_items);
    // An absent text stands for the current rectangle, which reading it back would keep.
    const std::string bounds = text(map, path + "/@items_ranger_bounds");
    // One slot more than needed, so that a text with a fifth number doesn't count as 4 and is
    // turned down.
    int v[5];
    if (!bounds.empty() && parse_ints(bounds, v, 5) == 4) {
        // The text gives a size, the record stores edges: "10;20;300;200" becomes left 10, top 20,
        // right 310, bottom 220. The sums are made in 64 bits because two int32 values can
        // overflow their own type.
        const std::int64_t right = static_cast<std::int64_t>(v[0]) + v[2];
        const std::int64_t bottom = static_cast<std::int64_t>(v[1]) + v[3];
        if (fits_int32(right) && fits_int32(bottom))
            e.bounds = {v[0], v[1], static_cast<std::int32_t>(right), static_cast<std::int32_t>(bottom)};
    }
}

// Folds one more upgrade into this record: factors of 1.2 and 1.5 become 1.8. Kind and level stay
// those of this record. Combining the same upgrade twice would apply its factors twice, which
// CampaignPlayer::buy_bonus prevents by its level check.
void BonusEffects::combine(const BonusEffects& other) {
    Impl& e = *impl_;
    const Impl& o = *other.impl_;
    e.waiting_time_k *= o.waiting_time_k;
    e.item_price_k *= o.item_price_k;
    e.assistant_items_capacity =
        static_cast<std::int32_t>(larger_unsigned(static_cast<std::uint32_t>(e.assistant_items_capacity),
                                                  static_cast<std::uint32_t>(o.assistant_items_capacity)));
    e.n_assistants = static_cast<std::int32_t>(larger_unsigned(static_cast<std::uint32_t>(e.n_assistants),
                                                               static_cast<std::uint32_t>(o.n_assistants)));
    e.max_shop_items = larger_unsigned(e.max_shop_items, o.max_shop_items);
    e.speed_k *= o.speed_k;
    e.pay_attention_k *= o.pay_attention_k;
    // Replaced, not summed: this holds the value of the last upgrade only, and an upgrade without
    // the attribute sets it to 0. The running total is kept by CampaignPlayer, which adds each
    // upgrade's value to the respect and its floor.
    e.inc_respect = o.inc_respect;
    // On equal areas the current rectangle stays, even if the other one lies elsewhere.
    if (area_of(o.bounds) > area_of(e.bounds))
        e.bounds = o.bounds;
}

void BonusEffects::write(ostra::io::OStream& out) const {
    const Impl& e = *impl_;
    // Floats go out as their bit patterns, so they come back exactly. The order of the words here
    // is the index order that the stream read uses.
    out.write_int32(std::bit_cast<std::int32_t>(e.waiting_time_k));
    out.write_int32(std::bit_cast<std::int32_t>(e.item_price_k));
    out.write_int32(e.assistant_items_capacity);
    out.write_int32(e.n_assistants);
    out.write_int32(std::bit_cast<std::int32_t>(e.speed_k));
    out.write_int32(std::bit_cast<std::int32_t>(e.pay_attention_k));
    out.write_int32(std::bit_cast<std::int32_t>(e.inc_respect));
    out.write_int32(e.max_shop_items);
    out.write_int32(e.bounds.left);
    out.write_int32(e.bounds.top);
    out.write_int32(e.bounds.right);
    out.write_int32(e.bounds.bottom);
}

void BonusEffects::read(ostra::io::IStream& in) {
    std::int32_t w[12] = {};
    for (std::int32_t& word : w)
        in.read_int32(word);
    // Starting from a fresh Impl resets kind and level to -1, since the stream doesn't carry them.
    // The state of the stream is not reported here; the caller has to test it, as
    // CampaignPlayer::read does.
    Impl e;
    e.waiting_time_k = std::bit_cast<float>(w[0]);
    e.item_price_k = std::bit_cast<float>(w[1]);
    e.assistant_items_capacity = w[2];
    e.n_assistants = w[3];
    e.speed_k = std::bit_cast<float>(w[4]);
    e.pay_attention_k = std::bit_cast<float>(w[5]);
    e.inc_respect = std::bit_cast<float>(w[6]);
    e.max_shop_items = static_cast<std::uint32_t>(w[7]);
    e.bounds = {w[8], w[9], w[10], w[11]};
    *impl_ = e;
}

int BonusEffects::kind() const noexcept {
    return impl_->kind;
}
int BonusEffects::level() const noexcept {
    return impl_->level;
}
float BonusEffects::waiting_time_k() const noexcept {
    return impl_->waiting_time_k;
}
float BonusEffects::item_price_k() const noexcept {
    return impl_->item_price_k;
}
std::int32_t BonusEffects::assistant_items_capacity() const noexcept {
    return impl_->assistant_items_capacity;
}
std::int32_t BonusEffects::n_assistants() const noexcept {
    return impl_->n_assistants;
}
float BonusEffects::speed_k() const noexcept {
    return impl_->speed_k;
}
float BonusEffects::pay_attention_k() const noexcept {
    return impl_->pay_attention_k;
}
float BonusEffects::inc_respect() const noexcept {
    return impl_->inc_respect;
}
std::uint32_t BonusEffects::max_shop_items() const noexcept {
    return impl_->max_shop_items;
}
const BoundsRect& BonusEffects::items_ranger_bounds() const noexcept {
    return impl_->bounds;
}

// ---- BonusSettings ---------------------------------------------------------------------------

struct BonusSettings::Impl {
    int kind = 0;
    unsigned level = 0;
    std::int32_t price = 0;
    BonusEffects effects;
    // Both flags default to true, so an upgrade is hidden only where the file says so.
    bool visible_in_game = true;
    bool visible_in_shop = true;
    std::string obtain_item;
    float lifetime = 0.0f;
    float recharge_time = 0.0f;
    float respect = 0.0f;
};

BonusSettings::BonusSettings(int kind, unsigned level) {
    impl_->kind = kind;
    impl_->level = level;
    impl_->effects = BonusEffects(kind, static_cast<int>(level));
}
BonusSettings::BonusSettings(const BonusSettings&) = default;
BonusSettings& BonusSettings::operator=(const BonusSettings&) = default;
BonusSettings::~BonusSettings() = default;

bool BonusSettings::read(const ostra::lark::xml::AttributeMap& map, const std::string& path) {
    using namespace data;
    // The fallback tells a missing price from a price of 0, which is a valid free upgrade.
    constexpr std::int32_t kAbsent = std::numeric_limits<std::int32_t>::min();
    Impl& s = *impl_;
    s.price = get_int(map, path + "/@price", kAbsent);
    // The price already holds the marker at this point, so an object whose read returned false
    // must be discarded, as load does.
    if (s.price == kAbsent)
        return false;
    s.visible_in_game = get_bool(map, path + "/@visible_in_game", s.visible_in_game);
    s.visible_in_shop = get_bool(map, path + "/@visible_in_shop", s.visible_in_shop);
    s.obtain_item = map.get(path + "/@obtain_item", s.obtain_item);
    s.lifetime = get_float(map, path + "/@lifetime", s.lifetime);
    s.recharge_time = get_float(map, path + "/@recharge_time", s.recharge_time);
    s.respect = get_float(map, path + "/@respect", s.respect);
    s.effects.read(map, path);
    return true;
}

int BonusSettings::kind() const noexcept {
    return impl_->kind;
}
unsigned BonusSettings::level() const noexcept {
    return impl_->level;
}
std::int32_t BonusSettings::price() const noexcept {
    return impl_->price;
}
const BonusEffects& BonusSettings::effects() const noexcept {
    return impl_->effects;
}
bool BonusSettings::visible_in_game() const noexcept {
    return impl_->visible_in_game;
}
bool BonusSettings::visible_in_shop() const noexcept {
    return impl_->visible_in_shop;
}
const std::string& BonusSettings::obtain_item() const noexcept {
    return impl_->obtain_item;
}
float BonusSettings::lifetime() const noexcept {
    return impl_->lifetime;
}
float BonusSettings::recharge_time() const noexcept {
    return impl_->recharge_time;
}
float BonusSettings::respect() const noexcept {
    return impl_->respect;
}

// ---- BonusesSettings -------------------------------------------------------------------------

struct BonusesSettings::Impl {
    std::vector<BonusSettings> bonuses;

    // A linear search that gives null when nothing matches. The pointer leads into the vector and
    // is good only until the list is loaded or assigned again.
    const BonusSettings* find(int kind, unsigned level) const {
        for (const BonusSettings& b : bonuses)
            if (b.kind() == kind && b.level() == level)
                return &b;
        return nullptr;
    }
};

BonusesSettings::BonusesSettings() = default;
BonusesSettings::BonusesSettings(const BonusesSettings&) = default;
BonusesSettings& BonusesSettings::operator=(const BonusesSettings&) = default;
BonusesSettings::~BonusesSettings() = default;

bool BonusesSettings::load(const std::string& file_name) {
    return data::load_file(file_name, [&](const data::AttributeMap& map) {
        impl_->bonuses.clear();
        for (int kind = 0; kind < kBonusKindsNumber; ++kind)
            for (unsigned level = 0;; ++level) {
                // The inner loop has no upper bound and ends at the first level without a price.
                // With upgrade-0, upgrade-1 and upgrade-3 in the file, the kind gets two levels
                // and upgrade-3 is never looked at.
                BonusSettings settings(kind, level);
                if (!settings.read(map,
                                   std::string(bonus_kind_name(kind)) + "/upgrade-" + std::to_string(level)))
                    break;
                impl_->bonuses.push_back(settings);
            }
    });
}

bool BonusesSettings::has_bonus(int kind, unsigned level) const {
    return impl_->find(kind, level) != nullptr;
}

// Throws for a missing level, so a caller walking up the levels should ask has_bonus first. The
// reference points into the list and doesn't survive another load.
const BonusSettings& BonusesSettings::bonus(int kind, unsigned level) const {
    const BonusSettings* found = impl_->find(kind, level);
    if (!found)
        OSTRA_THROW_RUNTIME("Attempt to take non-existent bonus settings");
    return *found;
}

unsigned BonusesSettings::size() const noexcept {
    return static_cast<unsigned>(impl_->bonuses.size());
}

}  // namespace ostra::varnwick::core
