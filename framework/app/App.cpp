/*
 * Builds the game's application layer on the engine's LarkAppBase. The constructor installs
 * process-wide hooks through which skins, 3D animations and demo values reach the running
 * application, and the destructor takes them down again. Init loads the publisher file and the
 * configurations before the engine's own Init, since paths, language and frame period depend on
 * them. After that a widget calls step() from the engine's update pass, and a window procedure
 * placed before the engine's handles closing and developer keys. The user's configuration is saved
 * only once the run has begun.
 */
#include "framework/app/App.h"

#include "base/foundation/log.h"
#include "base/foundation/profiler.h"
#include "base/pak/PakInterface.h"
#include "base/properties/config_registry.h"
#include "base/properties/config_value.h"
#include "base/properties/language_text.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "base/resources/group_resource_manager.h"
#include "base/util/Utilities.h"
#include "engine/app/DemoHooks.h"
#include "engine/d3d/RTImage.h"
#include "engine/media/DSoundManager.h"
#include "engine/media/VideoImage.h"
#include "engine/media/resource_sound.h"
#include "engine/media/sounds.h"
#include "engine/resources/ResourceHooks.h"
#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/loader.h"
#include "framework/a3d/material.h"
#include "framework/a3d/resource_a3d.h"
#include "framework/a3d/sound_service.h"
#include "framework/a3d/texture_cache.h"
#include "framework/app/paths.h"
#include "framework/app/utils.h"
#include "framework/gui/property_wnd.h"
#include "framework/gui/property_wnd_info_holder.h"
#include "framework/gui/resource_manager.h"
#include "framework/gui/skin.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/threads.h"
#include "platform/time.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pugixml.hpp>
#include <stdexcept>

namespace ostra::lark {

// Adding 0.5 before the cast rounds to the nearest millisecond: 0.032 s gives 32.5 and so 32. A
// period of 0.0004 s gives 0.9, which is cut to 0 and raised to 1, so that a tiny period does not
// become a step of no length.
std::int64_t frame_period_ms(double dt_seconds) {
    std::int64_t ms = static_cast<std::int64_t>(dt_seconds * 1000 + 0.5);
    return ms == 0 ? 1 : ms;
}

// A file beside the program wins; otherwise the path in the user's data folder is returned whether
// or not it exists, and read_publisher_file creates it. The program folder must end in a slash,
// because the rest is simply appended. A failed existence check counts as absent.
std::string publisher_file_path(const std::string& program_folder) {
    std::string local = program_folder + "publisher/app.xml";
    std::error_code ignored;
    if (std::filesystem::exists(platform::resolve_path(local), ignored))
        return local;
    return platform::user_data_folder() + "/Ostravel42/publisher/app.xml";
}

// Fills only the strings that come in empty, so values set by the caller win, and with both given
// the disk is not touched. False means the file could not be created, parsed or saved; only a
// parse error sets the problem text, which lets the caller tell damage from a folder that cannot
// be written.
bool read_publisher_file(const std::string& path, std::string& language, std::string& publisher,
                         std::string* problem) {
    if (!language.empty() && !publisher.empty())
        return true;
    // Whatever the file cannot give, the defaults give: an empty language would leave the game
    // without its language's files, an empty publisher would move the player's folder elsewhere.
    const auto take_defaults = [&language, &publisher] {
        if (language.empty())
            language = "en";
        if (publisher.empty())
            publisher = "ostravel42";
    };
    std::error_code ignored;
    std::size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos)
        std::filesystem::create_directories(platform::resolve_path(path.substr(0, cut)), ignored);
    // The file's path is resolved after its folder has been made and the cache emptied, so that an
    // answer from before the folder existed is not used again.
    platform::clear_path_cache();
    std::string real = platform::resolve_path(path);
    if (!std::filesystem::exists(real, ignored)) {
        pugi::xml_document empty;
        empty.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
        if (!empty.save_file(real.c_str())) {
            // A home that cannot be written: the defaults hold for this run.
            take_defaults();
            return false;
        }
    }
    // The whole file is kept in memory because a parse error gives only a byte offset, and the
    // line number for the message is counted from these bytes.
    std::string bytes;
    if (std::FILE* file = std::fopen(real.c_str(), "rb")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            bytes.append(chunk, n);
        std::fclose(file);
    }
    pugi::xml_document doc;
    // A document of just the declaration, as written above, is an empty but valid file.
    pugi::xml_parse_result loaded = doc.load_buffer(bytes.data(), bytes.size());
    if (!loaded && loaded.status != pugi::status_no_document_element) {
        // A damaged file is left as it is, for whoever made it to mend; the defaults hold.
        if (problem) {
            const std::size_t at =
                std::min(bytes.size(), static_cast<std::size_t>(std::max<std::ptrdiff_t>(0, loaded.offset)));
            const auto line =
                1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at), '\n');
            *problem = std::string(loaded.description()) + " at line " + std::to_string(line);
        }
        take_defaults();
        return false;
    }
    // At least one of the two strings is empty here, so take() runs at least once. A newly added
    // app element has no attributes, so that call marks the document for saving.
    pugi::xml_node app = doc.child("app");
    if (!app)
        app = doc.append_child("app");
    bool added = false;
    // Returns the attribute's text, first adding the attribute with the fallback if it is missing.
    // Each addition sets the flag that decides at the end whether the file is written.
    auto take = [&app, &added](const char* name, const char* fallback) {
        pugi::xml_attribute a = app.attribute(name);
        if (!a) {
            (a = app.append_attribute(name)) = fallback;
            added = true;
        }
        return std::string(a.value());
    };
    if (language.empty())
        language = take("language", "en");
    if (publisher.empty())
        publisher = take("publisher", "ostravel42");
    // A whole file is only read: a shipped one may lie in a folder nobody writes to.
    return !added || doc.save_file(real.c_str());
}

