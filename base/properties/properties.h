// The editable look of visual elements: named text properties (Property) grouped by element
// path (Properties, such as "root/text-buttons/menu") inside one property manager
// (property_manager.h), with inheritance from other objects of the same manager and the bindings
// that push value changes into the program (value_updater.h).
//
// An object inherits from its bases: a name it lacks is looked up in them. A link property
// names a base by its path (PropertyHolder::inherit_from); changing its text moves the object to
// the new base. A base that is the object itself or one of its inheritors is refused, so
// lookups and change propagation always end.
//
// How this layer fails: as the rest of the maker's library, by throwing through the OSTRA_*
// macros (ostra/exception.h): misuse, a value text that does not convert, a refused base. A
// lookup that may miss answers null or false, and loading or saving a whole file answers false
// with the file and the reason logged, because the program goes on with its defaults then. The
// engine's XML parser below answers a result; it is turned into this idiom where it is called.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

namespace ostra::properties {

class Properties;
class Property;
class PropertyHolder;
class PropertyManager;
class PropertyValueUpdaterBase;

// The side of a property manager that its objects call (PropertyManager is the one kind): the
// object of a path, for the base a link names, and word of each change to their properties,
// which the manager passes to its listeners and counts as a modification.
class PropertiesHost {
public:
    // The manager itself, as the objects' users know it.
    virtual PropertyManager* as_manager() noexcept = 0;
    virtual Properties* find_properties(const std::string& path) const = 0;
    virtual void property_added(Property* property) = 0;
    virtual void property_removed(Property* property) = 0;
    virtual void property_changed(Property* property) = 0;
    virtual void set_modified() noexcept = 0;

protected:
    ~PropertiesHost() = default;
};

class Property {
public:
    Property(std::string name, std::string value);
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;

    const std::string& name() const noexcept { return name_; }
    const std::string& value() const noexcept { return value_; }
    // A different text changes the value and propagates the change through the owner
    // (bindings, inheritors, the manager's listeners); the same text does nothing.
    void set_value(const std::string& text);

    // Transient properties are never written to the property file.
    bool transient() const noexcept { return transient_; }
    // Sets the flag and marks the owner's manager modified.
    void set_transient(bool transient);

    // A link property's value is the path of a base of its owner.
    bool link() const noexcept { return link_; }
    void set_link(bool link) noexcept { link_ = link; }

    // The object that holds it; null after removal.
    Properties* owner() const noexcept { return owner_; }

private:
    friend class Properties;
    std::string name_;
    std::string value_;
    Properties* owner_ = nullptr;
    bool transient_ = false;
    bool link_ = false;
};

using PropertyPtr = boost::shared_ptr<Property>;
using PropertyValueUpdaterPtr = boost::shared_ptr<PropertyValueUpdaterBase>;

class Properties {
public:
    using Bindings = std::map<std::string, std::map<PropertyHolder*, std::vector<PropertyValueUpdaterPtr>>>;

    explicit Properties(std::string path);
    ~Properties();
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    const std::string& path() const noexcept { return path_; }
    // The manager whose map holds this object; null before it is added and after removal.
    PropertyManager* manager() const noexcept { return host_ ? host_->as_manager() : nullptr; }

    // The property of that name, own first, then from the bases; null when none has it.
    Property* property(const std::string& name) const;
    // Only this object's own property.
    Property* own_property(const std::string& name) const;

    // Adds a property whose name is not present yet; the manager's listeners hear of it.
    void insert_property(const PropertyPtr& property);
    // Removes the own property of that name with its bindings; nothing when absent.
    void remove_property(const std::string& name);

    // Makes the manager's object of that path a base. Answers the base, or null when the
    // manager has no such object or the base would make a cycle (the object itself or one of
    // its inheritors). Sends no notification.
    Properties* add_base(const std::string& path);
    // Removes the base added under that path; answers it, or null when there was none.
    Properties* remove_base(const std::string& path);

    // Propagates a change of the property (owned here or reached through inheritance): calls
    // the bindings of its name, follows a changed link to its new base, then the inheritors, and
    // tells the manager's listeners.
    void on_property_value_change(Property* property, const std::string& previous);

    // The properties in insertion order: the order of the property file.
    const std::vector<Property*>& property_list() const noexcept { return order_; }
    const std::set<Properties*>& bases() const noexcept { return bases_; }
    const std::map<std::string, Properties*>& bases_by_path() const noexcept { return bases_by_path_; }
    const std::set<Properties*>& inheritors() const noexcept { return inheritors_; }

    // Registers an updater for the named property under the holder that bound it.
    void bind(const std::string& name, PropertyHolder* holder, const PropertyValueUpdaterPtr& updater);
    // Drops every binding registered under the holder.
    void unbind(PropertyHolder* holder);
    const Bindings& bindings() const noexcept { return bindings_; }

private:
    friend class Property;
    friend class PropertyManager;
    // Drops every link both ways (the manager's removal and reloading).
    void unlink_();
    Property* find_inherited_(const std::string& name) const;
    bool inherits_from_(const Properties* other) const;

    PropertiesHost* host_ = nullptr;  // the manager whose map holds this object
    std::string path_;
    std::map<std::string, PropertyPtr> by_name_;
    std::vector<Property*> order_;
    std::set<Properties*> bases_;
    std::map<std::string, Properties*> bases_by_path_;
    std::set<Properties*> inheritors_;
    Bindings bindings_;
};

using PropertiesPtr = boost::shared_ptr<Properties>;

}  // namespace ostra::properties
