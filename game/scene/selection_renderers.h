// The player's choices in the scene: a looping indicator over the active seller or assistant
// (layer 600, "root/game/active-assistant") and over the chosen customer (layer 601,
// "root/game/active-customer"), and the numbers 1, 2, ... on the active character's walking
// targets (layer 50, "root/game/subject-targets-renderer"), rebuilt when the target count changes.
#pragma once

#include <memory>
#include <string>

#include "game/scene/basic_renderer.h"
#include "game/scene/subject_controllers.h"

namespace ostra::varnwick::logic {
class Subject;
class Customer;
}  // namespace ostra::varnwick::logic

namespace ostra::varnwick::gui {

// What the two indicators share: the skin path's strip looping at its "play-time", centred on
// the chosen character plus an offset; it never finishes and stays visible in the pause.
class IndicatorRenderer : public BasicRenderer {
public:
    ~IndicatorRenderer() override;

    // The indicator's top-left.
    IntPoint indicator_position() const;

    bool is_finished() override { return false; }
    void draw(Lark::Graphics& g) override;
    void draw_underlay(Lark::Graphics&) override {}
    bool visible_when_paused() override { return true; }

protected:
    IndicatorRenderer(int layer, const std::string& path);

    struct Indicator;
    Indicator& indicator() const noexcept { return *indicator_; }

private:
    std::unique_ptr<Indicator> indicator_;
};

class ActiveAssistantRenderer : public IndicatorRenderer {
public:
    ActiveAssistantRenderer();

    void set_target(const std::shared_ptr<logic::Subject>& target);
    void update(float dt) override;

private:
    std::weak_ptr<logic::Subject> target_;
};

class ActiveCustomerRenderer : public IndicatorRenderer {
public:
    // How long the indicator stands out after the player chose its customer, in seconds.
    static constexpr float kPulseTime = 0.4f;

    ActiveCustomerRenderer();

    // An empty customer hides the indicator.
    void set_target(const std::shared_ptr<logic::Customer>& target);
    bool indicator_visible() const;
    // The player's click chose the customer (the one chosen already, too): the indicator starts
    // again from its first frame, drawn twice its size about its centre and shrinking back over
    // kPulseTime, so that the click has an answer where the player looks.
    void pulse();
    // How many times its size the indicator is drawn now.
    float pulse_scale() const;
    void update(float dt) override;

private:
    std::weak_ptr<logic::Customer> target_;
    float pulse_left_ = 0.0f;
};

class SubjectTargetsRenderer : public BasicRenderer {
public:
    SubjectTargetsRenderer();
    ~SubjectTargetsRenderer() override;

    // Stores the controller without rebuilding the labels.
    void set_controller(std::shared_ptr<SubjectAnimationControllerBase> controller);
    void refresh();
    // The labels' texts and top-lefts, in target order.
    struct Label {
        std::wstring text;
        int x = 0, y = 0, width = 0, height = 0;
    };
    std::vector<Label> labels() const;

    bool is_finished() override { return false; }
    void draw(Lark::Graphics& g) override;
    void draw_underlay(Lark::Graphics&) override {}
    void update(float dt) override;
    bool visible_when_paused() override { return true; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
