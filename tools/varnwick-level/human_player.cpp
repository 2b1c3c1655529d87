#include "tools/varnwick-level/human_player.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include "game/desktop/desktop_core.h"
#include "game/desktop/game_desktop.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/order.h"
#include "game/logic/subject.h"
#include "game/logic/waves.h"

namespace ostra::varnwick::tools {

namespace {

// A press is let go this long after it was made.
constexpr float kPressSeconds = 0.08f;
// A second look after a miss takes this share of a reaction.
constexpr float kSecondLook = 0.5f;
// A miss lands this many pixels beyond the target's edge, at the most.
constexpr int kMissReach = 10;
// Where the pointer rests before the first move: the middle of the 800 x 600 window.
constexpr gui::IntPoint kPointerStart{400, 300};
// A request whose item was sent for is sent for again once every assistant stands idle this
// long with the request still open: the person sees that nothing is under way any more.
constexpr float kIdleBeforeRetry = 1.0f;

using CustomerPtr = std::shared_ptr<logic::Customer>;
using ItemPtr = std::shared_ptr<logic::Item>;
using WeakCustomer = std::weak_ptr<logic::Customer>;

float distance(gui::IntPoint a, gui::IntPoint b) {
    return std::hypot(static_cast<float>(a.x - b.x), static_cast<float>(a.y - b.y));
}

bool covers(const gui::IntRect& outer, const gui::IntRect& inner) {
    return outer.left <= inner.left && outer.top <= inner.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

float smaller_side(const gui::IntRect& r) {
    return static_cast<float>(std::min(r.width(), r.height()));
}

gui::IntPoint centre(const gui::IntRect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// What one click or hover is aimed at.
struct Target {
    enum Kind { coins, open_order, place, floor_item, balloon, hint } kind = coins;
    unsigned slot = 0;
    ItemPtr item;
    WeakCustomer customer;
    int request = -1;  // the request an item is fetched for
};

Target desk_target(Target::Kind kind, unsigned slot) {
    Target t;
    t.kind = kind;
    t.slot = slot;
    return t;
}

Target serving_target(Target::Kind kind, unsigned slot, ItemPtr item, const CustomerPtr& customer,
                      int request) {
    Target t = desk_target(kind, slot);
    t.item = std::move(item);
    t.customer = customer;
    t.request = request;
    return t;
}

// Where the player aims at a target: the target's rectangle on the screen and the point in it.
struct Aim {
    gui::IntRect rect;
    gui::IntPoint point;
};

// The items a searching player hovers, and the one it then clicks.
struct Search {
    std::vector<ItemPtr> hovered;
    ItemPtr clicked;
};

// One gesture of a plan: a click (after a reaction) or a hover (a look at an item's name).
struct Step {
    Target target;
    bool click = true;
};

// The words an order shows a player: a picture per request of an order by picture, one line
// (its words and the count) for an order by count, the words of every request otherwise.
unsigned order_words(const logic::CustomerOrder& order) {
    unsigned words = 0;
    for (auto it = order.requests_begin(); it != order.requests_end(); ++it) {
        if (it->satisfied())
            continue;
        if (order.kind() == logic::kOrderByItemImage)
            ++words;
        else
            words += static_cast<unsigned>(it->tags().size());
        if (order.kind() == logic::kOrderByCount)
            return words + 1;
    }
    return words;
}

}  // namespace

PointerDevice::~PointerDevice() = default;
HintSource::~HintSource() = default;

struct HumanPlayer::Impl {
    gui::GameDesktop& desktop;
    PointerDevice& pointer;
    HintSource* hints;
    HumanProfile profile;
    std::mt19937 random;
    HumanPlayerCounts counts;
    std::vector<HumanGesture> gestures;
    gui::IntPoint at = kPointerStart;

    enum Phase { idle, thinking, travelling, looking, pressed, reading } phase = idle;
    std::deque<Step> plan;
    float phase_end = 0.0f;
    float travel_start = 0.0f;
    gui::IntPoint from{}, to{};
    // The target's rectangle when the travel to it began.
    gui::IntRect aimed{};
    bool missed = false;

    // The orders read, and when each request's item was sent for.
    std::map<WeakCustomer, bool, std::owner_less<WeakCustomer>> read;
    std::map<WeakCustomer, std::map<int, float>, std::owner_less<WeakCustomer>> sent;
    float idle_since = 0.0f;

    // The hint on show, the number of the last one noticed, and when the player notices a new one.
    std::optional<ShownHint> hint;
    unsigned hint_seen = 0;
    std::optional<float> notice_at;

    Impl(gui::GameDesktop& d, PointerDevice& p, HintSource* h, HumanProfile given, unsigned seed)
        : desktop(d), pointer(p), hints(h), profile(std::move(given)), random(seed) {}

    gui::DesktopCore& core() { return desktop.core(); }
    logic::Game& game() { return desktop.core().game(); }

    // Evenly in [0, 1), from the player's own generator.
    float uniform() { return static_cast<float>(random() >> 8) * (1.0f / 16777216.0f); }
    float reaction() {
        const float spread = profile.reaction * profile.reaction_spread;
        return profile.reaction - spread + 2.0f * spread * uniform();
    }

    // ---- What the player sees.

    CustomerPtr customer_at(unsigned slot) {
        logic::SlotsManager& slots = game().slots_manager();
        return slot < slots.slots_number() ? slots.slot(slot)->customer() : nullptr;
    }

    // A point of the item's picture where a click takes that item (no other item lies over it),
    // as near the picture's middle as there is one.
    std::optional<gui::IntPoint> visible_point(const logic::Item& item, const gui::IntRect& r) {
        const gui::IntPoint middle = centre(r);
        std::optional<gui::IntPoint> best;
        float best_distance = std::numeric_limits<float>::max();
        constexpr int kGrid = 5;
        for (int i = 0; i < kGrid; ++i)
            for (int j = 0; j < kGrid; ++j) {
                const gui::IntPoint p{r.left + (r.right - r.left) * (2 * i + 1) / (2 * kGrid),
                                      r.top + (r.bottom - r.top) * (2 * j + 1) / (2 * kGrid)};
                const ItemPtr top = desktop.item_at(p);
                if (top.get() != &item)
                    continue;
                const float d = distance(p, middle);
                if (d < best_distance) {
                    best_distance = d;
                    best = p;
                }
            }
        return best;
    }

    // Where the target is on the screen now and the point the player aims at; none when it is
    // not shown (any more).
    std::optional<Aim> locate(const Target& target) {
        switch (target.kind) {
            case Target::coins:
                return shown(gui::DeskPart::payment, target.slot);
            case Target::open_order:
                return shown(gui::DeskPart::open_order, target.slot);
            case Target::place:
                return shown(gui::DeskPart::parking, target.slot);
            case Target::balloon:
                return shown(gui::DeskPart::order_balloon, target.slot);
            case Target::hint:
                return hint_aim();
            case Target::floor_item: {
                if (!target.item)
                    return std::nullopt;
                const std::optional<gui::IntRect> rect = desktop.shown_item(*target.item);
                if (!rect)
                    return std::nullopt;
                const std::optional<gui::IntPoint> point = visible_point(*target.item, *rect);
                if (!point)
                    return std::nullopt;
                return Aim{*rect, *point};
            }
        }
        return std::nullopt;
    }

    // A part of the desk, aimed at a point drawn about its middle (within its middle half).
    std::optional<Aim> shown(gui::DeskPart part, unsigned slot) {
        const std::optional<gui::IntRect> rect = desktop.shown_part(part, slot);
        if (!rect)
            return std::nullopt;
        return in_middle(*rect);
    }
    // What the hint on show asks the player to click: the goods it marks (which the click then
    // fetches), else its button, else the place it marks.
    std::optional<Aim> hint_aim() {
        if (!hint)
            return std::nullopt;
        if (hint->item)
            if (const std::optional<gui::IntRect> r = desktop.shown_item(*hint->item))
                return in_middle(*r);
        if (hint->button)
            return in_middle(*hint->button);
        // A place that takes in the balloon (the whole level, say): the person clicks the balloon.
        if (hint->area && !covers(*hint->area, hint->balloon))
            return in_middle(*hint->area);
        return in_middle(hint->balloon);
    }
    Aim in_middle(const gui::IntRect& rect) {
        const float w = static_cast<float>(rect.width());
        const float h = static_cast<float>(rect.height());
        // The braces draw the x before the y.
        return Aim{rect,
                   {rect.left + static_cast<int>(w * (0.25f + 0.5f * uniform())),
                    rect.top + static_cast<int>(h * (0.25f + 0.5f * uniform()))}};
    }

    // Whether anything a click would reach lies at the point: a part of the desk, a floor item
    // or a character.
    bool something_at(gui::IntPoint p) {
        const auto covers = [p](const std::optional<gui::IntRect>& rect) {
            return rect && gui::contains(*rect, p);
        };
        if (desktop.item_at(p))
            return true;
        const unsigned n = game().slots_manager().slots_number();
        for (unsigned slot = 0; slot < n; ++slot)
            for (gui::DeskPart part : {gui::DeskPart::parking, gui::DeskPart::open_order,
                                       gui::DeskPart::payment, gui::DeskPart::order_balloon})
                if (covers(desktop.shown_part(part, slot)))
                    return true;
        if (covers(desktop.shown_recycle_bin()))
            return true;
        for (const auto& customer : game().waves_manager().present_customers())
            if (customer && covers(desktop.shown_character(*customer)))
                return true;
        for (unsigned i = 0; i < game().assistants_number(); ++i)
            if (covers(desktop.shown_character(*game().assistant(i))))
                return true;
        return false;
    }

    // A point just beside the rectangle where a click reaches nothing; none when every side
    // has something there (the click then lands where it was aimed).
    std::optional<gui::IntPoint> beside(const gui::IntRect& r, gui::IntPoint aim) {
        const int reach = 2 + static_cast<int>(uniform() * (kMissReach - 1));
        const int first = static_cast<int>(uniform() * 4.0f) % 4;
        for (int k = 0; k < 4; ++k) {
            gui::IntPoint p = aim;
            switch ((first + k) % 4) {
                case 0:
                    p.x = r.left - reach;
                    break;
                case 1:
                    p.x = r.right - 1 + reach;
                    break;
                case 2:
                    p.y = r.top - reach;
                    break;
                default:
                    p.y = r.bottom - 1 + reach;
                    break;
            }
            if (p.x >= 0 && p.y >= 0 && !something_at(p))
                return p;
        }
        return std::nullopt;
    }

    // ---- Deciding what to do next.

    std::vector<logic::Assistant*> assistants() {
        std::vector<logic::Assistant*> out;
        for (unsigned i = 0; i < game().assistants_number(); ++i)
            out.push_back(game().assistant(i).get());
        return out;
    }
    bool assistant_idle(const logic::Assistant& assistant) {
        gui::SubjectMover* mover = core().mover_of(assistant);
        return assistant.items().empty() && (!mover || mover->targets_empty());
    }
    bool all_assistants_idle() {
        for (logic::Assistant* assistant : assistants())
            if (!assistant_idle(*assistant))
                return false;
        return true;
    }

    // The request still wants its item sent for: not sent yet, or sent and nothing is under way.
    bool wants_sending(const CustomerPtr& customer, int request, float now) {
        const auto found = sent.find(customer);
        if (found == sent.end() || !found->second.count(request))
            return true;
        return all_assistants_idle() && now - idle_since >= kIdleBeforeRetry &&
               now - found->second.at(request) >= kIdleBeforeRetry;
    }

    bool decide(float now) {
        // A hint read comes first: the level waits under it, and only what the hint marks (or
        // its own button) takes a click while it shows.
        if (hint && hint->number == hint_seen && hint_aim())
            return start({Step{desk_target(Target::hint, 0), true}}, now, 0.0f);
        const unsigned n = game().slots_manager().slots_number();
        for (unsigned slot = 0; slot < n; ++slot)
            if (desktop.shown_part(gui::DeskPart::payment, slot))
                return start({Step{desk_target(Target::coins, slot), true}}, now, 0.0f);
        for (unsigned slot = 0; slot < n; ++slot)
            if (desktop.shown_part(gui::DeskPart::open_order, slot))
                return start({Step{desk_target(Target::open_order, slot), true}}, now, 0.0f);
        const CustomerPtr waiting = core().active_customer();
        if (waiting && waiting->state() == logic::kCustomerWaiting) {
            std::optional<unsigned> nearest;
            float best = std::numeric_limits<float>::max();
            for (unsigned slot = 0; slot < n; ++slot)
                if (const std::optional<gui::IntRect> r = desktop.shown_part(gui::DeskPart::parking, slot);
                    r && distance(at, centre(*r)) < best) {
                    best = distance(at, centre(*r));
                    nearest = slot;
                }
            if (nearest)
                return start({Step{desk_target(Target::place, *nearest), true}}, now, 0.0f);
        }
        return serve(now);
    }

    // The worst-tempered customer with an open order whose next request wants its item: the item
    // (searched for when the order is in words and the player does not know it at sight), then
    // the balloon.
    bool serve(float now) {
        const unsigned n = game().slots_manager().slots_number();
        std::vector<unsigned> order;
        for (unsigned slot = 0; slot < n; ++slot)
            if (desktop.shown_part(gui::DeskPart::order_balloon, slot) && customer_at(slot))
                order.push_back(slot);
        std::stable_sort(order.begin(), order.end(), [this](unsigned a, unsigned b) {
            return customer_at(a)->mood_kind() > customer_at(b)->mood_kind();
        });
        const auto shop = game().shop();
        if (!shop)
            return false;
        for (unsigned slot : order) {
            const CustomerPtr customer = customer_at(slot);
            if (customer->state() != logic::kCustomerAtDesk)
                continue;
            const logic::CustomerOrder& wanted = customer->order();
            int index = 0;
            for (auto it = wanted.requests_begin(); it != wanted.requests_end(); ++it, ++index) {
                if (it->satisfied() || !wants_sending(customer, index, now))
                    continue;
                // The items on the floor the player can click, and the one the request takes.
                std::vector<ItemPtr> visible;
                for (const ItemPtr& item : shop->items()) {
                    if (!item)
                        continue;
                    const std::optional<gui::IntRect> r = desktop.shown_item(*item);
                    if (r && visible_point(*item, *r))
                        visible.push_back(item);
                }
                logic::ItemSystem candidates;
                for (const ItemPtr& item : visible)
                    candidates.add(item);
                const ItemPtr answer = logic::best_matching_item(candidates, it->tags());
                if (!answer)
                    continue;
                const bool in_words = wanted.kind() != logic::kOrderByItemImage;
                const bool reading = !read.count(customer);
                const float read_time = reading ? reading_seconds(profile, order_words(wanted)) : 0.0f;
                if (reading) {
                    read[customer] = true;
                    ++counts.orders_read;
                    counts.in_words += in_words ? 1 : 0;
                    gestures.push_back(
                        {HumanGesture::read, now, at, {}, false, order_words(wanted), read_time});
                }
                std::deque<Step> steps;
                ItemPtr clicked = answer;
                if (in_words && uniform() >= profile.recognise) {
                    ++counts.searches;
                    Search search = search_path(visible, it->tags(), answer);
                    for (const ItemPtr& item : search.hovered)
                        steps.push_back(
                            {serving_target(Target::floor_item, slot, item, customer, index), false});
                    clicked = std::move(search.clicked);
                }
                steps.push_back({serving_target(Target::floor_item, slot, clicked, customer, index), true});
                steps.push_back({serving_target(Target::balloon, slot, nullptr, customer, index), true});
                return start(std::move(steps), now, read_time);
            }
        }
        return false;
    }

    // The items a searching player hovers, nearest first from where the pointer is, up to the
    // first one the request takes, which is the one it then clicks (left out of the hovered
    // ones); when none of them does, it clicks the given item after hovering them all.
    Search search_path(std::vector<ItemPtr> left, const logic::Tags& tags, ItemPtr otherwise) {
        Search search{{}, std::move(otherwise)};
        gui::IntPoint here = at;
        while (!left.empty()) {
            auto nearest = left.begin();
            float best = std::numeric_limits<float>::max();
            for (auto it = left.begin(); it != left.end(); ++it)
                if (const std::optional<gui::IntRect> r = desktop.shown_item(**it);
                    r && distance(here, centre(*r)) < best) {
                    best = distance(here, centre(*r));
                    nearest = it;
                }
            const ItemPtr item = *nearest;
            left.erase(nearest);
            if (item->matches(tags)) {
                search.clicked = item;
                return search;
            }
            search.hovered.push_back(item);
            if (const std::optional<gui::IntRect> r = desktop.shown_item(*item))
                here = centre(*r);
        }
        return search;
    }

    // What the last look over the level took in and is still shown: coins and open-order buttons
    // (by slot), the waiting customer (place) and the customers whose order balloon showed
    // (balloon, by slot and customer). A thing that goes out of sight is forgotten: coins that
    // come again at the same slot are a new thing.
    struct Seen {
        Target::Kind kind;
        unsigned slot;
        WeakCustomer customer;
    };
    std::vector<Seen> seen;

    std::vector<Seen> shown_things() {
        std::vector<Seen> things;
        const unsigned n = game().slots_manager().slots_number();
        for (unsigned slot = 0; slot < n; ++slot) {
            if (desktop.shown_part(gui::DeskPart::payment, slot))
                things.push_back({Target::coins, slot, {}});
            if (desktop.shown_part(gui::DeskPart::open_order, slot))
                things.push_back({Target::open_order, slot, {}});
            if (desktop.shown_part(gui::DeskPart::order_balloon, slot))
                if (const CustomerPtr customer = customer_at(slot))
                    things.push_back({Target::balloon, slot, customer});
        }
        if (const CustomerPtr waiting = core().active_customer();
            waiting && waiting->state() == logic::kCustomerWaiting)
            things.push_back({Target::place, 0, waiting});
        return things;
    }

    static bool same_thing(const Seen& a, const Seen& b) {
        if (a.kind != b.kind)
            return false;
        const CustomerPtr who = a.customer.lock();
        switch (a.kind) {
            case Target::place:
                return who && who == b.customer.lock();
            case Target::balloon:
                return a.slot == b.slot && who && who == b.customer.lock();
            default:
                return a.slot == b.slot;
        }
    }

    // Whether the last look took in the thing the target belongs to and it has been in sight
    // since: then the player goes on to it without looking again. What a hint asks is known from
    // its reading.
    bool taken_in(const Target& target) {
        if (target.kind == Target::hint)
            return true;
        const std::vector<Seen> shown = shown_things();
        std::erase_if(seen, [&shown](const Seen& thing) {
            return std::none_of(shown.begin(), shown.end(),
                                [&thing](const Seen& now) { return same_thing(thing, now); });
        });
        Seen wanted{target.kind, target.slot, target.customer};
        if (target.kind == Target::floor_item)
            wanted.kind = Target::balloon;
        else if (target.kind == Target::place)
            wanted = {Target::place, 0, core().active_customer()};
        return std::any_of(seen.begin(), seen.end(),
                           [&wanted](const Seen& thing) { return same_thing(thing, wanted); });
    }

    // The look a player new to the level takes before a thing to do that its last look did not
    // take in (what is shown then is taken in); 0, and nothing drawn, for a player without one.
    float look(const Target& target) {
        if (profile.look <= 0.0f || taken_in(target))
            return 0.0f;
        seen = shown_things();
        const float spread = profile.look * profile.look_spread;
        return profile.look - spread + 2.0f * spread * uniform();
    }

    bool start(std::deque<Step> steps, float now, float extra) {
        plan = std::move(steps);
        phase = thinking;
        const float looking = look(plan.front().target);
        if (looking > 0.0f) {
            ++counts.looks;
            gestures.push_back({HumanGesture::look, now, at, {}, false, 0, looking});
        }
        phase_end = now + looking + reaction() + extra;
        missed = false;
        return true;
    }

    // Whether the plan's step still makes sense to the player now.
    bool still_wanted(const Step& step) {
        const Target& t = step.target;
        if (t.kind == Target::place) {
            const CustomerPtr waiting = core().active_customer();
            return waiting && waiting->state() == logic::kCustomerWaiting;
        }
        if (t.kind == Target::floor_item || t.kind == Target::balloon) {
            const CustomerPtr customer = t.customer.lock();
            if (!customer || customer->state() != logic::kCustomerAtDesk || customer_at(t.slot) != customer)
                return false;
            const logic::CustomerOrder& order = customer->order();
            if (t.request < 0 || static_cast<unsigned>(t.request) >= order.requests_number())
                return false;
            return !(order.requests_begin() + t.request)->satisfied();
        }
        return true;
    }

    void move_pointer(gui::IntPoint p) {
        if (p.x == at.x && p.y == at.y)
            return;
        at = p;
        pointer.move(p);
    }

    // ---- Doing it.

    void abandon() {
        plan.clear();
        phase = idle;
    }

    // Starts the pointer's travel to the plan's next step; false when its target is gone.
    bool travel(float now) {
        if (plan.empty() || !still_wanted(plan.front()))
            return false;
        const std::optional<Aim> aim = locate(plan.front().target);
        if (!aim)
            return false;
        from = at;
        to = aim->point;
        aimed = aim->rect;
        travel_start = now;
        phase_end = now + pointer_travel_seconds(profile, distance(at, aim->point), smaller_side(aim->rect));
        phase = travelling;
        return true;
    }

    void arrive(float now) {
        move_pointer(to);
        const Step& step = plan.front();
        if (!step.click) {
            ++counts.hovers;
            gestures.push_back({HumanGesture::hover, now, at});
            phase = looking;
            phase_end = now + profile.hover;
            return;
        }
        // The press lands beside the target for a share of the clicks.
        missed = false;
        gui::IntRect target = aimed;
        if (uniform() < profile.miss) {
            if (const std::optional<Aim> aim = locate(step.target)) {
                target = aim->rect;
                if (const auto off = beside(aim->rect, to)) {
                    move_pointer(*off);
                    missed = true;
                    ++counts.misses;
                }
            }
        }
        ++counts.clicks;
        gestures.push_back({HumanGesture::press, now, at, target, missed});
        pointer.press(at);
        phase = pressed;
        phase_end = now + kPressSeconds;
    }

    void released(float now) {
        pointer.release(at);
        if (missed) {
            // A second look, then the same click again.
            phase = thinking;
            phase_end = now + kSecondLook * reaction();
            return;
        }
        const Step done = plan.front();
        plan.pop_front();
        if (done.target.kind == Target::floor_item)
            if (const CustomerPtr customer = done.target.customer.lock())
                sent[customer][done.target.request] = now;
        if (plan.empty()) {
            phase = idle;
            return;
        }
        // The next click is an action of its own; hovers follow one another without one.
        phase = thinking;
        phase_end = plan.front().click ? now + reaction() : now;
    }

    // Follows the hints on show. A new one is seen at once while the player is still looking for
    // what to do (before the pointer moves), and a reaction time after it appears while the
    // pointer is on its way; then the pointer stops and the hint is read in full (after the
    // release of a press already made).
    void watch_hints(float now) {
        hint = hints ? hints->shown_hint() : std::nullopt;
        if (!hint || hint->number == hint_seen)
            return;
        if (!notice_at)
            notice_at = phase == idle || phase == thinking ? now : now + reaction();
        if (now < *notice_at || phase == pressed)
            return;
        hint_seen = hint->number;
        notice_at.reset();
        ++counts.hints_read;
        const unsigned words = word_count(hint->text);
        const float seconds = reading_seconds(profile, words);
        phase = reading;
        phase_end = now + seconds;
        gestures.push_back({HumanGesture::read, now, at, {}, false, words, seconds});
    }

    void act(float now) {
        if (!desktop.is_prepared())
            return;
        watch_hints(now);
        // The level stands still under a hint; any other pause (a menu, a message) stops the
        // player too.
        if (!hint && desktop.is_game_paused())
            return;
        if (!all_assistants_idle())
            idle_since = now;
        // Each pass takes one phase as far as the time allows; a phase that ends now lets the
        // next one start in the same call.
        for (int guard = 0; guard < 16; ++guard) {
            switch (phase) {
                case idle:
                    // A hint not read yet comes first: nothing new is planned over it.
                    if ((hint && hint->number != hint_seen) || !decide(now))
                        return;
                    break;
                case thinking:
                    if (now < phase_end)
                        return;
                    if (!travel(now))
                        abandon();
                    break;
                case travelling: {
                    if (now < phase_end) {
                        const float span = std::max(phase_end - travel_start, 1e-6f);
                        const float f = std::clamp((now - travel_start) / span, 0.0f, 1.0f);
                        move_pointer(
                            {from.x + static_cast<int>(std::lround(f * static_cast<float>(to.x - from.x))),
                             from.y + static_cast<int>(std::lround(f * static_cast<float>(to.y - from.y)))});
                        return;
                    }
                    arrive(now);
                    break;
                }
                case looking:
                    if (now < phase_end)
                        return;
                    plan.pop_front();
                    phase = thinking;
                    phase_end = now;
                    break;
                case pressed:
                    if (now < phase_end)
                        return;
                    released(now);
                    break;
                case reading:
                    if (now < phase_end)
                        return;
                    // Read: back to what the player was doing, after a reaction.
                    phase = plan.empty() ? idle : thinking;
                    phase_end = now + reaction();
                    break;
            }
        }
    }
};

HumanPlayer::HumanPlayer(gui::GameDesktop& desktop, PointerDevice& pointer, HumanProfile profile,
                         unsigned seed, HintSource* hints)
    : impl_(std::make_unique<Impl>(desktop, pointer, hints, std::move(profile), seed)) {}

HumanPlayer::~HumanPlayer() = default;

void HumanPlayer::act(float now) {
    impl_->act(now);
}

const HumanProfile& HumanPlayer::profile() const {
    return impl_->profile;
}

const HumanPlayerCounts& HumanPlayer::counts() const {
    return impl_->counts;
}

const std::vector<HumanGesture>& HumanPlayer::gestures() const {
    return impl_->gestures;
}

gui::IntPoint HumanPlayer::pointer() const {
    return impl_->at;
}

}  // namespace ostra::varnwick::tools
