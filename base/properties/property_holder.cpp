/*
 * Reads properties with defaults for GUI code, creating what is missing and binding updaters to
 * later changes. The typed reads turn their default into text, go through add_property and convert
 * the text that comes back, so a stored text wins over the default. The manager gets the address
 * of binding_ on registration and clears it when the object or the manager goes. That can happen
 * inside listener and updater calls, so binding_ is tested again after them. The rest records a
 * view kind for each path and name while a registry exists.
 */
#include "base/properties/property_holder.h"

#include <sstream>

#include "base/properties/optional_registry.h"
#include "base/properties/property_manager.h"
#include "base/properties/value_updater.h"

namespace ostra::properties {

namespace {

void record_view(const std::string& path, const std::string& name, const char* kind) {
    if (PropertyViewRegistry* registry = property_view_registry())
        registry->record(path, name, kind);
}

// A float is written with the stream's default six significant digits: 0.1234567f becomes
// "0.123457", and a typed read answers what that text converts to.
template <class T>
std::string stream_text(T value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

}  // namespace

// ---- PropertyHolder -------------------------------------------------------------------------------

PropertyHolder::PropertyHolder(PropertyManager* manager, const std::string& path)
    : binding_{manager, nullptr} {
    if (!manager)
        return;
    binding_.properties = manager->find_properties(path);
    // Looked up first, because create_properties would replace an object already at the path.
    if (!binding_.properties)
        binding_.properties = manager->create_properties(path);
    // Comes last, because listeners are told of the holder inside this call and find it bound.
    manager->register_holder(this, &binding_);
}

PropertyHolder::PropertyHolder(PropertyManager* manager, PropertyHolder* owner, Properties* properties)
    : binding_{manager, properties}, owner_(owner) {
    if (manager)
        manager->register_holder(this, &binding_);
}

PropertyHolder::~PropertyHolder() {
    // A style holder's bindings belong to its owner and go with the owner.
    if (binding_.properties && !owner_)
        binding_.properties->unbind(this);
    // Needed even when the object is already gone, as the manager still has the address of
    // binding_. Once the manager itself has gone, the pointer is null and the call is left out.
    if (binding_.manager)
        binding_.manager->unregister_holder(this);
}

std::string PropertyHolder::add_property(const std::string& name, const std::string& default_text,
                                         const PropertyValueUpdaterPtr& updater) {
    if (!binding_.properties)
        return default_text;
    // Bases are searched too, so a property is created only when neither the object nor its bases
    // have the name.
    Property* property = binding_.properties->property(name);
    if (!property) {
        const PropertyPtr created(new Property(name, default_text));
        binding_.properties->insert_property(created);
        property = created.get();
    }
    // The property may go while listeners and updaters run: work on its text.
    const std::string text = property->value();
    Properties* bound_in = binding_.properties;
    PropertyHolder* bound_under = this;
    // A style holder's bindings are kept in the owner's object, under the owner. That object gets
    // the property, with the default text, only if neither it nor its bases have the name.
    if (owner_ && owner_->binding_.properties) {
        bound_in = owner_->binding_.properties;
        bound_under = owner_;
        if (!bound_in->property(name))
            bound_in->insert_property(PropertyPtr(new Property(name, default_text)));
    }
    if (updater) {
        // With the owner unbound there is no object to bind in, so the updater is called this once
        // and not kept.
        if (!owner_ || owner_->binding_.properties)
            bound_in->bind(name, bound_under, updater);
        updater->update(text);
    }
    // The updater may have led to the object's removal, hence the test. A typed read then records
    // its own kind over this one.
    record_view(binding_.properties ? binding_.properties->path() : std::string(), name, kStringView);
    return text;
}

bool PropertyHolder::bool_property(const std::string& name, bool default_value,
                                   const PropertyValueUpdaterPtr& updater) {
    if (!binding_.properties)
        return default_value;
    // Conversion comes last: the property exists, and the updater is bound and has run, before the
    // text is converted.
    const bool value = text_to_bool(add_property(name, default_value ? "true" : "false", updater));
    record_view(path(), name, kBoolView);
    return value;
}

int PropertyHolder::int_property(const std::string& name, int default_value,
                                 const PropertyValueUpdaterPtr& updater) {
    if (!binding_.properties)
        return default_value;
    // With "7" stored and a default of 5 the answer is 7; with nothing stored, "5" is created and
    // read back.
    const int value = text_to_int(add_property(name, stream_text(default_value), updater));
    record_view(path(), name, kIntegerView);
    return value;
}

float PropertyHolder::float_property(const std::string& name, float default_value,
                                     const PropertyValueUpdaterPtr& updater) {
    // An unbound holder answers the exact default, without the rounding that the text brings.
    if (!binding_.properties)
        return default_value;
    const float value = text_to_float(add_property(name, stream_text(default_value), updater));
    record_view(path(), name, kFloatView);
    return value;
}

Properties* PropertyHolder::inherit_from(const std::string& link_name, const std::string& default_path) {
    // Two rounds at most: the first may find no object at the target and create one, the second
    // adds it. For a missing "root/styles/button", add_base answers null, the empty object is
    // created, and the next round answers it.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!binding_.properties)
            return nullptr;
        const std::string target = add_property(link_name, default_path, PropertyValueUpdaterPtr());
        // add_property can call listeners, and one of them may have removed the object.
        if (!binding_.properties)
            return nullptr;
        // The link is always this object's own property, so that changing it moves this object.
        Property* link = binding_.properties->own_property(link_name);
        if (!link) {
            // The text may have come from a base; the own link starts with the same one.
            const PropertyPtr own(new Property(link_name, target));
            binding_.properties->insert_property(own);
            link = own.get();
        }
        // The flag makes on_property_value_change treat the text as a path; a new Property starts
        // without it.
        link->set_link(true);
        if (Properties* base = binding_.properties->add_base(target))
            return base;
        if (attempt == 0 && binding_.manager && !binding_.manager->find_properties(target)) {
            binding_.manager->create_properties(target);
            continue;
        }
        return nullptr;  // the target is this object or inherits from it
    }
    return nullptr;
}

std::string PropertyHolder::path() const {
    return binding_.properties ? binding_.properties->path() : std::string();
}

// ---- Property views -------------------------------------------------------------------------------

void PropertyViewRegistry::record(const std::string& path, const std::string& name, const std::string& kind) {
    // Replaces the earlier view, which the map alone owned, so a pointer that find gave for this
    // pair ends here.
    views_[path][name] = boost::shared_ptr<PropertyView>(new PropertyView(kind));
}

PropertyView* PropertyViewRegistry::find(const std::string& path, const std::string& name) const {
    // Uses find rather than [], so asking for an unknown pair adds no empty entry.
    const auto element = views_.find(path);
    if (element == views_.end())
        return nullptr;
    const auto view = element->second.find(name);
    return view != element->second.end() ? view->second.get() : nullptr;
}

using ViewRegistry = detail::OptionalRegistry<PropertyViewRegistry>;

PropertyViewRegistry* property_view_registry() noexcept {
    return ViewRegistry::get();
}

void create_property_view_registry() {
    ViewRegistry::create();
}

void destroy_property_view_registry() noexcept {
    // The views go with the registry, and so do pointers from find_property_view.
    ViewRegistry::destroy();
}

PropertyView* find_property_view(const std::string& path, const std::string& name) {
    const PropertyViewRegistry* registry = ViewRegistry::get();
    return registry ? registry->find(path, name) : nullptr;
}

}  // namespace ostra::properties
