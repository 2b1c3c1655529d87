// The object GUI code makes for an element path to read its properties with defaults and bind
// setters to them. A property that is asked for and missing is created with the asker's
// default, so the property files fill up with every property the program uses.
//
//     PropertyHolder holder(manager, "root/menu/play");
//     bool visible = holder.bool_property("visible", true, make_property_value_updater<bool>(...));
//     holder.inherit_from("button_style", "root/styles/button");   // falls back to the style
//
// A holder whose object the manager removed (or reloaded) is unbound: it answers every read
// with the default and binds nothing.
#pragma once

#include <map>
#include <memory>
#include <string>

#include <boost/shared_ptr.hpp>

#include "base/properties/properties.h"
#include "base/properties/property_manager.h"

namespace ostra::properties {

class PropertyHolder {
public:
    // The manager's object of the path, created when absent.
    PropertyHolder(PropertyManager* manager, const std::string& path);
    // A holder over a given object reading on behalf of the owner holder (a style holder):
    // bindings and missing properties go to the owner's object.
    PropertyHolder(PropertyManager* manager, PropertyHolder* owner, Properties* properties);
    virtual ~PropertyHolder();
    PropertyHolder(const PropertyHolder&) = delete;
    PropertyHolder& operator=(const PropertyHolder&) = delete;

    // The effective text of the property (own, else inherited, else created with the default);
    // a given updater is bound and called at once with that text.
    virtual std::string add_property(const std::string& name, const std::string& default_text,
                                     const PropertyValueUpdaterPtr& updater = PropertyValueUpdaterPtr());

    bool bool_property(const std::string& name, bool default_value,
                       const PropertyValueUpdaterPtr& updater = PropertyValueUpdaterPtr());
    int int_property(const std::string& name, int default_value,
                     const PropertyValueUpdaterPtr& updater = PropertyValueUpdaterPtr());
    float float_property(const std::string& name, float default_value,
                         const PropertyValueUpdaterPtr& updater = PropertyValueUpdaterPtr());

    // Makes the link property (default: the default path), flags it, and adds its target as a
    // base, creating an empty object there when the manager has none. Null when unbound or when
    // the target would make a cycle.
    Properties* inherit_from(const std::string& link_name, const std::string& default_path);

    // The element path; empty when unbound.
    std::string path() const;
    Properties* properties() const noexcept { return binding_.properties; }
    PropertyManager* manager() const noexcept { return binding_.manager; }
    PropertyHolder* owner_holder() const noexcept { return owner_; }

private:
    // The manager and its object; the manager clears them when the object or the manager goes.
    PropertyHolderBinding binding_;
    PropertyHolder* owner_ = nullptr;
};

// ---- Property views: how the developer property window edits a property --------------------

class PropertyView {
public:
    explicit PropertyView(std::string kind) : kind_(std::move(kind)) {}
    virtual ~PropertyView() = default;
    const std::string& kind() const noexcept { return kind_; }

private:
    std::string kind_;
};

// The process-wide registry of views by element path and property name. It exists only when
// some code creates it; without it recording is skipped and lookups answer null.
class PropertyViewRegistry {
public:
    void record(const std::string& path, const std::string& name, const std::string& kind);
    PropertyView* find(const std::string& path, const std::string& name) const;

private:
    std::map<std::string, std::map<std::string, boost::shared_ptr<PropertyView>>> views_;
};

PropertyViewRegistry* property_view_registry() noexcept;
void create_property_view_registry();
void destroy_property_view_registry() noexcept;
// Null when there is no registry or no view of that pair.
PropertyView* find_property_view(const std::string& path, const std::string& name);

// The kind texts of the views.
inline constexpr const char* kStringView = "string";
inline constexpr const char* kBoolView = "bool";
inline constexpr const char* kIntegerView = "integer";
inline constexpr const char* kFloatView = "float";

}  // namespace ostra::properties
