// The maker's application layer over the engine's application object: the publisher file, the
// per-user folder, the frame period, the subclassed window procedure with its developer keys,
// the fit of the window into the work area and the low-activity mode of an inactive window.
//
//     class Game : public ostra::lark::App { ... };
//     Game game; game.Init(); game.MakeWindow(); game.Start();
#pragma once

#include "engine/app/LarkAppBase.h"
#include "framework/gui/visual_holders.h"

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ostra::resources {
class GroupResourceManager;
}

namespace ostra::lark {

class PropertyManagerSelecter;
class DemoValueStore;
class ResourceManager;

// What the application needs of the screen system that runs the screens: one calculation per
// update step, every window message, the notice that the window was made again, and clearing at
// teardown. The screen system implements it; the game's class makes it in create_screen_system.
class ScreenSystemHook {
public:
    virtual ~ScreenSystemHook() = default;
    // Queued screen commands, then every visible screen's calculation.
    virtual void calculate() = 0;
    // Every message the window procedure sees, after the engine has handled it.
    virtual void window_message(UINT message, WPARAM w_param, LPARAM l_param) = 0;
    // The main window was made again (mode switch): base screens rebuild what they keep of it.
    virtual void window_recreated() = 0;
    // Drops every screen and pending command without screen callbacks.
    virtual void clear() = 0;
};

// The application's resource registry as the group resource manager the maker's layer made;
// null without an application or before Init.
resources::GroupResourceManager* group_resource_manager();

// Whole milliseconds of a frame period in seconds, rounded; never below 1.
std::int64_t frame_period_ms(double dt_seconds);

// The publisher file: element "app" with "language" (default "en") and "publisher" (default
// "ostravel42"). A missing file is created; missing attributes are added and the file is saved
// again; a file that has both is only read. Values already set (non-empty) are kept. False when
// the file cannot be read or written; the defaults then hold for the values still unset. A damaged
// file is not written over, and `problem` (when given) tells what is wrong with it and where.
bool read_publisher_file(const std::string& path, std::string& language, std::string& publisher,
                         std::string* problem = nullptr);

// The publisher file's path: "publisher/app.xml" beside the program when it is there, else the
// same name in the per-user data folder (nothing is ever made beside the program).
std::string publisher_file_path(const std::string& program_folder);

// The largest whole factor n >= 1 by which the client area of a window (its outer rectangle
// `outer` around `client`) can grow with its frame still fitting into the work area; 1 when even
// the window as it is does not fit.
int whole_scale_to_fit(const RECT& work, const RECT& outer, const RECT& client);

// Throws std::runtime_error naming the first of the files (paths as the game opens them,
// pack-aware) that is missing or is not a well-formed XML document, with its full path and the
// reason; the message names the data folder itself when that is missing. Nothing when all are
// there and whole.
void require_data_files(const std::string& data_folder, const std::vector<std::string>& files);

// The outer rectangle that fits a window into the work area, keeping its client aspect ratio,
// centred.
RECT fit_to_work_area(const RECT& work, const RECT& outer, const RECT& client);

// The stored window position: key "Software\Ostravel42\CommonParam\AppPos\widescreen" or
// "...\3x4", default value "left; top". Positions far off the screen are refused.
std::string window_position_key(bool wide);
bool parse_window_position(const std::string& text, int width, int height, int* x, int* y);
bool storable_window_position(const RECT& outer);
void store_window_position(HWND window, bool wide);
void restore_window_position(HWND window, bool wide);

class App : public Lark::LarkAppBase {
public:
    App();
    ~App() override;

    void Init() override;
    void MakeWindow() override;
    // The start is over: the user configuration is saved (keys it lacked written with their
    // defaults), and the end saves it and the resource groups' load times ("grm.dat") again. A
    // start that fails before writes neither.
    void BeginRun() override;
    bool UpdateApp() override;
    using Lark::LarkAppBase::SwitchScreenMode;
    void SwitchScreenMode(bool windowed, bool three_d, bool force) override;
    // A group resource manager with four workers, started from user_path("grm.dat") with the
    // shipped "data/grm.dat" as fallback (or from the shipped one alone with "app/@grm_create").
    void CreateResourceManager() override;
    // The 3D-animation and sound loaders, the path localizer of the language, then the engine's
    // image and font loaders.
    void RegisterResourceLoaders() override;

