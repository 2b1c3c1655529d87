/*
 * Keeps the named texts of one element path, looks names up through inheritance and pushes value
 * changes outward. A change starts in Property::set_value, goes to the owner's
 * on_property_value_change and from there through the bindings, the link handling, the inheritors
 * and last the host. bases_ and inheritors_ mirror each other across two objects, so add_base,
 * remove_base and unlink_ update both sides together. by_name_ shares ownership of the properties
 * while order_ holds plain pointers, so an entry must enter and leave both. Updaters and listeners
 * run inside these calls and may change the same containers, hence the copies.
 */
#include "base/properties/properties.h"

#include <algorithm>
#include <vector>

#include "base/foundation/profiler.h"
#include "base/properties/value_updater.h"

namespace ostra::properties {

// ---- Property -----------------------------------------------------------------------------------

Property::Property(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}

void Property::set_value(const std::string& text) {
    if (text == value_)
        return;
    // Moving out of value_ cannot spoil text even when the caller passed value() itself, since
    // equal texts have already returned. The old text is kept because a link needs it to find the
    // base it leaves.
    std::string previous = std::move(value_);
    value_ = text;
    if (owner_)
        owner_->on_property_value_change(this, previous);
}

void Property::set_transient(bool transient) {
    transient_ = transient;
    // Counts as a modification even when the flag stays the same.
    if (owner_ && owner_->host_)
        owner_->host_->set_modified();
}

// ---- Properties -----------------------------------------------------------------------------------

Properties::Properties(std::string path) : path_(std::move(path)) {}

Properties::~Properties() {
    unlink_();
    // Properties are shared and can outlive this object, so their way back to it is cut; set_value
    // on one then only stores the text.
    for (Property* property : order_)
        property->owner_ = nullptr;
}

Property* Properties::own_property(const std::string& name) const {
    const auto found = by_name_.find(name);
    return found != by_name_.end() ? found->second.get() : nullptr;
}

Property* Properties::property(const std::string& name) const {
    if (Property* own = own_property(name))
        return own;
    if (bases_.empty())
        return nullptr;
    ProfileScope scope("Properties::property.inherited", true);
    return find_inherited_(name);
}

// Searches depth-first: a base's own property, then that base's bases, before the next base is
// tried. bases_ is a set of pointers, so the order in which bases were added does not decide which
// of two equal names is found.
Property* Properties::find_inherited_(const std::string& name) const {
    for (const Properties* base : bases_) {
        if (Property* own = base->own_property(name))
            return own;
        if (Property* inherited = base->find_inherited_(name))
            return inherited;
    }
    return nullptr;
}

bool Properties::inherits_from_(const Properties* other) const {
    // Depth-first over the bases; the graph has no cycles, so this ends.
    for (const Properties* base : bases_)
        if (base == other || base->inherits_from_(other))
            return true;
    return false;
}

void Properties::insert_property(const PropertyPtr& property) {
    // A name already present is replaced whole, so no stale entry stays in the order.
    const auto present = by_name_.find(property->name());
    if (present != by_name_.end() && present->second == property)
        return;
    // The old entry leaves order_ before the assignment below drops what may be its last
    // reference. Bindings are kept by name, so they stay and serve the new property; the host
    // hears only of the addition.
    if (present != by_name_.end()) {
        const auto in_order = std::find(order_.begin(), order_.end(), present->second.get());
        if (in_order != order_.end())
            order_.erase(in_order);
        present->second->owner_ = nullptr;
    }
    property->owner_ = this;
    by_name_[property->name()] = property;
    order_.push_back(property.get());
    if (host_)
        host_->property_added(property.get());
}

void Properties::remove_property(const std::string& name) {
    const auto found = by_name_.find(name);
    if (found == by_name_.end())
        return;
    // Holds the property to the end of the call: listeners get it alive, and name may refer to its
    // own name, which the last erase still reads.
    const PropertyPtr keep = found->second;
    // Told before anything is taken out, so a listener can still read the owner and find the
    // property by name.
    if (host_)
        host_->property_removed(keep.get());
    const auto in_order = std::find(order_.begin(), order_.end(), keep.get());
    if (in_order != order_.end())
        order_.erase(in_order);
    by_name_.erase(name);
    keep->owner_ = nullptr;
    bindings_.erase(name);
}

// Adding a known path again answers the base already there. With "root/a" inheriting from
// "root/b", adding "root/a" to "root/b" is refused, because inherits_from_ finds "root/b" among
// the bases of "root/a".
Properties* Properties::add_base(const std::string& path) {
    const auto known = bases_by_path_.find(path);
    if (known != bases_by_path_.end())
        return known->second;
    if (!host_)
        return nullptr;
    Properties* base = host_->find_properties(path);
    if (!base)
        return nullptr;
    // A base that is this object or inherits from it would make lookups go round for ever.
    if (base == this || base->inherits_from_(this))
        return nullptr;
    bases_.insert(base);
    bases_by_path_[path] = base;
    base->inheritors_.insert(this);
    return base;
}

Properties* Properties::remove_base(const std::string& path) {
    const auto known = bases_by_path_.find(path);
    if (known == bases_by_path_.end())
        return nullptr;
    Properties* base = known->second;
    bases_by_path_.erase(known);
    // The same object may still be a base under another path.
    const bool still_base = std::any_of(bases_by_path_.begin(), bases_by_path_.end(),
                                        [base](const auto& entry) { return entry.second == base; });
    if (!still_base) {
        bases_.erase(base);
        base->inheritors_.erase(this);
    }
    return base;
}

// Cuts both directions without telling the host or touching properties and bindings. Inheritors
// must lose their path entries too, or a later add_base there would answer this object from
// bases_by_path_ without linking it.
void Properties::unlink_() {
    for (Properties* inheritor : std::vector<Properties*>(inheritors_.begin(), inheritors_.end())) {
        inheritor->bases_.erase(this);
        for (auto entry = inheritor->bases_by_path_.begin(); entry != inheritor->bases_by_path_.end();)
            entry = entry->second == this ? inheritor->bases_by_path_.erase(entry) : std::next(entry);
    }
    inheritors_.clear();
    for (Properties* base : bases_)
        base->inheritors_.erase(this);
    bases_.clear();
    bases_by_path_.clear();
}

void Properties::on_property_value_change(Property* property, const std::string& previous) {
    ProfileScope scope("Properties::on_property_value_change", true);
    // Keep the property alive: an updater or a listener may remove it.
    PropertyPtr keep;
    // Looked up through the property's owner, since this object may only inherit it.
    if (const Properties* owner = property->owner()) {
        const auto found = owner->by_name_.find(property->name());
        if (found != owner->by_name_.end() && found->second.get() == property)
            keep = found->second;
    }

    const auto bound = bindings_.find(property->name());
    if (bound != bindings_.end()) {
        // Copies: an updater may bind or unbind while it runs.
        std::vector<PropertyValueUpdaterPtr> updaters;
        for (const auto& [holder, list] : bound->second)
            updaters.insert(updaters.end(), list.begin(), list.end());
        // One copy for all updaters, so each gets the same text even if one of them sets another.
        const std::string text = property->value();
        for (const PropertyValueUpdaterPtr& updater : updaters)
            updater->update(text);
    }

    // The texts of a link are paths: the base under the old one goes, then the one under the new
    // one is added. If add_base answers null, the old base is gone all the same and nothing is
    // announced.
    if (property->link()) {
        remove_base(previous);
        if (Properties* base = add_base(property->value())) {
            const std::vector<Property*> base_properties = base->order_;
            for (Property* inherited : base_properties) {
                const std::string current = inherited->value();
                // Called on the new base, not here: add_base has just listed this object among its
                // inheritors, so the bindings here get the base's texts through the inheritor
                // loop.
                base->on_property_value_change(inherited, current);
            }
        }
    }

    // An inheritor may be unlinked while an earlier one is being told; the membership test skips
    // it without following the pointer.
    for (Properties* inheritor : std::vector<Properties*>(inheritors_.begin(), inheritors_.end()))
        if (inheritors_.count(inheritor))
            inheritor->on_property_value_change(property, previous);

    // Runs once per object reached: a plain text change in a base with two inheritors, and none
    // below them, gives three calls for the same property, the base's last.
    if (host_)
        host_->property_changed(property);
}

void Properties::bind(const std::string& name, PropertyHolder* holder,
                      const PropertyValueUpdaterPtr& updater) {
    // Only stores the updater; giving it a first text is left to the caller. Updaters of one
    // holder run in the order they were bound.
    bindings_[name][holder].push_back(updater);
}

void Properties::unbind(PropertyHolder* holder) {
    for (auto entry = bindings_.begin(); entry != bindings_.end();) {
        entry->second.erase(holder);
        entry = entry->second.empty() ? bindings_.erase(entry) : std::next(entry);
    }
}

}  // namespace ostra::properties
