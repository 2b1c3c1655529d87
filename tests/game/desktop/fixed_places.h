// Where the characters of a desktop test stand: fixed places on an 800 × 600 floor, the customers'
// slots in a column at x 300, the seller's and the assistants' beside them at x 400, the payment
// buttons between them.
#pragma once

#include "game/desktop/desktop_core.h"

namespace ostra::varnwick::gui::desktop_test {

struct FixedPlaces : ShopPlaces {
    IntPoint right_slot_position(unsigned n) override { return {400, 150 + 80 * static_cast<int>(n)}; }
    IntPoint left_slot_position(unsigned n) override { return {300, 150 + 80 * static_cast<int>(n)}; }
    IntPoint recycle_bin_position() override { return {600, 500}; }
    IntPoint seller_parking_position() override { return {500, 200}; }
    IntPoint assistant_parking_position(unsigned i) override { return {550, 450 + 30 * static_cast<int>(i)}; }
    IntPoint slot_position(unsigned n) override { return {350, 150 + 80 * static_cast<int>(n)}; }
};

}  // namespace ostra::varnwick::gui::desktop_test
