// The named places of the trade hall for the current shop (the seller's and the customer's
// place at each trade slot, the parking places, the recycle bin), kept as editable properties
// of the common property manager under "root/game/trade-hall/<shop id>", and the eight facing
// directions of a walking character with their names.
//
//     ShopPositionsNavigator places("shop-0");
//     controller->move_to(places.right_slot_position(2), false, on_arrival);
//
// The vectors are sized from "game/@max_slots_number" and "game/@max_n_assistants" when the
// navigator is made. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/properties/point_types.h"

namespace ostra::varnwick::gui {

// Facing directions; rows grow downwards.
enum SubjectAnimationDirectionId : std::int32_t {
    kDirectionUp = 0,
    kDirectionDown = 1,
    kDirectionLeft = 2,
    kDirectionRight = 3,
    kDirectionUpLeft = 4,
    kDirectionUpRight = 5,
    kDirectionDownLeft = 6,
    kDirectionDownRight = 7,
};
inline constexpr int kDirectionsCount = 8;

// "up", "down", "left", "right", "up-left", "up-right", "down-left", "down-right"; an id above 7
// is a runtime error naming the id.
std::string subject_animation_direction_name_of(unsigned id);

class ShopPositionsNavigator {
public:
    using Position = ostra::math::Point2<int>;

    explicit ShopPositionsNavigator(const std::string& shop_id);
    ~ShopPositionsNavigator();
    ShopPositionsNavigator(const ShopPositionsNavigator&) = delete;
    ShopPositionsNavigator& operator=(const ShopPositionsNavigator&) = delete;

    // The customer's place in front of trade slot `index`.
    Position left_slot_position(unsigned index) const;
    // The seller's place behind trade slot `index`.
    Position right_slot_position(unsigned index) const;
    // Where assistant `index` starts and rests.
    Position assistant_parking_position(unsigned index) const;
    Position seller_parking_position() const;
    Position recycle_bin_position() const;

    // The holder's path, "root/game/trade-hall/<shop id>".
    const std::string& path() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
