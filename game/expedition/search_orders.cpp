// The search game's orders: the requests still open, the buttons of those shown at once and the
// target picture of a separate request.
#include "game/expedition/search_orders_internal.h"

#include <algorithm>

#include "base/foundation/exception.h"
#include "engine/graphics/Image.h"
#include "framework/gui/skin.h"
#include "game/campaign/screen_skin.h"
#include "game/core/expedition_descriptor.h"
#include "game/expedition/search_rules.h"

namespace ostra::varnwick::gui::detail {

namespace {

// The record of a separate request that the interface cannot show; the data must be mended.
const char kSeparateRequestError[] = "Invalid configuration for separated request in expedition. Request: ";

}  // namespace

// Tracks the requests still open in remaining and makes buttons for those shown at once.
// build_requests fills remaining, rebuild_current_orders chooses which of its requests get a
// button, and layout_order_slots then gives those buttons their lines and places, so a fresh start
// runs them in that order. The owner, the records and the target are held by reference and must
// outlive this object.
SearchOrders::SearchOrders(lark::Control& owner, const std::string& path, const ExpeditionRecords& records,
                           lark::StaticImage& target)
    : owner_(owner), path_(path), records_(records), target_(target) {}

SearchOrders::~SearchOrders() = default;

void SearchOrders::build_requests() {
    remaining.clear();
    if (const core::ExpeditionParty* p = records_.party())
        for (unsigned i = 0; i < p->n_requests(); ++i) {
            const core::ExpeditionRequest& request = p->request(i);
            // Keyed by number, so the map walks requests in ascending number; a second request
            // with the same number would replace the first one's items.
            remaining[request.number] = request.item_ids;
        }
}

// Walks the open requests by number and stops at the first separate one. With a limit of 3 and
// requests 1, 2, 3 (separate) and 4, only 1 and 2 get buttons; once both are erased, 3 comes
// first, orders stays empty and 3 is shown alone.
void SearchOrders::rebuild_current_orders() {
    orders.clear();
    order_labels.clear();
    target_.set_image({});
    const std::size_t n =
        std::min<std::size_t>(records_.descriptor().max_simultaneous_requests(), remaining.size());
    // -1 means none was met, so a separate request needs a number of 0 or more to be shown.
    int separate = -1;
    std::size_t walked = 0;
    for (auto it = remaining.begin(); it != remaining.end() && walked < n; ++it, ++walked) {
        const core::ExpeditionRequest* record = records_.request_record(it->first);
        if (record && record->separate) {
            separate = it->first;
            break;
        }
        orders[it->first] = make_order_button_();
    }
    if (orders.empty() && separate >= 0) {
        orders[separate] = make_order_button_();
        const core::ExpeditionRequest* record = records_.request_record(separate);
        if (record && record->visible_in_interface) {
            const std::vector<std::string>& ids = remaining[separate];
            if (ids.size() != 1)
                OSTRA_THROW_RUNTIME(kSeparateRequestError + std::to_string(separate));
            set_target_picture_(ids.front());
        }
    }
    for (auto& [index, button] : orders)
        button->set_enabled(false);
}

std::shared_ptr<lark::StringButton> SearchOrders::make_order_button_() {
    const std::string button_path = path_ + "/order-button";
    auto button = std::make_shared<lark::StringButton>(&owner_, button_path, std::wstring());
    button->set_label(std::wstring());
    // Without a positive width and height in the skin, the button keeps the size it was made with.
    const lark::Size size = detail::skin_dimensions(button_path);
    if (size.width > 0 && size.height > 0)
        button->set_dimensions(size);
    return button;
}

// Slots are filled from slot-0 in order of number, so the later lines move up when an order goes.
// remaining[index] would add an empty entry for a missing index, so a caller that erases a request
// must rebuild the orders before laying them out.
void SearchOrders::layout_order_slots() {
    int k = 0;
    for (auto& [index, button] : orders) {
        std::wstring label = detail::skin_formatted_text(
            records_.request_path(index),
            {{L"%number%", detail::decimal(static_cast<long long>(remaining[index].size()))}});
        // A line that names its items one by one loses each name as its item is found.
        if (const core::ExpeditionRequest* record = records_.request_record(index))
            label = names_left_to_find(label, record->item_ids, remaining[index]);
        button->set_label(label);
        // The move comes last because it takes the text out of label.
        order_labels[index] = std::move(label);
        button->set_position(detail::skin_position(path_ + "/order-slots/slot-" + std::to_string(k++)));
    }
}

void SearchOrders::set_target_picture_(const std::string& id) {
    lark::Skin* skin = lark::Skin::language_skin();
    boost::shared_ptr<Lark::Image> image;
    if (skin)
        image = skin->required_image(
            detail::data_path("Gui/Expedition-Items/" + records_.descriptor().descriptor_id() + "/" + id),
            "the item " + id);
    target_.set_image(image);
    if (!image)
        return;
    const lark::Point centre = detail::skin_position(path_ + "/target-item");
    // The skin gives the picture's centre: an image 80 wide centred at x 200 starts at 160.
    target_.set_position({centre.x - image->GetWidth() / 2, centre.y - image->GetHeight() / 2});
}

// Looks only at requests that have a button; when two of them want the same id, the lower number
// wins.
int SearchOrders::find_order_of_item(const std::string& id) const {
    for (const auto& [index, button] : orders) {
        auto it = remaining.find(index);
        if (it != remaining.end() && std::find(it->second.begin(), it->second.end(), id) != it->second.end())
            return index;
    }
    return -1;
}

// Unlike find_order_of_item, this also counts requests still waiting for a button.
bool SearchOrders::is_requested(const std::string& id) const {
    for (const auto& [index, ids] : remaining)
        if (std::find(ids.begin(), ids.end(), id) != ids.end())
            return true;
    return false;
}

}  // namespace ostra::varnwick::gui::detail
