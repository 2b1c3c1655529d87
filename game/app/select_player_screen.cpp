/*
 * Keeps the player list in step with the profiles store and turns a choice into a session login.
 * on_activate refills the list in store order, so a row's number is also the profile's index;
 * select_player and the removal rely on this. The OK button and Enter meet in on_enter, while a
 * row opened in the list goes straight to select_player. New and remove each push a dialog whose
 * handler comes back into this screen, closes the dialog and then acts on the store and the
 * session.
 */
#include "game/app/select_player_screen.h"

#include "base/foundation/text.h"
#include "engine/widgets/ScrollbarWidget.h"
#include "framework/gui/buttons.h"
#include "framework/gui/list_box.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "game/app/game_screen_system.h"
#include "game/app/message_box_screen.h"
#include "game/app/screen_table.h"
#include "game/core/player_name.h"
#include "game/core/profile.h"
#include "game/core/profiles_store.h"
#include "game/core/session.h"

namespace ostra::varnwick::gui {

namespace {

constexpr char kSelectPlayerRoot[] = "root/select-player";

}  // namespace

// The widgets are built on the base's control(). impl_ is a member of the derived class, so they
// are destroyed before the base is: the list first, then the buttons.
struct SelectPlayerScreen::Impl {
    std::unique_ptr<lark::StringPushButton> ok;
    std::unique_ptr<lark::StringPushButton> new_player;
    std::unique_ptr<lark::StringPushButton> remove_player;
    std::unique_ptr<lark::ListBox> list;
};

SelectPlayerScreen::SelectPlayerScreen(gui::ScreenSystem& screens)
    : BasicModalScreen(screens, kSelectPlayerRoot), impl_(new Impl) {
    Impl& d = *impl_;
    const std::string root = kSelectPlayerRoot;
    d.ok = std::make_unique<lark::StringPushButton>(&control(), root + "/ok", kMenuButtonStyle);
    d.new_player =
        std::make_unique<lark::StringPushButton>(&control(), root + "/new-player", kMenuButtonStyle);
    d.remove_player =
        std::make_unique<lark::StringPushButton>(&control(), root + "/remove-player", kMenuButtonStyle);
    d.list = std::make_unique<lark::ListBox>(control().widget(), root + "/list-box");
    d.ok->set_on_click([this] { on_enter(); });
    d.new_player->set_on_click([this] { on_new_player(); });
    d.remove_player->set_on_click([this] { on_remove_player(); });
    d.list->set_on_open([this](int index) { select_player(index); });
}

SelectPlayerScreen::~SelectPlayerScreen() = default;

void SelectPlayerScreen::on_activate() {
    BasicModalScreen::on_activate();
    Impl& d = *impl_;
    core::Session& session = get_session();
    core::ProfilesStore& store = session.profiles();
    // Activation may come more than once for the same screen; without this the rows would double
    // and no longer match the store's indices.
    d.list->remove_all();
    d.list->take_focus();
    for (unsigned i = 0; i < store.count(); ++i)
        d.list->add_line(core::shown_player_name(store.profile_at(i)->name()));
    const std::string last = session.last_logged_profile_name();
    if (store.contains(last)) {
        // The store knows the player by the raw name but the rows hold the shown one, so the name
        // is converted before the search. A result past the last row selects nothing.
        const int index = d.list->find_line(core::shown_player_name(last));
        if (index < d.list->line_count()) {
            d.list->set_selected_index(index);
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

// Reads the selection afresh at each call, so the buttons follow it without a handler for
// selection changes; -1 means no row is selected.
void SelectPlayerScreen::calculate() {
    BasicModalScreen::calculate();
    const bool selected = impl_->list->selected_index() != -1;
    impl_->ok->set_enabled(selected);
    impl_->remove_player->set_enabled(selected);
}

void SelectPlayerScreen::on_escape() {
    get_screen_system().close_top();
}

void SelectPlayerScreen::on_enter() {
    // Enter reaches this method without passing the OK button, so disabling the button is not
    // enough and the selection is checked again.
    const int index = impl_->list->selected_index();
    if (index != -1)
        select_player(index);
}

// Finds the profile before changing anything: a negative index or a null profile leaves the screen
// open and the session as it was.
void SelectPlayerScreen::select_player(int index) {
    if (index < 0)
        return;
    core::Session& session = get_session();
    core::ProfilePtr profile = session.profiles().profile_at(static_cast<unsigned>(index));
    if (!profile)
        return;
    get_screen_system().close_top();
    // Must come before set_profile; the other way round it would log out the player just chosen.
    session.logout();
    session.set_profile(profile);
    get_screen_system().save_user_settings();  // the last player, kept at once
}

void SelectPlayerScreen::on_new_player() {
    push_modal_screen(get_screen_system(),
                      screen_table().new_player(get_screen_system(), true, [this](const std::string& name) {
                          on_new_player_name(name);
                      }));
}

// The first close takes away the name dialog, the last one this screen. With this screen and the
// dialog above the main menu, a typed name leads back to the menu, while a cancel (empty name)
// leads back to the list.
void SelectPlayerScreen::on_new_player_name(const std::string& name) {
    get_screen_system().close_top();
    if (name.empty())
        return;
    core::Session& session = get_session();
    core::ProfilesStore& store = session.profiles();
    store.add(std::make_shared<core::Profile>(name));
    // Reads the profile back from the store, so the session gets what the store holds under that
    // name.
    session.set_profile(store.profile(name));
    get_screen_system().save_user_settings();
    get_screen_system().close_top();
}

void SelectPlayerScreen::on_remove_player() {
    // The question names the player it is about ("%name%" of the text).
    const int index = impl_->list->selected_index();
    const core::ProfilePtr profile =
        index < 0 ? nullptr : get_session().profiles().profile_at(static_cast<unsigned>(index));
    // The box shows its text as it is: the language's escapes are expanded before the name goes
    // in, so that the name reads as the player typed it.
    WideSubstitutions name;
    name.set(L"%name%", profile ? core::shown_player_name(profile->name()) : std::wstring());
    std::wstring question = lark::expand_text_escapes(lark::Skin::text("root/confirm-remove-player/text"));
    name.apply(question);
    // The handler gets the answer but not the row: on_remove_answer reads the selection again, so
    // it must still be the player the question named.
    push_modal_screen(get_screen_system(),
                      screen_table().message_box(get_screen_system(), "root/confirm-remove-player",
                                                 MessageBoxScreen::kOk | MessageBoxScreen::kCancel, question,
                                                 [this](int result) { on_remove_answer(result); }));
}

void SelectPlayerScreen::on_remove_answer(int result) {
    get_screen_system().close_top();
    if (result != MessageBoxScreen::kOk)
        return;
    const int index = impl_->list->selected_index();
    if (index < 0)
        return;
    core::Session& session = get_session();
    core::ProfilesStore& store = session.profiles();
    // The check below compares pointers, not names: it matches when the session holds the very
    // object the store returns here. This copy also keeps the profile at hand until the store has
    // dropped it.
    core::ProfilePtr removed = store.profile_at(static_cast<unsigned>(index));
    if (!removed)
        return;
    // The logged-in player's profile would otherwise live on in the session, never saved again:
    // the session logs out and the main menu asks for a player when it is shown again.
    if (session.profile() == removed)
        session.logout();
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

std::shared_ptr<SelectPlayerScreen> create_select_player_screen(gui::ScreenSystem& screens) {
    return std::make_shared<SelectPlayerScreen>(screens);
}

}  // namespace ostra::varnwick::gui