namespace {

// The full path of a file as the game opens it, for messages.
std::string full_path(const std::string& path) {
    // Messages should name the place on disk that was really tried, so the path is resolved, made
    // absolute and rid of "." and ".." parts. If no absolute path can be formed, the path is
    // returned as it came.
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(platform::resolve_path(path), ignored);
    return absolute.empty() ? path : absolute.lexically_normal().string();
}

// The reason a data file cannot be used, or "" when it reads as a whole XML document.
std::string data_file_problem(const std::string& path) {
    // The result continues the sentence that require_data_files begins with the file's name. An
    // empty file counts as damaged too, because the parser reports that it has no document
    // element.
    packlib::PakFile* file = packlib::pak_fopen(path.c_str(), "rb");
    if (!file)
        return "is missing";
    std::string bytes;
    char chunk[65536];
    for (std::size_t n; (n = packlib::pak_fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.append(chunk, n);
    packlib::pak_fclose(file);
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.data(), bytes.size());
    if (!parsed)
        return std::string("is damaged (") + parsed.description() + " at byte " +
               std::to_string(parsed.offset) + ")";
    return std::string();
}

}  // namespace

// Returns only if every listed file can be opened and parsed; otherwise it throws for the first
// bad one in list order. When none of the files is found and the folder is missing as well, the
// folder is blamed instead, which tells the player more than the name of one file.
void require_data_files(const std::string& data_folder, const std::vector<std::string>& files) {
    bool any = false;
    for (const std::string& file : files)
        any = any || packlib::pak_file_exists(file.c_str());
    std::error_code ignored;
    if (!any && !std::filesystem::is_directory(platform::resolve_path(data_folder), ignored))
        throw std::runtime_error("The game's data folder " + full_path(data_folder) + " is missing.");
    for (const std::string& file : files) {
        const std::string problem = data_file_problem(file);
        if (!problem.empty())
            throw std::runtime_error("The game's data file " + full_path(file) + " " + problem + ".");
    }
}

// Shrinks a window to the work area while keeping the client's proportions, then centres it. The
// frame keeps its thickness, so only the client part is scaled. With a 1000x700 work area, a
// 1200x900 client and a 16x39 frame, the width is cut to 1000, which gives a height of
// 984*900/1200+39 = 777. That is still too high, so the height becomes 700 and the width
// 661*1200/900+16 = 897, placed at left 51, top 0.
RECT fit_to_work_area(const RECT& work, const RECT& outer, const RECT& client) {
    int ww = work.right - work.left, wh = work.bottom - work.top;
    int ow = outer.right - outer.left, oh = outer.bottom - outer.top;
    int cw = client.right - client.left, ch = client.bottom - client.top;
    int bw = ow - cw, bh = oh - ch;
    // An empty client area has no proportions and would lead to a division by zero, so such a
    // window is only centred.
    if (cw > 0 && ch > 0) {
        if (ow > ww) {
            ow = ww;
            oh = (ww - bw) * ch / cw + bh;
        }
        // Tests the height after a possible cut of the width. Cutting the height only narrows the
        // window further, so the width needs no second look.
        if (oh > wh) {
            oh = wh;
            ow = (wh - bh) * cw / ch + bw;
        }
    }
    RECT r;
    r.left = work.left + (ww - ow) / 2;
    r.top = work.top + (wh - oh) / 2;
    r.right = r.left + ow;
    r.bottom = r.top + oh;
    return r;
}

// Finds the largest whole factor at which the enlarged client plus the unscaled frame fits, and
// gives 1 even when that does not fit. A 640x480 client with a 16x39 frame on a 1920x1040 work
// area gives 2: twice the size needs 1296x999, while three times would need a width of 1936.
int whole_scale_to_fit(const RECT& work, const RECT& outer, const RECT& client) {
    const int cw = client.right - client.left, ch = client.bottom - client.top;
    const int bw = (outer.right - outer.left) - cw, bh = (outer.bottom - outer.top) - ch;
    const int ww = work.right - work.left, wh = work.bottom - work.top;
    // A 0 by 0 client would fit at every factor and the loop below would find no end.
    if (cw <= 0 || ch <= 0)
        return 1;
    int scale = 1;
    while ((scale + 1) * cw + bw <= ww && (scale + 1) * ch + bh <= wh)
        ++scale;
    return scale;
}

// Widescreen and 3x4 windows have separate keys, so a position stored for one shape is not applied
// to the other.
std::string window_position_key(bool wide) {
    return std::string("Software\\Ostravel42\\CommonParam\\AppPos\\") + (wide ? "widescreen" : "3x4");
}

// Part of the window must lie right of and below the origin, and its corner must be under the
// upper limits. A minimised window, which Windows puts near -32000, fails the test and so does not
// replace the last useful position.
bool storable_window_position(const RECT& outer) {
    return outer.left < 5000 && outer.top < 2500 && outer.right > 0 && outer.bottom > 0;
}

// Reads the form that store_window_position writes: for "100; 50" the number 100, one separator
// character, then 50, with the blank before it skipped by the scan. Any single character passes as
// separator. The limits are those of storable_window_position, worked out from the given size, and
// x and y are written only on success.
bool parse_window_position(const std::string& text, int width, int height, int* x, int* y) {
    int px = 0, py = 0;
    char separator = 0;
    if (std::sscanf(text.c_str(), "%d%c%d", &px, &separator, &py) != 3)
        return false;
    if (px >= 5000 || py >= 2500 || px + width <= 0 || py + height <= 0)
        return false;
    *x = px;
    *y = py;
    return true;
}

// The position goes into the key's unnamed default value. Any failure ends the function quietly,
// since a lost window position is no reason to trouble the player.
void store_window_position(HWND window, bool wide) {
    RECT r;
    if (!GetWindowRect(window, &r) || !storable_window_position(r))
        return;
    std::string text = std::to_string(r.left) + "; " + std::to_string(r.top);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, window_position_key(wide).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // The size counts the terminating zero, as the registry expects for REG_SZ data.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

// Moves the window but keeps its present size, since only the corner is stored. A missing key, a
// value of another type, text longer than the buffer or a position outside the limits leaves the
// window where it is.
void restore_window_position(HWND window, bool wide) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, window_position_key(wide).c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return;
    char buffer[256] = {};
    DWORD size = 255, type = 0;  // the last byte stays the terminator whatever the value holds
    LSTATUS status = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(key);
    RECT r;
    if (status != ERROR_SUCCESS || type != REG_SZ || !GetWindowRect(window, &r))
        return;
    int x = 0, y = 0;
    int w = r.right - r.left, h = r.bottom - r.top;
    if (parse_window_position(buffer, w, h, &x, &y))
        SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER);
}

