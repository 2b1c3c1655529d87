// The bought devices and upgrades of the current shop (layer 10): one picture per bonus kind 2-11
// that the visibility function accepts, chosen by the kind's upgrade number in the shop from
// "root/bonuses/bonus-images/<name>-ingame" (or the plain entry) and drawn by the skin's "level";
// two kinds of equal level keep only the later kind. Built once at construction.
#pragma once

#include <functional>
#include <memory>

#include "game/scene/basic_renderer.h"
#include "game/scene/subject_controllers.h"

namespace ostra::varnwick::core {
class Session;
}

namespace ostra::varnwick::gui {

class BonusesRenderer : public BasicRenderer {
public:
    // An empty visibility function is a runtime error "BonusRenderer cannot detect bonus
    // visibility"; the session must have a logged-in profile and a current shop.
    BonusesRenderer(core::Session& session, std::function<bool(int kind)> visible);
    ~BonusesRenderer() override;

    // The kinds drawn, in drawing order, with each picture's top-left.
    struct Entry {
        int kind = 0;
        IntPoint position;
    };
    std::vector<Entry> entries() const;

    bool is_finished() override { return false; }
    void draw(Lark::Graphics& g) override;
    void draw_underlay(Lark::Graphics&) override {}
    void update(float) override {}
    bool visible_when_paused() override { return true; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
