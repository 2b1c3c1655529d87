/*
 * Stores positions, sizes, offsets and colours as text properties and keeps controls and spots in
 * step with them. A typed add formats its default value as text, passes it through set_property to
 * the property manager chosen by id, and parses the text that comes back into the result. The
 * rectangle holders build on this: their base constructor enters them in the global holder
 * registry and adds "position" and "dimensions", then the derived constructors add both again with
 * updaters that write to the control or spot. Reading or setting a holder's rectangle later goes
 * straight to the property text.
 */
#include "framework/gui/lark_property_holder.h"

#include <sstream>

#include "base/properties/properties.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "base/properties/value_updater.h"

namespace ostra::lark {

namespace {

// Gives null while no selecter is installed. The constructors pass that on to PropertyHolder,
// which is why the methods below test properties() before using it.
properties::PropertyManager* manager_of(const std::string& id) {
    PropertyManagerSelecter* selecter = property_manager_selecter();
    return selecter ? selecter->property_manager(id) : nullptr;
}

const char* id_of(bool common) {
    return common ? kCommonPropertyManagerId : kLangPropertyManagerId;
}

void record_view(const std::string& path, const std::string& name, const char* kind) {
    if (properties::PropertyViewRegistry* registry = properties::property_view_registry())
        registry->record(path, name, kind);
}

// Not owned. Holder destructors call through this pointer, so it has to be set back to null before
// the registry it points to is destroyed.
RectangleHolderRegistry* g_holder_registry = nullptr;

// Each side is replaced on its own: 0 x 20 becomes 50 x 20. Only the default size given to the
// RectanglePropertyHolder constructor passes through here; sizes read from or written to the
// property later do not.
Size usable(Size dimensions) {
    if (dimensions.width < 1)
        dimensions.width = 50;
    if (dimensions.height < 1)
        dimensions.height = 50;
    return dimensions;
}

}  // namespace

// ---- Texts -------------------------------------------------------------------------------------

std::string pair_text(int first, int second) {
    std::ostringstream out;
    out << first << "; " << second;
    return out.str();
}

// The stream's default precision keeps six significant digits, so 0.1234567 is written as
// 0.123457.
std::string float_pair_text(float first, float second) {
    std::ostringstream out;
    out << first << "; " << second;
    return out.str();
}

std::string color_text(const Lark::Color& color) {
    std::ostringstream out;
    out << color.mRed << "; " << color.mGreen << "; " << color.mBlue << "; " << color.mAlpha;
    return out.str();
}

namespace {

// Reads numbers until one fails to parse, dropping exactly one character after each, whatever it
// is. In "3; 4" the 3 is read, the semicolon dropped, the blank skipped by the next read and 4
// read. "3 ; 4" yields only 3, because the blank is dropped and the semicolon then stops the loop.
// Read as int, "1.5; 2" yields 1, 5 and 2. A number too large for T also ends the list and is not
// stored.
template <class T>
std::vector<T> parse_list(const std::string& text) {
    std::vector<T> numbers;
    std::istringstream in(text);
    T number{};
    while (in >> number) {
        numbers.push_back(number);
        in.get();
    }
    return numbers;
}

}  // namespace

std::vector<int> parse_int_list(const std::string& text) {
    return parse_list<int>(text);
}

// Numbers after the second are ignored. With fewer than two, both outputs are zeroed, even if one
// number was read; callers here that ignore the result therefore get 0, 0 from malformed text.
bool parse_int_pair(const std::string& text, int& first, int& second) {
    const std::vector<int> numbers = parse_int_list(text);
    if (numbers.size() < 2) {
        first = second = 0;
        return false;
    }
    first = numbers[0];
    second = numbers[1];
    return true;
}

bool parse_float_pair(const std::string& text, float& first, float& second) {
    const std::vector<float> numbers = parse_list<float>(text);
    if (numbers.size() < 2) {
        first = second = 0;
        return false;
    }
    first = numbers[0];
    second = numbers[1];
    return true;
}

// Three numbers make an opaque colour: "255; 128; 0" gets alpha 255. Fewer than three give opaque
// black and false. Components are passed on without a range check.
bool parse_color(const std::string& text, Lark::Color& color) {
    const std::vector<int> numbers = parse_int_list(text);
    if (numbers.size() < 3) {
        color = Lark::Color(0, 0, 0, 255);
        return false;
    }
    color = Lark::Color(numbers[0], numbers[1], numbers[2], numbers.size() > 3 ? numbers[3] : 255);
    return true;
}

// ---- LarkPropertyHolder ------------------------------------------------------------------------

LarkPropertyHolder::LarkPropertyHolder(const std::string& path, bool common)
    : LarkPropertyHolder(path, std::string(id_of(common))) {}

// The id is kept next to the resolved manager because set_property later compares it with the
// common and language ids.
LarkPropertyHolder::LarkPropertyHolder(const std::string& path, const std::string& manager_id)
    : PropertyHolder(manager_of(manager_id), path), manager_id_(manager_id) {}

LarkPropertyHolder::LarkPropertyHolder(properties::PropertyHolder* owner, properties::Properties* properties,
                                       const std::string& manager_id)
    : PropertyHolder(manager_of(manager_id), owner, properties), manager_id_(manager_id) {}

// For the common and language managers, move_property is called with the path and name before the
// property is added, its flag telling which of the two this holder uses. Holders with another
// manager id go straight to add_property. The returned text is the one add_property answers, which
// the typed adds parse.
std::string LarkPropertyHolder::set_property(const std::string& name, const std::string& text,
                                             const properties::PropertyValueUpdaterPtr& updater) {
    if (properties() && property_manager_selecter()) {
        if (manager_id_ == kCommonPropertyManagerId)
            move_property(properties()->path(), name, true);
        else if (manager_id_ == kLangPropertyManagerId)
            move_property(properties()->path(), name, false);
    }
    return add_property(name, text, updater);
}

// Callers must have checked properties(), since recording the view dereferences it. A null kind
// adds the property without recording a view.
std::string LarkPropertyHolder::add_pair_(const std::string& name, const std::string& text, const char* kind,
                                          const properties::PropertyValueUpdaterPtr& updater) {
    const std::string effective = set_property(name, text, updater);
    if (kind)
        record_view(properties()->path(), name, kind);
    return effective;
}

Point LarkPropertyHolder::add_point_property(const std::string& name, Point value,
                                             const properties::PropertyValueUpdaterPtr& updater) {
    // Without properties nothing is stored, the updater is dropped and the caller gets its own
    // value back. The other typed adds follow the same rule.
    if (!properties())
        return value;
    Point out;
    // The result comes from the returned text, not from the argument, so the caller has to use the
    // return value to agree with the property.
    parse_int_pair(add_pair_(name, pair_text(value.x, value.y), "position", updater), out.x, out.y);
    return out;
}

Size LarkPropertyHolder::add_dimensions_property(const std::string& name, Size value,
                                                 const properties::PropertyValueUpdaterPtr& updater) {
    if (!properties())
        return value;
    Size out;
    parse_int_pair(add_pair_(name, pair_text(value.width, value.height), "dimensions", updater), out.width,
                   out.height);
    return out;
}

math::Vector2<int> LarkPropertyHolder::add_offset_property(
    const std::string& name, math::Vector2<int> value, const properties::PropertyValueUpdaterPtr& updater) {
    if (!properties())
        return value;
    math::Vector2<int> out{0, 0};
    // The null kind keeps offsets out of the view registry, unlike positions.
    parse_int_pair(add_pair_(name, pair_text(value.x, value.y), nullptr, updater), out.x, out.y);
    return out;
}

Lark::Color LarkPropertyHolder::add_color_property(const std::string& name, const Lark::Color& value,
                                                   const properties::PropertyValueUpdaterPtr& updater) {
    if (!properties())
        return value;
    Lark::Color out;
    parse_color(add_pair_(name, color_text(value), "color", updater), out);
    return out;
}

math::Vector2<float> LarkPropertyHolder::add_vector_property(
    const std::string& name, math::Vector2<float> value, const properties::PropertyValueUpdaterPtr& updater) {
    if (!properties())
        return value;
    math::Vector2<float> out{0, 0};
    // The value passes through six-digit text, so the result can differ slightly from the argument
    // even if the text comes back unchanged. The view kind is the same as for an integer point.
    parse_float_pair(add_pair_(name, float_pair_text(value.x, value.y), "position", updater), out.x, out.y);
    return out;
}

// Gives an empty pointer when inherit_from finds no base. Otherwise the new holder wraps the
// inherited properties, names the given holder as its owner and takes over its manager id, so
// set_property treats both alike.
boost::shared_ptr<LarkPropertyHolder> LarkPropertyHolder::linked_holder(LarkPropertyHolder& holder,
                                                                        const std::string& link_name,
                                                                        const std::string& default_path) {
    properties::Properties* base = holder.inherit_from(link_name, default_path);
    if (!base)
        return {};
    return boost::shared_ptr<LarkPropertyHolder>(new LarkPropertyHolder(&holder, base, holder.manager_id()));
}

void LarkPropertyHolder::install_holder(PropertyHolderKeeper& keeper, const std::string& path,
                                        const std::string& manager_id) {
    // No other reference is held here, so the holder's lifetime is in the keeper's hands.
    keeper.keep_holder(boost::shared_ptr<LarkPropertyHolder>(new LarkPropertyHolder(path, manager_id)));
}

properties::PropertyValueUpdaterPtr make_position_updater(boost::function<void(const Point&)> setter) {
    return properties::make_property_value_updater<const Point&>(std::move(setter));
}

properties::PropertyValueUpdaterPtr make_dimensions_updater(boost::function<void(const Size&)> setter) {
    return properties::make_property_value_updater<const Size&>(std::move(setter));
}

// ---- Rectangle holders -------------------------------------------------------------------------

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path, bool common)
    : RectanglePropertyHolder(path, Point{0, 0}, Size{50, 50}, std::string(id_of(common))) {}

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path, Point position, Size dimensions,
                                                 bool common)
    : RectanglePropertyHolder(path, position, dimensions, std::string(id_of(common))) {}

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path, const std::string& manager_id)
    : RectanglePropertyHolder(path, Point{0, 0}, Size{50, 50}, manager_id) {}