namespace {

// The application layer's configuration keys.
DemoConfigValueReadOnly<float> g_dt("app/@dt", 0.032f);
// Init passes the opposite of this to the engine as mVariableStep, and reads it only if
// set_frame_period has not been called.
DemoConfigValueReadOnly<bool> g_dt_fixed("app/@dt_fixed", false);
ConfigValueReadOnly<bool> g_allow_sleep("app/@allow_sleep", true);
ConfigValueReadOnly<bool> g_use_visual_holders("app/@use_visual_property_holders", false);
DemoConfigValueReadOnly<int> g_mouse_hover_time("app/@mouse_hover_time", -1);
// Takes effect only in windowed mode while the property window is shown; otherwise MakeWindow fits
// the window to the work area.
ConfigValueReadOnly<bool> g_save_window_pos("app/@save_window_pos", false);
ConfigValueReadOnly<bool> g_grm_create("app/@grm_create", false);

// The widget through which the engine's update pass reaches the application step.
class StepWidget : public Lark::Widget {
public:
    explicit StepWidget(App* app) : app_(app) {}
    void Update() override {
        Lark::Widget::Update();
        app_->step();
    }

private:
    // Not owned: the App owns this widget and takes it out of the widget manager before destroying
    // it.
    App* app_;
};

// Sounds of 3D animations through the sound helpers.
class AppSoundService : public a3d::SoundService {
public:
    a3d::LoadedSound load(const std::string& name, bool placeholder) override {
        a3d::LoadedSound loaded;
        int id = acquire_sound(name, placeholder);
        // A negative id means there is no sound. The untouched result then has no keeper, so
        // nothing is released later.
        if (id < 0)
            return loaded;
        loaded.id = id;
        // A shared pointer calls its deleter even when it holds null, so this one serves as a
        // counter only: the sound is released when the last copy of keep goes. Testing keep as a
        // pointer says nothing, since it is null for a loaded sound too.
        loaded.keep = std::shared_ptr<void>(nullptr, [id](void*) { release_sound(id); });
        return loaded;
    }
    int play_instance(int sound_id, bool looping) override { return play_sound_id(sound_id, looping); }
    void stop(int handle) override { stop_sound(handle); }
    void set_position(int handle, double seconds) override {
        seek_sound(handle, static_cast<float>(seconds));
    }
    void fade_in(int handle, double speed) override { fade_in_sound(handle, speed); }
    void fade_out(int handle, bool stop_at_end, double speed) override {
        fade_out_sound(handle, stop_at_end, speed);
    }
    float duration(int sound_id) override { return sound_duration(sound_id); }
    int engine_random() override { return Lark::Random(); }
};

// A video image as the texture of a 3D animation's map.
class MapVideoImage : public a3d::MapVideo {
public:
    explicit MapVideoImage(boost::shared_ptr<Lark::VideoImage> image) : image_(std::move(image)) {}
    void set_time(float seconds) override { image_->SetClock(seconds); }
    float duration() const override { return image_->GetDuration(); }

private:
    boost::shared_ptr<Lark::VideoImage> image_;
};

a3d::OpenedVideo open_map_video(const std::string& path, bool looping, bool alpha_mask) {
    a3d::OpenedVideo opened;
    // Only this copy is lower-cased, for comparing the extension; the video is opened under the
    // path as given. The cast to unsigned char is needed because tolower is undefined for negative
    // values, which bytes beyond ASCII can have.
    std::string lower = path;
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    boost::shared_ptr<Lark::VideoImage> image;
    // The name must be longer than the extension itself. "clip.IVF" takes the VP8 reader, and all
    // other names take the Theora one.
    if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".ivf") == 0)
        image.reset(new Lark::VP8VideoImage());
    else
        image.reset(new Lark::TheoraVideoImage());
    // A video that cannot be opened is logged and gives an empty result, so the exception does not
    // reach the code that loads the animation.
    try {
        image->SetPlayMode(looping ? Lark::VideoImage::kLoop : Lark::VideoImage::kPlayOnce);
        image->SetAlphaMask(alpha_mask);
        image->OpenVideo(path);
    } catch (const std::exception& e) {
        ostra::anonymous_log0.record() << "Cannot open video " << path << ": " << e.what() << std::endl;
        return opened;
    }
    // Both members share one video image: one is the picture for the map, the other the handle
    // that sets its clock and asks its length.
    opened.image = image;
    opened.video = std::make_shared<MapVideoImage>(image);
    return opened;
}

// The demo's value map for configuration values that take part in demos.
class AppDemoValues : public DemoValueStore {
public:
    explicit AppDemoValues(Lark::LarkAppBase& app) : app_(app) {}
    // Without demo hooks the application counts as neither recording nor playing, so both
    // questions can be asked at any time in its life.
    bool is_recording() const override { return app_.GetDemoHooks() && app_.IsRecordingDemo(); }
    bool is_playing() const override { return app_.GetDemoHooks() && app_.IsPlayingDemo(); }
    std::map<std::string, std::string>& demo_values() override {
        return app_.GetDemoHooks() ? app_.GetDemoHooks()->DemoValues() : spare_;
    }

private:
    Lark::LarkAppBase& app_;
    // Handed out when there are no demo hooks, because demo_values() returns a reference and needs
    // a map to refer to.
    std::map<std::string, std::string> spare_;
};

