// One party (stage) of an expedition: the items placed in the scene, read from the party's own
// items file "<expedition id>-party_<N>.xml" in expeditions_items_dir(), with their actions,
// and the requests (groups of items to find), read from the expedition file:
//
//     items file:       <data><item-0 file_name="key.png" position="120;45"/></data>
//     expedition file:  <party-0><actions><key.png><inc_time value="10"/></key.png></actions>
//                                <requests><request-0 item_ids="key.png" separate="1"/></requests>
//                       </party-0>
#pragma once

#include <string>
#include <vector>

#include "game/core/expedition_item.h"
#include "game/core/value_ptr.h"

namespace ostra::lark::xml {
class AttributeMap;
}

namespace ostra::varnwick::core {

struct ExpeditionRequest {
    int number = 0;
    std::vector<std::string> item_ids;  // file names of party items
    bool separate = false;
    bool visible_in_interface = false;
};

class ExpeditionParty {
public:
    ExpeditionParty(const std::string& expedition_id, int number);
    ExpeditionParty(const ExpeditionParty& other);
    ExpeditionParty& operator=(const ExpeditionParty& other);
    ~ExpeditionParty();

    // Reads the items file and then the actions and requests under path in the expedition's
    // map. False when the items file cannot be opened; a malformed items file throws a runtime
    // error naming it. Every item's level becomes its number in the file.
    bool load(const ostra::lark::xml::AttributeMap& map, const std::string& path);
    // The items file of the party: "<expedition id>-party_<N>.xml" in expeditions_items_dir().
    std::string items_file() const;

    const std::string& expedition_id() const noexcept;
    int number() const noexcept;

    unsigned n_items() const noexcept;
    // Out of range or no item of that name: "Attempt to take non-existent party's item".
    const ExpeditionItem& item(unsigned index) const;
    const ExpeditionItem& item(const std::string& file_name) const;
    bool has_item(const std::string& file_name) const;
    unsigned items(ExpeditionItem* out, unsigned n) const;

    unsigned n_requests() const noexcept;
    // Out of range: "Attempt to take non-existent party's request".
    const ExpeditionRequest& request(unsigned index) const;

private:
    struct Impl;
    ValuePtr<Impl> impl_;
};

}  // namespace ostra::varnwick::core
