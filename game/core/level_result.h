// Level results, the one-byte campaign enumerations and the best-result record.
//
// The campaign player keeps its level results as polymorphic archive objects; the only kind is
// ScoreLevelResult. LevelState, ShopState and LevelResultE are stored as one byte each and are
// range-checked when read. BestResult is one row of the best-results table kept in
// "saves/results.bin" (see results_file.h).
#pragma once

#include <cstdint>
#include <string>

#include "base/foundation/io_object.h"
#include "game/core/value_ptr.h"

namespace ostra::io {
class IStream;
class OStream;
}  // namespace ostra::io

namespace ostra::varnwick::core {

enum class LevelResultE : std::int8_t { r0 = 0, r1 = 1, r2 = 2, r3 = 3 };
// 1: the expedition is completed; 2: what a campaign player reports for an id without a state.
enum class LevelState : std::int8_t { s0 = 0, completed = 1, unknown = 2 };
// 0 open, 1 can be bought, 2 closed.
enum class ShopState : std::int8_t { opened = 0, for_sale = 1, closed = 2 };

// The type names used in the read-failure texts ("Invalid value while reading <name>.").
inline constexpr char kLevelResultEName[] = "enum ostra::varnwick::core::LevelResultE";
inline constexpr char kLevelStateName[] = "enum ostra::varnwick::core::LevelState";
inline constexpr char kShopStateName[] = "enum ostra::varnwick::core::ShopState";

// One byte each; a stored value outside the range fails the stream and keeps the old value.
void write_level_state(ostra::io::OStream& out, LevelState value);
bool read_level_state(ostra::io::IStream& in, LevelState& value);
void write_shop_state(ostra::io::OStream& out, ShopState value);
bool read_shop_state(ostra::io::IStream& in, ShopState& value);

// The base of level results.
class LevelResultI : public ostra::io::Object {
public:
    ~LevelResultI() override;
    virtual bool equals(const LevelResultI& other) const = 0;
    virtual bool less(const LevelResultI& other) const = 0;
    // The factory name the result is stored under.
    virtual const char* type_name() const noexcept = 0;
};

class ScoreLevelResult : public LevelResultI {
public:
    static constexpr char kTypeName[] = "class ostra::varnwick::core::ScoreLevelResult";

    ScoreLevelResult() = default;
    explicit ScoreLevelResult(LevelResultE result) : result_(result) {}

    // int32 0 (version, not checked), then the result as one byte.
    void write(ostra::io::OStream& out) const override;
    void read(ostra::io::IStream& in) override;
    bool equals(const LevelResultI& other) const override;
    bool less(const LevelResultI& other) const override;
    const char* type_name() const noexcept override { return kTypeName; }

    LevelResultE result() const noexcept { return result_; }

private:
    LevelResultE result_ = LevelResultE::r0;
};

// One row of the best results: the player's name (UTF-16), the days the campaign took and the
// money at its end.
class BestResult {
public:
    BestResult();
    BestResult(std::u16string name, std::uint32_t n_days, std::int32_t money);
    BestResult(const BestResult& other);
    BestResult& operator=(const BestResult& other);
    ~BestResult();

    const std::u16string& name() const noexcept;
    std::uint32_t n_days() const noexcept;
    std::int32_t money() const noexcept;

    // int32 0 (version, ignored on reading), the name as an archive wide string, the days, the
    // money. Reading stores each field as it is read.
    void write(ostra::io::OStream& out) const;
    void read(ostra::io::IStream& in);

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

using LevelResult = BestResult;

}  // namespace ostra::varnwick::core
