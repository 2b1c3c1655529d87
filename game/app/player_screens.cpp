/*
 * Lets the player enter a new name or pick, add and remove stored profiles, and makes the outcome
 * the session's current profile. SelectPlayerScreen fills its list in store order, so a row index
 * is used directly as a store index; this holds only while list and store match, and on_activate()
 * rebuilds the rows for that reason. New names and removal confirmations come from dialogs pushed
 * on top, whose handlers close the top screen first and then act on the store and the session.
 */
#include "game/app/player_screens.h"

#include "engine/widgets/ScrollbarWidget.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/buttons.h"
#include "framework/gui/edit_box.h"
#include "framework/gui/list_box.h"
#include "framework/gui/skin.h"
#include "game/app/game_screen_system.h"
#include "game/app/game_utils.h"
#include "game/app/message_box.h"
#include "game/app/session_controller.h"
#include "game/core/profile.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kButtonStyle[] = "root/text-buttons/menu";
constexpr char kNewPlayerRoot[] = "root/new-player";
constexpr char kSelectPlayerRoot[] = "root/select-player";

}  // namespace

// ---- New player ------------------------------------------------------------------------------

struct NewPlayerScreen::Impl {
    std::unique_ptr<lark::EditBox> edit;
    std::unique_ptr<lark::StringPushButton> ok;
    std::unique_ptr<lark::StringPushButton> cancel;
    std::function<void(const std::string&)> handler;
    bool cancellable = true;
};

// The callbacks capture this screen, which owns the widgets, so they cannot outlive it through
// them. The character limit comes from the skin and stays at the edit box's own default when there
// is none.
NewPlayerScreen::NewPlayerScreen(ScreenSystem& screens, bool cancellable)
    : BasicModalScreen(screens, kNewPlayerRoot), impl_(new Impl) {
    Impl& d = *impl_;
    const std::string root = kNewPlayerRoot;
    d.edit = std::make_unique<lark::EditBox>(control().widget(), root + "/edit");
    d.ok = std::make_unique<lark::StringPushButton>(&control(), root + "/ok", kButtonStyle);
    d.cancel = std::make_unique<lark::StringPushButton>(&control(), root + "/cancel", kButtonStyle);
    d.cancellable = cancellable;
    d.ok->set_on_click([this] { on_enter(); });
    d.cancel->set_on_click([this] { on_escape(); });
    d.edit->set_on_change([this] { on_text_changed(); });
    if (lark::Skin* skin = lark::Skin::language_skin())
        d.edit->set_max_chars(skin->int_variator(root + "/edit", "max_chars"));
    if (!cancellable) {
        // Centred in the dialog it stands in: its position is relative to the dialog, so the
        // screen's width would put it at the dialog's right edge or beyond.
        const lark::Point at = d.ok->get_position();
        const lark::Control* dialog = d.ok->parent();
        const int width = dialog ? dialog->get_dimensions().width : screens.get_screen_width();
        // Equal margins on both sides: a dialog 360 wide and a button 120 wide give x = 120.
        d.ok->set_position(lark::Point{(width - d.ok->get_dimensions().width) / 2, at.y});
        d.cancel->hide();
    }
    // Disabled until on_text_changed() finds an acceptable name.
    d.ok->disable();
}

NewPlayerScreen::~NewPlayerScreen() = default;

void NewPlayerScreen::set_on_name(std::function<void(const std::string&)> handler) {
    impl_->handler = std::move(handler);
}

void NewPlayerScreen::on_activate() {
    BasicModalScreen::on_activate();
    // Before the widgets are attached there is no manager to ask; after_widget_attach() then makes
    // the same request.
    if (impl_->edit->mManager)
        impl_->edit->mManager->SetFocus(impl_->edit.get());
}

void NewPlayerScreen::after_widget_attach() {
    BasicModalScreen::after_widget_attach();
    if (impl_->edit->mManager)
        impl_->edit->mManager->SetFocus(impl_->edit.get());
}

bool NewPlayerScreen::acceptable(const std::wstring& text) const {
    if (text.empty())
        return false;
    const std::string name = to_narrow_string(text);
    // A text whose narrow form is empty is refused as well, because on_new_player_name() reads an
    // empty name as a cancel. The duplicate check uses the narrow form, the same one that is
    // reported.
    return !name.empty() && !get_session().profiles().contains(name);
}

