#include "game/app/game_app.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/foundation/exception.h"
#include "base/foundation/log.h"
#include "base/properties/config_registry.h"
#include "base/properties/config_value.h"
#include "framework/app/app_screens.h"
#include "framework/app/music_player.h"
#include "framework/app/paths.h"
#include "framework/gui/skin.h"
#include "framework/gui/spots.h"
#include "framework/net/patches_downloader.h"
#include "framework/net/web_statistics.h"
#include "framework/screens/rooted_screen.h"
#include "framework/screens/screen_control.h"
#include "framework/screens/screen_system.h"
#include "game/app/data_folder.h"
#include "game/app/game_basic_screen.h"
#include "game/app/game_screen_system.h"
#include "game/app/message_box_screen.h"
#include "game/app/session_control.h"
#include "game/app/session_controller.h"
#include "game/core/campaign_player.h"
#include "game/core/data_folders.h"
#include "game/core/profile.h"
#include "game/core/profiles_store.h"
#include "game/core/safe_save.h"
#include "game/core/session.h"
#include "game/core/session_settings.h"
#include "platform/files.h"
#include "platform/messagebox.h"
#include "platform/text.h"
#include "platform/window.h"

namespace ostra::varnwick {

namespace {

using lark::ConfigValueReadOnly;

// The game's frame period default: registered before the application layer's own, so a
// configuration without the key gets 0.02 s.
ConfigValueReadOnly<float> g_dt("app/@dt", 0.02f);
ConfigValueReadOnly<std::string> g_data_path("data/@path", "Data/");
ConfigValueReadOnly<int> g_lx("screen/@lx", 800);
ConfigValueReadOnly<int> g_ly("screen/@ly", 600);
ConfigValueReadOnly<std::string> g_playlist("data/@music_playlist", "Data/Music/playlist.txt");
ConfigValueReadOnly<float> g_fade_in("music/@music_fadein_speed", 0.006f);
ConfigValueReadOnly<float> g_fade_out("music/@music_fadeout_speed", 0.006f);
ConfigValueReadOnly<std::string> g_profiles("saves/@profiles", "saves/profiles.dat");
ConfigValueReadOnly<bool> g_check_updates("game/@check_updates", true);
lark::UserConfigValueReadOnly<int> g_sound_volume("sound/@volume", 50);
lark::UserConfigValueReadOnly<int> g_music_volume("music/@volume", 50);
lark::UserConfigValueReadOnly<bool> g_full_screen("screen/@full_screen", false);
// Read and written where it is used; registered here so that a missing key gets its default.
lark::UserConfigValue<bool> g_acceleration("screen/@acceleration_3d", true);

// The game's data files the installation ships and the game goes on without, on defaults.
ostra::LogChannel app_warnings("Varnwick.GameApp", ostra::kLogWarningFlag, 0);

// The publisher file among the game's files.
constexpr char kPublisherFile[] = "publisher/app.xml";

// The error notice's skin root; its language texts tell the player what went wrong and what the
// answer does.
constexpr char kErrorNotice[] = "root/global-error-screen";

// The screen the error notice's answer leaves on top: close_all_screens closes the modal screens
// on top and then the normal screen under them, which uncovers the one below. Null when none is
// left, and the game ends.
const screens::Screen* screen_after_error(const screens::ScreenSystem& system) {
    const std::vector<screens::ScreenSystem::ScreenPtr>& stack = system.stack();
    std::size_t top = stack.size();
    while (top > 0 && stack[top - 1]->is_modal())
        --top;
    return top > 1 ? stack[top - 2].get() : nullptr;
}

// The language text at the path, its escapes expanded (the box shows what it is given as it
// is), with "%file%" replaced by the file's name as it is; empty when the texts have none.
std::wstring notice_text(const std::string& path, const std::string& file = std::string()) {
    if (!lark::Skin::text_exists(path))
        return std::wstring();
    std::wstring text = lark::expand_text_escapes(lark::Skin::text(path));
    const std::wstring marker = L"%file%";
    if (const std::size_t at = text.find(marker); at != std::wstring::npos)
        text.replace(at, marker.size(), platform::wide_from_utf8(file));
    return text;
}

}  // namespace

GameApp::GameApp(gui::ScreenTable screens)
    : screen_table_(std::move(screens)), music_(std::make_unique<lark::MusicPlayer>()) {
    mCompanyName = kCompanyName;
    mProductName = kProductName;
    mTitle = L"Varnwick";
    mRegKey = mCompanyName + "\\" + mProductName;
    set_config_name(kConfigName);
    set_user_config_folder(platform::user_config_folder() + "/" + kUserFolderName + "/");
    set_user_cache_folder(platform::user_cache_folder() + "/" + kUserFolderName + "/");
    // Presses on a screen that names a heat-map location become heat-map events of the web
    // statistics, which keep them queued until a started service sends them.
    lark::ScreenControl::set_heatmap_sender(
        [](const std::string& group, const std::string& location, int x, int y) {
            lark::WebStatistics::instance().heatmap(group, location, x, y);
        });
    // A player's file that cannot be saved (a full disk) is told as a home that takes no files is,
    // and the game goes on: what the files held before stays as it was.
    core::set_save_failure_handler(
        [this](const core::SaveFailure& failure) { tell_nothing_kept_(failure.folder, failure.reason); });
}

GameApp::~GameApp() {
    core::set_save_failure_handler(nullptr);
    lark::ScreenControl::set_heatmap_sender({});
    if (lark::ScreenSystemHook* hook = screen_system())
        hook->clear();
    lark::Skin::destroy_language_skin();
    lark::Skin::destroy_common_skin();
    music_->stop();
    screens_ = nullptr;
}

void GameApp::on_configuration_loaded() {
    core::settings::set_user_folder(lark::product_path());
    gui::set_data_folder(g_data_path.value());
    load_properties();
    // The game's files hold its publisher file; without it the application layer reads (or makes)
    // the per-user copy, whose language and publisher then hold.
    const std::string own = mProgramFolder + kPublisherFile;
    if (const std::string used = lark::publisher_file_path(mProgramFolder); used != own) {
        const std::string text = "The publisher file " + own + " is missing: " + used +
                                 " is used instead (language \"" + language() + "\", publisher \"" +
                                 publisher() + "\").";
        app_warnings.record() << text << std::endl;
        std::fprintf(stderr, "Varnwick: %s\n", text.c_str());
    }
}

void GameApp::load_properties() {
    const std::string& folder = gui::game_data_folder();
    set_language_properties_file(folder + "properties_" + language() + ".xml");
    set_properties_file(folder + "properties.xml");
}

void GameApp::Init() {
    mWidth = 800;
    mHeight = 600;
    lark::App::Init();
    if (!IsInitialised())
        return;

    // Without its data the game can show nothing: the run ends here, before the window shows,
    // with a message naming what is missing. The common property file holds what every working
    // day is played with (the customers' patience), the language's one where every screen's
    // controls stand; the respect levels price every shop's goods.
    const std::string data = g_data_path.value();
    lark::require_data_files(
        data, {data + "/skin_" + language() + ".xml", data + "/common_skin.xml", data + language() + ".xml",
               "data/resources.xml", gui::game_data_folder() + "properties.xml",
               gui::game_data_folder() + "properties_" + language() + ".xml",
               core::levels_dir() + "/respects.xml"});

    // The registered default of "screen/@acceleration_3d" (true) holds when the key is absent.
    const bool acceleration = lark::ConfigRegistry::user().get_bool("screen/@acceleration_3d", true);
    const bool windowed = !g_full_screen.value();
    if (mMainWindow)
        SwitchScreenMode(windowed, acceleration, false);
    else
        mWindowedRequested = windowed;

    lark::Skin::set_language(language().c_str());
    lark::Skin::set_language_skin_file((data + "/skin_" + language() + ".xml").c_str());
    lark::Skin::set_data_folder(data.c_str());
    lark::Skin::set_texts_file((data + language() + ".xml").c_str());
    lark::Skin::set_resources_file("data/resources.xml");
    lark::Skin::set_screen_size(g_lx.value(), g_ly.value());
    lark::Skin::create_language_skin(GetResourceManager());
    lark::Skin::set_common_skin_file((data + "/common_skin.xml").c_str());
    lark::Skin::create_common_skin(GetResourceManager());

    SetSfxVolume(g_sound_volume.value() / 100.0);
    SetMusicVolume(g_music_volume.value() / 100.0);

    music_->load_playlist(g_playlist.value());
    music_->set_fade_in_speed(g_fade_in.value());
    music_->set_fade_out_speed(g_fade_out.value());
    music_->set_order(lark::MusicPlayer::kInFileOrder);
    music_->play();

    // The product name stays the title when the texts have none (never the text's key).
    if (lark::Skin::text_exists("root/application-title")) {
        const std::wstring title = lark::Skin::text("root/application-title");
        if (!title.empty())
            mTitle = title;
    }
    if (mMainWindow)
        SetWindowTextW(mMainWindow, mTitle.c_str());

    // A per-user folder that takes no files keeps nothing of the session: the player hears it
    // once, at the start, instead of finding the progress gone later.
    const std::string folder = lark::product_path();
    if (const std::string problem = lark::folder_write_problem(folder); !problem.empty())
        tell_nothing_kept_(folder, problem);
    // The player's files found damaged or missing, and what was used instead: told once, before
    // the first screen.
    const std::shared_ptr<gui::SessionControl> controller =
        screens_ ? screens_->get_session_controller() : nullptr;
    if (core::Session* session = controller ? controller->session() : nullptr;
        session && !session->load_problems().empty()) {
        std::string text;
        for (const std::string& problem : session->load_problems())
            text += (text.empty() ? "" : "\n") + problem;
        ShowMessageBox(text, mProductName, MB_OK | MB_ICONWARNING);
    }

    if (g_check_updates.value()) {
        std::string address;
        if (lark::Skin* common = lark::Skin::common_skin())
            address = common->string_attribute("root/common/patches_url", "url", kPatchListAddress);
        lark::patches::Environment environment;
        environment.user_folder = lark::product_path();
        environment.product = mProductName;
        // Destroyed at the end of the block: waits for the check, which its time-outs bound.
        lark::patches::PatchesDownloader check(address, publisher(), "ne", language(), environment);
    }
}

std::unique_ptr<lark::ScreenSystemHook> GameApp::create_screen_system() {
    profiles_ = std::make_unique<core::ProfilesStore>(lark::user_path(g_profiles.value()));
    auto screens =
        std::make_unique<gui::ScreenSystem>(GetWidgetManager(), GetResourceManager(), this, screen_table_);
    screens->install_session_controllers(gui::make_single_session_controllers(*screens, *profiles_));
    screens_ = screens.get();
    return lark::make_screen_system_hook(*this, std::move(screens));
}

bool GameApp::UpdateApp() {
    try {
        lark::App::UpdateApp();
        music_->update();
        // A save the frame started in the background is on the disk before the next frame, so
        // that what the frame showed as done is done.
        if (profiles_)
            profiles_->finish_saves();
        return true;
    } catch (const std::exception& error) {
        if (!screens_)
            throw;
        on_update_error_(error);
        return true;
    }
}

bool GameApp::DoUpdateFrames() {
    try {
        return lark::App::DoUpdateFrames();
    } catch (const std::exception& error) {
        if (!screens_)
            throw;
        on_update_error_(error);
        return true;
    }
}

void GameApp::on_update_error_(const std::exception& error) {
    // The notice on the screen answers every error until its OK: one that comes meanwhile (from
    // the session, or from a screen beneath the notice) is logged once, and no second notice
    // piles onto the first.
    if (error_notice_shown_()) {
        if (errors_under_notice_.insert(error.what()).second)
            ostra::anonymous_log0.record()
                << "Error while the error notice is shown: " << error.what() << std::endl;
        return;
    }
    errors_under_notice_.clear();
    const auto* file_error = dynamic_cast<const ostra::DataFileError*>(&error);
    failed_file_ = file_error ? file_error->file() : std::string();
    failed_file_missing_ = file_error && file_error->missing();
    // The skins' files go with any other text: a missing entry names its path, not its file.
    last_error_ = error.what();
    if (!file_error)
        last_error_ += " (skins " + lark::Skin::language_skin_file() + ", " + lark::Skin::common_skin_file() +
                       "; resources " + lark::Skin::resources_file() + ")";
    ostra::anonymous_log0.record() << "Error during the update: " << last_error_ << std::endl;
    std::fprintf(stderr, "Varnwick: error during the update: %s\n", last_error_.c_str());
    set_aside_failed_screens_();
    show_global_error();
}

void GameApp::set_aside_failed_screens_() {
    // What the notice's answer closes (close_all_screens) stops now: the modal screens on top and
    // the normal screen under them are hidden and no longer step, so that the failure does not
    // come again at every step while the notice waits for its answer.
    std::vector<screens::ScreenSystem::ScreenPtr> failed;
    for (auto entry = screens_->stack().rbegin(); entry != screens_->stack().rend(); ++entry) {
        if (*entry)
            failed.push_back(*entry);
        if (*entry && !(*entry)->is_modal())
            break;
    }
    for (const screens::ScreenSystem::ScreenPtr& screen : failed) {
        try {
            screens_->set_aside(*screen);
        } catch (const std::exception& error) {
            ostra::anonymous_log0.record()
                << "A screen that failed does not stop cleanly: " << error.what() << std::endl;
        }
    }
}

bool GameApp::error_notice_shown_() const {
    const std::shared_ptr<gui::BasicScreen> notice = error_notice_.lock();
    if (!notice)
        return false;
    const std::vector<screens::ScreenSystem::ScreenPtr> stack = screens_->pending_stack();
    return std::find(stack.begin(), stack.end(), notice) != stack.end();
}

std::wstring GameApp::error_notice_text() const {
    return notice_words_(screens_ ? screen_after_error(*screens_) != nullptr : false);
}

std::wstring GameApp::notice_words_(bool game_goes_on) const {
    // What went wrong: the file missing, where the texts say so; else the notice's own text.
    std::wstring text;
    if (!failed_file_.empty())
        text = notice_text(
            std::string(kErrorNotice) + (failed_file_missing_ ? "/missing-file" : "/damaged-file"),
            failed_file_);
    if (text.empty())
        text = notice_text(std::string(kErrorNotice) + "/text");
    // What the answer does: back to the screen below, by the last part of its skin root, or the end.
    std::wstring next;
    if (const screens::Screen* below = game_goes_on ? screen_after_error(*screens_) : nullptr) {
        if (const auto* rooted = dynamic_cast<const lark::RootedScreen*>(below)) {
            const std::string& root = rooted->skin_path();
            next = notice_text(std::string(kErrorNotice) + "/back-to/" +
                               root.substr(root.find_last_of('/') + 1));
        }
        if (next.empty())
            next = notice_text(std::string(kErrorNotice) + "/back");
    } else {
        next = notice_text(std::string(kErrorNotice) + "/end");
    }
    return next.empty() ? text : text.empty() ? next : text + L" " + next;
}

bool GameApp::HandleUnknownParam(const std::string& name, const std::string& value) {
    if (name == "--headless")
        return true;
    // The command line's parser splits a word at its first "=": a file name may hold one.
    const std::string whole = value.empty() ? name : name + "=" + value;
    for (const std::string& word : own_parameters_)
        if (name == word || whole == word)
            return true;
    return lark::App::HandleUnknownParam(name, value);
}

void GameApp::OnGotFocus() {
    lark::App::OnGotFocus();
    if (screens_)
        screens_->set_app_active(true);
}

void GameApp::OnLostFocus() {
    lark::App::OnLostFocus();
    if (screens_)
        screens_->set_app_active(false);
}

bool GameApp::should_quit() const {
    return screens_ && screens_->is_started() && screens_->stack_empty() && screens_->nothing_pending();
}

void GameApp::show_global_error() {
    const std::shared_ptr<gui::SessionControl>& controller = screens_->get_session_controller();
    if (core::Session* session = controller ? controller->session() : nullptr) {
        core::ProfilePtr profile = session->profile();
        if (profile && profile->in_transaction<core::CampaignPlayer>())
            profile->rollback_transaction<core::CampaignPlayer>();
        // The hints the failed screen asked for would come over the notice; its answer closes
        // that screen anyway.
        session->tutorial_manager().clear_actions();
    }
    try {
        auto box =
            screens_->screen_table().message_box(*screens_, kErrorNotice, gui::MessageBoxScreen::kOk,
                                                 error_notice_text(), [this](int) { close_all_screens(); });
        error_notice_ = box;
        gui::push_modal_screen(*screens_, box);
    } catch (const std::exception& error) {
        // Without a usable notice (its own font or picture may be what is missing) the game cannot
        // go on: the system's box tells the player in the notice's words, where the texts have
        // them, and the run ends.
        ostra::anonymous_log0.record() << "The error notice cannot be shown: " << error.what() << std::endl;
        const std::wstring words = notice_words_(false);
        ShowMessageBoxW(words.empty() ? platform::wide_from_utf8(last_error_) : words,
                        platform::wide_from_utf8(mProductName), MB_OK | MB_ICONERROR);
        ended_by_failure_ = true;
        screens_->clear();
        Shutdown();
    }
}

void GameApp::abandon_start() {
    DiscardDemo();
    if (profiles_)
        profiles_->skip_save_at_end();
    const std::shared_ptr<gui::SessionControl> controller =
        screens_ ? screens_->get_session_controller() : nullptr;
    if (core::Session* session = controller ? controller->session() : nullptr)
        session->skip_results_save_at_end();
}

void GameApp::tell_nothing_kept_(const std::string& folder, const std::string& reason) {
    if (std::exchange(nothing_kept_told_, true))
        return;
    ostra::anonymous_log0.record() << "The per-user folder " << folder << " cannot be written: " << reason
                                   << std::endl;
    ShowMessageBox(
        mProductName + " cannot keep anything in " + folder + " (" + reason +
            "): the players, their progress and the settings of this session are lost when it ends.",
        mProductName, MB_OK | MB_ICONWARNING);
}

void GameApp::close_all_screens() {
    while (!screens_->stack_empty() && screens_->top_screen()->is_modal())
        screens_->close_top_now();
    if (!screens_->stack_empty())
        screens_->close_top();
}

void GameApp::switch_screen_mode(bool windowed, bool acceleration) {
    if (windowed != mWindowedRequested || !acceleration)
        SwitchScreenMode(windowed, acceleration, false);
}

void GameApp::enable_custom_cursors(bool on) {
    EnableCustomCursorImage(on);
}

}  // namespace ostra::varnwick
