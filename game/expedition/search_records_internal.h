// What the expedition's search game reads: the expedition being played (its descriptor, its party,
// their items and requests), the player's campaign, and the properties of the scene's items (shown
// or not, their pictures). Main thread only.
#pragma once

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

namespace Lark {
class Image;
}
namespace ostra::varnwick::core {
class CampaignPlayer;
class ExpeditionDescriptor;
class ExpeditionItem;
class ExpeditionParty;
struct ExpeditionRequest;
class Session;
}  // namespace ostra::varnwick::core
namespace ostra::varnwick::logic {
class Item;
}
namespace ostra::varnwick::gui {
class ExpeditionItemProperty;
class ItemVisualProperty;
}  // namespace ostra::varnwick::gui

namespace ostra::varnwick::gui::detail {

using ItemPtr = std::shared_ptr<logic::Item>;

inline const std::string kExpeditionsTexts = "root/expeditions";

// The expedition's flags of an item (shown, transparent) and its picture; null without them.
ExpeditionItemProperty* flags_of(const logic::Item& item);
ItemVisualProperty* visual_of(const logic::Item& item);
// Whether the item is in the scene: its flags say it is shown; false without flags.
bool item_visible(const logic::Item& item);
void set_item_visible(const logic::Item& item, bool visible);
// The sprite-sheet image of a common-skin path with its row count; empty without one.
boost::shared_ptr<Lark::Image> sheet_at(const std::string& path, bool common = true);

// What the game reads of the expedition being played (its descriptor, its party, their items and
// requests) and of the player's campaign.
struct ExpeditionRecords {
    core::Session& session;
    int expedition_index = 0;
    int party_index = 0;

    const core::ExpeditionDescriptor& descriptor() const;
    // Null for an expedition without parties: it has no items and no requests.
    const core::ExpeditionParty* party() const;
    // The party's item of the id; an empty record when there is none.
    core::ExpeditionItem record_of(const std::string& id) const;
    // The party's request of the number; null when there is none.
    const core::ExpeditionRequest* request_record(int number) const;
    // The language path of the request's order line.
    std::string request_path(int request) const;
    core::CampaignPlayer& campaign() const;
};

}  // namespace ostra::varnwick::gui::detail
