// Property holders of the GUI layer: a holder over the common or the language property manager,
// and the rectangle holders that keep a control's or a spot's "position" and "dimensions" as
// properties, so that an edited value moves the object at once.
//
//     ControlPropertyHolder holder(&control, "root/shop/ok");   // a stored 100; 40 moves it now
//
// Pairs are written "x; y", colours "r; g; b; a".
#pragma once

#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "base/foundation/matrix.h"
#include "base/properties/point_types.h"
#include "base/properties/property_holder.h"
#include "engine/graphics/Color.h"

namespace ostra::lark {

using Point = math::Point2<int>;
using Size = math::Dimensions2<int>;

// ---- Texts of the visual values ----------------------------------------------------------------

std::string pair_text(int first, int second);
std::string float_pair_text(float first, float second);
std::string color_text(const Lark::Color& color);
// The integers of the text, each followed by one separator character of any kind.
std::vector<int> parse_int_list(const std::string& text);
// At least two numbers give the first two; fewer leave the pair at (0, 0) and answer false.
bool parse_int_pair(const std::string& text, int& first, int& second);
bool parse_float_pair(const std::string& text, float& first, float& second);
// At least three numbers: red, green, blue as read, alpha the fourth or 255; fewer give opaque
// black and false.
bool parse_color(const std::string& text, Lark::Color& color);

// Updaters that turn an edited "x; y" text into a call of the setter; a text without exactly two
// numbers calls nothing. An empty setter throws boost::bad_function_call when a pair arrives.
properties::PropertyValueUpdaterPtr make_position_updater(boost::function<void(const Point&)> setter);
properties::PropertyValueUpdaterPtr make_dimensions_updater(boost::function<void(const Size&)> setter);

// ---- Holders -------------------------------------------------------------------------------------

class LarkPropertyHolder;

// An object that keeps a property holder for its own lifetime (see LarkPropertyHolder::install_holder).
class PropertyHolderKeeper {
public:
    virtual ~PropertyHolderKeeper() = default;
    virtual void keep_holder(const boost::shared_ptr<LarkPropertyHolder>& holder) = 0;
};

class LarkPropertyHolder : public properties::PropertyHolder {
public:
    // The common manager when `common` is set, else the language manager.
    LarkPropertyHolder(const std::string& path, bool common);
    LarkPropertyHolder(const std::string& path, const std::string& manager_id);
    // Over a given object on behalf of the owner holder (a style's properties).
    LarkPropertyHolder(properties::PropertyHolder* owner, properties::Properties* properties,
                       const std::string& manager_id);

    // Pulls a property of the same path and name out of the other manager first, so that a
    // property lives in one manager only, then adds it (see PropertyHolder::add_property).
    virtual std::string set_property(
        const std::string& name, const std::string& text,
        const properties::PropertyValueUpdaterPtr& updater = properties::PropertyValueUpdaterPtr());

    Point add_point_property(const std::string& name, Point value,
                             const properties::PropertyValueUpdaterPtr& updater = {});
    Size add_dimensions_property(const std::string& name, Size value,
                                 const properties::PropertyValueUpdaterPtr& updater = {});
    math::Vector2<int> add_offset_property(const std::string& name, math::Vector2<int> value,
                                           const properties::PropertyValueUpdaterPtr& updater = {});
    Lark::Color add_color_property(const std::string& name, const Lark::Color& value,
                                   const properties::PropertyValueUpdaterPtr& updater = {});
    math::Vector2<float> add_vector_property(const std::string& name, math::Vector2<float> value,
                                             const properties::PropertyValueUpdaterPtr& updater = {});

    const std::string& manager_id() const noexcept { return manager_id_; }

    // A holder over the base that the holder's link property names (default path when absent),
    // reading on the holder's behalf; empty when there is none.
    static boost::shared_ptr<LarkPropertyHolder> linked_holder(LarkPropertyHolder& holder,
                                                               const std::string& link_name,
                                                               const std::string& default_path);
    // Hands the keeper a new holder of the path in the manager of that id.
    static void install_holder(PropertyHolderKeeper& keeper, const std::string& path,
                               const std::string& manager_id);

private:
    std::string add_pair_(const std::string& name, const std::string& text, const char* kind,
                          const properties::PropertyValueUpdaterPtr& updater);

