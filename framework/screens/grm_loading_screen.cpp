/*
 * Shows a progress bar while the host's resource-group manager loads a set of groups, then closes
 * the screen and runs a callback. A basic screen hands over its groups with a completion that
 * calls its on_loaded(), and pushes the loading screen. load() starts the manager and sets the
 * first pace; calculate() moves the shown progress towards the manager's and calls finish_() at
 * the end. Without a manager the real progress counts as complete.
 */
#include "framework/screens/grm_loading_screen.h"

#include <cmath>

#include "base/resources/group_resource_manager.h"
#include "engine/graphics/Graphics.h"
#include "framework/gui/control.h"
#include "framework/screens/screen_system.h"
#include "framework/screens/screen_system_host.h"
#include "platform/time.h"

namespace ostra::lark {

namespace {

// The bar speeds up while the real progress is more than a fifth ahead, and waits (slowing its
// pace) when it caught up.
constexpr float kAheadFactor = 1.2f;
constexpr float kPaceFactor = 1.1f;
constexpr float kDoneThreshold = 0.9999f;
constexpr unsigned kYieldMilliseconds = 10;

resources::GroupResourceManager* loading_group_manager() {
    ScreenSystemHost* host = screen_system_host();
    return host ? host->group_resource_manager() : nullptr;
}

}  // namespace

// ---- The skin-built screen's loading screen ------------------------------------------------------

std::shared_ptr<GrmLoadingScreen> lark::BasicScreen::make_loading_screen() {
    return std::make_shared<GrmLoadingScreen>();
}

bool lark::BasicScreen::push_loading_screen_(const GroupSet& groups) {
    std::shared_ptr<GrmLoadingScreen> loading = make_loading_screen();
    // On false, BasicScreen::load() calls on_loaded() itself.
    if (!loading)
        return false;
    loading->set_groups(groups);
    // The completion holds a bare this, so the screen must still exist when loading finishes.
    loading->set_completion([this] { on_loaded(); });
    if (system())
        system()->push(loading);
    return true;
}

// ---- GrmLoadingScreen ----------------------------------------------------------------------------

GrmLoadingScreen::GrmLoadingScreen() {
    control().set_dimensions(Size{host_width(), host_height()});
}

GrmLoadingScreen::~GrmLoadingScreen() = default;

void GrmLoadingScreen::set_groups(const std::set<std::string>& groups) {
    groups_ = groups;
}

void GrmLoadingScreen::set_completion(const std::function<void()>& completion) {
    completion_ = completion;
}

void GrmLoadingScreen::finish_() {
    // load() and calculate() both come here, and calculate() may do so repeatedly while a
    // disappear effect plays. Setting the flag before closing keeps the callback to a single run.
    if (finished_)
        return;
    finished_ = true;
    close_with_effect(true);
    if (completion_)
        completion_();
}

float GrmLoadingScreen::real_progress_() const {
    resources::GroupResourceManager* grm = loading_group_manager();
    return grm ? grm->progress() : 1.0f;
}

void GrmLoadingScreen::load() {
    resources::GroupResourceManager* grm = loading_group_manager();
    resources::LoadEstimate estimate;
    if (grm) {
        for (const std::string& group : groups_)
            grm->wait_group(group);
        grm->load_groups(estimate);
    }
    // With nothing queued the callback runs here, before on_loading_started().
    if (!estimate.queued)
        finish_();
    duration_ = static_cast<float>(estimate.expected_ms) / 1000.0f;
    on_loading_started(duration_, static_cast<int>(estimate.job_count));
}

void GrmLoadingScreen::on_attached() {
    if (ScreenSystemHost* host = screen_system_host())
        host->enter_loading_pause();
    lark::BasicScreen::on_attached();
}

void GrmLoadingScreen::on_detached() {
    if (ScreenSystemHost* host = screen_system_host())
        host->leave_loading_pause();
    lark::BasicScreen::on_detached();
}

void GrmLoadingScreen::calculate() {
    lark::BasicScreen::calculate();
    ScreenSystemHost* host = screen_system_host();
    const float dt = host ? static_cast<float>(host->step_time_ms()) / 1000.0f : 0.0f;
    const float real = real_progress_();
    // With 0.5 shown and 0.7 real, 0.7 exceeds 0.6, so a duration of 3 s drops to about 2.73 s.
    // This repeats on each calculation while the gap lasts.
    if (real > shown_ * kAheadFactor)
        duration_ = duration_ / kPaceFactor;
    // A 30 ms step at a duration of 3 s adds 0.01.
    if (shown_ < real)
        shown_ = shown_ + dt / duration_;
    // The bar never passes the real progress: an overshoot is cut back and the duration grows by a
    // tenth.
    if (shown_ > real) {
        shown_ = real;
        duration_ = duration_ * kPaceFactor;
    }
    on_progress(shown_);
    control().mark_dirty();
    resources::GroupResourceManager* grm = loading_group_manager();
    // A full bar is not enough: the manager must be idle too, or the completion would run with
    // loading still going on.
    if (shown_ > kDoneThreshold && (!grm || grm->is_idle()))
        finish_();
    ::Sleep(kYieldMilliseconds);
}

void GrmLoadingScreen::on_draw(Lark::Graphics& g) {
    ScreenSystemHost* host = screen_system_host();
    const int x0 = host ? host->offset_x() : 0;
    const int width = host_width();
    const int height = host_height();
    const Lark::Color saved = g.GetColor();
    g.SetColor(Lark::Color(0xFF000000u));
    g.FillRect(x0, 0, width, height);
    g.SetColor(Lark::Color(0xFFFFFFFFu));
    // Adding a half before floor rounds to the nearest pixel: 1024 wide at 0.3 is 307.2, drawn as
    // 307.
    g.FillRect(x0, 0, static_cast<int>(std::floor(static_cast<float>(width) * shown_ + 0.5f)), 10);
    g.SetColor(Lark::Color(0xFFFF0000u));
    g.FillRect(x0, 10, static_cast<int>(std::floor(static_cast<float>(width) * real_progress_() + 0.5f)), 20);
    g.SetColor(saved);
}

}  // namespace ostra::lark