RectanglePropertyHolder::RectanglePropertyHolder(const std::string& path, Point position, Size dimensions,
                                                 const std::string& manager_id)
    : RectanglePropertyHolderBase(path, manager_id) {
    // Runs before any derived constructor body, so both properties have already been added once,
    // without an updater, when a control or spot is bound.
    bind_rectangle(position, usable(dimensions));
}

// Without this the registry would keep a pointer to a destroyed holder. The registry asked is the
// one installed now, which may not be the one that was installed when the holder was made.
RectanglePropertyHolder::~RectanglePropertyHolder() {
    if (g_holder_registry)
        g_holder_registry->remove_holder(this);
}

void RectanglePropertyHolder::bind_rectangle(Point position, Size dimensions) {
    // Registration comes first and happens during base construction: add_holder receives a holder
    // whose rectangle properties have not been added by it yet and whose derived members, such as
    // control_ or spot_, are not set. It should store the pointer and not query the holder.
    if (g_holder_registry)
        g_holder_registry->add_holder(this);
    add_point_property("position", position);
    add_dimensions_property("dimensions", dimensions);
}

// Parsed from the property text on every call, with nothing cached, so a changed text shows at the
// next call. Without the property the default-constructed Point is returned.
Point RectanglePropertyHolder::position() const {
    Point out;
    if (properties())
        if (properties::Property* property = properties()->property("position"))
            parse_int_pair(property->value(), out.x, out.y);
    return out;
}

