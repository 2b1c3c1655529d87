// What the search game reads: the expedition's records and the campaign, and the properties of the
// scene's items.
#include "game/expedition/search_records_internal.h"

#include <algorithm>
#include <string>

#include "engine/graphics/Image.h"
#include "game/campaign/campaign_actions.h"
#include "game/campaign/screen_skin.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/session.h"
#include "game/logic/items.h"
#include "game/scene/item_visual.h"

namespace ostra::varnwick::gui::detail {

// The pointer is borrowed from the item's property and can be written through although the item is
// const; that is how set_item_visible changes a const item.
ExpeditionItemProperty* flags_of(const logic::Item& item) {
    return item.property<ExpeditionItemProperty>().get();
}

ItemVisualProperty* visual_of(const logic::Item& item) {
    return item.property<ItemVisualProperty>().get();
}

bool item_visible(const logic::Item& item) {
    const ExpeditionItemProperty* flags = flags_of(item);
    return flags && flags->is_enabled();
}

void set_item_visible(const logic::Item& item, bool visible) {
    // An item without flags is left alone, and item_visible goes on answering false for it.
    if (ExpeditionItemProperty* flags = flags_of(item))
        flags->set_enabled(visible);
}

boost::shared_ptr<Lark::Image> sheet_at(const std::string& path, bool common) {
    boost::shared_ptr<Lark::Image> image = detail::skin_image(path, common);
    // The row count is written into the image itself. The sheet is a single column, and an n_rows
    // of 0 or less is raised to 1 so that there is at least one row.
    if (image) {
        image->mNumCols = 1;
        image->mNumRows = std::max(1, detail::skin_int(path, "n_rows", 1, common));
    }
    return image;
}

const core::ExpeditionDescriptor& ExpeditionRecords::descriptor() const {
    return session.expedition_descriptor_at(static_cast<unsigned>(expedition_index));
}

const core::ExpeditionParty* ExpeditionRecords::party() const {
    // Compared as unsigned, a negative party_index turns into a huge number and gives null like
    // any index past the last party.
    const core::ExpeditionDescriptor& d = descriptor();
    return d.n_parties() > static_cast<unsigned>(party_index) ? &d.get_party(party_index) : nullptr;
}

core::ExpeditionItem ExpeditionRecords::record_of(const std::string& id) const {
    const core::ExpeditionParty* p = party();
    return p && p->has_item(id) ? p->item(id) : core::ExpeditionItem();
}

const core::ExpeditionRequest* ExpeditionRecords::request_record(int number) const {
    // Matches the request's own number, not its place in the list; the first match wins. The
    // pointer refers to the party's own record.
    if (const core::ExpeditionParty* p = party())
        for (unsigned i = 0; i < p->n_requests(); ++i)
            if (p->request(i).number == number)
                return &p->request(i);
    return nullptr;
}

std::string ExpeditionRecords::request_path(int request) const {
    // Party 0 and request 3 give "root/expeditions/<descriptor id>/party-0/request-3". Neither
    // number is checked against the descriptor.
    return kExpeditionsTexts + "/" + descriptor().descriptor_id() + "/party-" + std::to_string(party_index) +
           "/request-" + std::to_string(request);
}

core::CampaignPlayer& ExpeditionRecords::campaign() const {
    return campaign_of(session);
}

}  // namespace ostra::varnwick::gui::detail