// The application layer's own records on the general log: what it did, not faults.
ostra::LogChannel& app_log() {
    // Made on the first call, so it does not depend on the order in which static objects of
    // different files are built.
    static ostra::LogChannel channel(static_cast<const char*>(nullptr), ostra::kLogInfoFlag, 0);
    return channel;
}

// A file the installation ships and the program does without, on its defaults: worth a warning,
// since the game then runs otherwise than its maker set it up. (A missing publisher file is not
// one: it is made afresh in the user's data folder, as on any first start.)
ostra::LogChannel& app_warning_log() {
    static ostra::LogChannel channel(static_cast<const char*>(nullptr), ostra::kLogWarningFlag, 0);
    return channel;
}

// A configuration file that none of its paths gave: on a first start it simply does not exist
// yet (the defaults are used and written); one that exists and still cannot be read is a fault.
void report_unloaded_configuration(const char* kind, const std::vector<std::string>& paths) {
    std::error_code ignored;
    for (const std::string& path : paths) {
        if (std::filesystem::exists(platform::resolve_path(path), ignored)) {
            ostra::anonymous_log0.record()
                << "Cannot load " << kind << " configuration file " << path << std::endl;
            // One record is enough: the first path that exists is named and the rest are not
            // looked at.
            return;
        }
    }
    app_log().record() << "No " << kind << " configuration file yet: the defaults are used" << std::endl;
}

// The application configuration comes with the program and is never written: one that is
// missing is the installation's fault, named beside the first-start record.
void report_missing_application_configuration(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::exists(platform::resolve_path(path), ignored))
        app_warning_log().record() << "The application configuration file " << path
                                   << " is missing: the defaults are used" << std::endl;
}

// Saves a configuration into its folder, made first; a folder that cannot be made is reported
// with its reason (a read-only file system) instead of the file's missing folder.
void save_configuration(const ConfigRegistry& registry, const std::string& path) {
    // The folder keeps its trailing slash. For a bare file name find_last_of gives npos, and npos
    // + 1 wraps to 0, so the folder is empty and none is made.
    const std::string folder = path.substr(0, path.find_last_of("/\\") + 1);
    if (!folder.empty() && !platform::create_folders(folder)) {
        // errno is read straight after the failed call, before other work can change it.
        ostra::anonymous_log0.record()
            << "Cannot write the configuration file " << path << ": " << std::strerror(errno) << std::endl;
        return;
    }
    registry.save(path.c_str());
}

// Whether a file may be written by replacing it: it and its folder are writable.
bool file_replaceable(const std::string& file) {
    const std::size_t slash = file.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string(".") : file.substr(0, slash);
    for (const std::string& path : {file, folder}) {
        const DWORD attributes = GetFileAttributesA(path.c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, including the read-only one, so it must be
        // ruled out first. A file that does not exist yet therefore counts as replaceable.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
            return false;
    }
    return true;
}

// The running application's shared image of a path (none without an application); the skins and
// the 3D animations take their pictures through it. Plain functions rather than lambdas: a
// boost::function holding a function pointer copies no unset functor bytes.
boost::shared_ptr<Lark::Image> app_shared_image(const std::string& path) {
    Lark::LarkAppBase* app = Lark::GetApp();
    return app ? app->GetSharedImage(path) : boost::shared_ptr<Lark::Image>();
}

std::string skin_local_path(const std::string& path) {
    return resource_local_path(path);
}

}  // namespace

// Gives null when no application exists, when it has no registry yet, or when the registry is of
// another class; callers must test the result.
resources::GroupResourceManager* group_resource_manager() {
    Lark::LarkAppBase* app = Lark::GetApp();
    return app ? dynamic_cast<resources::GroupResourceManager*>(app->GetResourceRegistry()) : nullptr;
}

// demo_values_ has to exist before install_hooks_ runs, because its raw pointer is given to the
// demo value store there. No configuration is read here; that waits for Init.
App::App() {
    // The main thread is not bound to one processor: the monotonic clock reads the same on every
    // processor here, and every thread started later (the device's band workers, the loaders,
    // the sound thread) would inherit the binding and share that one processor.
    if (!mProgramFolder.empty())
        SetCurrentDirectoryA(mProgramFolder.c_str());
    // Becomes the first part of the product folder in load_configuration_ and of the registry key
    // in Init, so changing it changes both places.
    mCompanyName = "Ostravel42";
    // The maker's manager replaces the engine's plain one; it loads sounds through the same
    // application sound host.
    auto resources = std::make_unique<ResourceManager>(GetResourceSoundHost());
    // The raw pointer is taken before ownership moves to the engine, and stays usable only as long
    // as the engine keeps this manager.
    resource_manager_ = resources.get();
    SetResourceManager(std::move(resources));
    step_widget_ = std::make_unique<StepWidget>(this);
    if (mWidgetManager)
        mWidgetManager->AddWidget(step_widget_.get());
    demo_values_ = std::make_unique<AppDemoValues>(*this);
    install_hooks_();
    frame_interval_start_ = GetTickCount();
}

