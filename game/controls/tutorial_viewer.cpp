#include "game/controls/tutorial_viewer.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "base/foundation/exception.h"
#include "engine/media/sounds.h"
#include "framework/gui/buttons.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "framework/gui/tooltip.h"
#include "framework/screens/screen_control.h"
#include "game/core/profile.h"
#include "game/core/session.h"
#include "game/scene/skins.h"
#include "game/scene/tutorial_viewer_screen_control.h"

namespace ostra::varnwick::gui {

namespace {

const std::string kTutorialPath = "root/tutorial";
const std::string kBalloonPath = kTutorialPath + "/balloon";
const std::string kContentPath = kTutorialPath + "/balloon-content";
const std::string kActivatedSound = "root/game/sounds/tutorial-activated";

// The input area of the scene as the tutorial screen's root.
class InputAreaRoot : public TutorialRootControl {
public:
    explicit InputAreaRoot(ostra::lark::BasicScreen* screen)
        : control_(new TutorialViewerScreenControl(kTutorialPath, screen)) {}
    ostra::lark::ScreenControl& control() override { return *control_; }
    void set_step_callback(std::function<void()> callback) override {
        control_->set_callback(std::move(callback));
    }
    void setup_input_area(const std::string& action_path) override {
        control_->setup_input_area(action_path);
    }
    void update(float dt) override { control_->update_effects(dt); }
    void set_level(core::Session* session, logic::Game* game) override { control_->set_level(session, game); }

private:
    TutorialViewerScreenControl* control_;
};

// The profile's shown actions; null without a profile or a tutorial record.
std::shared_ptr<core::TutorialPlayer> tutorial_player(core::Session& session) {
    const core::ProfilePtr profile = session.profile();
    if (!profile || !profile->has_property<core::TutorialPlayer>())
        return {};
    return profile->get_property<core::TutorialPlayer>();
}

int actions_count(core::Session& session) {
    const auto player = tutorial_player(session);
    return player ? static_cast<int>(player->size()) : 0;
}

std::string action_path_of(const std::string& name) {
    return kTutorialPath + "/actions/" + name;
}

// An action is presented only when the language gives it a hint text. A balloon without words
// tells the player nothing, and a step the skin does not describe has neither a button nor an
// input area, so the screen would hold every click of the screen below for good.
bool has_hint(const std::string& name) {
    return ostra::lark::Skin::text_exists(action_path_of(name) + "/@label");
}

// Whether the step lets the player act somewhere in the level: a positive input rectangle, or
// the shop item the customer asks for.
bool has_input_area(ostra::lark::Skin& skin, const std::string& action_path) {
    const ostra::lark::Size size = skin.dimensions(action_path + "/input-box");
    return (size.width > 0 && size.height > 0) ||
           skin.boolean(action_path + "/input-box", "item_from_shop", false);
}

}  // namespace

TutorialRootControl::~TutorialRootControl() = default;

// ---- TutorialViewerTooltipControl --------------------------------------------------------------

struct TutorialViewerTooltipControl::Impl {
    TutorialViewerTooltipControl* owner;
    std::string content_path;
    std::function<void()> click;
    std::unique_ptr<ostra::lark::ImagePushButton> button;
    ostra::lark::TextSpot text;
    bool has_button = true;
};

TutorialViewerTooltipControl::TutorialViewerTooltipControl(const std::string& content_path,
                                                           const std::string& action_path, bool last)
    : impl_(new Impl{this, content_path, {}, {}, {}, true}) {
    Impl& d = *impl_;
    ostra::lark::Skin& skin = language_skin();
    d.button = std::make_unique<ostra::lark::ImagePushButton>(
        this, content_path + (last ? "/close" : "/next"), ostra::lark::kLangPropertyManagerId);
    Impl* impl = impl_.get();
    d.button->set_on_click([impl] {
        if (impl->click)
            impl->click();
    });
    const ostra::lark::Point q = skin.position(action_path + "/close-button");
    // A step without a button advances only by a click in the input area; without an input area
    // either, the button stays (placed under the text) so that the player can always go on.
    const bool keep_button = q.x != 0 || q.y != 0 || !has_input_area(skin, action_path);
    if (q.x != 0 || q.y != 0) {
        d.button->set_position(q);
    } else if (!keep_button) {
        d.button->hide();
        d.has_button = false;
    }
    const std::string description = action_path + "/description";
    d.text.set_font(skin.font_at_path(description + "/font"));
    d.text.set_color(skin.color(description));
    d.text.set_position(skin.position(description));
    d.text.set_dimensions(skin.dimensions(action_path + "/balloon/content"));
    d.text.set_text(ostra::lark::Skin::text(action_path + "/@label"));
    d.text.fit_to_text();
    if (d.has_button && q.x == 0 && q.y == 0) {
        const ostra::lark::Point at = d.text.position();
        const ostra::lark::Size size = d.text.get_dimensions(), button = d.button->get_dimensions();
        d.button->set_position({std::max(at.x, at.x + size.width - button.width), at.y + size.height});
    }
    const ostra::lark::Point tp = d.text.position(), bp = d.button->get_position();
    const ostra::lark::Size ts = d.text.get_dimensions(), bs = d.button->get_dimensions();
    set_dimensions(
        {std::max(tp.x + ts.width, bp.x + bs.width), std::max(tp.y + ts.height, bp.y + bs.height)});
}

TutorialViewerTooltipControl::~TutorialViewerTooltipControl() = default;

void TutorialViewerTooltipControl::on_draw(Lark::Graphics* g) {
    impl_->text.draw(g);
}

void TutorialViewerTooltipControl::set_click_callback(std::function<void()> callback) {
    impl_->click = std::move(callback);
}

ostra::lark::ImagePushButton* TutorialViewerTooltipControl::button() const {
    return impl_->has_button ? impl_->button.get() : nullptr;
}

const std::wstring& TutorialViewerTooltipControl::text() const {
    return impl_->text.text();
}

// ---- TutorialViewerScreen ----------------------------------------------------------------------

struct TutorialViewerScreen::RootMaker {
    std::unique_ptr<TutorialRootControl> root;
    ostra::lark::Control* make(ostra::lark::BasicScreen* screen) {
        root = std::make_unique<InputAreaRoot>(screen);
        return &root->control();
    }
};

struct TutorialViewerScreen::Impl {
    TutorialViewerScreen* screen;
    TutorialHost host;
    int index = 0;
    std::string pending;
    // The action whose balloon is up and whose step has not ended; empty when none.
    std::string showing;
    boost::shared_ptr<ostra::lark::Tooltip> balloon;
    boost::shared_ptr<TutorialViewerTooltipControl> content;
    std::unique_ptr<TutorialRootControl> root;
    logic::Game* game = nullptr;

