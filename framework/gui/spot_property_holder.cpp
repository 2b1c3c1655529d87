/*
 * Connects a spot and the button that holds it to the property system. Two adapters translate the
 * property interfaces into calls on the spot and the button, and the holder built over them gets
 * the path and the manager id. The spot and the button are borrowed and must outlive this object;
 * the adapters are owned here and must outlive the holder.
 */
#include "framework/gui/spot_property_holder.h"

#include "framework/gui/control.h"
#include "framework/gui/spots.h"

namespace ostra::lark {

namespace {

class SpotAdapter : public PropertySpot {
public:
    explicit SpotAdapter(BasicSpot* spot) : spot_(spot) {}
    Point position() const override { return spot_->position(); }
    Size size() const override { return spot_->get_dimensions(); }
    void set_position(const Point& position) override { spot_->set_position(position); }
    void set_size(const Size& size) override { spot_->set_dimensions(size); }

private:
    BasicSpot* spot_;
};

// Only where the button is and whether it is on the active screen count for a spot's holder.
class ButtonAdapter : public PropertyControl {
public:
    explicit ButtonAdapter(Control* button) : button_(button) {}
    Point position() const override { return button_->get_position(); }
    Size size() const override { return button_->get_dimensions(); }
    // Both setters do nothing, so an edit of the spot's properties cannot move or resize its
    // button.
    void set_position(const Point&) override {}
    void set_size(const Size&) override {}
    Point absolute_position() const override { return button_->get_absolute_position(); }
    bool shown() const override { return button_->is_on_active_screen(); }

private:
    Control* button_;
};

}  // namespace

// The explicit std::string selects the overload below: a bare char pointer would convert to bool
// first and select this one again.
SpotPropertyHolder::SpotPropertyHolder(BasicSpot* spot, Control* button, const std::string& path,
                                       bool skip_dimensions, bool common)
    : SpotPropertyHolder(spot, button, path, skip_dimensions,
                         std::string(common ? kCommonPropertyManagerId : kLangPropertyManagerId)) {}

SpotPropertyHolder::SpotPropertyHolder(BasicSpot* spot, Control* button, const std::string& path,
                                       bool skip_dimensions, const std::string& manager_id)
    : spot_(std::make_unique<SpotAdapter>(spot)), button_(std::make_unique<ButtonAdapter>(button)) {
    holder_ =
        std::make_unique<PropertySpotHolder>(spot_.get(), button_.get(), path, skip_dimensions, manager_id);
}

SpotPropertyHolder::~SpotPropertyHolder() {
    holder_.reset();  // unbinds before the adapters go
}

}  // namespace ostra::lark