void NewPlayerScreen::on_text_changed() {
    impl_->ok->set_enabled(acceptable(impl_->edit->text()));
}

void NewPlayerScreen::on_enter() {
    const std::wstring text = impl_->edit->text();
    // Tested again here because this method can be reached without the OK button. The copy keeps
    // the handler alive while it closes this screen.
    if (auto handler = impl_->handler; handler && acceptable(text))
        handler(to_narrow_string(text));
}

void NewPlayerScreen::on_escape() {
    // A screen that may not be cancelled swallows the request and stays open.
    if (auto handler = impl_->handler; handler && impl_->cancellable)
        handler(std::string());
}

lark::EditBox& NewPlayerScreen::edit_box() const {
    return *impl_->edit;
}
lark::StringPushButton& NewPlayerScreen::ok_button() const {
    return *impl_->ok;
}
lark::StringPushButton& NewPlayerScreen::cancel_button() const {
    return *impl_->cancel;
}

// ---- Select player ---------------------------------------------------------------------------

struct SelectPlayerScreen::Impl {
    std::unique_ptr<lark::StringPushButton> ok;
    std::unique_ptr<lark::StringPushButton> new_player;
    std::unique_ptr<lark::StringPushButton> remove_player;
    std::unique_ptr<lark::ListBox> list;
};

SelectPlayerScreen::SelectPlayerScreen(ScreenSystem& screens)
    : BasicModalScreen(screens, kSelectPlayerRoot), impl_(new Impl) {
    Impl& d = *impl_;
    const std::string root = kSelectPlayerRoot;
    d.ok = std::make_unique<lark::StringPushButton>(&control(), root + "/ok", kButtonStyle);
    d.new_player = std::make_unique<lark::StringPushButton>(&control(), root + "/new-player", kButtonStyle);
    d.remove_player =
        std::make_unique<lark::StringPushButton>(&control(), root + "/remove-player", kButtonStyle);
    d.list = std::make_unique<lark::ListBox>(control().widget(), root + "/list-box");
    d.ok->set_on_click([this] { on_enter(); });
    d.new_player->set_on_click([this] { on_new_player(); });
    d.remove_player->set_on_click([this] { on_remove_player(); });
    // Opening a row acts like selecting it and pressing OK, but uses the row reported by the list
    // instead of the current selection.
    d.list->set_on_open([this](int index) { select_player(index); });
}

SelectPlayerScreen::~SelectPlayerScreen() = default;

void SelectPlayerScreen::on_activate() {
    BasicModalScreen::on_activate();
    Impl& d = *impl_;
    core::Session& session = get_session();
    core::ProfilesStore& store = session.profiles();
    // Cleared first, or each activation would append the profiles once more.
    d.list->remove_all();
    d.list->take_focus();
    for (unsigned i = 0; i < store.count(); ++i)
        d.list->add_line(to_wide_string(store.profile_at(i)->name()));
    const std::string last = session.last_logged_profile_name();
    // The last player is preselected when still stored; otherwise the first row is, and with an
    // empty store no row is chosen here.
    if (store.contains(last)) {
        const int index = d.list->find_line(to_wide_string(last));
        if (index < d.list->line_count()) {
            d.list->set_selected_index(index);
            // Moves the list to the preselected row, which could otherwise lie out of view. A
            // negative index means no row was found and must not reach the scrollbar.
            if (d.list->mScrollbar && index >= 0)
                d.list->mScrollbar->SetValue(index);
        }
    } else if (d.list->line_count() > 0) {
        d.list->set_selected_index(0);
    }
    d.list->MarkDirty();
}

void SelectPlayerScreen::after_widget_attach() {
    BasicModalScreen::after_widget_attach();
    impl_->list->take_focus();
}

void SelectPlayerScreen::calculate() {
    BasicModalScreen::calculate();
    // Polled on every update, so both buttons follow the selection without a callback; -1 means
    // that nothing is selected.
    const bool selected = impl_->list->selected_index() != -1;
    impl_->ok->set_enabled(selected);
    impl_->remove_player->set_enabled(selected);
}

