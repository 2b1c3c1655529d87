// The expedition's orders. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/gui/control.h"
#include "framework/gui/static_controls.h"
#include "framework/gui/string_button.h"
#include "game/expedition/search_records_internal.h"

namespace ostra::varnwick::gui::detail {

// The requests still open and the order buttons of those the interface shows at once, with
// their lines; a separate request shows alone, with its item's picture as the target.
class SearchOrders {
public:
    SearchOrders(ostra::lark::Control& owner, const std::string& path, const ExpeditionRecords& records,
                 ostra::lark::StaticImage& target);
    ~SearchOrders();
    // Every request of the party open again.
    void build_requests();
    // The buttons of the requests shown now; throws for a separate request shown with other than
    // one item.
    void rebuild_current_orders();
    // The buttons' lines and places.
    void layout_order_slots();
    // The current order that still asks for the id; -1 when none does.
    int find_order_of_item(const std::string& id) const;
    // Whether any open request still asks for the id.
    bool is_requested(const std::string& id) const;

    std::map<int, std::vector<std::string>> remaining;
    std::map<int, std::shared_ptr<ostra::lark::StringButton>> orders;
    std::map<int, std::wstring> order_labels;

private:
    std::shared_ptr<ostra::lark::StringButton> make_order_button_();
    void set_target_picture_(const std::string& id);

    ostra::lark::Control& owner_;
    const std::string path_;
    const ExpeditionRecords& records_;
    ostra::lark::StaticImage& target_;
};

}  // namespace ostra::varnwick::gui::detail