    // The index of the first action from `from` on that has a hint; the list's size when none.
    int next_with_hint(int from) const {
        const auto player = host.session ? tutorial_player(*host.session) : nullptr;
        const int size = player ? static_cast<int>(player->size()) : 0;
        while (from < size && !has_hint(player->tutorial_action(static_cast<unsigned>(from))))
            ++from;
        return from;
    }
};

TutorialViewerScreen::TutorialViewerScreen(const TutorialHost& host)
    : TutorialViewerScreen(host, RootMaker()) {}

TutorialViewerScreen::TutorialViewerScreen(const TutorialHost& host, RootMaker&& maker)
    : lark::BasicScreen(kTutorialPath, maker.make(this)),
      impl_(new Impl{this, host, 0, {}, {}, {}, {}, {}, nullptr}) {
    Impl& d = *impl_;
    d.root = std::move(maker.root);
    d.root->set_step_callback([this] { next_step(); });
    // Actions seen before the screen was made are never presented again.
    d.index = host.session ? actions_count(*host.session) : 0;
}

TutorialViewerScreen::~TutorialViewerScreen() = default;

void TutorialViewerScreen::on_show() {
    lark::BasicScreen::on_show();
    Impl& d = *impl_;
    // Shown again after a screen covered it (one that a click through an early hint opened, say):
    // the hint the player has not finished stays, and its area starts over.
    if (!d.showing.empty()) {
        d.root->set_level(d.host.session, d.game);
        d.root->setup_input_area(action_path_of(d.showing));
        return;
    }
    next_step();
}

void TutorialViewerScreen::calculate() {
    lark::BasicScreen::calculate();
    const std::uint64_t ms = impl_->host.step_time_ms ? impl_->host.step_time_ms() : 0;
    update_(static_cast<float>(ms) / 1000.0f);
}

bool TutorialViewerScreen::has_action_to_present() {
    Impl& d = *impl_;
    d.index = d.next_with_hint(d.index);
    return d.host.session && d.index < actions_count(*d.host.session);
}

void TutorialViewerScreen::next_step() {
    Impl& d = *impl_;
    d.showing.clear();
    if (has_action_to_present()) {
        d.pending = tutorial_player(*d.host.session)->tutorial_action(static_cast<unsigned>(d.index));
        return;
    }
    if (d.host.screens)
        d.host.screens->close_top();
}

void TutorialViewerScreen::update_(float dt) {
    Impl& d = *impl_;
    if (!d.pending.empty()) {
        const std::string name = d.pending;
        ++d.index;
        show_action_(name);
        d.root->set_level(d.host.session, d.game);
        d.root->setup_input_area(action_path_of(name));
        d.showing = name;
        d.pending.clear();
    }
    d.root->update(dt);
}

void TutorialViewerScreen::show_action_(const std::string& name) {
    Impl& d = *impl_;
    if (d.balloon)
        d.balloon->detach();
    d.balloon = boost::make_shared<ostra::lark::Tooltip>(kBalloonPath, ostra::lark::kCommonPropertyManagerId);
    d.root->control().add_child(d.balloon.get());
    const std::string action_path = action_path_of(name);
    // Last when no further action has a hint to present.
    const bool last = d.host.session && d.next_with_hint(d.index) == actions_count(*d.host.session);
    d.content = boost::make_shared<TutorialViewerTooltipControl>(kContentPath, action_path, last);
    d.content->set_click_callback([this] { next_step(); });
    d.balloon->set_content(d.content);

    ostra::lark::Skin& skin = language_skin();
    const int tail = skin.int_variator_or(kBalloonPath, "tail_offset", 0);
    if (skin.boolean(action_path + "/balloon", "flip_vertical", false))
        d.balloon->mirror_vertically();
    if (skin.boolean(action_path + "/balloon", "flip_horizontal", false))
        d.balloon->mirror_horizontally();
    d.balloon->place_at(skin.position(action_path + "/balloon"), tail);
}

TutorialRootControl& TutorialViewerScreen::root() const {
    return *impl_->root;
}
ostra::lark::Tooltip* TutorialViewerScreen::balloon() const {
    return impl_->balloon.get();
}
TutorialViewerTooltipControl* TutorialViewerScreen::balloon_content() const {
    return impl_->content.get();
}
int TutorialViewerScreen::next_index() const {
    return impl_->index;
}
void TutorialViewerScreen::set_current_game(logic::Game* game) {
    impl_->game = game;
}

// ---- TutorialViewerController ------------------------------------------------------------------

struct TutorialViewerController::Impl {
    TutorialHost host;
    std::shared_ptr<TutorialViewerScreen> screen;
    logic::Game* game = nullptr;
};

TutorialViewerController::TutorialViewerController(const TutorialHost& host)
    : impl_(new Impl{host, {}, nullptr}) {
    impl_->screen = std::make_shared<TutorialViewerScreen>(host);
    // The level stays undimmed under the balloons.
    impl_->screen->root().control().disable_modal_fader();
}

TutorialViewerController::~TutorialViewerController() = default;

void TutorialViewerController::show() {
    Impl& d = *impl_;
    if (!d.host.screens || d.host.screens->top_screen() == d.screen)
        return;
    // Nothing is pushed for actions without a hint: the screen below keeps its clicks.
    if (!d.screen->has_action_to_present())
        return;
    if (!d.host.modal_push)
        OSTRA_THROW_LOGIC("The tutorial's host has no modal push");
    d.host.modal_push(d.screen);
    const std::string sound = common_skin().path(kActivatedSound);
    if (d.host.play_sound)
        d.host.play_sound(sound);
    else
        ostra::lark::play_sound(sound, false, false);
}

const std::shared_ptr<TutorialViewerScreen>& TutorialViewerController::screen() const {
    return impl_->screen;
}

void TutorialViewerController::set_current_game(logic::Game* game) {
    impl_->game = game;
    impl_->screen->set_current_game(game);
}

logic::Game* TutorialViewerController::current_game() const {
    return impl_->game;
}

}  // namespace ostra::varnwick::gui