// The stored size is reported as it is; the 50 fallback is not applied, so a text of "0; 20" gives
// 0 x 20.
Size RectanglePropertyHolder::dimensions() const {
    Size out;
    if (properties())
        if (properties::Property* property = properties()->property("dimensions"))
            parse_int_pair(property->value(), out.width, out.height);
    return out;
}

// Changes an existing property only; if there is none, the call does nothing.
void RectanglePropertyHolder::set_position(Point position) {
    if (properties())
        if (properties::Property* property = properties()->property("position"))
            property->set_value(pair_text(position.x, position.y));
}

void RectanglePropertyHolder::set_dimensions(Size dimensions) {
    if (properties())
        if (properties::Property* property = properties()->property("dimensions"))
            property->set_value(pair_text(dimensions.width, dimensions.height));
}

namespace {

// The updaters hold the bare control pointer, so the control has to outlive them. The effective
// values returned by the two adds are not used: the control's rectangle is changed here only
// through its updaters.
void bind_rectangle_to(LarkPropertyHolder& holder, PropertyControl* control) {
    holder.add_point_property("position", control->position(),
                              properties::make_property_value_updater<const Point&>(
                                  [control](const Point& p) { control->set_position(p); }));
    holder.add_dimensions_property("dimensions", control->size(),
                                   properties::make_property_value_updater<const Size&>(
                                       [control](const Size& s) { control->set_size(s); }));
}

}  // namespace

