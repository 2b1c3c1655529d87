/*
 * Keeps property managers reachable by id through one process-wide selecter, which the free
 * functions consult on each call. Registration loads a file into a new manager and enters it in
 * three containers: by id, by file name for the reverse lookup, and in a list that keeps
 * registration order. Callers receive raw pointers while the selecter's shared pointers hold the
 * managers, so a pointer must not be kept past the unregistering of its id or the release of the
 * selecter. Moving a property builds on the same lookups, with one manager as source and the other
 * as target.
 */
#include "base/properties/property_manager_selecter.h"

#include <algorithm>

#include "base/foundation/exception.h"
#include "base/foundation/profiler.h"
#include "base/properties/lark_property_manager.h"
#include "base/properties/properties.h"

namespace ostra::lark {

namespace {

boost::shared_ptr<PropertyManagerSelecter>& global_selecter() {
    static boost::shared_ptr<PropertyManagerSelecter> selecter;
    return selecter;
}

PropertyManagerObserver*& observer() {
    static PropertyManagerObserver* instance = nullptr;
    return instance;
}

// The manager of the empty id: memory only, kept until exit.
properties::PropertyManager& builtin_manager() {
    static properties::PropertyManager manager;
    return manager;
}

PropertyManagerSelecter& required_selecter() {
    PropertyManagerSelecter* selecter = property_manager_selecter();
    if (!selecter)
        OSTRA_THROW_LOGIC("no property manager selecter has been set");
    return *selecter;
}

}  // namespace

// The pointer is not owned, so the observer must be reset to null before it is destroyed. Managers
// registered earlier are not reported to a new observer.
void set_property_manager_observer(PropertyManagerObserver* instance) {
    observer() = instance;
}

PropertyManagerSelecter::PropertyManagerSelecter() = default;

PropertyManagerSelecter::~PropertyManagerSelecter() {
    ProfileScope scope("~PropertyManagerSelecter");
    // The map's references go first, so that the list's are the ones that release the managers;
    // clearing the map last would release them in id order instead.
    entries_.clear();
    while (!managers_.empty())
        managers_.pop_front();
    files_.clear();
}

void PropertyManagerSelecter::register_property_manager(const std::string& id, const std::string& file_name) {
    ProfileScope scope("PropertyManagerSelecter::register_property_manager");
    const ManagerPtr manager(new LarkPropertyManager());
    // Loading comes before any container is touched: if it throws, the selecter is unchanged and
    // the new manager is simply discarded.
    manager->load(file_name);
    entries_[id].manager = manager;
    files_[file_name] = id;
    managers_.push_back(manager);
    if (observer())
        observer()->manager_registered(manager.get());
}

void PropertyManagerSelecter::unregister_property_manager(const std::string& id) {
    ProfileScope scope("PropertyManagerSelecter::unregister_property_manager");
    const auto entry = entries_.find(id);
    if (entry != entries_.end() && entry->second.manager) {
        ManagerPtr& manager = entry->second.manager;
        // The observer hears while the manager is alive and still found under its id.
        if (observer())
            observer()->manager_unregistered(manager.get());
        const auto listed = std::find(managers_.begin(), managers_.end(), manager);
        if (listed != managers_.end())
            managers_.erase(listed);
        // With the list's reference gone, this normally drops the last one and runs the manager's
        // destructor. The entry is already empty by then, so a lookup of the id during destruction
        // answers null.
        manager.reset();
    }
    if (entry != entries_.end())
        entries_.erase(entry);
    // The map is keyed by file name, so the id has to be searched among the values.
    const auto file =
        std::find_if(files_.begin(), files_.end(), [&id](const auto& item) { return item.second == id; });
    if (file != files_.end())
        files_.erase(file);
}

properties::PropertyManager* PropertyManagerSelecter::property_manager(const std::string& id) {
    const auto entry = entries_.find(id);
    if (entry != entries_.end() && entry->second.manager)
        return entry->second.manager.get();
    // A manager registered under the empty id was already returned above; the built-in one is only
    // the fallback.
    if (!id.empty())
        return nullptr;
    properties::PropertyManager& manager = builtin_manager();
    manager.set_read_only();
    return &manager;
}

std::string PropertyManagerSelecter::property_manager_id(const std::string& file_name) const {
    const auto found = files_.find(file_name);
    return found != files_.end() ? found->second : std::string();
}

PropertyManagerSelecter* property_manager_selecter() {
    return global_selecter().get();
}

void set_property_manager_selecter(const boost::shared_ptr<PropertyManagerSelecter>& selecter) {
    // Drops the reference to the previous selecter; if it was the last, that selecter's managers
    // are destroyed here too.
    global_selecter() = selecter;
}

properties::PropertyManager* common_property_manager() {
    PropertyManagerSelecter* selecter = property_manager_selecter();
    return selecter ? selecter->property_manager(kCommonPropertyManagerId) : nullptr;
}

properties::PropertyManager* lang_property_manager() {
    PropertyManagerSelecter* selecter = property_manager_selecter();
    return selecter ? selecter->property_manager(kLangPropertyManagerId) : nullptr;
}

properties::PropertyManager* property_manager_by_id(const std::string& id) {
    return required_selecter().property_manager(id);
}

properties::PropertyManager* property_manager_by_flag(bool common) {
    return required_selecter().property_manager(common ? kCommonPropertyManagerId : kLangPropertyManagerId);
}

void move_property(const std::string& path, const std::string& name, bool to_common) {
    // With to_common true the source is the language manager and the target the common one; with
    // false the roles swap.
    properties::PropertyManager* source = property_manager_by_flag(!to_common);
    properties::PropertyManager* target = property_manager_by_flag(to_common);
    if (!source || !target || source == target)
        return;
    properties::Properties* from = source->find_properties(path);
    if (!from)
        return;
    const properties::Property* found = from->property(name);
    if (!found)
        return;
    // The text is copied first because found points into the object that the next call removes it
    // from.
    const std::string text = found->value();
    from->remove_property(name);
    // An element left without properties is dropped from the source, which unbinds its holders
    // there; from must not be used after this.
    if (from->property_list().empty())
        source->remove_properties(path);
    properties::Properties* to = target->find_properties(path);
    if (!to)
        to = target->create_properties(path);
    // If the language file has x = 5 and the common file x = 7, moving x to common removes the 5
    // and leaves the 7.
    if (!to->property(name))
        to->insert_property(properties::PropertyPtr(new properties::Property(name, text)));
}

}  // namespace ostra::lark