// Takes things down in dependent order. The screen system goes first, then the step widget, which
// leaves the widget manager before it is destroyed. Dialogs and widgets follow while the hooks
// still work. The user's configuration is saved before the hooks and the resource manager go, and
// the language texts and fonts are dropped last.
App::~App() {
    app_log().record() << "lark::~App()" << std::endl;
    if (screen_system_) {
        screen_system_->clear();
        screen_system_.reset();
    }
    if (mWidgetManager)
        mWidgetManager->RemoveWidget(step_widget_.get());
    step_widget_.reset();
    // Must come before the property window is destroyed, because the condition asks whether it is
    // shown, and while the main window still has a place to read.
    if (g_save_window_pos.value() && mWindowedRequested && mMainWindow && PropertyWnd::instance()->is_shown())
        store_window_position(mMainWindow, IsWideAspect());
    PropertyWndInfoHolder::destroy_instance();
    PropertyWnd::destroy_instance();
    // Gives the window back its earlier procedure, so that later messages do not come through
    // window_procedure to an application that is being destroyed.
    if (mMainWindow && previous_procedure_)
        SetWindowLongPtrW(mMainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_procedure_));
    previous_procedure_ = nullptr;
    // Walks a copy of the list, so that RemoveDialog may take entries out of mDialogList
    // meanwhile.
    for (Lark::Dialog* dialog : std::vector<Lark::Dialog*>(mDialogList.begin(), mDialogList.end()))
        RemoveDialog(dialog->mId, true, true);
    ProcessSafeDeleteList();
    if (mWidgetManager)
        mWidgetManager->RemoveAllWidgets(true, true);
    // A start that failed leaves the user's files as they were.
    if (HasRunBegun())
        save_user_configuration();
    remove_hooks_();
    if (resources::GroupResourceManager* grm = group_resource_manager()) {
        grm->dump_statistics();
        // Like the user's configuration, the resource state is written only after a start that
        // succeeded; stopping the manager happens in either case.
        if (HasRunBegun())
            grm->save_state();
        grm->stop();
    }
    set_property_manager_selecter(boost::shared_ptr<PropertyManagerSelecter>());
    // The language texts go with the application and are not made again afterwards.
    LanguageText::destroy_registry();
    clear_system_font_cache();
}

// Each hook set here is process-wide and has its counterpart in remove_hooks_; a new one needs a
// line in both.
void App::install_hooks_() {
    SkinImageSource skin;
    skin.image_by_path = &app_shared_image;
    skin.local_path = &skin_local_path;
    set_skin_image_source(skin);
    a3d::set_image_source(&app_shared_image);
    a3d::set_sound_service(std::make_shared<AppSoundService>());
    a3d::set_video_opener(&open_map_video);
    // The application and its device are looked up when a target is wanted, not now, as the device
    // may not exist yet. Without one the factory returns null.
    a3d::set_pixel_target_factory([]() -> std::unique_ptr<Lark::MemoryImage> {
        Lark::LarkAppBase* app = Lark::GetApp();
        if (!app || !app->GetD3DInterface())
            return nullptr;
        return std::make_unique<Lark::RTImage>(app->GetD3DInterface());
    });
    set_demo_value_store(demo_values_.get());
}

// Lets go of the held pixel target and of the factory that makes them, then empties the texture
// cache, before the image, sound and video sources are removed.
void App::remove_hooks_() {
    a3d::release_pixel_target();
    a3d::set_pixel_target_factory(a3d::PixelTargetFactory());
    a3d::TextureCache::instance().clear();
    set_a3d_resource_manager(nullptr);
    a3d::set_video_opener(a3d::VideoOpener());
    a3d::set_sound_service(nullptr);
    a3d::set_image_source(a3d::ImageSource());
    set_skin_image_source(SkinImageSource());
    // The visual holders, the shared resource manager and the demo value store are cleared only if
    // they still point at this application's own objects; one that somebody else has set meanwhile
    // stays.
    if (LarkVisualHoldersManager::instance() == &visual_holders_)
        LarkVisualHoldersManager::set_instance(nullptr);
    if (Lark::GetSharedResourceManager() == GetResourceRegistry())
        Lark::SetSharedResourceManager(nullptr);
    if (demo_value_store() == demo_values_.get())
        set_demo_value_store(nullptr);
}

// The skin layer holds the one copy of the language, which load_configuration_ sets, so the two
// cannot drift apart.
const std::string& App::language() const {
    return skin_language();
}

// Call this before Init: the flag makes Init keep these values instead of the configured ones, and
// Init alone turns them into step_ms_, mFrameTime and mVariableStep.
void App::set_frame_period(double dt_seconds, bool fixed) {
    dt_ = dt_seconds;
    fixed_step_ = fixed;
    frame_period_set_ = true;
}

// The program folder must end in a slash: "C:/game/" and the name "demo" give
// "C:/game/config/demo.cfg.xml".
std::string App::application_config_path() const {
    return mProgramFolder + "config/" + config_name_ + ".cfg.xml";
}

// The sample shipped with the program, read as the last source of user settings; saving goes to
// user_config_path() instead.
std::string App::fallback_user_config_path() const {
    return mProgramFolder + "config/" + config_name_ + "_user.cfg.xml";
}

// The name "demo" gives "demo_user.cfg.xml", and an empty name gives "config_user.cfg.xml". A
// folder set by the caller is used as it stands and must end in a slash. Without one the result
// depends on the product folder, so ask only after load_configuration_ has set that.
std::string App::user_config_path() const {
    const std::string name = (config_name_.empty() ? std::string("config") : config_name_) + "_user.cfg.xml";
    return user_config_folder_.empty() ? user_path("config/" + name) : user_config_folder_ + name;
}

// Before loading, the registry does not hold the user's settings, and saving it would replace
// their file with less than it had.
void App::save_user_configuration() const {
    if (configuration_loaded_)
        save_configuration(ConfigRegistry::user(), user_config_path());
}

// Equal to user_config_path() when no folder of its own is set; load_configuration_ compares the
// two so as not to try the same file twice.
std::string App::product_user_config_path_() const {
    return user_path("config/" + (config_name_.empty() ? std::string("config") : config_name_) +
                     "_user.cfg.xml");
}

