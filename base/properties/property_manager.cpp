/*
 * Keeps Properties objects by path, together with the holders and listeners that depend on them.
 * load and save do the bookkeeping and leave the format to load_file and save_file. Loading,
 * saving, adding and removing run under manager_lock_; map_lock_ and holders_lock_ guard by_path_
 * and holders_ and are not held while listeners are called. The locks are recursive, so a listener
 * may call back on the same thread. Whenever an object leaves, its holders are unbound, its links
 * cut and its host_ cleared, so nothing reaches it or the manager through them.
 */
#include "base/properties/property_manager.h"

#include <vector>

#include "base/foundation/profiler.h"
#include "base/properties/value_selecter.h"

namespace ostra::properties {

using Guard = std::lock_guard<std::recursive_mutex>;

PropertyManager::PropertyManager() = default;

// Does not save: from a base destructor save_file would reach this class's own version, so a
// derived manager has to save in its own destructor.
PropertyManager::~PropertyManager() {
    // Holders may outlive their manager: they must not reach back into it.
    std::map<PropertyHolder*, PropertyHolderBinding*> holders;
    {
        Guard guard(holders_lock_);
        holders.swap(holders_);
    }
    // With an empty binding a holder answers defaults, and its destructor calls nothing here.
    for (auto& [holder, binding] : holders)
        *binding = PropertyHolderBinding{};
    Guard guard(map_lock_);
    // The objects are shared and may live on; with host_ null they no longer call this manager.
    for (auto& [path, properties] : by_path_) {
        properties->unlink_();
        properties->host_ = nullptr;
    }
}

// A copy, so a listener may add or remove listeners while it is called. One removed during a round
// is still in that round's copy and must live until the round ends.
std::set<PropertyManagerEvents*> PropertyManager::listeners_copy_() const {
    return listeners_;
}

// Null unbinds every holder. Only the object is cleared, not the manager, so a holder still
// unregisters when it ends.
void PropertyManager::unbind_holders_(const Properties* properties) {
    Guard guard(holders_lock_);
    for (auto& [holder, binding] : holders_)
        if (binding->properties && (!properties || binding->properties == properties))
            binding->properties = nullptr;
}

void PropertyManager::load(const std::string& file_name) {
    ProfileScope scope("PropertyManager::load");
    Guard guard(manager_lock_);
    lock_.release();
    file_name_ = file_name;
    // Holders made before the load would keep pointers to the discarded objects.
    unbind_holders_(nullptr);
    // Moved out under the lock and taken apart outside it. Listeners get no removal call for
    // objects dropped by a load.
    std::map<std::string, PropertiesPtr> discarded;
    {
        Guard map_guard(map_lock_);
        discarded.swap(by_path_);
    }
    for (auto& [path, properties] : discarded) {
        properties->unlink_();
        properties->host_ = nullptr;
    }
    discarded.clear();
    load_file(file_name);
    // Adding objects and properties sets the flag, but what has just been read needs no saving.
    modified_ = false;
    if (!read_only_)
        lock_.take(file_name_);
}

bool PropertyManager::save() {
    ProfileScope scope("PropertyManager::save");
    const bool was_modified = modified_;
    // Cleared before the write, so a change made while save_file runs sets it again and is left
    // for the next save.
    modified_ = false;
    // True here means that nothing failed, not that a file was written.
    if (read_only_ || !was_modified || file_name_.empty())
        return true;
    Guard guard(manager_lock_);
    lock_.release();
    const bool saved = save_file(file_name_);
    if (!saved)
        modified_ = true;  // the changes are still only in memory
    if (!read_only_)
        lock_.take(file_name_);
    return saved;
}

// Ownership stays with the map: the pointer lasts until the path is removed, replaced or reloaded,
// unless a shared pointer is held elsewhere.
Properties* PropertyManager::find_properties(const std::string& path) const {
    Guard guard(map_lock_);
    const auto found = by_path_.find(path);
    return found != by_path_.end() ? found->second.get() : nullptr;
}

// Replaces an object already at the path; to keep that one, call find_properties first.
Properties* PropertyManager::create_properties(const std::string& path) {
    const PropertiesPtr properties(new Properties(path));
    add_properties(properties);
    return properties.get();
}

void PropertyManager::add_properties(const PropertiesPtr& properties) {
    Guard guard(manager_lock_);
    // An object belongs to one map at a time. One that is already in this manager is removed and
    // added again, and listeners hear both.
    if (PropertyManager* previous = properties->manager())
        previous->remove_properties(properties->path());
    PropertiesPtr replaced;
    {
        Guard map_guard(map_lock_);
        PropertiesPtr& slot = by_path_[properties->path()];
        // Keeps the old object alive until it has been unlinked, after map_lock_ is released.
        replaced = slot;
        slot = properties;
    }
    if (replaced && replaced != properties) {
        // The replaced object leaves like a removed one, so nothing keeps pointing at it.
        unbind_holders_(replaced.get());
        replaced->unlink_();
        replaced->host_ = nullptr;
    }
    // Set before the listeners are called, so manager() already answers this manager to them.
    properties->host_ = this;
    modified_ = true;
    for (PropertyManagerEvents* events : listeners_copy_())
        events->on_properties_added(properties.get());
}

void PropertyManager::remove_properties(const std::string& path) {
    Guard guard(manager_lock_);
    PropertiesPtr keep;
    {
        Guard map_guard(map_lock_);
        const auto found = by_path_.find(path);
        if (found == by_path_.end())
            return;
        keep = found->second;
        by_path_.erase(found);
    }
    // find_properties no longer answers the object by now, but its holders, bases and host are
    // still in place for a listener to read.
    for (PropertyManagerEvents* events : listeners_copy_())
        events->on_properties_removed(keep.get());
    unbind_holders_(keep.get());
    keep->unlink_();
    keep->host_ = nullptr;
    modified_ = true;
}

// Copies the map but shares the objects: later additions and removals do not show in the copy,
// changes inside an object do.
std::map<std::string, PropertiesPtr> PropertyManager::properties_map() const {
    Guard guard(map_lock_);
    return by_path_;
}

// PropertyHolder calls this from its constructor and unregister_holder from its destructor, so
// during both a virtual call on the holder reaches PropertyHolder's own version.
void PropertyManager::register_holder(PropertyHolder* holder, PropertyHolderBinding* binding) {
    {
        Guard guard(holders_lock_);
        holders_.emplace(holder, binding);
    }
    for (PropertyManagerEvents* events : listeners_copy_())
        events->on_holder_added(holder);
}

void PropertyManager::unregister_holder(PropertyHolder* holder) {
    {
        Guard guard(holders_lock_);
        holders_.erase(holder);
    }
    for (PropertyManagerEvents* events : listeners_copy_())
        events->on_holder_removed(holder);
}

std::set<PropertyHolder*> PropertyManager::holders() const {
    Guard guard(holders_lock_);
    std::set<PropertyHolder*> holders;
    // holders_ is sorted by the same pointer order as the set, so each insert hinted at the end
    // lands there directly.
    for (const auto& [holder, binding] : holders_)
        holders.insert(holders.end(), holder);
    return holders;
}

void PropertyManager::add_events(PropertyManagerEvents* events) {
    // Kept as a plain pointer and not owned. Adding a listener twice counts once, and one removal
    // ends it.
    listeners_.insert(events);
}

void PropertyManager::remove_events(PropertyManagerEvents* events) {
    listeners_.erase(events);
}

// From here on save answers true without writing, and load takes no lock.
void PropertyManager::set_read_only() {
    read_only_ = true;
    lock_.release();
}

void PropertyManager::property_added(Property* property) {
    for (PropertyManagerEvents* events : listeners_copy_())
        events->on_property_added(property);
    modified_ = true;
}

void PropertyManager::property_removed(Property* property) {
    for (PropertyManagerEvents* events : listeners_copy_())
        events->on_property_removed(property);
    modified_ = true;
}

void PropertyManager::property_changed(Property* property) {
    for (PropertyManagerEvents* events : listeners_copy_())
        events->on_property_changed(property);
    modified_ = true;
}

PropertyValueSelecterRegistry* PropertyManager::property_value_selecters() noexcept {
    return value_selecter_registry();
}

void PropertyManager::load_file(const std::string& /*file_name*/) {}

// Answers true so that save does not set modified_ again in a manager kept only in memory.
bool PropertyManager::save_file(const std::string& /*file_name*/) {
    return true;
}

}  // namespace ostra::properties
