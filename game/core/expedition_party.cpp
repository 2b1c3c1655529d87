/*
 * Assembles one party of an expedition from two sources: its items come from the party's own file,
 * their actions and the requests from the expedition's map passed to load. The items have to be
 * read first, since their file names form the paths of their actions. Afterwards the accessors
 * serve items by index or file name and requests by index, throwing for one that does not exist.
 */
#include "game/core/expedition_party.h"

#include "base/foundation/exception.h"
#include "game/core/data_folders.h"
#include "game/core/data_reading.h"

namespace ostra::varnwick::core {

struct ExpeditionParty::Impl {
    std::string expedition_id;
    int number = 0;
    std::vector<ExpeditionItem> items;
    std::vector<ExpeditionRequest> requests;

    // A linear search that returns the first match, so of two items with the same file name only
    // the earlier can be reached by name. The pointer is valid until the items vector changes.
    const ExpeditionItem* find(const std::string& file_name) const {
        for (const ExpeditionItem& item : items)
            if (item.file_name() == file_name)
                return &item;
        return nullptr;
    }
};

ExpeditionParty::ExpeditionParty(const std::string& expedition_id, int number) {
    impl_->expedition_id = expedition_id;
    impl_->number = number;
}
ExpeditionParty::ExpeditionParty(const ExpeditionParty&) = default;
ExpeditionParty& ExpeditionParty::operator=(const ExpeditionParty&) = default;
ExpeditionParty::~ExpeditionParty() = default;

std::string ExpeditionParty::items_file() const {
    // Expedition "exp-0" with number 1 gives "exp-0-party_1.xml" in the items folder.
    return expeditions_items_dir() + "/" + impl_->expedition_id + "-party_" + std::to_string(impl_->number) +
           ".xml";
}

bool ExpeditionParty::load(const ostra::lark::xml::AttributeMap& map, const std::string& path) {
    using namespace data;
    const std::string file = items_file();
    const bool opened = load_file(file, [&](const AttributeMap& items_map) {
        for_numbered("item-", [&](const std::string& item_path) {
            ExpeditionItem item;
            // Returning false is what ends the numbering, so an item without a file name hides
            // those numbered after it.
            if (!item.load(items_map, item_path))
                return false;
            // The size before the push is the item's index, so item-0 gets level 0 and item-1
            // level 1, whatever level the file gave.
            item.set_level(static_cast<int>(impl_->items.size()));
            impl_->items.push_back(item);
            return true;
        });
    });
    // Without the items file neither actions nor requests are read.
    if (!opened)
        return false;
    for (ExpeditionItem& item : impl_->items)
        item.load_actions(map, path + "/actions/" + item.file_name());
    for_numbered(path + "/requests/request-", [&](const std::string& request_path) {
        auto ids = split_list(text(map, request_path + "/@item_ids"));
        // A request with no item ids ends the list in the same way, which keeps each request's
        // number equal to its index.
        if (ids.empty())
            return false;
        ExpeditionRequest request;
        request.number = static_cast<int>(impl_->requests.size());
        request.item_ids = std::move(ids);
        request.separate = get_bool(map, request_path + "/@separate", false);
        request.visible_in_interface = get_bool(map, request_path + "/@visible_in_interface", false);
        impl_->requests.push_back(request);
        return true;
    });
    return true;
}

const std::string& ExpeditionParty::expedition_id() const noexcept {
    return impl_->expedition_id;
}
int ExpeditionParty::number() const noexcept {
    return impl_->number;
}
unsigned ExpeditionParty::n_items() const noexcept {
    return static_cast<unsigned>(impl_->items.size());
}

const ExpeditionItem& ExpeditionParty::item(unsigned index) const {
    if (index >= impl_->items.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent party's item");
    return impl_->items[index];
}

const ExpeditionItem& ExpeditionParty::item(const std::string& file_name) const {
    const ExpeditionItem* found = impl_->find(file_name);
    if (!found)
        OSTRA_THROW_RUNTIME("Attempt to take non-existent party's item");
    return *found;
}

bool ExpeditionParty::has_item(const std::string& file_name) const {
    return impl_->find(file_name) != nullptr;
}

unsigned ExpeditionParty::items(ExpeditionItem* out, unsigned n) const {
    return data::copy_first(impl_->items, out, n);
}

unsigned ExpeditionParty::n_requests() const noexcept {
    return static_cast<unsigned>(impl_->requests.size());
}

const ExpeditionRequest& ExpeditionParty::request(unsigned index) const {
    if (index >= impl_->requests.size())
        OSTRA_THROW_RUNTIME("Attempt to take non-existent party's request");
    return impl_->requests[index];
}

}  // namespace ostra::varnwick::core