    std::string manager_id_;
};

class RectanglePropertyHolderBase : public LarkPropertyHolder {
public:
    using LarkPropertyHolder::LarkPropertyHolder;
    virtual Point position() const = 0;
    virtual Size dimensions() const = 0;
    virtual void set_position(Point position) = 0;
    virtual void set_dimensions(Size dimensions) = 0;
    virtual Point screen_position() const = 0;
    virtual bool is_visible() const = 0;
};

class RectanglePropertyHolder : public RectanglePropertyHolderBase {
public:
    RectanglePropertyHolder(const std::string& path, bool common);
    // A width or height below 1 becomes 50.
    RectanglePropertyHolder(const std::string& path, Point position, Size dimensions, bool common);
    RectanglePropertyHolder(const std::string& path, const std::string& manager_id);
    RectanglePropertyHolder(const std::string& path, Point position, Size dimensions,
                            const std::string& manager_id);
    ~RectanglePropertyHolder() override;

    // The "position" and "dimensions" properties (with inheritance); (0, 0) when the text holds
    // fewer than two numbers or there is no such property.
    Point position() const override;
    Size dimensions() const override;
    void set_position(Point position) override;
    void set_dimensions(Size dimensions) override;
    Point screen_position() const override { return position(); }
    bool is_visible() const override { return true; }

protected:
    void bind_rectangle(Point position, Size dimensions);
};

// What a rectangle holder needs of a control: its rectangle, its setters and where it is on the
// screen. The controls of the GUI implement it.
class PropertyControl {
public:
    virtual ~PropertyControl() = default;
    virtual Point position() const = 0;
    virtual Size size() const = 0;
    virtual void set_position(const Point& position) = 0;
    virtual void set_size(const Size& size) = 0;
    virtual Point absolute_position() const = 0;
    // Visible and on the active screen.
    virtual bool shown() const = 0;
};

// Binds the control's rectangle to the holder's properties: a stored value moves and sizes the
// control at construction, and every later edit again.
class ControlPropertyHolder : public RectanglePropertyHolder {
public:
    ControlPropertyHolder(PropertyControl* control, const std::string& path);
    ControlPropertyHolder(PropertyControl* control, const std::string& path, const std::string& manager_id);

    Size dimensions() const override { return control_->size(); }
    Point screen_position() const override { return control_->absolute_position(); }
    bool is_visible() const override { return control_->shown(); }
    PropertyControl* control() const noexcept { return control_; }

private:
    void bind_control_();
    PropertyControl* control_;
};

// Like ControlPropertyHolder, with the control's current rectangle (or the given one) as the
// defaults; visible while the control is shown.
class PropertyControlHolder : public RectanglePropertyHolder {
public:
    PropertyControlHolder(PropertyControl* control, const std::string& path, bool common);
    PropertyControlHolder(PropertyControl* control, const std::string& path, const std::string& manager_id);
    PropertyControlHolder(PropertyControl* control, const std::string& path, Point position, Size dimensions,
                          bool common);
    PropertyControlHolder(PropertyControl* control, const std::string& path, Point position, Size dimensions,
                          const std::string& manager_id);

    Point screen_position() const override { return control_->absolute_position(); }
    bool is_visible() const override { return control_->shown(); }
    PropertyControl* control() const noexcept { return control_; }

private:
    void bind_control_();
    PropertyControl* control_;
};

// What a spot holder needs of a spot: its rectangle inside its button, and the setters.
class PropertySpot {
public:
    virtual ~PropertySpot() = default;
    virtual Point position() const = 0;
    virtual Size size() const = 0;
    virtual void set_position(const Point& position) = 0;
    virtual void set_size(const Size& size) = 0;
};

// Binds a spot's position (and, unless skipped, its size) to the holder's properties; on the
// screen it lies at the owner button's absolute position plus its own.
class PropertySpotHolder : public RectanglePropertyHolder {
public:
    PropertySpotHolder(PropertySpot* spot, PropertyControl* owner, const std::string& path,
                       bool skip_dimensions, bool common);
    PropertySpotHolder(PropertySpot* spot, PropertyControl* owner, const std::string& path,
                       bool skip_dimensions, const std::string& manager_id);
    PropertySpotHolder(PropertySpot* spot, PropertyControl* owner, const std::string& path, Point position,
                       Size dimensions, bool skip_dimensions, const std::string& manager_id);

    Point screen_position() const override;
    bool is_visible() const override { return owner_->shown(); }
    PropertySpot* spot() const noexcept { return spot_; }

private:
    void bind_spot_(bool skip_dimensions);
    PropertySpot* spot_;
    PropertyControl* owner_;
};

// The registry of live rectangle holders that the developer overlay draws. Holders register
// themselves while it exists.
class RectangleHolderRegistry {
public:
    virtual ~RectangleHolderRegistry() = default;
    virtual void add_holder(RectanglePropertyHolderBase* holder) = 0;
    virtual void remove_holder(RectanglePropertyHolderBase* holder) = 0;
};
void set_rectangle_holder_registry(RectangleHolderRegistry* registry) noexcept;
RectangleHolderRegistry* rectangle_holder_registry() noexcept;

}  // namespace ostra::lark
