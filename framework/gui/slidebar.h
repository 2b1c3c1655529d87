// ostra::lark::Slidebar: the engine slider built from a skin path ("/thumb" image required,
// "/track" optional), reporting value changes as a percentage to a function object. See
// edit_box.h for what the three skin-built widgets share.
//
//     ostra::lark::Slidebar volume(screen_widget, "root/options/music");
//     volume.set_on_change([](double percent) { set_music_volume(percent / 100); });
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/widgets/Slider.h"

namespace Lark {
class Image;
class WidgetContainer;
}  // namespace Lark

namespace ostra::lark {

class Slidebar : public Lark::Slider {
public:
    using ChangeHandler = boost::function<void(double)>;

    // Throws "Image resource not found: ..." when the skin lacks "/thumb".
    Slidebar(Lark::WidgetContainer* parent, const std::string& skin_path);
    Slidebar(Lark::WidgetContainer* parent, const boost::shared_ptr<Lark::Image>& track,
             const boost::shared_ptr<Lark::Image>& thumb);
    ~Slidebar() override;

    void Draw(Lark::Graphics* g) override;

    void set_value(float value);
    void set_value_percent(int percent);
    int value_percent() const;
    // Called with the new value x 100 whenever the engine reports a change.
    void set_on_change(const ChangeHandler& handler);
    void fire_changed(double value);
    int id() const noexcept { return mId; }

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::lark
