// The expedition's interface panel over the scene, with the money and the target picture on it,
// and the clock on the panel. Main thread only.
#pragma once

#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "framework/gui/control.h"
#include "framework/gui/static_controls.h"

namespace Lark {
class Image;
}

namespace ostra::varnwick::gui::detail {

// The interface panel over the scene ("/interface-background", with its mask) with the money and
// the target picture of a separate request on it.
class SearchPanel {
public:
    // Makes the panel, then the money and the target on it.
    SearchPanel(ostra::lark::Control& owner, const std::string& path);
    ~SearchPanel();
    // Sizes the panel to its picture and styles the money.
    void lay_out();
    // Inside the panel and, when it has a mask, on a mask pixel that is not fully transparent.
    bool contains(ostra::lark::Point point) const;
    void show_money(int money);

    const std::string path;
    std::unique_ptr<ostra::lark::StaticImage> panel;
    boost::shared_ptr<Lark::Image> mask;
    std::unique_ptr<ostra::lark::StaticString> money;
    ostra::lark::Size money_box;  // the skin's box the money is centred in; none: the text's own size
    std::unique_ptr<ostra::lark::StaticImage> target;
};

// The clock's picture on the panel and its own time: the game's limit does not depend on the clock
// having a picture.
class SearchClock {
public:
    explicit SearchClock(ostra::lark::Control* panel);
    ~SearchClock();
    // The picture of path + "/clock", one frame's size, played once.
    void set_up(const std::string& path);
    // From 0 over the level time.
    void start(float level_time);
    // The elapsed time less the value, kept within the level time.
    void shift(float value);
    void update(float dt);
    // A level time of 0 or less sets no limit.
    bool ran_out() const;

    std::unique_ptr<ostra::lark::StaticAnimation> animation;
    float elapsed = 0.0f;
    float total = 0.0f;
};

}  // namespace ostra::varnwick::gui::detail
