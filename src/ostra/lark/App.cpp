/*
 * Runs the application on top of the engine's base class: it settles language and publisher, fits
 * the main window to the screen and hooks its messages. Init loads the configuration and sets the
 * frame time before handing over to the base. MakeWindow then puts window_procedure in front of
 * the engine's own procedure, which still receives what the hook lets through. In the other
 * direction, a small widget registered with the engine calls step on its updates, and step shuts
 * the program down on request. Free functions do the path, geometry and registry work.
 */
#include "src/ostra/lark/App.h"

#include "engine/widgets/Widget.h"
#include "engine/widgets/WidgetManager.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/time.h"
#include "src/ostra/lark/paths.h"

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <pugixml.hpp>

namespace ostra::lark {

// Rounds to the nearest millisecond and never answers 0 for a tiny period: 1/60 s gives 16.67 +
// 0.5, cut to 17, while 0.0004 s gives 0 and becomes 1.
std::int64_t frame_period_ms(double dt_seconds) {
    std::int64_t ms = static_cast<std::int64_t>(dt_seconds * 1000 + 0.5);
    return ms == 0 ? 1 : ms;
}

// An existing file beside the program wins even when its folder is read-only; otherwise the local
// path is chosen only if the folder is writable, else the user's data folder. The folder is joined
// without a separator, so it must end in one or be empty.
std::string publisher_file_path(const std::string& program_folder) {
    std::string local = program_folder + "publisher/app.xml";
    std::error_code ignored;
    if (std::filesystem::exists(platform::resolve_path(local), ignored))
        return local;
    std::string folder = program_folder.empty() ? std::string(".") : program_folder;
    if (::access(platform::resolve_path(folder).c_str(), W_OK) == 0)
        return local;
    return platform::user_data_folder() + "/Ostravel42/publisher/app.xml";
}

// Fills only the strings that arrive empty and leaves the disk alone when both are set. Missing
// attributes are written back with their defaults. A false from the final save still leaves both
// strings filled.
bool read_publisher_file(const std::string& path, std::string& language, std::string& publisher) {
    if (!language.empty() && !publisher.empty())
        return true;
    std::error_code ignored;
    std::size_t cut = path.find_last_of("/\\");
    if (cut != std::string::npos)
        std::filesystem::create_directories(platform::resolve_path(path.substr(0, cut)), ignored);
    // Directories may just have been created, so cached path answers are dropped before the path
    // is resolved again.
    platform::clear_path_cache();
    std::string real = platform::resolve_path(path);
    if (!std::filesystem::exists(real, ignored)) {
        pugi::xml_document empty;
        empty.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
        if (!empty.save_file(real.c_str()))
            return false;
    }
    pugi::xml_document doc;
    // A document of just the declaration, as written above, is an empty but valid file.
    pugi::xml_parse_result loaded = doc.load_file(real.c_str());
    if (!loaded && loaded.status != pugi::status_no_document_element)
        return false;
    pugi::xml_node app = doc.child("app");
    if (!app)
        app = doc.append_child("app");
    auto take = [&app](const char* name, const char* fallback) {
        pugi::xml_attribute a = app.attribute(name);
        // The inner assignment points a at the new attribute, the outer one sets its value. An
        // attribute that exists but is empty is returned as it is, without the fallback.
        if (!a)
            (a = app.append_attribute(name)) = fallback;
        return std::string(a.value());
    };
    if (language.empty())
        language = take("language", "en");
    if (publisher.empty())
        publisher = take("publisher", "ostravel42");
    return doc.save_file(real.c_str());
}

// Shrinks the window to fit while keeping the client area's proportions, then centres it; a
// smaller window is only centred. With work 1000x700, outer 1216x938 and client 1200x900, the
// borders are 16 and 38: the width step gives 1000x776, the height step 898x700, and left is 51.
RECT fit_to_work_area(const RECT& work, const RECT& outer, const RECT& client) {
    int ww = work.right - work.left, wh = work.bottom - work.top;
    int ow = outer.right - outer.left, oh = outer.bottom - outer.top;
    int cw = client.right - client.left, ch = client.bottom - client.top;
    int bw = ow - cw, bh = oh - ch;
    // Guards the divisions below; an empty client area keeps its outer size.
    if (cw > 0 && ch > 0) {
        if (ow > ww) {
            ow = ww;
            oh = (ww - bw) * ch / cw + bh;
        }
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

std::string window_position_key(bool wide) {
    return std::string("Software\\Ostravel42\\CommonParam\\AppPos\\") + (wide ? "widescreen" : "3x4");
}

bool storable_window_position(const RECT& outer) {
    return outer.left < 5000 && outer.top < 2500 && outer.right > 0 && outer.bottom > 0;
}

// Reads "120; 80" as 120, one separator character, then 80, the space being skipped by the second
// %d. The size is needed to reject a window lying wholly left of or above the screen. x and y are
// written only on success.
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

void store_window_position(HWND window, bool wide) {
    RECT r;
    if (!GetWindowRect(window, &r) || !storable_window_position(r))
        return;
    std::string text = std::to_string(r.left) + "; " + std::to_string(r.top);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, window_position_key(wide).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    // The position goes into the key's default value, and the size counts the terminating zero.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
}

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
    // The current size is passed back unchanged, so only the position is restored.
    if (parse_window_position(buffer, w, h, &x, &y))
        SetWindowPos(window, nullptr, x, y, w, h, SWP_NOZORDER);
}

namespace {

// The widget through which the engine's update pass reaches the application step.
class StepWidget : public Lark::Widget {
public:
    explicit StepWidget(App* app) : app_(app) {}
    void Update() override {
        Lark::Widget::Update();
        app_->step();
    }

private:
    // Not owned: the App holds this widget in step_widget_ and so outlives it.
    App* app_;
};

}  // namespace

App::App() {
    mCompanyName = "Ostravel42";
    if (!mProgramFolder.empty())
        SetCurrentDirectoryA(mProgramFolder.c_str());
    step_widget_ = std::make_unique<StepWidget>(this);
    if (mWidgetManager)
        mWidgetManager->AddWidget(step_widget_.get());
}

App::~App() {
    // The manager has only a raw pointer, so the widget is taken out before step_widget_ frees it.
    if (mWidgetManager)
        mWidgetManager->RemoveWidget(step_widget_.get());
    if (mMainWindow && previous_procedure_) {
        // Puts the engine's procedure back, so later messages no longer come through an App that
        // is going away.
        SetWindowLongPtrW(mMainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_procedure_));
    }
}

const std::string& App::language() const {
    return skin_language();
}

// Takes effect through Init, which turns these values into the engine's frame time and step mode,
// so call it before Init.
void App::set_frame_period(double dt_seconds, bool fixed) {
    dt_ = dt_seconds;
    fixed_step_ = fixed;
}

std::string App::application_config_path() const {
    return mProgramFolder + "config/" + config_name_ + ".cfg.xml";
}

std::string App::fallback_user_config_path() const {
    return mProgramFolder + "config/" + config_name_ + "_user.cfg.xml";
}

std::string App::user_config_path() const {
    return user_path("config/" + (config_name_.empty() ? std::string("config") : config_name_) +
                     "_user.cfg.xml");
}

// May run repeatedly: the folder settings are redone, but the hook fires once. A language already
// chosen for the skin takes precedence over the file's.
void App::load_configuration() {
    std::string language = skin_language();
    read_publisher_file(publisher_file_path(mProgramFolder), language, publisher_);
    set_skin_language(language);
    // Needs publisher_, which the read above fills in.
    set_product_folder(mCompanyName + "/" + mProductName + "/" + publisher_);
    if (configuration_loaded_)
        return;
    // Set before the hook, so a hook that loads the configuration again does not re-enter itself.
    configuration_loaded_ = true;
    on_configuration_loaded();
}

void App::Init() {
    load_configuration();
    step_ms_ = frame_period_ms(dt_);
    mFrameTime = static_cast<int>(step_ms_);
    mVariableStep = !fixed_step_;
    mRegKey = mCompanyName + "\\" + mProductName;
    LarkAppBase::Init();
}

void App::MakeWindow() {
    LarkAppBase::MakeWindow();
    if (mShuttingDown || !mMainWindow)
        return;
    auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(mMainWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&App::window_procedure)));
    // On a window already hooked, the call returns our own procedure; storing that would make
    // window_procedure call itself without end.
    if (previous != &App::window_procedure)
        previous_procedure_ = previous;
    if (mWindowedRequested) {
        // The whole screen serves as the area if the query below supplies none.
        RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        RECT outer, client;
        if (GetWindowRect(mMainWindow, &outer) && GetClientRect(mMainWindow, &client)) {
            RECT r = fit_to_work_area(work, outer, client);
            SetWindowPos(mMainWindow, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOZORDER);
        }
    }
}

