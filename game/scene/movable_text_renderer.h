// The floating messages over the shop scene (layer 40000): each glides from its start point to
// its end point with a damped spring motion (one step per update), stays for its viewing time
// (halved when others are queued) and disappears. Texts come from the skin by path
// ("root/game/messages" holds the motion constants and the default look) or are given directly.
// Given the rectangles of what a player reads on the scene (the balloons, a tooltip), the messages
// keep clear of them. The frame's draw record notes each message drawn as "floating".
#pragma once

#include <functional>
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

    // The rectangles (this renderer's coordinates) the messages keep clear of, asked for at every
    // update and draw: a message that starts over one starts just above it instead (its end
    // moved up as far); one that would glide into one stops short of it and stays there for its
    // viewing time; one that a rectangle comes over later gives way: it is no longer drawn and
    // ends at the next update. The messages keep clear of each other the same way, with or
    // without a source; without one they go where they are sent.
    void set_keep_clear(std::function<std::vector<IntRect>()> rectangles);

    bool is_finished() override { return false; }
    void draw(Lark::Graphics& g) override;
    void draw_underlay(Lark::Graphics&) override {}
    void update(float dt) override;
    bool visible_when_paused() override { return false; }

    void draw_control(Lark::Graphics& g) { draw(g); }
    ostra::lark::BasicStatic* control() const;

    // The queued messages, oldest first: text, top-left and where the text is drawn.
    struct MessageView {
        std::wstring text;
        float x = 0, y = 0;
        float viewing_time_left = 0;
        IntRect drawn;
    };
    std::vector<MessageView> messages() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::varnwick::gui
