// The property managers of the program by id: "common_property_manager_id" for the common
// property file and "lang_property_manager_id" for the language file. The application makes
// one selecter the process-wide one at start-up and registers the two ids; unregistering an id
// destroys its manager, which saves it when modified.
//
//     ostra::lark::set_property_manager_selecter(boost::shared_ptr<PropertyManagerSelecter>(new ...));
//     selecter->register_property_manager(kCommonPropertyManagerId, "xml/properties.xml");
//     PropertyHolder holder(ostra::lark::common_property_manager(), "root/shop");
//
// A property lives in exactly one of the two files: move_property pulls it out of the other.
#pragma once

#include <list>
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>

namespace ostra::properties {
class PropertyManager;
}

namespace ostra::lark {

class LarkPropertyManager;

inline constexpr const char* kCommonPropertyManagerId = "common_property_manager_id";
inline constexpr const char* kLangPropertyManagerId = "lang_property_manager_id";

// What the developer property window's host hears about managers (the host fills it in).
class PropertyManagerObserver {
public:
    virtual ~PropertyManagerObserver() = default;
    virtual void manager_registered(LarkPropertyManager* manager) = 0;
    virtual void manager_unregistered(LarkPropertyManager* manager) = 0;
};
// The observer told about every registration; null (the default) tells nobody.
void set_property_manager_observer(PropertyManagerObserver* observer);

class PropertyManagerSelecter {
public:
    using ManagerPtr = boost::shared_ptr<LarkPropertyManager>;

    PropertyManagerSelecter();
    // Releases every manager (in registration order), each saving itself when modified.
    virtual ~PropertyManagerSelecter();
    PropertyManagerSelecter(const PropertyManagerSelecter&) = delete;
    PropertyManagerSelecter& operator=(const PropertyManagerSelecter&) = delete;

    // Creates the id's manager and loads the file into it (a missing file gives an empty
    // manager; a malformed one throws). A second registration of an id replaces its manager.
    virtual void register_property_manager(const std::string& id, const std::string& file_name);
    virtual void unregister_property_manager(const std::string& id);

    // The id's manager; null for an unregistered id, except that the empty id answers the
    // built-in in-memory manager (read only, never saved).
    properties::PropertyManager* property_manager(const std::string& id);
    // The id registered with the file name, or an empty text.
    std::string property_manager_id(const std::string& file_name) const;
    const std::list<ManagerPtr>& managers() const noexcept { return managers_; }

private:
    struct Entry {
        ManagerPtr manager;
    };
    std::list<ManagerPtr> managers_;
    std::map<std::string, Entry> entries_;
    std::map<std::string, std::string> files_;
};

// The process-wide selecter; null before the application sets it.
PropertyManagerSelecter* property_manager_selecter();
void set_property_manager_selecter(const boost::shared_ptr<PropertyManagerSelecter>& selecter);

// Null when there is no selecter or the id is not registered.
properties::PropertyManager* common_property_manager();
properties::PropertyManager* lang_property_manager();
// These need the selecter: without it they throw std::logic_error.
properties::PropertyManager* property_manager_by_id(const std::string& id);
properties::PropertyManager* property_manager_by_flag(bool common);
// Moves the property of the element path out of the other manager into the common one (or the
// language one), keeping its text; a target that has the property keeps its own text.
void move_property(const std::string& path, const std::string& name, bool to_common);

}  // namespace ostra::lark