// The base first adds the rectangle with the defaults (0, 0) and 50 x 50; the control's own
// position and size come only with the second add, in bind_control_.
ControlPropertyHolder::ControlPropertyHolder(PropertyControl* control, const std::string& path)
    : RectanglePropertyHolder(path, false), control_(control) {
    bind_control_();
}

ControlPropertyHolder::ControlPropertyHolder(PropertyControl* control, const std::string& path,
                                             const std::string& manager_id)
    : RectanglePropertyHolder(path, manager_id), control_(control) {
    bind_control_();
}

void ControlPropertyHolder::bind_control_() {
    bind_rectangle_to(*this, control_);
}

// Passes the control's current rectangle to the base, so the first add already carries it, except
// that a side below 1 becomes 50. The control is dereferenced here and must not be null.
PropertyControlHolder::PropertyControlHolder(PropertyControl* control, const std::string& path, bool common)
    : PropertyControlHolder(control, path, control->position(), control->size(), common) {}

PropertyControlHolder::PropertyControlHolder(PropertyControl* control, const std::string& path,
                                             const std::string& manager_id)
    : PropertyControlHolder(control, path, control->position(), control->size(), manager_id) {}

PropertyControlHolder::PropertyControlHolder(PropertyControl* control, const std::string& path,
                                             Point position, Size dimensions, bool common)
    : PropertyControlHolder(control, path, position, dimensions, std::string(id_of(common))) {}

PropertyControlHolder::PropertyControlHolder(PropertyControl* control, const std::string& path,
                                             Point position, Size dimensions, const std::string& manager_id)
    : RectanglePropertyHolder(path, position, dimensions, manager_id), control_(control) {
    bind_control_();
}

void PropertyControlHolder::bind_control_() {
    bind_rectangle_to(*this, control_);
}

PropertySpotHolder::PropertySpotHolder(PropertySpot* spot, PropertyControl* owner, const std::string& path,
                                       bool skip_dimensions, bool common)
    : PropertySpotHolder(spot, owner, path, skip_dimensions, std::string(id_of(common))) {}

PropertySpotHolder::PropertySpotHolder(PropertySpot* spot, PropertyControl* owner, const std::string& path,
                                       bool skip_dimensions, const std::string& manager_id)
    : RectanglePropertyHolder(path, manager_id), spot_(spot), owner_(owner) {
    bind_spot_(skip_dimensions);
}

PropertySpotHolder::PropertySpotHolder(PropertySpot* spot, PropertyControl* owner, const std::string& path,
                                       Point position, Size dimensions, bool skip_dimensions,
                                       const std::string& manager_id)
    : RectanglePropertyHolder(path, position, dimensions, manager_id), spot_(spot), owner_(owner) {
    bind_spot_(skip_dimensions);
}

void PropertySpotHolder::bind_spot_(bool skip_dimensions) {
    // A local copy lets the updaters capture the spot itself instead of this holder. They stay
    // usable without the holder but need the spot to be alive.
    PropertySpot* spot = spot_;
    add_point_property("position", spot->position(),
                       properties::make_property_value_updater<const Point&>(
                           [spot](const Point& p) { spot->set_position(p); }));
    // When skipped, the "dimensions" property added by the base remains, but no updater bound here
    // carries its changes to the spot.
    if (!skip_dimensions)
        add_dimensions_property("dimensions", spot->size(),
                                properties::make_property_value_updater<const Size&>(
                                    [spot](const Size& s) { spot->set_size(s); }));
}

// Uses the spot's live position, not the property text, relative to its owner: an owner at (100,
// 40) and a spot at (5, 6) give (105, 46).
Point PropertySpotHolder::screen_position() const {
    const Point button = owner_->absolute_position();
    const Point own = spot_->position();
    return Point{button.x + own.x, button.y + own.y};
}

// Holders that already exist are not handed over to the new registry; only those bound from now on
// are added to it.
void set_rectangle_holder_registry(RectangleHolderRegistry* registry) noexcept {
    g_holder_registry = registry;
}

RectangleHolderRegistry* rectangle_holder_registry() noexcept {
    return g_holder_registry;
}

}  // namespace ostra::lark
