/*
 * Makes a batch of customer orders from the items in the shop, starting with those ordered least.
 * Each call of generate reads the items afresh, draws a kind for each order wanted, groups the
 * items by order count and goes through the groups from the lowest count up, letting by_kind fill
 * the caller's array until it is full or the groups run out. Only then does count raise the
 * records of the items that the new orders match. The state of a call lives in Impl, so calls on
 * one generator must not overlap.
 */
#include "game/desktop/order_generator.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <set>
#include <string>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "game/core/campaign_player.h"
#include "game/core/items_pack_descriptor.h"
#include "game/core/session.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "platform/crt.h"

namespace ostra::varnwick::gui {

namespace {

// One channel per kind of order, as the generator's log settings name them.
ostra::LogChannel log_generator("Varnwick.OrderGenerator", ostra::kLogInfoFlag, 0);
ostra::LogChannel log_by_count("Varnwick.OrderGenerator_ByCount", ostra::kLogInfoFlag, 0);
ostra::LogChannel log_by_image("Varnwick.OrderGenerator_ByImage", ostra::kLogInfoFlag, 0);
ostra::LogChannel log_by_prediction("Varnwick.OrderGenerator_ByPrediction", ostra::kLogInfoFlag, 0);
ostra::LogChannel log_by_request("Varnwick.OrderGenerator_ByRequest", ostra::kLogInfoFlag, 0);
ostra::LogChannel log_by_tag("Varnwick.OrderGenerator_ByTag", ostra::kLogInfoFlag, 0);

using ItemList = std::vector<std::shared_ptr<logic::Item>>;

bool fits(const logic::Item& item, const RequestTemplate& t) {
    return item.tags().contains_all(t.tags);
}

logic::CustomerRequest request_of(const RequestTemplate& t) {
    return logic::CustomerRequest(t.pack_id, t.number, t.tags);
}

}  // namespace

OrderSource::~OrderSource() = default;

SessionOrderSource::SessionOrderSource(logic::Game& game, core::Session& session,
                                       unsigned max_tags_per_request)
    : game_(game), session_(session), max_tags_(max_tags_per_request) {}

std::vector<std::shared_ptr<logic::Item>> SessionOrderSource::available_items() const {
    const auto all = game_.all_items();
    return {all->begin(), all->end()};
}

int SessionOrderSource::max_requests_per_order() const {
    return game_.settings().max_requests_per_order;
}

std::map<float, int> SessionOrderSource::order_kinds() const {
    return game_.settings().order_kind_probabilities;
}

std::vector<RequestTemplate> SessionOrderSource::templates() const {
    std::vector<RequestTemplate> out;
    for (const std::string& pack_id : session_.game_packs()) {
        const core::ItemsPackDescriptor& pack = session_.pack_descriptor(pack_id);
        for (unsigned i = 0; i < pack.n_requests(); ++i) {
            const core::ItemsPackRequest& request = pack.get_request(i);
            // Filtered in this copy of the templates, so that the session's descriptors keep their
            // full list for other levels.
            if (request.tags.size() > max_tags_)
                continue;
            // A request that names no pack belongs to the pack it was listed in.
            out.push_back({request.pack_id.empty() ? pack_id : request.pack_id, request.number,
                           logic::Tags(request.tags)});
        }
    }
    return out;
}

int SessionOrderSource::order_count(const std::string& item_id) const {
    const auto campaign =
        session_.profile() ? session_.profile()->get_property<core::CampaignPlayer>() : nullptr;
    // Without a logged-in profile or campaign every item counts 0, so sort_into_passes puts them
    // all into one pass and no item is preferred.
    return campaign ? campaign->order_count(item_id) : 0;
}

void SessionOrderSource::count_order(const std::string& item_id) {
    const auto campaign =
        session_.profile() ? session_.profile()->get_property<core::CampaignPlayer>() : nullptr;
    if (campaign)
        campaign->add_order_count(item_id);
}

struct OrderGenerator::Impl {
    std::unique_ptr<OrderSource> source;
    Random random;
    bool initialised = false;
    ItemList available;
    int max_requests = 0;