    // Makes the screen system during Init; none by default (the game's class makes its own).
    virtual std::unique_ptr<ScreenSystemHook> create_screen_system() { return nullptr; }
    ScreenSystemHook* screen_system() const { return screen_system_.get(); }
    // The maker's resource manager (loading-bar counters, language-local sounds and images),
    // installed by the constructor as the engine's resource manager, which owns it.
    ResourceManager* resource_manager() const { return resource_manager_; }
    // Application steps per second, measured over the last interval.
    float frames_per_second() const { return frames_per_second_; }
    void set_properties_file(const std::string& path) { properties_file_ = path; }
    void set_language_properties_file(const std::string& path) { language_properties_file_ = path; }
    const std::string& properties_file() const { return properties_file_; }
    const std::string& language_properties_file() const { return language_properties_file_; }
    // Keeps the property files in memory only, as those the program may not write are kept: set
    // before Init for files that belong to an installation, which a run must leave as installed
    // even where its user could write them.
    void keep_property_files_in_memory() { property_files_in_memory_ = true; }

    // Asked when the window is told to close; false keeps it open.
    virtual bool check_close() { return true; }
    // Asked after every application step; true shuts the engine down.
    virtual bool should_shut_down() { return false; }
    // Called once the configuration files are loaded.
    virtual void on_configuration_loaded() {}
    // The process-wide property-manager selecter Init publishes (when none is published yet).
    virtual boost::shared_ptr<PropertyManagerSelecter> create_property_manager_selecter();

    // The frame period in seconds and the step discipline; used by Init.
    void set_frame_period(double dt_seconds, bool fixed);
    void set_config_name(const std::string& name) { config_name_ = name; }
    std::int64_t step_time_ms() const { return step_ms_; }
    const std::string& language() const;
    const std::string& publisher() const { return publisher_; }
    // The configuration files: the application's ("config/<name>.cfg.xml" beside the program,
    // only read), the user's (read and saved) and the user's sample beside the program (read
    // when the user has none yet).
    std::string application_config_path() const;
    std::string fallback_user_config_path() const;
    std::string user_config_path() const;
    // Writes the user configuration to its file now, as a new file that replaces the old one in
    // one step, so that a kill right after keeps what was set (a failure is logged); nothing
    // before the configuration was loaded. The file is written again at the end of a run that
    // began (BeginRun).
    void save_user_configuration() const;
    // The folder the user configuration is kept in (ending in "/"); by default "config/" in the
    // per-user product folder. The user configuration kept there before is still read when the
    // new folder holds none yet.
    void set_user_config_folder(const std::string& folder) { user_config_folder_ = folder; }
    // The folder of what the application keeps only to go faster and can make again (ending in
    // "/"): the sounds converted for playing go to its "sounds/". By default "cached/" in the
    // per-user product folder holds them.
    void set_user_cache_folder(const std::string& folder) { user_cache_folder_ = folder; }

    // One application step: the engine's current step becomes the step length.
    void step();
    bool DoUpdateFrames() override;
    // The developer keys; true when the key was one of them.
    bool developer_key(int key, bool ctrl);
    // F9: opens or closes the developer property window.
    void toggle_property_window();
    // Centres the window in the desktop work area. Where it fits, its picture is shown at the
    // largest whole multiple of the client area that fits (platform::set_window_scale; the user
    // may resize it from there); else it is shrunk to fit with its client aspect kept.
    void fit_window_to_work_area();

    static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param);

private:
    void load_configuration_();
    // The user configuration's place in the per-user product folder.
    std::string product_user_config_path_() const;
    // A user configuration file that does not read whole: renamed "<file>.damaged", so that the
    // next save does not replace what the player may still want of it, and told in the log and on
    // the standard error with the reason.
    void keep_damaged_configuration_(const std::string& path, const std::string& problem);
    void install_hooks_();
    void remove_hooks_();

    std::unique_ptr<ScreenSystemHook> screen_system_;
    ResourceManager* resource_manager_ = nullptr;
    std::unique_ptr<DemoValueStore> demo_values_;
    LarkVisualHoldersManager visual_holders_;
    std::int32_t group_start_flag_ = 0;
    bool frame_period_set_ = false;
    std::string properties_file_ = "xml/properties.xml";
    std::string language_properties_file_;
    bool property_files_in_memory_ = false;
    float frames_per_second_ = 0;
    int frame_count_ = 0;
    DWORD frame_interval_start_ = 0;

    WNDPROC previous_procedure_ = nullptr;
    // Runs step once per engine update step from inside the widget manager.
    std::unique_ptr<Lark::Widget> step_widget_;
    // Start of the current inactive stretch (tick count); counting only while inactive.
    DWORD inactive_since_ = 0;
    bool inactive_counting_ = false;
    std::int64_t step_ms_ = 10;
    double dt_ = 0.032;
    bool fixed_step_ = false;
    bool configuration_loaded_ = false;
    std::string config_name_ = "config";
    std::string user_config_folder_;
    std::string user_cache_folder_;
    std::string publisher_;
    std::string language_;
};

}  // namespace ostra::lark
