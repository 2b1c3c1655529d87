/*
 * Reads and writes the campaign's small records in a fixed field order, and compares level
 * results. The enumerations go through write_enum and read_enum, which are given the type's name
 * for failure texts. ScoreLevelResult and BestResult each put an int32 0 ahead of their fields, so
 * read() has to consume that number first to stay aligned with write().
 */
#include "game/core/level_result.h"

#include "base/foundation/io_stream.h"

namespace ostra::varnwick::core {

void write_level_state(ostra::io::OStream& out, LevelState value) {
    ostra::io::write_enum(out, value, kLevelStateName);
}
bool read_level_state(ostra::io::IStream& in, LevelState& value) {
    // The third and fourth arguments are the lowest and highest accepted values; an enumerator
    // added after unknown would be refused until the upper one moves.
    return ostra::io::read_enum(in, value, LevelState::s0, LevelState::unknown, kLevelStateName);
}
void write_shop_state(ostra::io::OStream& out, ShopState value) {
    ostra::io::write_enum(out, value, kShopStateName);
}
bool read_shop_state(ostra::io::IStream& in, ShopState& value) {
    return ostra::io::read_enum(in, value, ShopState::opened, ShopState::closed, kShopStateName);
}

LevelResultI::~LevelResultI() = default;

void ScoreLevelResult::write(ostra::io::OStream& out) const {
    out.write_int32(0);
    ostra::io::write_enum(out, result_, kLevelResultEName);
}

void ScoreLevelResult::read(ostra::io::IStream& in) {
    std::int32_t version = 0;
    in.read_int32(version);
    if (!in)
        return;
    ostra::io::read_enum(in, result_, LevelResultE::r0, LevelResultE::r3, kLevelResultEName);
}

bool ScoreLevelResult::equals(const LevelResultI& other) const {
    // A pointer cast yields null for another kind of result, which then compares as unequal
    // instead of throwing.
    const auto* score = dynamic_cast<const ScoreLevelResult*>(&other);
    return score && score->result_ == result_;
}

bool ScoreLevelResult::less(const LevelResultI& other) const {
    const auto* score = dynamic_cast<const ScoreLevelResult*>(&other);
    // Strictly lower only: r1 against r3 is true, r3 against r3 false. A different kind also gives
    // false, so false does not mean greater or equal.
    return score && result_ < score->result_;
}

struct BestResult::Impl {
    std::u16string name;
    std::uint32_t n_days = 0;
    std::int32_t money = 0;
};

BestResult::BestResult() = default;
BestResult::BestResult(std::u16string name, std::uint32_t n_days, std::int32_t money) {
    impl_->name = std::move(name);
    impl_->n_days = n_days;
    impl_->money = money;
}
BestResult::BestResult(const BestResult& other) = default;
BestResult& BestResult::operator=(const BestResult& other) = default;
BestResult::~BestResult() = default;

const std::u16string& BestResult::name() const noexcept {
    return impl_->name;
}
std::uint32_t BestResult::n_days() const noexcept {
    return impl_->n_days;
}
std::int32_t BestResult::money() const noexcept {
    return impl_->money;
}

void BestResult::write(ostra::io::OStream& out) const {
    out.write_int32(0);
    out.write_wstring(impl_->name);
    out.write_int32(impl_->n_days);
    out.write_int32(impl_->money);
}

void BestResult::read(ostra::io::IStream& in) {
    std::int32_t version = 0;
    in.read_int32(version).read_wstring(impl_->name).read_int32(impl_->n_days).read_int32(impl_->money);
}

}  // namespace ostra::varnwick::core
