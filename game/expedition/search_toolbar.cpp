// The search game's toolbar: the items picked up, each on a slot's button that can sparkle along
// its outline, the item held on the cursor and the pair waiting to be combined.
#include "game/expedition/search_toolbar_internal.h"

#include <algorithm>
#include <iterator>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "game/campaign/screen_skin.h"
#include "game/core/expedition_descriptor.h"
#include "game/expedition/expedition_cursor_control.h"
#include "game/expedition/search_effects_internal.h"
#include "game/logic/items.h"
#include "game/scene/basic_renderer.h"
#include "game/scene/item_visual.h"

namespace ostra::varnwick::gui::detail {

namespace {

const std::string kToolbarTexts = "root/expedition/toolbar/";

}  // namespace

// A toolbar slot: the toolbar item's picture as a push button that can sparkle along its
// outline. A missing picture leaves an empty button (logged), so the toolbar keeps working.
class ToolbarSlotButton : public lark::ImagePushButton {
public:
    ToolbarSlotButton(lark::Control* parent, ItemPtr item)
        : ImagePushButton(parent, std::string(), lark::kLangPropertyManagerId), item_(std::move(item)) {
        // Without a visual picture_ stays null and image_size answers 0 by 0. Otherwise one
        // picture serves all four button states, so the button looks the same in each.
        if (const ItemVisualProperty* visual = visual_of(*item_))
            picture_ = visual->picture();
        if (picture_) {
            set_normal_image(picture_);
            set_active_image(picture_);
            set_selected_image(picture_);
            set_disabled_image(picture_);
            set_dimensions({picture_->GetWidth(), picture_->GetHeight()});
        }
    }

    const ItemPtr& item() const noexcept { return item_; }
    lark::Size image_size() const {
        return picture_ ? lark::Size{picture_->GetWidth(), picture_->GetHeight()} : lark::Size{0, 0};
    }

    void on_draw(Lark::Graphics* g) override {
        ImagePushButton::on_draw(g);
        // Sparkles are placed in absolute coordinates by highlight, while drawing here is relative
        // to the button. The offset is taken off for them and put back afterwards, so that
        // whatever is drawn next with g is not shifted. They come after the button's own drawing
        // and so lie over the picture.
        const lark::Point at = get_absolute_position();
        g->Translate(-at.x, -at.y);
        for (const auto& sparkle : sparkles_)
            sparkle->draw(*g);
        g->Translate(at.x, at.y);
    }

    void highlight() {
        if (!picture_)
            return;
        // The button's place is read once, at this call; a button moved later does not take along
        // the sparkles it already has.
        const lark::Point at = get_absolute_position();
        add_sparkles(*picture_, static_cast<float>(at.x), static_cast<float>(at.y), sparkles_);
        mark_dirty();
    }

    void drop_sparkles() {
        sparkles_.clear();
        mark_dirty();
    }

