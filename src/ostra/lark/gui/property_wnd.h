// The host of the developer property window: a shared library "libproperty_wnd.so" next to the
// program, loaded on first use and only when the developer setting "debug/@property_window" is
// on. Without it every operation does nothing and the game runs normally.
//
//     PropertyWnd::instance()->show();   // F9
#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace ostra::properties {
class Properties;
class Property;
class PropertyManager;
}  // namespace ostra::properties

namespace ostra::prop_wnd {

class PropertyWndCallback;

// What the library implements; "property_wnd_interface" answers it.
class PropertyWndInterface {
public:
    virtual ~PropertyWndInterface() = default;
    virtual void set_callback(PropertyWndCallback* callback) = 0;
    virtual void select(std::list<properties::Properties*>* selection) = 0;
    virtual void add_to_selection(std::list<properties::Properties*>* selection) = 0;
    virtual void clear_selection() = 0;
    virtual const std::vector<properties::Properties*>* selection() = 0;
    virtual void show() = 0;
    virtual int hide() = 0;
    virtual void property_changed(properties::Property* property) = 0;
    virtual void properties_added(properties::Properties* properties) = 0;
    virtual void properties_removed(properties::Properties* properties) = 0;
    virtual void manager_added(properties::PropertyManager* manager) = 0;
    virtual void manager_removed(properties::PropertyManager* manager) = 0;
};

// How the library reads and changes the program's properties.
class PropertyWndCallback {
public:
    virtual ~PropertyWndCallback() = default;
    virtual unsigned properties_count() const = 0;
    // Throws std::out_of_range past the end.
    virtual properties::Properties* properties_at(unsigned index) const = 0;
    virtual void set_property_value(properties::Property* property, const std::string& value) = 0;
    virtual void save_all() = 0;
    // Rebuilds the list of every registered manager's objects.
    virtual void refresh() = 0;
};

using PropertyWndEntry = PropertyWndInterface* (*)();

}  // namespace ostra::prop_wnd

namespace ostra::lark {

class PropertyWnd {
public:
    static PropertyWnd* instance();
    static void destroy_instance();

    bool is_shown() const noexcept;
    void show();
    int hide();
    // Appends the library's selection; false when nothing was appended.
    bool selection(std::list<properties::Properties*>& out);
    // The element with its counterpart in the other property file.
    void select(properties::Properties* properties);
    void add_to_selection(properties::Properties* properties);
    void clear_selection();
    bool is_available();
    // Never loads the library.
    void manager_registered(properties::PropertyManager* manager);
    void manager_unregistered(properties::PropertyManager* manager);

    // The library's file: "libproperty_wnd.so" in the program's folder.
    static std::string library_path();
    // For tests: the library to use instead, and the switch instead of the setting.
    static void set_library_path_for_testing(const std::string& path);
    static void set_enabled_for_testing(int enabled);  // -1: the setting decides

    class Impl;

private:
    PropertyWnd();
    ~PropertyWnd();
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::lark