// The publisher file comes first because language and publisher decide the product folder, from
// which the user's paths below are built. A language set beforehand is passed in and wins over the
// file's. The configurations are loaded once; a later call renews only the language and the
// product folder.
void App::load_configuration_() {
    std::string language = skin_language();
    const std::string publisher_file = publisher_file_path(mProgramFolder);
    std::string problem;
    // A failure without a problem text, such as a home that cannot be written, passes without a
    // message, because the defaults are already in place.
    if (!read_publisher_file(publisher_file, language, publisher_, &problem) && !problem.empty()) {
        const std::string text = "The publisher file " + full_path(publisher_file) + " is damaged (" +
                                 problem + "): it is left as it is, and language \"" + language +
                                 "\" and publisher \"" + publisher_ + "\" are used.";
        app_warning_log().record() << text << std::endl;
        std::fprintf(stderr, "%s: %s\n", mProductName.c_str(), text.c_str());
    }
    set_skin_language(language);
    set_product_folder(mCompanyName + "/" + mProductName + "/" + publisher_);
    if (configuration_loaded_)
        return;
    configuration_loaded_ = true;

    // The application configuration is the program's, only read: a value it lacks takes its
    // default in memory.
    ConfigRegistry& app = ConfigRegistry::application();
    const std::string app_path = application_config_path();
    if (!app.load(app_path.c_str())) {
        report_missing_application_configuration(app_path);
        report_unloaded_configuration("application", {app_path});
    } else if (!app.load_problem().empty()) {
        // Cut or damaged: what it held before the damage is used, the rest takes its defaults, and
        // the installation's fault is named as the file lies on disk.
        const std::string text = "The application configuration file " + platform::resolve_path(app_path) +
                                 " is damaged (" + app.load_problem() +
                                 "): the values after the damage take their defaults.";
        app_warning_log().record() << text << std::endl;
        std::fprintf(stderr, "%s: %s\n", mProductName.c_str(), text.c_str());
    }
    app.sync_all();

    // The user's: from its folder, else from where the per-user product folder kept it, else the
    // program's sample; saved to its folder. A user's file that does not read whole is kept aside
    // and the settings start from the sample's (an earlier one of the user's is older still).
    ConfigRegistry& user = ConfigRegistry::user();
    const std::string user_file = user_config_path();
    const std::string earlier = product_user_config_path_();
    const std::string fallback = fallback_user_config_path();
    bool damaged = false;
    // Loads one candidate and accepts it only if it reads whole. After a damaged one the registry
    // is emptied, so that no half-read values remain, and every later call gives false at once,
    // which sends the chain below straight to the sample.
    const auto load_users = [&](const std::string& path) {
        if (damaged || !user.load(path.c_str()))
            return false;
        if (user.load_problem().empty())
            return true;
        keep_damaged_configuration_(path, user.load_problem());
        user.clear();
        damaged = true;
        return false;
    };
    // The conditions run from left to right and stop at the first file that loads: the user's
    // folder, the per-user product folder if it is a different path, then the sample. The report
    // is made only if all of them fail.
    if (!load_users(user_file) && (earlier == user_file || !load_users(earlier)) &&
        !user.load(fallback.c_str()))
        report_unloaded_configuration("user", {user_file, earlier, fallback});
    // Saved with the keys it lacked once the start is over (BeginRun), not before: a start that
    // fails leaves the file as it was.
    user.sync_all();
    on_configuration_loaded();
}

// Moves the file to the same name with ".damaged" added, replacing one kept there earlier, which
// leaves the name free for the settings saved in BeginRun. Whether the move succeeded is part of
// the message.
void App::keep_damaged_configuration_(const std::string& path, const std::string& problem) {
    const std::string real = platform::resolve_path(path);
    const std::string aside = real + ".damaged";
    std::error_code error;
    std::filesystem::rename(real, aside, error);
    const std::string text =
        "The user configuration file " + real + " is damaged (" + problem +
        "): " + (error ? "it cannot be kept aside (" + error.message() + ")" : "it is kept as " + aside) +
        ", and the settings start from their defaults.";
    app_warning_log().record() << text << std::endl;
    std::fprintf(stderr, "%s: %s\n", mProductName.c_str(), text.c_str());
}

// Everything the engine reads from this object, such as the frame time, sleeping and the registry
// key, is set before LarkAppBase::Init. Screens, property files and the sound cache folder follow
// it. A property manager selecter installed earlier by the caller is kept.
void App::Init() {
    if (!property_manager_selecter())
        set_property_manager_selecter(create_property_manager_selecter());
    load_configuration_();
    if (!frame_period_set_) {
        dt_ = g_dt.value();
        fixed_step_ = g_dt_fixed.value();
    }
    step_ms_ = frame_period_ms(dt_);
    mFrameTime = static_cast<int>(step_ms_);
    mVariableStep = !fixed_step_;
    mAllowSleep = g_allow_sleep.value();
    mRegKey = mCompanyName + "\\" + mProductName;
    LarkAppBase::Init();
    // A null result is allowed and leaves screen_system_ as it was; the code that uses it tests
    // for null.
    std::unique_ptr<ScreenSystemHook> screens = create_screen_system();
    if (screens)
        screen_system_ = std::move(screens);
    // With the option off there is no instance, and Ctrl+H then has nothing to show.
    LarkVisualHoldersManager::set_instance(g_use_visual_holders.value() ? &visual_holders_ : nullptr);
    if (PropertyManagerSelecter* selecter = property_manager_selecter()) {
        selecter->register_property_manager(kCommonPropertyManagerId, properties_file_);
        selecter->register_property_manager(kLangPropertyManagerId, language_properties_file_);
        // Property files the program may not write, or an installation's, are kept in memory only:
        // what changes in them during the run is not saved, and the end tells of no failed save.
        for (const char* id : {kCommonPropertyManagerId, kLangPropertyManagerId})
            if (properties::PropertyManager* manager = selecter->property_manager(id);
                manager && (property_files_in_memory_ || !file_replaceable(manager->file_name())))
                manager->set_read_only();
    }
    // Only this kind of sound manager takes a cache folder; with another kind, or none, the cast
    // gives null. A cache folder set by the caller must end in a slash, since "sounds" is appended
    // to it.
    if (auto* sounds = dynamic_cast<Lark::DSoundManager*>(mSoundManager.get()))
        sounds->SetCacheFolder(user_cache_folder_.empty() ? user_path("cached")
                                                          : user_cache_folder_ + "sounds");
    // Starts the frame count afresh, so that the time spent in starting does not lower the first
    // measured rate.
    frame_interval_start_ = GetTickCount();
    frame_count_ = 0;
}

