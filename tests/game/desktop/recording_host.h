// The level screen's host for the desktop tests: the screens the level asks for are pushed by
// name (the test's host says how) and the functions they would call when their buttons are
// pressed are kept, so that a test "presses" them; the music steps are counted.
#pragma once

#include <functional>
#include <utility>

#include "game/desktop/level_screen_flow.h"

namespace ostra::varnwick::gui::desktop_test {

// Host is LevelScreenHost or a host derived from it.
template <class Host>
struct RecordingHost : Host {
    bool app_active = true;
    unsigned music = 0;
    std::function<void()> resume, options_closed, message_closed;
    std::function<void(BreakButton)> break_result;

    // Puts the named screen ("pause", "break", "options", "mission-complete") on top.
    virtual void push(const char* name) = 0;

    bool is_app_active() override { return app_active; }
    void push_pause_screen(std::function<void()> f) override {
        push("pause");
        resume = std::move(f);
    }
    void push_break_menu(std::function<void(BreakButton)> f) override {
        push("break");
        break_result = std::move(f);
    }
    void push_options(std::function<void()> f) override {
        push("options");
        options_closed = std::move(f);
    }
    void push_mission_complete(std::function<void()> f) override {
        push("mission-complete");
        message_closed = std::move(f);
    }
    void play_next_music() override { ++music; }
    void forget_item_press() override {}
};

}  // namespace ostra::varnwick::gui::desktop_test
