/*
 * Builds the row of serving places on a parent control and moves each place through its stages by
 * showing, hiding and replacing controls. The constructor binds the two position lists to the
 * current shop's properties, and create must run next, because the per-place lists stay empty
 * until then. Those lists share one index, the logic slot's, so a customer's slot leads straight
 * to its buttons, flag and balloon. A click changes the desk's own controls first and then goes
 * out through an installed handler, while calls such as finish_operate and payment_collected bring
 * the game's answer back in.
 */
#include "game/controls/trade_desk.h"

#include <vector>

#include <boost/make_shared.hpp>

#include "base/foundation/exception.h"
#include "base/properties/value_updater.h"
#include "framework/gui/tooltip.h"
#include "game/controls/game_buttons.h"
#include "game/controls/internal.h"
#include "game/controls/order_balloons.h"
#include "game/core/session.h"
#include "game/logic/customer.h"
#include "game/logic/items.h"
#include "game/logic/subject.h"

namespace ostra::varnwick::gui {

namespace {

const std::string kDeskPath = "root/game/trade-desk";
const std::string kOrderBalloonPath = "root/game/customer-order-balloon";

using ButtonPtr = boost::shared_ptr<AnimationImagePushButton>;

// The slot a customer occupies; a runtime error for a customer without one.
unsigned slot_of(const logic::Customer& customer) {
    const auto slot = customer.slot();
    if (!slot)
        OSTRA_THROW_RUNTIME("Attempt to take non-existent slot of the customer");
    return static_cast<unsigned>(slot->index());
}

}  // namespace

// ---- TradeSlot ---------------------------------------------------------------------------------

struct TradeSlot::Impl {
    TradeSlot* owner;
    // Must not be null: slot_index and show_order dereference it without a check.
    std::shared_ptr<logic::Slot> slot;
    boost::shared_ptr<ostra::lark::Tooltip> balloon;
    boost::shared_ptr<CustomerOrderTooltipControl> content;

    // Runs once from show_order and again from the content's resize handler, so the invisible
    // button keeps the balloon's size and clicks anywhere on the balloon reach it.
    void fit_to_balloon() {
        // Laying the balloon out again takes the content's new size.
        balloon->set_content(content);
        owner->set_dimensions(balloon->get_dimensions());
    }
};

TradeSlot::TradeSlot(ostra::lark::Control* parent, const std::string& skin_path,
                     std::shared_ptr<logic::Slot> slot)
    : BasicButton(parent, skin_path, ostra::lark::kLangPropertyManagerId),
      impl_(new Impl{this, std::move(slot), {}, {}}) {
    impl_->balloon = boost::make_shared<ostra::lark::Tooltip>("root/customer-request-balloon",
                                                              ostra::lark::kCommonPropertyManagerId);
    // The child is passed as a raw pointer; the owning reference is the one in impl_.
    add_child(impl_->balloon.get());
    impl_->balloon->set_position({0, 0});
    impl_->balloon->mirror_vertically();
    impl_->balloon->mirror_horizontally();
    impl_->balloon->hide();
}

TradeSlot::~TradeSlot() = default;

void TradeSlot::on_draw(Lark::Graphics*) {}

const std::shared_ptr<logic::Slot>& TradeSlot::logic_slot() const {
    return impl_->slot;
}

int TradeSlot::slot_index() const {
    return impl_->slot->index();
}

// Each call builds a new content for the slot's present customer and replaces the one from the
// previous order. The waiting time is scaled last, so an exception while the content is being
// filled leaves it unscaled.
void TradeSlot::show_order() {
    auto content = boost::make_shared<CustomerOrderTooltipControl>(kOrderBalloonPath);
    impl_->content = content;
    content->set_customer(impl_->slot->customer());
    Impl* impl = impl_.get();
    // Installed after set_customer, so size changes during the first fill do not lay the balloon
    // out; the explicit fit below takes the finished size.
    content->set_resize_handler([impl] { impl->fit_to_balloon(); });
    impl_->fit_to_balloon();
    impl_->balloon->set_visible(true);
    impl_->slot->scale_customer_waiting_time();
}

ostra::lark::Tooltip& TradeSlot::balloon() const {
    return *impl_->balloon;
}

CustomerOrderTooltipControl* TradeSlot::order_content() const {
    return impl_->content.get();
}

// ---- TradeDesk ---------------------------------------------------------------------------------

struct TradeDesk::Impl {
    ostra::lark::Control* parent;
    core::Session* session;
    std::vector<std::shared_ptr<TradeSlot>> trade_slots;
    // In the three button lists an empty pointer means that the place has no such button at the
    // moment.
    std::vector<ButtonPtr> payment_buttons;
    std::vector<ButtonPtr> open_order_buttons;
    std::vector<ButtonPtr> parking_buttons;
    SlotHandler open_order_handler;
    SlotHandler slot_handler;
    SlotHandler parking_handler;
    PaymentHandler payment_handler;
    // True from a payment click on; add_payment resets one place and clear_selection resets them
    // all.
    std::vector<bool> payment_flags;
    // Sized once: the position properties write straight into their elements.
    std::vector<ostra::lark::Point> balloon_positions;
    std::vector<ostra::lark::Point> payment_positions;
    std::unique_ptr<ostra::lark::LarkPropertyHolder> positions;
    // Used here as a gate: on_parking ignores clicks while it is null.
    std::shared_ptr<logic::Customer> selected_customer;
    unsigned max_slots = 0;

