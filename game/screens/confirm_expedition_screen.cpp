/*
 * Asks the player to confirm an expedition, or tells why it cannot start. The constructor decides
 * between the two from the campaign's money and respect, picks the matching text and shows either
 * the yes and no buttons or a single ok with the required respect. The answer leaves through two
 * callbacks set after construction: yes runs the confirming one, while no, ok and escape all run
 * the cancelling one. The screen does not close itself, so closing is up to those callbacks.
 * push_confirm_expedition is the way in for other screens and remembers expeditions whose dialog
 * failed to open.
 */
#include "game/screens/confirm_expedition_screen.h"

#include "engine/graphics/Image.h"
#include "framework/gui/buttons.h"
#include "framework/gui/spots.h"
#include "framework/screens/lark_basic_screen.h"
#include "game/app/game_screen_system.h"
#include "game/app/game_screens_context.h"
#include "game/app/screen_table.h"
#include "game/campaign/campaign_actions.h"
#include "game/campaign/campaign_rules.h"
#include "game/campaign/screen_skin.h"
#include "game/core/campaign_player.h"
#include "game/core/expedition_descriptor.h"
#include "game/core/session.h"
#include "game/scene/scene_spots.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kConfirmRoot[] = "root/confirm-expedition";

// The relative part starts with a slash: "/yes" becomes "root/confirm-expedition/yes".
std::string confirm_at(const std::string& relative) {
    return std::string(kConfirmRoot) + relative;
}

}  // namespace

// Owns the controls, the drawn spots and the two callbacks. Both callbacks are empty until the
// setters are called.
struct ConfirmExpeditionScreen::Impl {
    std::function<void()> on_confirm;
    std::function<void()> on_cancel;
    std::unique_ptr<ostra::lark::StringPushButton> yes;
    std::unique_ptr<ostra::lark::StringPushButton> no;
    std::unique_ptr<ostra::lark::StringPushButton> ok;
    ostra::lark::TextSpot description;
    ostra::lark::TextSpot text;
    ostra::lark::ImageSpot image;
    // The required respect, shown when the expedition cannot start.
    std::unique_ptr<RespectSpot> respect;
    bool can_start = false;
    // The path of the text finally chosen, relative to the dialog's root and after any fallback.
    std::string text_path;

    // An empty std::function throws when called, so an answer without a callback is dropped
    // instead.
    void confirm() const {
        if (on_confirm)
            on_confirm();
    }
    void cancel() const {
        if (on_cancel)
            on_cancel();
    }
};

// The descriptor is only read here and no reference to it is kept in Impl. The choice is made once
// as well: money or respect that changes while the dialog is open does not alter its buttons or
// text.
ConfirmExpeditionScreen::ConfirmExpeditionScreen(GameScreensContext& context,
                                                 const core::ExpeditionDescriptor& expedition)
    : BasicModalScreen(context.host->game_screens(), kConfirmRoot), impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.yes = std::make_unique<ostra::lark::StringPushButton>(&control(), confirm_at("/yes"), kMenuButtonStyle);
    d.no = std::make_unique<ostra::lark::StringPushButton>(&control(), confirm_at("/no"), kMenuButtonStyle);
    d.ok = std::make_unique<ostra::lark::StringPushButton>(&control(), confirm_at("/ok"), kMenuButtonStyle);
    // The handlers go through Impl and look up the callback at the click, so the callbacks can be
    // set or replaced after the buttons exist.
    d.yes->set_on_click([this] { impl_->confirm(); });
    d.no->set_on_click([this] { impl_->cancel(); });
    d.ok->set_on_click([this] { impl_->cancel(); });

    const std::string& id = expedition.descriptor_id();
    setup_image_spot(d.image, confirm_at("/image"), {{"%expedition-id%", id}});
    detail::style_text_spot(d.description, confirm_at("/description"));
    // The expedition's id is part of the path: an id "north" would read
    // "root/confirm-expedition/north/@label".
    d.description.set_text(detail::skin_text(confirm_at("/" + id + "/@label")));
    d.respect = std::make_unique<RespectSpot>(context.session, confirm_at("/respect-spot"));
    // Set to what the expedition demands, not to what the player has.
    d.respect->set_respect(static_cast<float>(expedition.n_respects_required()));

    const core::CampaignPlayer& campaign = campaign_of(*context.session);
    // Takes into account whether the expedition was already started, the money against the price,
    // and the respect against the requirement.
    const ExpeditionStartChoice choice =
        decide_expedition_start(campaign.is_expedition_started(id), campaign.money(), expedition.price(),
                                campaign.respect(), expedition.n_respects_required());
    d.can_start = choice.can_start;
    // Language texts without the text of this case have the one text of the cases it belongs to.
    const bool fall_back = !detail::skin_text_exists(confirm_at(choice.text_path)) &&
                           detail::skin_text_exists(confirm_at(choice.fallback_path));
    // The fallback is used only when the exact text is missing and the fallback exists. With
    // neither present the exact path stays, so text_path still names the case that was chosen.
    d.text_path = fall_back ? choice.fallback_path : choice.text_path;
    detail::style_text_spot(d.text, confirm_at("/text"));
    // The price is put in whichever text was picked, so the fallback may use %price% too: a price
    // of 300 fills in "300".
    d.text.set_text(detail::skin_formatted_text(confirm_at(d.text_path),
                                                {{L"%price%", detail::decimal(expedition.price())}}));

    // The two sets of buttons exclude each other. The respect spot follows can_start alone, so it
    // appears with every refusal, whichever condition caused it.
    d.yes->set_visible(d.can_start);
    d.no->set_visible(d.can_start);
    d.ok->set_visible(!d.can_start);
    d.respect->set_visible(!d.can_start);
}