void SelectPlayerScreen::on_escape() {
    // Leaves without touching the session: the current profile stays as it was.
    get_screen_system().close_top();
}

void SelectPlayerScreen::on_enter() {
    const int index = impl_->list->selected_index();
    if (index != -1)
        select_player(index);
}

// Shared by OK and by opening a row. An index without a profile changes nothing and leaves the
// screen open.
void SelectPlayerScreen::select_player(int index) {
    if (index < 0)
        return;
    core::Session& session = get_session();
    core::ProfilePtr profile = session.profiles().profile_at(static_cast<unsigned>(index));
    if (!profile)
        return;
    // The profile is already held by its own pointer, and only locals are used from here on, so it
    // does not matter whether closing releases this screen. The old player is logged out before
    // the new profile is set, even if both are the same.
    get_screen_system().close_top();
    session.logout();
    session.set_profile(profile);
}

void SelectPlayerScreen::on_new_player() {
    auto dialog = create_new_player_screen(get_screen_system(), true);
    // The callback refers to this screen, which has to stay on the stack beneath the dialog until
    // the dialog answers.
    dialog->set_on_name([this](const std::string& name) { on_new_player_name(name); });
    get_session_controller()->push_modal_screen(dialog);
}

void SelectPlayerScreen::on_new_player_name(const std::string& name) {
    // Closes the name dialog, whatever the answer. After a cancel the selection screen is then on
    // top again, unchanged.
    get_screen_system().close_top();
    if (name.empty())
        return;
    core::Session& session = get_session();
    core::ProfilesStore& store = session.profiles();
    store.add(std::make_shared<core::Profile>(name));
    // The profile is fetched back from the store by name, so the session works with what the store
    // holds.
    session.set_profile(store.profile(name));
    // The second close removes the selection screen itself, as the new player is already chosen.
    get_screen_system().close_top();
}

void SelectPlayerScreen::on_remove_player() {
    // The kind 3 is 1 + 2, the OK and Cancel bits of the message box.
    auto box = create_message_box_screen(get_screen_system(), "root/confirm-remove-player", 3, L"");
    box->set_on_close([this](int result) { on_remove_answer(result); });
    get_session_controller()->push_modal_screen(box);
}

void SelectPlayerScreen::on_remove_answer(int result) {
    get_screen_system().close_top();
    // Only OK (1) goes on to remove; any other answer just closes the box.
    if (result != 1)
        return;
    // The row is read when the answer arrives, not when the question was asked, so it is checked
    // again here.
    const int index = impl_->list->selected_index();
    if (index < 0)
        return;
    core::Session& session = get_session();
    core::ProfilesStore& store = session.profiles();
    // Held in a local pointer so that it can be compared with the session's profile before the
    // store lets go of it.
    core::ProfilePtr removed = store.profile_at(static_cast<unsigned>(index));
    if (!removed)
        return;
    // The logged-in player's profile would otherwise live on in the session, never saved again:
    // the session logs out and the main menu asks for a player when it is shown again.
    if (session.profile() == removed)
        session.logout();
    // The logout above comes first, while the profile is still in the store. The store is then
    // saved right after the removal instead of at some later point.
    store.remove(static_cast<unsigned>(index));
    store.save();
}

lark::ListBox& SelectPlayerScreen::list_box() const {
    return *impl_->list;
}
lark::StringPushButton& SelectPlayerScreen::ok_button() const {
    return *impl_->ok;
}
lark::StringPushButton& SelectPlayerScreen::new_player_button() const {
    return *impl_->new_player;
}
lark::StringPushButton& SelectPlayerScreen::remove_player_button() const {
    return *impl_->remove_player;
}

std::shared_ptr<NewPlayerScreen> create_new_player_screen(ScreenSystem& screens, bool cancellable) {
    return std::make_shared<NewPlayerScreen>(screens, cancellable);
}

std::shared_ptr<SelectPlayerScreen> create_select_player_screen(ScreenSystem& screens) {
    return std::make_shared<SelectPlayerScreen>(screens);
}

}  // namespace ostra::varnwick::gui