    void initialize() {
        available = source->available_items();
        // The helpers below dereference every item without a check, so null entries must go before
        // anything else reads the list.
        available.erase(std::remove(available.begin(), available.end(), nullptr), available.end());
        // The items are refreshed on every call, but the maximum is read and checked only until it
        // has once been found valid; a later change of the setting does not reach this generator.
        if (initialised)
            return;
        max_requests = source->max_requests_per_order();
        if (max_requests <= 0)
            OSTRA_THROW_RUNTIME("max_requests_per_order should be more zero");
        initialised = true;
    }

    // Forward Fisher-Yates shuffle: the element at k trades places with one at an index from 0 to
    // k. With two draws of 0, a b c becomes b a c and then c a b. Empty and one-element vectors
    // draw nothing.
    template <class T>
    void shuffle(std::vector<T>& values) {
        for (std::size_t k = 1; k < values.size(); ++k) {
            const std::uint64_t needed = k + 1;
            std::uint64_t range = 32767;
            std::uint64_t r = static_cast<std::uint64_t>(random());
            // One draw carries 15 bits and could not reach every index of a very long vector, so
            // further draws are appended until r can span the needed values. range is the largest
            // value r can hold so far.
            while (range < needed) {
                r = (r << 15) | static_cast<std::uint64_t>(random());
                range = (range << 15) | 32767;
            }
            std::swap(values[k], values[static_cast<std::size_t>(r % needed)]);
        }
    }

    // min(max, a + (max - a + 1) * draw / 32767), truncated.
    int random_count(int a) {
        const float value = static_cast<float>(a) + static_cast<float>(max_requests - a + 1) *
                                                        static_cast<float>(random()) / 32767.0f;
        // The cap is needed for the top draw: with a maximum of 4 and a equal to 2, draw 0 gives
        // 2, draw 16384 gives 3.5 cut to 3, but draw 32767 gives 5. It also lets the maximum win
        // when it lies below a: maximum 1 and a equal to 2 give 1.
        return std::min(max_requests, static_cast<int>(value));
    }

    int draw_kind(const std::map<float, int>& kinds) {
        if (kinds.empty())
            return logic::kOrderNone;
        const float x = static_cast<float>(random()) / 32767.0f;
        // Picks the first bound strictly above x. With bounds 0.25 and 1.0, draw 8000 (x about
        // 0.244) takes the first kind and draw 16384 (x about 0.5) the second. Draw 32767 gives x
        // = 1.0, which no bound of 1.0 exceeds, so the last kind stands in; the same covers a
        // table whose bounds end below 1.
        const auto it = kinds.upper_bound(x);
        return it == kinds.end() ? kinds.rbegin()->second : it->second;
    }

    // The items of each order count that some item has, the least ordered first, each count's
    // items in the shop's order. Read once a call: the counts change only when the call's orders
    // are counted at its end. An item with a count below 0 (a damaged record) is never asked for.
    std::map<int, ItemList> passes;
    // The lookups of a pass's items during the current call.
    mutable unsigned pass_lookups = 0;

    void sort_into_passes() {
        passes.clear();
        for (const auto& item : available) {
            const int count = source->order_count(item->id());
            if (count >= 0)
                passes[count].push_back(item);
        }
    }

    const ItemList& items_of_pass(int pass) const {
        // Static, because the method returns a reference that must outlive the call.
        static const ItemList none;
        ++pass_lookups;
        const auto found = passes.find(pass);
        return found == passes.end() ? none : found->second;
    }

    // The templates that at least one of the items fits, each once, in pack order.
    static std::vector<RequestTemplate> fitting(const std::vector<RequestTemplate>& all,
                                                const ItemList& items) {
        std::vector<RequestTemplate> out;
        for (const RequestTemplate& t : all)
            if (std::any_of(items.begin(), items.end(), [&](const auto& item) { return fits(*item, t); }))
                out.push_back(t);
        return out;
    }

