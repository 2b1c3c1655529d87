#include "tools/varnwick-level/screen_game.h"

#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>

#include "base/foundation/exception.h"
#include "engine/graphics/DrawRecord.h"
#include "framework/app/paths.h"
#include "framework/gui/buttons.h"
#include "framework/gui/tooltip.h"
#include "game/app/application_screens.h"
#include "game/app/game_app.h"
#include "game/app/game_screen_system.h"
#include "game/app/message_box_screen.h"
#include "game/app/program_game_screen_host.h"
#include "game/app/script_runner.h"
#include "game/app/session_controller.h"
#include "game/campaign/campaign_actions.h"
#include "game/controls/tutorial_viewer.h"
#include "game/core/campaign_player.h"
#include "game/core/level_descriptor.h"
#include "game/core/session.h"
#include "game/desktop/desktop_core.h"
#include "game/desktop/game_desktop.h"
#include "game/desktop/game_screen.h"
#include "game/logic/customer.h"
#include "game/logic/game.h"
#include "game/logic/items.h"
#include "game/logic/waves.h"
#include "game/scene/tutorial_viewer_screen_control.h"
#include "platform/crt.h"
#include "platform/headless.h"

namespace ostra::varnwick::tools {

namespace fs = std::filesystem;

namespace {

// How long after its level time a day may take to send its last customers home.
constexpr float kDayOvertime = 600.0f;
// The name the new player enters.
constexpr char kPlayerName[] = "Ann";

// A program folder in a fresh temporary folder, removed with everything in it at the end: the
// content's data as links, except the property files the game writes back (copied), the
// configuration and publisher files, and the per-user folders the environment points at.
class ProgramFolder {
public:
    explicit ProgramFolder(const fs::path& content) {
        if (!fs::is_directory(content / "data"))
            OSTRA_THROW_RUNTIME("Content folder without data/: " + content.string());
        std::error_code error;
        const fs::path temp = fs::temp_directory_path(error);
        std::string pattern = ((error ? fs::path("/tmp") : temp) / "varnwick-screen-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            OSTRA_THROW_RUNTIME("Cannot make a temporary program folder " + pattern);
        root_ = pattern;
        const fs::path program = root_ / "program";
        fs::create_directories(program / "data");
        for (const auto& entry : fs::directory_iterator(content / "data")) {
            const std::string file = entry.path().filename().string();
            if (file.rfind("properties", 0) == 0 && entry.path().extension() == ".xml")
                fs::copy_file(entry.path(), program / "data" / file);
            else
                fs::create_symlink(fs::absolute(entry.path()), program / "data" / file);
        }
        for (const char* file : {"config/Varnwick.cfg.xml", "publisher/app.xml"}) {
            fs::create_directories((program / file).parent_path());
            fs::copy_file(content / file, program / file);
        }
        // Every per-user folder the game uses (the player's data, the settings, the logs, the
        // cache and the runtime folder of its one-copy lock) inside this one, so that a run reads
        // nothing of the machine's user and no copy of the game running beside it collides.
        setenv("XDG_DATA_HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config-home").c_str(), 1);
        setenv("XDG_STATE_HOME", (root_ / "state-home").c_str(), 1);
        setenv("XDG_CACHE_HOME", (root_ / "cache-home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
    ~ProgramFolder() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    std::string program() const { return (root_ / "program/").string(); }

private:
    fs::path root_;
};

// The game without sound, drawing only every n-th update step. Its days are pushed here, so the
// application's screens are all it opens (the campaign's entries stay empty).
class HeadlessGame : public GameApp {
public:
    explicit HeadlessGame(const std::string& folder) : GameApp(gui::application_screen_table()) {
        mTitle = L"VarnwickLevel" + std::to_wstring(getpid());
        mNoSound = true;
        mCommandLineParsed = true;
        mProgramFolder = folder;
    }
    bool DrawDirtyStuff() override {
        if (++steps_ % draw_every_ != 0)
            return false;
        return GameApp::DrawDirtyStuff();
    }
    void draw_every(unsigned n) { draw_every_ = n ? n : 1; }

private:
    unsigned draw_every_ = 1;
    unsigned steps_ = 0;
};

gui::IntRect on_screen(const ostra::lark::Control& control) {
    const ostra::lark::Point at = control.get_absolute_position();
    const ostra::lark::Size size = control.get_dimensions();
    return gui::IntRect{at.x, at.y, at.x + size.width, at.y + size.height};
}

// The hints of the day as the game shows them: the tutorial's balloon, on its screen over the
// level.
class TutorialHints : public HintSource {
public:
    TutorialHints(gui::ScreenSystem& screens, std::shared_ptr<gui::TutorialViewerController> view)
        : screens_(screens), view_(std::move(view)) {}
    std::optional<ShownHint> shown_hint() override {
        const std::shared_ptr<gui::TutorialViewerScreen>& screen = view_->screen();
        if (screens_.top_screen() != screen || !screen->balloon() || !screen->balloon_content())
            return std::nullopt;
        ShownHint hint{static_cast<unsigned>(screen->next_index()),
                       screen->balloon_content()->text(),
                       on_screen(*screen->balloon()),
                       std::nullopt,
                       std::nullopt,
                       nullptr};
        if (const ostra::lark::ImagePushButton* button = screen->balloon_content()->button();
            button && button->is_visible())
            hint.button = on_screen(*button);
        if (const auto* area =
                dynamic_cast<const gui::TutorialViewerScreenControl*>(&screen->root().control())) {
            if (area->item_mode())
                hint.item = area->target_item();
            else if (const gui::IntRect r = area->input_rect(); r.right > r.left && r.bottom > r.top)
                hint.area = r;
        }
        return hint;
    }

private:
    gui::ScreenSystem& screens_;
    std::shared_ptr<gui::TutorialViewerController> view_;
};

// The game's tutorial view, as the program installs it for a campaign.
std::shared_ptr<gui::TutorialViewerController> tutorial_view(gui::ScreenSystem& screens,
                                                             core::Session& session) {
    gui::TutorialHost host;
    host.screens = &screens;
    host.session = &session;
    host.step_time_ms = [&screens] { return screens.get_step_time_ms(); };
    host.modal_push = [&screens](const std::shared_ptr<ostra::screens::Screen>& screen) {
        gui::push_modal_screen(screens, screen);
    };
    return std::make_shared<gui::TutorialViewerController>(host);
}

// The player's clicks as the window's mouse events.
class WindowPointer : public PointerDevice {
public:
    explicit WindowPointer(HWND window) : window_(window) {}
    void move(gui::IntPoint p) override { platform::headless::mouse_move(window_, p.x, p.y); }
    void press(gui::IntPoint p) override {
        platform::headless::mouse_down(window_, platform::headless::Button::left, p.x, p.y);
    }
    void release(gui::IntPoint p) override {
        platform::headless::mouse_up(window_, platform::headless::Button::left, p.x, p.y);
    }

private:
    HWND window_;
};

// Runs script lines on the game: the script's report when it stopped short, empty otherwise.
std::string run(GameApp& game, const std::string& lines) {
    std::istringstream script(lines);
    std::ostringstream out;
    const int result = run_script(game, script, out);
    // The script keeps the record of what each frame draws, which nothing here takes.
    Lark::DrawRecord::SetEnabled(false);
    return result == 0 ? std::string() : out.str();
}

// Whom the day saw leave, and how.
class LeavingCounter {
public:
    void look(logic::Game& game, DayFigures& day) {
        for (const auto& customer : game.waves_manager().present_customers()) {
            if (!customer || customer->state() < logic::kCustomerLeaving ||
                !seen_.emplace(customer, true).second)
                continue;
            const logic::CustomerOrder& order = customer->order();
            if (!order.empty() && order.unsatisfied_number() == 0)
                ++day.served;
            else
                ++day.lost;
        }
    }

private:
    std::map<std::weak_ptr<logic::Customer>, bool, std::owner_less<std::weak_ptr<logic::Customer>>> seen_;
};

}  // namespace

struct ScreenGame::Impl {
    ProgramFolder folder;
    std::unique_ptr<HeadlessGame> game;
    unsigned draw_every = 1;
    DWORD step_ms = 20;

    Impl(const ScreenGameOptions& options)
        : folder(fs::absolute(options.content)), draw_every(options.draw_every) {
        setenv("VARNWICK_HEADLESS", "1", 1);
        // An application fixes the per-user folders once per process, from the environment at
        // its start: a game after an earlier one of this process would otherwise keep the earlier
        // game's folders (removed with it), save its player there and leave them behind, and the
        // game after it would find that player instead of starting with a new one.
        ostra::lark::forget_paths();
        platform::headless::reset();
        platform::headless::use_virtual_clock(true, 100000);
        fs::current_path(folder.program());
        // The start is drawn in full: the loading screen moves on with its frames.
        game = std::make_unique<HeadlessGame>(folder.program());
        game->Init();
        game->MakeWindow();
        const std::string stopped = run(
            *game, std::string("wait NewPlayerScreen 5000\ntype ") + kPlayerName + "\nkey 13\nsteps 30\n");
        if (!game->game_screens() || !game->game_screens()->get_session_controller() || !session().profile())
            OSTRA_THROW_RUNTIME("The game did not start with a new player: " + game->last_error() + stopped);
        step_ms = static_cast<DWORD>(game->GetFrameTime() * 1000 + 0.5);
        game->draw_every(draw_every);
    }

    core::Session& session() { return *game->game_screens()->get_session_controller()->session(); }
};

ScreenGame::ScreenGame(const ScreenGameOptions& options) : impl_(std::make_unique<Impl>(options)) {}

ScreenGame::~ScreenGame() {
    // The game goes before its folder.
    impl_->game.reset();
}

core::Session& ScreenGame::session() {
    return impl_->session();
}

DayFigures ScreenGame::play_day(const std::string& shop, const HumanProfile& profile, unsigned seed,
                                const std::string& level) {
    HeadlessGame& game = *impl_->game;
    gui::ScreenSystem& screens = *game.game_screens();
    core::Session& session = impl_->session();
    DayFigures day;
    day.shop = shop;

    platform::srand(seed);
    session.set_current_shop(shop);
    auto items = std::make_shared<logic::ItemSystem>();
    gui::fill_item_system(session, *items);
    day.level = gui::start_level(session, items);
    if (!level.empty()) {
        session.level_descriptor(level);  // an unknown level fails here, naming it
        session.set_playing_level(level);
        day.level = level;
    }
    const auto view = tutorial_view(screens, session);
    session.set_tutorial_view(view);
    TutorialHints hints(screens, view);
    const int money_before = gui::campaign_of(session).money();

    auto screen = gui::create_level_screen(screens);
    gui::push_screen(screens, screen);
    WindowPointer pointer(game.GetWindow());
    std::unique_ptr<HumanPlayer> player;
    LeavingCounter leaving;
    const float level_time = session.level_descriptor(session.playing_level()).settings().level_time();
    const float step = static_cast<float>(impl_->step_ms) / 1000.0f;
    const int limit = static_cast<int>((level_time + kDayOvertime) / step);
    float now = 0.0f;
    // When the mission was seen over.
    std::optional<float> over_at;
    for (int i = 0; i < limit && !game.IsShuttingDown(); ++i) {
        gui::GameDesktop& desktop = screen->desktop();
        if (dynamic_cast<gui::MessageBoxScreen*>(screens.top_screen().get())) {
            // The day-over box, or the error notice (a message box as well); another one was
            // opened by a stray click and is closed below.
            day.error = game.last_error();
            const auto mission = desktop.is_prepared() ? desktop.core().game().mission() : nullptr;
            if (!day.error.empty() || !mission || mission->is_over()) {
                day.completed = day.error.empty();
                day.closing_seconds = over_at ? now - *over_at : 0.0f;
                break;
            }
        }
        if (desktop.is_prepared()) {
            logic::Game& level_game = desktop.core().game();
            leaving.look(level_game, day);
            if (const auto mission = level_game.mission()) {
                day.seconds = mission->elapsed();
                if (mission->is_over() && !over_at) {
                    over_at = now;
                    game.draw_every(1);
                }
            }
            if (!player)
                player = std::make_unique<HumanPlayer>(desktop, pointer, profile, seed, &hints);
            if (screens.top_screen() == screen || screens.top_screen() == view->screen()) {
                player->act(now);
            } else if (screens.nothing_pending()) {
                // A stray click opened another screen of the program over the day: the person
                // leaves it again.
                ++day.strays;
                screens.close_top();
            }
        }
        platform::headless::advance_virtual_clock(impl_->step_ms);
        game.UpdateApp();
        now += step;
    }
    if (day.completed) {
        // The day as the desktop closed it.
        if (const auto& closed = screen->desktop().core().closed_day()) {
            day.pleased = static_cast<int>(closed->counts.satisfied);
            day.angry = static_cast<int>(closed->counts.dissatisfied);
            day.respect = closed->respect_delta;
        }
    } else if (day.error.empty()) {
        day.error = "no mission-complete message within " + std::to_string(static_cast<int>(now)) + " s";
    }
    if (player) {
        day.counts = player->counts();
        day.gestures = player->gestures();
    }
    player.reset();
    game.draw_every(impl_->draw_every);
    if (auto* box = dynamic_cast<gui::MessageBoxScreen*>(screens.top_screen().get()))
        box->on_enter();
    screen.reset();
    run(game, "steps 10\n");
    day.money = gui::campaign_of(session).money() - money_before;
    return day;
}

}  // namespace ostra::varnwick::tools
