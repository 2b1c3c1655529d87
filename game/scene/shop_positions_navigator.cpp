/*
 * Gives the places in a shop where things and people stand, read from properties under the shop's
 * own path. The constructor sizes the lists from the configuration and then binds each field by
 * name to a property holder, which can write new values into the fields later. The getters return
 * copies of the current values, and those that take an index throw when it is out of range. A
 * separate function turns direction ids into names.
 */
#include "game/scene/shop_positions_navigator.h"

#include <vector>

#include "base/foundation/exception.h"
#include "base/properties/config_registry.h"
#include "base/properties/value_updater.h"
#include "framework/gui/lark_property_holder.h"

namespace ostra::varnwick::gui {

namespace {

// The index is the direction's id, so the order matters. If kDirectionsCount grows without a new
// name here, the last entry is null, and a std::string cannot be made from that.
constexpr const char* kDirectionNames[kDirectionsCount] = {"up",      "down",     "left",      "right",
                                                           "up-left", "up-right", "down-left", "down-right"};

constexpr ostra::SourceLocation kDirectionName{"Gui/SubjectAnimationDirectionId", 0,
                                               "ostra::varnwick::gui::subject_animation_direction_name_of"};

// The sizes come from the configuration files only; a missing key gives an empty list.
unsigned configured_count(const char* key) {
    return ostra::lark::ConfigRegistry::application().get_uint(key, 0u);
}

}  // namespace

// The id is unsigned, so a negative number passed in becomes a huge one and is refused by the same
// test.
std::string subject_animation_direction_name_of(unsigned id) {
    if (id >= static_cast<unsigned>(kDirectionsCount))
        ostra::throw_runtime_error(
            kDirectionName, "Attempt to take non-existent subject's animation direction name by its id: '" +
                                std::to_string(id) + "'");
    return kDirectionNames[id];
}

struct ShopPositionsNavigator::Impl {
    using Position = ShopPositionsNavigator::Position;

    std::string path;
    Position recycle_bin;
    Position seller_parking;
    std::vector<Position> left_slots;
    std::vector<Position> right_slots;
    std::vector<Position> assistant_parkings;
    // Last, so that it goes first and no binding outlives the fields it writes.
    std::unique_ptr<ostra::lark::LarkPropertyHolder> holder;

    // Stores the value the holder returns now and hands it the field's address for later changes,
    // so the field must not move in memory while the holder lives.
    void bind(const std::string& name, Position& field) {
        field =
            holder->add_point_property(name, Position{0, 0}, ostra::properties::make_value_updater(&field));
    }
    // Names count from 0: two left slots are bound as left-slot-position-0 and
    // left-slot-position-1. The vector must have its final size by now, since growing it could
    // move the fields away from the addresses given to the holder.
    void bind_all(const std::string& base, std::vector<Position>& fields) {
        for (std::size_t i = 0; i < fields.size(); ++i)
            bind(base + "-" + std::to_string(i), fields[i]);
    }

    // Takes the caller's name so that the error points to the getter and not to this helper. Being
    // noreturn, it lets the getters go straight on to the indexing.
    [[noreturn]] static void no_place(const char* function, const char* what) {
        const ostra::SourceLocation where{"Gui/ShopPositionsNavigator", 0, function};
        ostra::throw_runtime_error(where,
                                   std::string("Attempt to take non-existent ") + what + "'s slot position");
    }
};

ShopPositionsNavigator::ShopPositionsNavigator(const std::string& shop_id) : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.path = "root/game/trade-hall/" + shop_id;
    // The holder needs the path and has to exist before the first bind().
    d.holder = std::make_unique<ostra::lark::LarkPropertyHolder>(d.path, true);
    d.bind("recycle-bin-position", d.recycle_bin);
    d.bind("seller-parking-position", d.seller_parking);
    // Both sides get the same number of slots. All three lists are sized before any of their
    // elements is bound.
    const unsigned slots = configured_count("game/@max_slots_number");
    d.left_slots.assign(slots, Position{0, 0});
    d.right_slots.assign(slots, Position{0, 0});
    d.assistant_parkings.assign(configured_count("game/@max_n_assistants"), Position{0, 0});
    d.bind_all("left-slot-position", d.left_slots);
    d.bind_all("right-slot-position", d.right_slots);
    d.bind_all("assistant-parking-position", d.assistant_parkings);
}

ShopPositionsNavigator::~ShopPositionsNavigator() = default;

// With four slots the valid indices are 0 to 3; with an empty list even 0 throws. The position is
// a copy, so a caller that keeps it does not see later changes.
ShopPositionsNavigator::Position ShopPositionsNavigator::left_slot_position(unsigned index) const {
    if (index >= impl_->left_slots.size())
        Impl::no_place("ostra::varnwick::gui::ShopPositionsNavigator::left_slot_position", "left");
    return impl_->left_slots[index];
}

ShopPositionsNavigator::Position ShopPositionsNavigator::right_slot_position(unsigned index) const {
    if (index >= impl_->right_slots.size())
        Impl::no_place("ostra::varnwick::gui::ShopPositionsNavigator::right_slot_position", "right");
    return impl_->right_slots[index];
}

ShopPositionsNavigator::Position ShopPositionsNavigator::assistant_parking_position(unsigned index) const {
    if (index >= impl_->assistant_parkings.size())
        Impl::no_place("ostra::varnwick::gui::ShopPositionsNavigator::assistant_parking_position",
                       "assistant");
    return impl_->assistant_parkings[index];
}

ShopPositionsNavigator::Position ShopPositionsNavigator::seller_parking_position() const {
    return impl_->seller_parking;
}

ShopPositionsNavigator::Position ShopPositionsNavigator::recycle_bin_position() const {
    return impl_->recycle_bin;
}

const std::string& ShopPositionsNavigator::path() const {
    return impl_->path;
}

}  // namespace ostra::varnwick::gui
