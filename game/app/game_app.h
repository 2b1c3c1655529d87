// The game's application object: the maker's application layer with the game's identity
// (product.h: company "Ostravel42", product "Varnwick", version "1.019", configuration
// "Varnwick"), its start-up steps, its screen system, its music player and its recovery from
// errors: an exception thrown during an update rolls back the logged-in profile's open campaign
// transaction and opens the "root/global-error-screen" notice, whose answer closes the dialogs
// and the screen on top. A per-user folder that takes no files, found at the start or by a save
// of the player's files that fails (a full disk), is told to the player once, and the game goes
// on; so are the player's files found damaged or lost at the start, with what was used instead.
// The program ends when the last screen closes. Its screens are those of the screen table its
// creator gives it: the screen system keeps the table, and the session controllers are built over
// that system when the application makes it.
//
//     ostra::varnwick::GameApp app(gui::program_screen_table());
//     app.Init(); app.MakeWindow(); app.Start();
//
// Main thread only; the patch check runs on its own thread while Init waits for it (bounded by
// the transfer's time-outs).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/app/App.h"
#include "game/app/app_services.h"
#include "game/app/product.h"
#include "game/app/screen_table.h"

namespace ostra::lark {
class MusicPlayer;
}
namespace ostra::varnwick::core {
class ProfilesStore;
}

namespace ostra::varnwick {

namespace gui {
class BasicScreen;
class ScreenSystem;
}  // namespace gui

class GameApp : public lark::App, public AppServices {
public:
    // The screen system it makes opens the screens of `screens`.
    explicit GameApp(gui::ScreenTable screens);
    ~GameApp() override;

    void Init() override;
    bool UpdateApp() override;
    // The update steps; an error thrown by a screen, the session or the simulation opens the
    // error notice instead of leaving the loop.
    bool DoUpdateFrames() override;
    std::unique_ptr<lark::ScreenSystemHook> create_screen_system() override;
    bool should_shut_down() override { return should_quit(); }
    void OnGotFocus() override;
    void OnLostFocus() override;
    // The per-user and data folders, the property files; a publisher file missing among the game's
    // files is named in the log and on the standard error with the one used instead.
    void on_configuration_loaded() override;
    // Accepts "--headless" and the words the program entry took for itself (accept_parameter).
    bool HandleUnknownParam(const std::string& name, const std::string& value) override;
    void accept_parameter(const std::string& word) { own_parameters_.push_back(word); }

    // True once the session started and no screen is left or pending.
    bool should_quit() const;
    // Language and common property files of the data folder.
    void load_properties();
    // The error notice (after rolling back an open campaign transaction).
    void show_global_error();
    // The notice's answer: closes the modal screens at once, then queues the close of the top.
    void close_all_screens();

    gui::ScreenSystem* game_screens() const noexcept { return screens_; }
    core::ProfilesStore* profiles() const noexcept { return profiles_.get(); }
    lark::App& application() noexcept override { return *this; }
    lark::MusicPlayer& music() noexcept override { return *music_; }
    const std::string& product_version() const noexcept override { return product_version_; }
    bool windowed() const noexcept override { return mWindowedRequested; }
    // Switches the screen mode only when the flags differ from the current ones.
    void switch_screen_mode(bool windowed, bool acceleration) override;
    void enable_custom_cursors(bool on) override;

    // The message of the last error the update turned into the notice ("" when none).
    const std::string& last_error() const noexcept { return last_error_; }
    // The notice's text for the last error: what went wrong (the game's file missing or not
    // loading, naming it, else the notice's own text) and what its answer does (back to the screen below the
    // one the error closes, by that screen's name in the notice's texts; or the end of the game), each where
    // the language texts hold it.
    std::wstring error_notice_text() const;
    // True when the run ended because an error left the game unable to go on (not even its
    // error notice could be shown).
    bool ended_by_failure() const noexcept { return ended_by_failure_; }
    // The start failed (no window, data missing): the end of the application leaves the player's
    // files as they were. The profiles and the best results are not saved again (their previous
    // copies stay those of the last session), and no demo of the run is written.
    void abandon_start();

private:
    void on_update_error_(const std::exception& error);
    // Tells the player, the first time only, that the folder takes no files for the system's
    // reason and what of the session is then lost; logged each time it is told.
    void tell_nothing_kept_(const std::string& folder, const std::string& reason);
    void set_aside_failed_screens_();
    // The notice's words: what went wrong and what OK does (back to the screen below the ones
    // the error closes when the game goes on, else the end of the game).
    std::wstring notice_words_(bool game_goes_on) const;
    // True while the error notice is on the stack or about to be pushed.
    bool error_notice_shown_() const;

    gui::ScreenTable screen_table_;
    std::unique_ptr<core::ProfilesStore> profiles_;
    std::unique_ptr<lark::MusicPlayer> music_;
    gui::ScreenSystem* screens_ = nullptr;
    std::string last_error_;
    std::string failed_file_;           // the data file the last error names, "" when none
    bool failed_file_missing_ = false;  // that file is missing (else it does not load)
    std::weak_ptr<gui::BasicScreen> error_notice_;
    std::set<std::string> errors_under_notice_;  // errors logged while the notice is shown
    bool ended_by_failure_ = false;
    bool nothing_kept_told_ = false;  // the player heard that the per-user folder takes no files
    std::string product_version_ = kProductVersion;
    std::vector<std::string> own_parameters_;
};

}  // namespace ostra::varnwick