    TradeSlot& slot_at(unsigned i) {
        if (i >= trade_slots.size())
            OSTRA_THROW_RUNTIME("Attempt to take non-existent trade slot");
        return *trade_slots[i];
    }

    // Centres the button on the place's payment position: with a centre of (300, 200) and an 80 by
    // 40 button, the corner goes to (260, 180). The position is read without a range check, so i
    // must be below max_slots.
    ButtonPtr make_button(const char* name, unsigned i) {
        auto button = boost::make_shared<AnimationImagePushButton>(parent, kDeskPath + name);
        const ostra::lark::Size size = button->get_dimensions();
        const ostra::lark::Point centre = payment_positions[i];
        button->set_position({centre.x - size.width / 2, centre.y - size.height / 2});
        return button;
    }

    void on_parking(unsigned i) {
        if (!selected_customer)
            return;
        // Hidden before the handler runs, because the handler may put a customer on the place. The
        // slot is read only after that, and its customer then decides between an open-order button
        // and showing this one again.
        parking_buttons.at(i)->hide();
        if (parking_handler)
            parking_handler(slot_at(i));
        // The customer walks to the place: its order can be asked for on the way (it opens when
        // the customer stands there), so a click on the place is not lost meanwhile.
        const std::shared_ptr<logic::Customer> customer = slot_at(i).logic_slot()->customer();
        if (customer && customer->state() == logic::kCustomerWalkingToDesk)
            make_open_order_button(i);
        else
            // Nobody took the place (the desktop refused it): its button stays, or the place
            // could never be given again.
            show(parking_buttons.at(i));
    }

    // The place's open-order button, made once per customer served there.
    void make_open_order_button(unsigned c) {
        // A button that exists is kept even when hidden, so a start_operate that follows
        // on_parking does not bring back one already clicked. finish_operate empties the entry,
        // which lets the next customer get a new button.
        if (open_order_buttons.at(c))
            return;
        ButtonPtr button = make_button("/open-order", c);
        // The handler captures a raw pointer, since a shared one stored in the button's own click
        // handler would keep the button alive forever.
        AnimationImagePushButton* raw = button.get();
        button->set_on_click([this, raw, c] {
            raw->hide();
            if (open_order_handler)
                open_order_handler(slot_at(c));
        });
        open_order_buttons.at(c) = button;
    }

    // The flag lets one click through per payment, so the handler is not called twice for the same
    // money. The button is disabled but stays visible until payment_collected hides it.
    void on_payment(unsigned i, const logic::Payment& payment) {
        if (payment_flags.at(i))
            return;
        payment_buttons.at(i)->disable();
        payment_flags[i] = true;
        if (payment_handler)
            payment_handler(slot_at(i), payment);
    }