bool App::UpdateApp() {
    LarkAppBase::UpdateApp();
    if (mActive) {
        inactive_counting_ = false;
    } else {
        DWORD now = GetTickCount();
        if (!inactive_counting_) {
            inactive_counting_ = true;
            inactive_since_ = now;
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is
        // 512 ms. After five seconds inactive, each pass sleeps to spare the processor.
        if (now - inactive_since_ > 5000)
            Sleep(10);
    }
    return true;
}

bool App::DoUpdateFrames() {
    return LarkAppBase::DoUpdateFrames();
}

void App::step() {
    // Replaces the nominal period from Init with the engine's current step.
    step_ms_ = static_cast<std::int64_t>(static_cast<std::int32_t>(mCurrentStep));
    if (should_shut_down())
        Shutdown();
}

bool App::developer_key(int key, bool ctrl) {
    if (!ctrl)
        return false;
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

LRESULT CALLBACK App::window_procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The stored pointer is read as the engine's base type first, and dynamic_cast then finds the
    // App. Messages arriving before the pointer or the previous procedure is set get default
    // handling.
    auto* app =
        dynamic_cast<App*>(reinterpret_cast<Lark::LarkAppBase*>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    if (!app || !app->previous_procedure_)
        return DefWindowProcW(window, message, wParam, lParam);
    // A refused close is swallowed here, so the engine never sees it; a nonzero wParam bypasses
    // the question.
    if (message == WM_CLOSE && wParam == 0 && !app->check_close())
        return 0;
    LRESULT result = CallWindowProcW(app->previous_procedure_, window, message, wParam, lParam);
    if (message == WM_KEYDOWN)
        app->developer_key(static_cast<int>(wParam), (GetKeyState(VK_CONTROL) & 0x8000) != 0);
    return result;
}

}  // namespace ostra::lark