boost::shared_ptr<PropertyManagerSelecter> App::create_property_manager_selecter() {
    return boost::shared_ptr<PropertyManagerSelecter>(new PropertyManagerSelecter());
}

// The two global pointers are cleared before the old registry is destroyed and set again once the
// new one has started, so neither ever points at a destroyed manager.
void App::CreateResourceManager() {
    Lark::SetSharedResourceManager(nullptr);
    set_a3d_resource_manager(nullptr);
    mResourceRegistry.reset();
    auto grm = std::make_unique<resources::GroupResourceManager>();
    grm->set_worker_count(4);
    // With app/@grm_create set, data/grm.dat is the manager's own file and there is no second one.
    // Otherwise the user's copy comes first and data/grm.dat is passed as the second.
    if (g_grm_create.value())
        grm->start("data/grm.dat", "", group_start_flag_);
    else
        grm->start(user_path("grm.dat"), "data/grm.dat", group_start_flag_);
    mResourceRegistry = std::move(grm);
    Lark::SetSharedResourceManager(mResourceRegistry.get());
    set_a3d_resource_manager(mResourceRegistry.get());
}

// Without a registry only the engine's own registration runs. The path localizer needs a language
// and is left out when none is set.
void App::RegisterResourceLoaders() {
    if (mResourceRegistry) {
        mResourceRegistry->register_loader("a3d::animation", std::make_shared<ResourceA3dLoader>());
        mResourceRegistry->register_loader(kSoundResourceKind, std::make_shared<ResourceSoundLoader>());
        if (!skin_language().empty())
            mResourceRegistry->set_path_localizer(std::make_unique<PathLocalizer>(skin_language()));
    }
    LarkAppBase::RegisterResourceLoaders();
}

// The state is asked before the engine's call, which may change it, so the settings are saved on
// the first start of the run and not on later ones.
void App::BeginRun() {
    const bool begun = HasRunBegun();
    LarkAppBase::BeginRun();
    if (!begun)
        save_user_configuration();
}

// Can run more than once, since the screen system is told when a window is made anew. Each new
// window needs the procedure, the mouse tracking and its position again.
void App::MakeWindow() {
    LarkAppBase::MakeWindow();
    if (mShuttingDown || !mMainWindow)
        return;
    if (screen_system_)
        screen_system_->window_recreated();
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(mMainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&App::window_procedure)));
    // If the window already had this procedure, storing it as the previous one would make
    // window_procedure call itself without end.
    if (previous != &App::window_procedure)
        previous_procedure_ = previous;
    // Windows sends the messages for the mouse leaving or hovering only on request, and the call
    // fails unless cbSize is set.
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE | TME_HOVER;
    track.hwndTrack = mMainWindow;
    track.dwHoverTime = HOVER_DEFAULT;
    TrackMouseEvent(&track);
    if (mWindowedRequested) {
        if (g_save_window_pos.value() && PropertyWnd::instance()->is_shown())
            restore_window_position(mMainWindow, IsWideAspect());
        else
            fit_window_to_work_area();
    }
}