    // Answers either 0 or the full c, which makes it fit as the substitute for the kinds that
    // could make nothing. It makes nothing only when the pass has no items or none of them fits a
    // template.
    unsigned by_request(int pass, logic::CustomerOrder* out, unsigned c) {
        if (c == 0)
            return 0;
        const ItemList& items = items_of_pass(pass);
        if (items.empty())
            return 0;
        std::vector<RequestTemplate> templates = fitting(source->templates(), items);
        if (templates.empty())
            return 0;
        shuffle(templates);
        for (unsigned i = 0; i < c; ++i) {
            logic::CustomerOrder order(logic::kOrderByRequest);
            // The templates repeat in their shuffled order when there are fewer than c: two
            // templates and five orders give 0, 1, 0, 1, 0.
            order.add_request(request_of(templates[i % templates.size()]));
            out[i] = order;
        }
        return c;
    }

    unsigned by_count(int pass, logic::CustomerOrder* out, unsigned c) {
        if (c == 0)
            return 0;
        const ItemList& items = items_of_pass(pass);
        if (items.empty())
            return 0;
        std::vector<RequestTemplate> templates = fitting(source->templates(), items);
        if (templates.empty())
            return 0;
        shuffle(templates);
        // Unlike by_request this never repeats a template within one call, so it may make fewer
        // than c orders and leave the rest to the kinds and passes that follow.
        const unsigned k = std::min<unsigned>(c, static_cast<unsigned>(templates.size()));
        for (unsigned i = 0; i < k; ++i) {
            logic::CustomerOrder order(logic::kOrderByCount);
            order.add_request(request_of(templates[i]), static_cast<unsigned>(random_count(2)));
            out[i] = order;
        }
        return k;
    }

    unsigned by_item_image(int pass, logic::CustomerOrder* out, unsigned c) {
        if (c == 0)
            return 0;
        // A copy, since the shuffle must not disturb the list in passes, which stays in the shop's
        // order.
        ItemList items = items_of_pass(pass);
        if (items.empty())
            return 0;
        shuffle(items);
        std::size_t j = 0;
        for (unsigned i = 0; i < c; ++i) {
            logic::CustomerOrder order(logic::kOrderByItemImage);
            const int t = random_count(1);
            // j runs on from one order to the next, so no item repeats until the whole list has
            // been used. With three items and two orders of two requests, the first takes items 0
            // and 1, the second 2 and 0.
            for (int n = 0; n < t; ++n, ++j)
                order.add_request(
                    logic::CustomerRequest("", INT_MAX, logic::Tags{items[j % items.size()]->id()}));
            out[i] = order;
        }
        return c;
    }

    // Each order is built around one tag and asks for several templates that carry it. The tag
    // must come from an item of this pass, while the templates may fit anything in the shop, so
    // the other requests can reach items with a different order count.
    unsigned by_tag(int pass, logic::CustomerOrder* out, unsigned c) {
        if (c == 0)
            return 0;
        const ItemList& items = items_of_pass(pass);
        if (items.empty())
            return 0;
        std::set<std::string> tag_set;
        for (const auto& item : items)
            tag_set.insert(item->tags().begin(), item->tags().end());
        const std::vector<RequestTemplate> templates = fitting(source->templates(), available);
        std::vector<std::string> tags;
        for (const std::string& tag : tag_set) {
            const auto holders =
                std::count_if(templates.begin(), templates.end(),
                              [&](const RequestTemplate& t) { return t.tags.contains(tag); });
            // A tag carried by a single template could not give an order of two requests.
            if (holders >= 2)
                tags.push_back(tag);
        }
        unsigned i = 0;
        while (!tags.empty() && i < c) {
            shuffle(tags);
            // Must be a copy: the erase below moves the strings in tags, and a reference to the
            // front would change while std::remove still compares with it.
            const std::string tag = tags.front();
            std::vector<const RequestTemplate*> selection;
            for (const RequestTemplate& t : templates)
                if (t.tags.contains(tag))
                    selection.push_back(&t);
            // The draw asks for two or more where the maximum allows, and is cut to the templates
            // that exist. The selection is in pack order and the order takes its first t entries.
            const std::size_t t =
                std::min<std::size_t>(static_cast<std::size_t>(random_count(2)), selection.size());
            logic::CustomerOrder order(logic::kOrderByTag);
            for (std::size_t k = 0; k < t; ++k)
                order.add_request(request_of(*selection[k]));
            out[i++] = order;
            // Each tag serves at most one order per call, so the loop ends even when c is larger
            // than the number of tags.
            tags.erase(std::remove(tags.begin(), tags.end(), tag), tags.end());
        }
        return i;
    }