    static void show(const ButtonPtr& button) {
        if (button)
            button->set_visible(true);
    }
    static void hide(const ButtonPtr& button) {
        if (button)
            button->hide();
    }
    // Gives an empty pointer for an index outside the list, which show and hide then ignore, so
    // callers need no range check of their own.
    ButtonPtr button(const std::vector<ButtonPtr>& list, unsigned i) const {
        return i < list.size() ? list[i] : ButtonPtr();
    }
};

TradeDesk::TradeDesk(ostra::lark::Control* parent, core::Session& session) : impl_(new Impl) {
    Impl& d = *impl_;
    d.parent = parent;
    d.session = &session;
    // Zero or a negative setting gives max_slots 0; create then throws for any manager that has
    // slots.
    const int max = controls_detail::config_int("game/@max_slots_number", 0);
    d.max_slots = max > 0 ? static_cast<unsigned>(max) : 0u;
    d.balloon_positions.assign(d.max_slots, {0, 0});
    d.payment_positions.assign(d.max_slots, {0, 0});
    // The shop is read once, here, so the desk keeps the positions of the shop that was current
    // when it was made.
    d.positions = std::make_unique<ostra::lark::LarkPropertyHolder>(
        "root/game/slots/" + session.current_shop(), ostra::lark::kCommonPropertyManagerId);
    for (unsigned i = 0; i < d.max_slots; ++i) {
        const std::string n = std::to_string(i);
        d.balloon_positions[i] =
            d.positions->add_point_property("balloon-position-" + n, d.balloon_positions[i],
                                            ostra::properties::make_value_updater(&d.balloon_positions[i]));
        d.payment_positions[i] =
            d.positions->add_point_property("payment-position-" + n, d.payment_positions[i],
                                            ostra::properties::make_value_updater(&d.payment_positions[i]));
    }
}

TradeDesk::~TradeDesk() {
    // The property bindings point into the position vectors: the holder goes first.
    impl_->positions.reset();
}

void TradeDesk::create(const logic::SlotsManager& slots) {
    Impl& d = *impl_;
    const unsigned n = slots.slots_number();
    // The old row is dropped before the count is checked, so a refused call leaves no trade slots
    // or parking buttons behind.
    d.trade_slots.clear();
    d.parking_buttons.clear();
    d.parking_buttons.reserve(n);
    // Both position lists hold max_slots elements and are indexed unchecked in the loop. With a
    // maximum of 4, a manager with 5 slots is refused here.
    if (n > d.max_slots)
        OSTRA_THROW_RUNTIME("Attempt to create slots more than available one");
    d.trade_slots.resize(n);
    for (unsigned i = 0; i < n; ++i) {
        const std::shared_ptr<logic::Slot> logic_slot = slots.slot(i);
        auto trade_slot =
            std::make_shared<TradeSlot>(d.parent, kDeskPath + "/slot-" + std::to_string(i), logic_slot);
        Impl* impl = impl_.get();
        trade_slot->set_on_click([impl, i] {
            TradeSlot& clicked = *impl->trade_slots.at(i);
            if (impl->slot_handler)
                impl->slot_handler(clicked);
        });
        trade_slot->set_position(d.balloon_positions[i]);
        // Until its order shows, a place's slot shows nothing: hidden, it takes no click where the
        // order balloon of the place before reaches over it.
        trade_slot->hide();
        // Stored by the logic index, while the click handlers, positions and parking buttons use
        // i, so the manager's slot i must have index i.
        d.trade_slots.at(static_cast<unsigned>(logic_slot->index())) = trade_slot;
        ButtonPtr parking = d.make_button("/parking", i);
        parking->set_on_click([impl, i] { impl->on_parking(i); });
        d.parking_buttons.push_back(parking);
    }
    d.payment_buttons.assign(n, ButtonPtr());
    d.open_order_buttons.assign(n, ButtonPtr());
    d.payment_flags.assign(n, false);
}

void TradeDesk::update(float dt) {
    Impl& d = *impl_;
    // A content exists from the first show_order on and is kept after finish_operate hides its
    // slot, so it goes on being updated.
    for (auto& slot : d.trade_slots)
        if (slot && slot->order_content())
            slot->order_content()->update(dt);
    for (const auto* group : {&d.payment_buttons, &d.open_order_buttons, &d.parking_buttons})
        for (const ButtonPtr& button : *group)
            if (button)
                button->update(dt);
}

// Has an effect only when the place has no open-order button yet; on_parking may have made it
// while the customer was still walking.
void TradeDesk::start_operate(const std::shared_ptr<logic::Customer>& customer) {
    impl_->make_open_order_button(slot_of(*customer));
}

void TradeDesk::finish_operate(const std::shared_ptr<logic::Customer>& customer) {
    Impl& d = *impl_;
    // The customer must still hold its slot at this point, otherwise slot_of throws and nothing on
    // the desk changes.
    const unsigned c = slot_of(*customer);
    d.slot_at(c).hide();
    Impl::hide(d.button(d.open_order_buttons, c));
    if (c < d.open_order_buttons.size())
        d.open_order_buttons[c].reset();
    // With nothing to pay the place is free at once. With a total of 50, say, the parking button
    // stays hidden until payment_collected shows it.
    if (customer->payment().total() == 0)
        Impl::show(d.button(d.parking_buttons, c));
}

void TradeDesk::add_payment(const std::shared_ptr<logic::Customer>& customer, const logic::Payment& payment) {
    Impl& d = *impl_;
    const unsigned c = slot_of(*customer);
    // Marks the logic slot until payment_collected clears the mark.
    customer->slot()->set_payment_pending();
    ButtonPtr button = d.make_button("/payment", c);
    Impl* impl = impl_.get();
    // The payment is captured by value, because the click comes after the caller's reference may
    // have ended.
    button->set_on_click([impl, c, payment] { impl->on_payment(c, payment); });
    d.payment_buttons.at(c) = button;
    d.payment_flags.at(c) = false;
    // The trade slot keeps the payment button's size until fit_to_balloon runs again for a later
    // order.
    d.slot_at(c).set_dimensions(button->get_dimensions());
}

void TradeDesk::show_order(unsigned slot) {
    Impl& d = *impl_;
    TradeSlot& trade_slot = d.slot_at(slot);
    const std::shared_ptr<logic::Customer> customer = trade_slot.logic_slot()->customer();
    if (!customer || customer->state() != logic::kCustomerAtDesk)
        return;
    Impl::hide(d.button(d.open_order_buttons, slot));
    // Generated before the balloon is built, so the content receives a customer whose order is
    // already there. An empty order ends the call with no balloon.
    customer->generate_order();
    if (customer->order().empty())
        return;
    // Added again, the slot is drawn above its siblings.
    trade_slot.detach();
    // The parent gets a raw pointer again; trade_slots owns the slot throughout, so detaching does
    // not destroy it.
    d.parent->add_child(&trade_slot);
    trade_slot.show_order();
    trade_slot.set_visible(true);
}

// Completes what finish_operate left open for a paying customer: the pending mark goes and the
// place can be given again. The payment button stays in its list, hidden, until add_payment or
// create replaces it.
void TradeDesk::payment_collected(unsigned slot) {
    Impl& d = *impl_;
    Impl::hide(d.button(d.payment_buttons, slot));
    d.slot_at(slot).logic_slot()->clear_payment_pending();
    Impl::show(d.button(d.parking_buttons, slot));
}

// Touches the flags alone; no button is enabled again here.
void TradeDesk::clear_selection() {
    auto& flags = impl_->payment_flags;
    std::fill(flags.begin(), flags.end(), false);
}

void TradeDesk::set_selected_customer(std::shared_ptr<logic::Customer> customer) {
    impl_->selected_customer = std::move(customer);
}

void TradeDesk::set_active_item(const std::shared_ptr<logic::Item>& item) {
    for (auto& slot : impl_->trade_slots)
        if (slot && slot->order_content())
            slot->order_content()->set_active_item(item);
}

void TradeDesk::clear_active_item() {
    for (auto& slot : impl_->trade_slots)
        if (slot && slot->order_content())
            slot->order_content()->clear_active_item();
}

std::shared_ptr<TradeSlot> TradeDesk::trade_slot(unsigned slot) const {
    // Called for its range check, which throws before the unchecked access below.
    impl_->slot_at(slot);
    return impl_->trade_slots[slot];
}

unsigned TradeDesk::slots_number() const {
    return static_cast<unsigned>(impl_->trade_slots.size());
}

ostra::lark::Point TradeDesk::slot_position(unsigned slot) const {
    // Checked against the maximum, not the created count: with a maximum of 5 and 3 slots created,
    // position 4 can be read while trade_slot(4) throws.
    if (slot >= impl_->max_slots)
        OSTRA_THROW_RUNTIME("Attempt to take non-existent slot position");
    return impl_->payment_positions[slot];
}

ostra::lark::Point TradeDesk::balloon_position(unsigned slot) const {
    if (slot >= impl_->max_slots)
        OSTRA_THROW_RUNTIME("Attempt to take non-existent slot position");
    return impl_->balloon_positions[slot];
}

unsigned TradeDesk::max_slots_number() const {
    return impl_->max_slots;
}

void TradeDesk::set_open_order_handler(SlotHandler handler) {
    impl_->open_order_handler = std::move(handler);
}
void TradeDesk::set_slot_handler(SlotHandler handler) {
    impl_->slot_handler = std::move(handler);
}
void TradeDesk::set_parking_handler(SlotHandler handler) {
    impl_->parking_handler = std::move(handler);
}
void TradeDesk::set_payment_handler(PaymentHandler handler) {
    impl_->payment_handler = std::move(handler);
}

AnimationImagePushButton* TradeDesk::parking_button(unsigned slot) const {
    return impl_->button(impl_->parking_buttons, slot).get();
}
// The pointer does not own the button, and finish_operate releases it, so fetch it anew instead of
// keeping it.
AnimationImagePushButton* TradeDesk::open_order_button(unsigned slot) const {
    return impl_->button(impl_->open_order_buttons, slot).get();
}
AnimationImagePushButton* TradeDesk::payment_button(unsigned slot) const {
    return impl_->button(impl_->payment_buttons, slot).get();
}
bool TradeDesk::payment_clicked(unsigned slot) const {
    return slot < impl_->payment_flags.size() && impl_->payment_flags[slot];
}

}  // namespace ostra::varnwick::gui
