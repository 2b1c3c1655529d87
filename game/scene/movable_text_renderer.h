// The floating messages over the shop scene (layer 40000): each glides from its start point to
// its end point with a damped spring motion (one step per update), stays for its viewing time
// (halved when others are queued) and disappears. Texts come from the skin by path
// ("root/game/messages" holds the motion constants and the default look) or are given directly.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/scene/basic_renderer.h"
#include "game/scene/subject_controllers.h"

namespace ostra::lark {
class Control;
class BasicStatic;
}  // namespace ostra::lark

namespace ostra::varnwick::gui {

class MovableTextRenderer : public BasicRenderer {
public:
    // Reads the motion constants; an "inertia_k" of 1 or more (the glide would never settle) or
    // below 0 is a runtime error naming the skin key.
    explicit MovableTextRenderer(ostra::lark::Control* parent);
    ~MovableTextRenderer() override;

    // Adds the control part to the parent so the widget tree draws the messages too.
    void attach_to_parent();
    bool is_idle() const;
    // Drops every queued message (a screen that shows one message at a time replaces the last).
    void clear();

    void show_text(const std::wstring& text, IntPoint start, IntPoint end);
    void show_message_at(const std::string& path, IntPoint start, IntPoint end);
    void show_message(const std::string& path);
    // The text followed by a random smile number below the skin's "n_smiles".
    void show_smile(const std::wstring& text, IntPoint start, IntPoint end);

    bool is_finished() override { return false; }
    void draw(Lark::Graphics& g) override;
    void draw_underlay(Lark::Graphics&) override {}
    void update(float dt) override;
    bool visible_when_paused() override { return false; }

    void draw_control(Lark::Graphics& g) { draw(g); }
    ostra::lark::BasicStatic* control() const;

    // The queued messages, oldest first: text and top-left.
    struct MessageView {
        std::wstring text;
        float x = 0, y = 0;
        float viewing_time_left = 0;
    };
    std::vector<MessageView> messages() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