    unsigned by_kind(int kind, int pass, logic::CustomerOrder* out, unsigned c) {
        switch (kind) {
            case logic::kOrderByTag:
                return by_tag(pass, out, c);
            case logic::kOrderByCount:
                return by_count(pass, out, c);
            case logic::kOrderByItemImage:
                return by_item_image(pass, out, c);
            case logic::kOrderByRequest:
                return by_request(pass, out, c);
            default:
                return 0;  // by prediction, or no kind at all
        }
    }

    // Looks through all available items, not just those of the pass that made the order. The set
    // makes an item count once per call of generate, however many of the new requests it matches.
    void count(const logic::CustomerOrder* orders, unsigned made) {
        std::set<std::string> ids;
        for (unsigned i = 0; i < made; ++i)
            for (auto it = orders[i].requests_begin(); it != orders[i].requests_end(); ++it)
                for (const auto& item : available)
                    if (item->matches(it->tags()))
                        ids.insert(item->id());
        for (const std::string& id : ids)
            source->count_order(id);
    }
};

OrderGenerator::OrderGenerator(std::unique_ptr<OrderSource> source, Random random)
    : impl_(std::make_unique<Impl>()) {
    impl_->source = std::move(source);
    // A replacement must keep to 0 .. 32767, because draw_kind and random_count divide by 32767
    // and shuffle appends draws as 15-bit groups.
    impl_->random = random ? std::move(random) : Random([] { return platform::rand(); });
}

OrderGenerator::~OrderGenerator() = default;

unsigned OrderGenerator::generate(logic::CustomerOrder* out, unsigned n) {
    Impl& d = *impl_;
    // Comes before the check of the arguments, so a wrong max_requests_per_order is reported even
    // by a call that wants no orders.
    d.initialize();
    d.pass_lookups = 0;
    if (out == nullptr || n == 0)
        return 0;

    const std::map<float, int> kinds = d.source->order_kinds();
    std::map<int, unsigned> draws;
    for (unsigned i = 0; i < n; ++i)
        ++draws[d.draw_kind(kinds)];

    // One pass per order count that some item has, the least ordered items first: a count no
    // item has would make no order and draw nothing, so it is passed over, and a call costs the
    // same however large the campaign's counts have grown. Every kind gets its draws again in
    // each pass, so the room left is shared out in kind order and nothing is written past the n
    // orders the caller holds.
    d.sort_into_passes();
    unsigned made = 0;
    for (auto pass_at = d.passes.begin(); pass_at != d.passes.end() && made < n; ++pass_at) {
        const int pass = pass_at->first;
        for (const auto& [kind, drawn] : draws) {
            // Drawn 3 of kind A and 1 of kind B with n = 4: if the first pass makes one of each,
            // made is 2 and A may make min(3, 4 - 2) = 2 in the next.
            const unsigned c = std::min(drawn, n - made);
            if (c == 0)
                break;
            unsigned got = d.by_kind(kind, pass, out + made, c);
            made += got;
            // Nothing was written when got is 0, so by_request fills the same places. Picture
            // orders and kinds that make none get no substitute, and so a call may return fewer
            // than n.
            if (got == 0 && (kind == logic::kOrderByTag || kind == logic::kOrderByCount))
                made += d.by_request(pass, out + made, c);
        }
    }

    d.count(out, made);
    log_by_request.write(("Number of generated orders: " + std::to_string(made)).c_str());
    return made;
}

unsigned OrderGenerator::last_pass_lookups() const noexcept {
    return impl_->pass_lookups;
}

std::function<unsigned(logic::CustomerOrder*, unsigned)> OrderGenerator::function() {
    // Captures this, so the generator must outlive every copy of the function handed out.
    return [this](logic::CustomerOrder* out, unsigned n) { return generate(out, n); };
}

}  // namespace ostra::varnwick::gui