ConfirmExpeditionScreen::~ConfirmExpeditionScreen() = default;

void ConfirmExpeditionScreen::set_on_confirm(std::function<void()> on_confirm) {
    impl_->on_confirm = std::move(on_confirm);
}
void ConfirmExpeditionScreen::set_on_cancel(std::function<void()> on_cancel) {
    impl_->on_cancel = std::move(on_cancel);
}

std::shared_ptr<ostra::lark::GrmLoadingScreen> ConfirmExpeditionScreen::make_loading_screen() {
    return nullptr;
}

// Escape counts as a refusal in both forms of the dialog and never starts the expedition.
void ConfirmExpeditionScreen::on_escape() {
    impl_->cancel();
}

// The image goes first so that the texts are painted over it. The respect spot is drawn in either
// case and relies on the visibility set in the constructor.
void ConfirmExpeditionScreen::on_draw(Lark::Graphics& g) {
    impl_->image.draw(&g);
    impl_->description.draw(&g);
    impl_->text.draw(&g);
    impl_->respect->draw(&g);
}

bool ConfirmExpeditionScreen::can_start() const {
    return impl_->can_start;
}
const std::string& ConfirmExpeditionScreen::text_path() const {
    return impl_->text_path;
}
// The reference points into Impl and ends with the screen.
const RespectSpot& ConfirmExpeditionScreen::respect_spot() const {
    return *impl_->respect;
}
std::wstring ConfirmExpeditionScreen::text() const {
    return impl_->text.text();
}
bool ConfirmExpeditionScreen::yes_visible() const {
    return impl_->yes->is_visible();
}
bool ConfirmExpeditionScreen::ok_visible() const {
    return impl_->ok->is_visible();
}
// Takes the same path as the button's handler, without going through the button itself.
void ConfirmExpeditionScreen::click_yes() {
    impl_->confirm();
}
void ConfirmExpeditionScreen::click_no() {
    impl_->cancel();
}
void ConfirmExpeditionScreen::click_ok() {
    impl_->cancel();
}

// The dialog comes back without callbacks; until they are set, its buttons and escape have no
// effect.
std::shared_ptr<ConfirmExpeditionScreen> create_confirm_expedition_screen(
    GameScreensContext& context, const core::ExpeditionDescriptor& expedition) {
    return std::make_shared<ConfirmExpeditionScreen>(context, expedition);
}

// Makes the dialog through the screen table and pushes it as modal. Both steps are inside the try,
// so a failure in either one marks the expedition.
void push_confirm_expedition(GameScreensContext& context, const core::ExpeditionDescriptor& expedition,
                             std::function<void()> on_confirm, std::function<void()> on_cancel) {
    ScreenSystem& screens = context.host->game_screens();
    try {
        push_modal_screen(context.host->screen_stack(),
                          screens.screen_table().confirm_expedition(
                              screens, expedition, std::move(on_confirm), std::move(on_cancel)));
    } catch (...) {
        // The campaign map looks this id up before opening the dialog by itself, which keeps a
        // failing dialog from coming back at each rebuild. The exception is passed on unchanged,
        // so the caller still learns of the failure.
        context.failed_expedition_dialogs.insert(expedition.descriptor_id());
        throw;
    }
}

}  // namespace ostra::varnwick::gui