    void update(float dt) {
        // A true answer from step_renderer removes the sparkle. erase hands back the next
        // iterator, which keeps the walk valid while entries disappear.
        for (auto it = sparkles_.begin(); it != sparkles_.end();)
            it = step_renderer(**it, dt) ? sparkles_.erase(it) : std::next(it);
        if (!sparkles_.empty())
            mark_dirty();
    }

private:
    ItemPtr item_;
    boost::shared_ptr<Lark::Image> picture_;
    std::list<std::shared_ptr<BasicRenderer>> sparkles_;
};

// The owner is held by reference and becomes the parent of each slot button, so it has to outlive
// the toolbar.
SearchToolbar::SearchToolbar(lark::Control& owner, const std::string& path,
                             std::function<void(const ItemPtr&)> on_click)
    : owner_(owner), path_(path), on_click_(std::move(on_click)) {}

SearchToolbar::~SearchToolbar() = default;

int SearchToolbar::free_slot() const {
    // A free slot is a null pointer in slots_; the vector keeps its length, so the place found is
    // the slot number.
    auto slot = std::find(slots_.begin(), slots_.end(), nullptr);
    return slot == slots_.end() ? -1 : static_cast<int>(slot - slots_.begin());
}

bool SearchToolbar::is_on_toolbar(const std::string& id) const {
    return std::any_of(slots_.begin(), slots_.end(),
                       [&](const auto& slot) { return slot && slot->item()->id() == id; });
}

ItemPtr SearchToolbar::item_on_toolbar(const std::string& id) const {
    for (const auto& slot : slots_)
        if (slot && slot->item()->id() == id)
            return slot->item();
    return nullptr;
}

// The slot must be 0 to 3, because it indexes slots_ directly: a -1 from free_slot has to be
// turned away before this call. A button already in the slot is replaced.
void SearchToolbar::create_toolbar_button(const ItemPtr& item, int slot) {
    auto button = std::make_shared<ToolbarSlotButton>(&owner_, item);
    const lark::Size size = button->image_size();
    const lark::Point centre =
        detail::skin_position(path_ + "/toolbar/slots/slot-" + std::to_string(slot), true);
    // The skin gives the centre, the button wants its top-left: a picture 41 wide at centre 100
    // starts at 80. Without a picture the button sits on the centre itself.
    button->set_position({centre.x - size.width / 2, centre.y - size.height / 2});
    // The handler holds its own share of the item but only a bare pointer to the toolbar, so the
    // button must not be clicked after the toolbar is gone.
    button->set_on_click([this, item] { on_click_(item); });
    create_tooltip(*button, detail::skin_text(kToolbarTexts + item->id()));
    slots_[slot] = std::move(button);
    set_item_visible(*item, false);
}

// Matches by id and empties each slot that holds it; the id is marked used even if no slot did.
// The item is read again after the reset, so pass a pointer that does not live inside the button
// being dropped, as combine does with the toolbar's own members.
void SearchToolbar::consume_toolbar_item(const ItemPtr& item) {
    for (auto& slot : slots_)
        if (slot && slot->item()->id() == item->id())
            slot.reset();
    used.insert(item->id());
    set_item_visible(*item, false);
}

std::optional<std::string> SearchToolbar::on_toolbar_button(const ItemPtr& item,
                                                            const core::ExpeditionDescriptor& d) {
    if (!taken) {
        taken = item;
        return item->id();
    }
    // A second click on the held item changes nothing: it stays held.
    if (taken->id() == item->id())
        return std::nullopt;
    std::optional<std::string> cursor;
    // The held item is asked for first and the clicked one second, and combine repeats that order,
    // so both look up the same combination. The pair is only noted here; the buttons stay in their
    // slots until combine runs.
    if (!d.generated_item(taken->id(), item->id()).empty()) {
        combine_taken = taken;
        combine_clicked = item;
        cursor = kCursorNormal;
    }
    taken.reset();
    return cursor;
}

// Call only when combination_ready() is true, since both pointers are dereferenced. The pair is
// cleared last because consume_toolbar_item works on references to these very members.
std::string SearchToolbar::combine(const core::ExpeditionDescriptor& d) {
    const std::string result = d.generated_item(combine_taken->id(), combine_clicked->id());
    consume_toolbar_item(combine_taken);
    consume_toolbar_item(combine_clicked);
    combine_taken.reset();
    combine_clicked.reset();
    return result;
}

bool SearchToolbar::highlight(const ItemPtr& item) {
    // Compares the item pointers, unlike is_on_toolbar, so another object with the same id is not
    // found. A slot without a picture still answers true, though no sparkles appear.
    for (const auto& slot : slots_)
        if (slot && slot->item() == item) {
            slot->highlight();
            return true;
        }
    return false;
}

void SearchToolbar::update(float dt) {
    for (const auto& slot : slots_)
        if (slot)
            slot->update(dt);
}

void SearchToolbar::drop_sparkles() {
    for (const auto& slot : slots_)
        if (slot)
            slot->drop_sparkles();
}

// The set of used ids survives this call, and the items dropped from the slots are not shown in
// the scene again.
void SearchToolbar::clear() {
    for (auto& slot : slots_)
        slot.reset();
    taken.reset();
    combine_taken.reset();
    combine_clicked.reset();
}

std::vector<std::string> SearchToolbar::ids() const {
    std::vector<std::string> out;
    // Free slots add an empty string rather than being skipped, so an index in the result is the
    // slot number.
    for (const auto& slot : slots_)
        out.push_back(slot ? slot->item()->id() : std::string());
    return out;
}

lark::BasicButton* SearchToolbar::button(int slot) const {
    return slot >= 0 && slot < kToolbarSlots ? slots_[slot].get() : nullptr;
}

}  // namespace ostra::varnwick::gui::detail
