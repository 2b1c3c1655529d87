// The GUI screen system over a headless widget manager: a recording application host, screens
// and controls that log their hooks, and input fed through the widget manager's entry points.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/graphics/Rect.h"
#include "engine/widgets/WidgetManager.h"
#include "framework/gui/control.h"
#include "framework/screens/lark_basic_screen.h"
#include "framework/screens/lark_screen_system.h"
#include "platform/headless.h"

namespace screens_test {

using Log = std::vector<std::string>;

// Provides the pieces for testing the GUI screen system without a real window. The host keeps what
// it is told in public fields, while controls and screens append to a log owned by the fixture.
// The fixture installs the host before each test, hands out screens wired to its stack and widget
// manager, and empties the stack before it removes the host.
class TestHost : public ostra::lark::ScreenSystemHost {
public:
    int cursor() const override { return cursor_kind; }
    void set_cursor(int kind) override { cursor_kind = kind; }
    bool is_windowed() const override { return windowed; }
    void switch_screen_mode(bool w, bool accelerated) override {
        // Two digits, windowed first and then accelerated: a switch to windowed without
        // acceleration is recorded as 10.
        mode_switches.push_back(std::to_string(w) + std::to_string(accelerated));
    }
    void set_custom_cursors(bool) override {}
    std::uint64_t step_time_ms() const override { return step_ms; }
    void rearm_hover() override { ++rearms; }
    bool wireframe() const override { return wireframe_on; }
    void enter_loading_pause() override {
        ++pauses;
        // Counts entries and never goes down, whereas pauses is the balance of entries and leaves
        // and returns to 0 when they match.
        ++pause_entries;
    }
    void leave_loading_pause() override { --pauses; }

    int cursor_kind = 0;
    bool windowed = true;
    std::uint64_t step_ms = 32;
    int rearms = 0;
    bool wireframe_on = false;
    int pauses = 0;
    int pause_entries = 0;
    std::vector<std::string> mode_switches;
};

// A control that records the events offered to it and answers as told.
class LoggingControl : public ostra::lark::Control {
public:
    LoggingControl(std::string name, Log& log, bool wants = true, bool handles = false)
        : name(std::move(name)), log(log), wants(wants), handles(handles) {}
    ostra::lark::EventInterest wants_event(const ostra::lark::events::Event&) override { return wants; }
    ostra::lark::EventHandled handle_event(const ostra::lark::events::Event& event) override {
        const ostra::lark::Control* handler = event.handled_by();
        // Gives null both when nobody has handled the event and when the handler is another kind
        // of control; the entry is then the bare name. If control A handled it first, B logs
        // B(after A).
        const auto* other = dynamic_cast<const LoggingControl*>(handler);
        log.push_back(name + (other ? "(after " + other->name + ")" : ""));
        // Runs after the entry is written and before the answer is given, so a test can act in the
        // middle of event delivery.
        if (on_handle)
            on_handle();
        return handles;
    }
    std::string name;
    Log& log;
    bool wants;
    bool handles;
    std::function<void()> on_handle;
};

// A skin-built screen whose hooks log.
class LoggingScreen : public ostra::lark::BasicScreen {
public:
    LoggingScreen(std::string name, Log& log) : name(std::move(name)), log(log) {}
    void note(const std::string& what) { log.push_back(name + "." + what); }
    void on_show() override {
        // The base hook goes first, so whatever it logs or changes comes before the show entry.
        ostra::lark::BasicScreen::on_show();
        note("show");
    }
    void on_hide() override {
        ostra::lark::BasicScreen::on_hide();
        note("hide");
    }
    void on_activate() override {
        ostra::lark::BasicScreen::on_activate();
        note("activate");
    }
    void on_deactivate() override { note("deactivate"); }
    void on_detached() override {
        ostra::lark::BasicScreen::on_detached();
        note("detached");
    }
    void after_widget_detach() override {
        // Records the state at the moment of the call: the suffixes tell whether the stack still
        // contains the screen and whether the manager still has its widget.
        note(std::string("after_widget_detach") + (still_listed() ? " on stack" : "") +
             (widget_listed() ? " widget listed" : ""));
    }
    void on_loaded() override {
        ostra::lark::BasicScreen::on_loaded();
        note("loaded");
    }
    // The three input hooks only log and do not call the base class.
    void on_escape() override { note("escape"); }
    void on_enter() override { note("enter"); }
    void on_background_click() override { note("background"); }
    bool still_listed() const { return stack && stack->contains(this); }
    bool widget_listed() const { return manager && manager->HasWidget(control().widget()); }

    std::string name;
    Log& log;
    // Both pointers are borrowed and are set by ScreensTest::screen; while they are null, the two
    // listed checks answer false.
    const ostra::screens::ScreenSystem* stack = nullptr;
    Lark::WidgetManager* manager = nullptr;
};

class ScreensTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::headless::reset();
        platform::headless::use_virtual_clock(true, 1000);  // the loading screen's yields pass at once
        ostra::lark::set_screen_system_host(&host);
        // Equal rectangles keep mouse positions unscaled, so tests can give them in logical 800 x
        // 600 coordinates.
        manager.SetMouseRects(Lark::Rect(0, 0, 800, 600), Lark::Rect(0, 0, 800, 600));
    }
    void TearDown() override {
        // Emptied while the host is still installed and the log still exists, as the screens refer
        // to both the log and the fixture's stack.
        screens.clear();
        // The host is a member of the fixture, so the installed pointer has to be dropped before
        // the fixture is destroyed.
        ostra::lark::set_screen_system_host(nullptr);
        platform::headless::reset();
    }
    Log take() {
        Log taken;
        taken.swap(log);
        return taken;
    }
    std::shared_ptr<LoggingScreen> screen(const char* name, int width = 800, int height = 600) {
        auto made = std::make_shared<LoggingScreen>(name, log);
        made->control().set_dimensions(ostra::lark::Size{width, height});
        made->stack = &screens;
        made->manager = &manager;
        return made;
    }

    Log log;
    TestHost host;
    // Declared before screens, which takes its address, and so destroyed after it.
    Lark::WidgetManager manager;
    ostra::lark::ScreenSystem screens{&manager, nullptr};
};

}  // namespace screens_test