void App::fit_window_to_work_area() {
    // The whole screen stands in for the work area if the system call below fails.
    RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    RECT outer, client;
    if (!GetWindowRect(mMainWindow, &outer) || !GetClientRect(mMainWindow, &client))
        return;
    const int frame_width = (outer.right - outer.left) - (client.right - client.left);
    const int frame_height = (outer.bottom - outer.top) - (client.bottom - client.top);
    // A window that fits is enlarged by a whole factor, and one that is too large is shrunk in
    // proportion below.
    if (outer.right - outer.left <= work.right - work.left &&
        outer.bottom - outer.top <= work.bottom - work.top) {
        // The program keeps its client area; the window shows it larger, centred as a whole.
        const int scale = whole_scale_to_fit(work, outer, client);
        const int width = scale * (client.right - client.left) + frame_width;
        const int height = scale * (client.bottom - client.top) + frame_height;
        // The position is worked out from the enlarged size, but the size passed is the unscaled
        // one; set_window_scale then enlarges what is shown. With the numbers given at
        // whole_scale_to_fit the corner is at 312, 20 and the size stays 656x519.
        SetWindowPos(mMainWindow, nullptr, work.left + (work.right - work.left - width) / 2,
                     work.top + (work.bottom - work.top - height) / 2, outer.right - outer.left,
                     outer.bottom - outer.top, SWP_NOZORDER);
        platform::set_window_scale(mMainWindow, scale);
        return;
    }
    RECT r = fit_to_work_area(work, outer, client);
    SetWindowPos(mMainWindow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
}

// The position is stored before the switch, while the window and mWindowedRequested still belong
// to the old mode.
void App::SwitchScreenMode(bool windowed, bool three_d, bool force) {
    if (g_save_window_pos.value() && mWindowedRequested && mMainWindow && PropertyWnd::instance()->is_shown())
        store_window_position(mMainWindow, IsWideAspect());
    LarkAppBase::SwitchScreenMode(windowed, three_d, force);
}

bool App::UpdateApp() {
    LarkAppBase::UpdateApp();
    if (mActive) {
        inactive_counting_ = false;
    } else {
        // Tick counts are unsigned, so the difference below stays right when the counter wraps to
        // 0 after about 49.7 days.
        DWORD now = GetTickCount();
        if (!inactive_counting_) {
            inactive_counting_ = true;
            inactive_since_ = now;
        }
        // After more than five seconds in the background each call gives up 10 ms, which spares
        // the processor; a short change of window costs nothing. Becoming active starts the count
        // again.
        if (now - inactive_since_ > 5000)
            Sleep(10);
    }
    return true;
}

bool App::DoUpdateFrames() {
    return LarkAppBase::DoUpdateFrames();
}

// Runs once for each update of the step widget. The rate is renewed about once a second from the
// time really passed: 31 frames in 1010 ms give about 30.7.
void App::step() {
    ++frame_count_;
    DWORD now = GetTickCount();
    if (now - frame_interval_start_ >= 1000) {
        frames_per_second_ = frame_count_ * 1000.0f / static_cast<float>(now - frame_interval_start_);
        frame_count_ = 0;
        frame_interval_start_ = now;
    }
    // From here on step_ms_ follows the engine's current step instead of the period that Init
    // worked out.
    step_ms_ = static_cast<std::int64_t>(static_cast<std::int32_t>(mCurrentStep));
    if (screen_system_)
        screen_system_->calculate();
    // Asked after the screens have been calculated, so a wish to close that arises in this step
    // takes effect in the same step.
    if (should_shut_down())
        Shutdown();
}

// Hiding saves both property files. Showing first leaves full screen if needed, then puts the main
// window at its stored place.
void App::toggle_property_window() {
    PropertyWnd* window = PropertyWnd::instance();
    if (window->is_shown()) {
        if (g_save_window_pos.value() && mWindowedRequested && mMainWindow) {
            // Stored before the window is fitted to the work area, which moves it; the other order
            // would store the fitted place instead of the chosen one.
            store_window_position(mMainWindow, IsWideAspect());
            fit_window_to_work_area();
        }
        window->hide();
        if (PropertyManagerSelecter* selecter = property_manager_selecter()) {
            for (const char* id : {kCommonPropertyManagerId, kLangPropertyManagerId})
                if (properties::PropertyManager* manager = selecter->property_manager(id))
                    manager->save();
        }
    } else {
        if (!mWindowedRequested)
            SwitchScreenMode(true, true, false);
        if (g_save_window_pos.value() && mMainWindow)
            restore_window_position(mMainWindow, IsWideAspect());
        window->show();
    }
}

// Tells whether the key was used. F9 works only without Ctrl, and the others only with it. A key
// that belongs here counts as used even when its target, such as the resource manager, does not
// exist.
bool App::developer_key(int key, bool ctrl) {
    if (!ctrl) {
        if (key == VK_F9) {
            toggle_property_window();
            return true;
        }
        return false;
    }
    resources::GroupResourceManager* grm = group_resource_manager();
    switch (key) {
        case 'P':
            // The report is written before the reset, so each one covers the time since the last.
            ostra::Profiler::write_report(1.0f);
            ostra::Profiler::reset();
            app_log().record() << "profile.log updated" << std::endl;
            return true;
        case 'H':
            if (LarkVisualHoldersManager* holders = LarkVisualHoldersManager::instance()) {
                if (holders->is_shown())
                    holders->hide();
                else
                    holders->show();
            }
            return true;
        case 'R':
            if (grm)
                grm->check_and_reload();
            return true;
        case 'M':
            if (grm) {
                resources::MemoryUsage usage = grm->memory_usage();
                std::uint64_t total = usage.total, used = usage.in_use;
                app_log().record() << "Total resources memory: " << total << std::endl;
                app_log().record() << "Using resources memory: " << used << std::endl;
            }
            return true;
        case 'G':
            if (grm)
                grm->dump_statistics();
            return true;
        default:
            break;
    }
    // Each press doubles the speed, so three presses give eight times; the keypad's minus halves
    // it again.
    if (key == static_cast<int>(VK_ADD)) {
        mSpeed *= 2;
        return true;
    }
    if (key == static_cast<int>(VK_SUBTRACT)) {
        mSpeed /= 2;
        return true;
    }
    return false;
}

LRESULT CALLBACK App::window_procedure(HWND window, UINT message, WPARAM w_param, LPARAM l_param) {
    // The window's user data is read as a LarkAppBase pointer and only then cast to App. Casting
    // it straight to App would skip the check that the object really is one.
    auto* app =
        dynamic_cast<App*>(reinterpret_cast<Lark::LarkAppBase*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    // Until MakeWindow has stored the engine's procedure there is nothing to pass messages on to,
    // so Windows' default handles them.
    if (!app || !app->previous_procedure_)
        return DefWindowProcW(window, message, w_param, l_param);
    // When check_close() says no, the message stops here and the engine does not learn of it. A
    // close message with a non-zero parameter passes without the question.
    if (message == WM_CLOSE && w_param == 0 && !app->check_close())
        return 0;
    // The engine handles the message first, then the developer keys and the screen system see it,
    // and the engine's result is returned. The call goes through CallWindowProcW because the
    // stored value may be a handle rather than a plain function address.
    LRESULT result = CallWindowProcW(app->previous_procedure_, window, message, w_param, l_param);
    // The top bit of the key state tells whether Ctrl is held down.
    if (message == WM_KEYDOWN)
        app->developer_key(static_cast<int>(w_param), (GetKeyState(VK_CONTROL) & 0x8000) != 0);
    if (app->screen_system_)
        app->screen_system_->window_message(message, w_param, l_param);
    return result;
}

}  // namespace ostra::lark
