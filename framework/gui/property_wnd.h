// The host of the developer property window: a shared library "libproperty_wnd.so" next to the
// program, loaded on first use and only when the developer setting "debug/@property_window" is
// on. Without it every operation does nothing and the game runs normally.
//
//     PropertyWnd::instance()->show();   // F9
#pragma once

#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace ostra::properties {
class Properties;
class Property;
class PropertyHolder;
class PropertyManager;
class PropertyValueSelecter;
class PropertyView;
}  // namespace ostra::properties

namespace ostra::prop_wnd {

class PropertyWndCallback;

// What the library implements; "property_wnd_interface" answers it (the same object on every
// call). The program calls these on the main thread only.
class PropertyWndInterface {
public:
    virtual ~PropertyWndInterface() = default;
    virtual void set_callback(PropertyWndCallback* callback) = 0;
    // The element chosen by a right click in the overlay at the screen point.
    virtual void select_at(std::list<properties::Properties*>* selection, int x, int y) = 0;
    // Null or an empty vector when nothing is selected.
    virtual const std::vector<properties::Properties*>* selection() = 0;
    virtual void select(std::list<properties::Properties*>* selection) = 0;
    virtual void add_to_selection(std::list<properties::Properties*>* selection) = 0;
    virtual void clear_selection() = 0;
    virtual void show() = 0;
    virtual int hide() = 0;
    virtual void notify() = 0;
    virtual void notify_value(int value) = 0;
    virtual void property_changed(properties::Property* property) = 0;
    virtual void properties_added(properties::Properties* properties) = 0;
    virtual void properties_removed(properties::Properties* properties) = 0;
    virtual void holder_added(properties::PropertyHolder* holder) = 0;
    virtual void holder_removed(properties::PropertyHolder* holder) = 0;
    virtual void manager_added(properties::PropertyManager* manager) = 0;
    virtual void manager_removed(properties::PropertyManager* manager) = 0;
    virtual void selecter_registered(const std::string& name) = 0;
    virtual void set_text(const std::string& text) = 0;
};

// How the library reads and changes the program's properties.
class PropertyWndCallback {
public:
    virtual ~PropertyWndCallback() = default;
    virtual unsigned properties_count() const = 0;
    // Throws std::out_of_range past the end.
    virtual properties::Properties* properties_at(unsigned index) const = 0;
    // Whether property holders of the program are bound to the object.
    virtual bool has_holders(properties::Properties* properties) const = 0;
    virtual bool save_window_position() const = 0;
    // False only for a 4:3 application window.
    virtual bool is_wide_screen() const = 0;
    virtual properties::PropertyValueSelecter* find_value_selecter(const std::string& element,
                                                                   const std::string& name) const = 0;
    virtual properties::PropertyView* find_property_view(const std::string& element,
                                                         const std::string& name) const = 0;
    // Entries of the value-selecter registry by one name, and by a name and a second name; null
    // while the registry does not exist or has no such entry.
    virtual properties::PropertyValueSelecter* find_selecter_entry(const std::string& name) const = 0;
    virtual properties::PropertyValueSelecter* find_selecter_entry_for(const std::string& name,
                                                                       const std::string& second) const = 0;
    virtual void set_property_value(properties::Property* property, const std::string& value) = 0;
    // Copies the objects of the source path and below it to the destination path.
    virtual void copy_properties(const char* source, const char* destination) = 0;
    // Removes the objects of exactly that path from every manager.
    virtual void delete_properties(const char* path) = 0;
    virtual void preview_size_for(const char* element, const char* property, const char* file, int* width,
                                  int* height, int* row_bytes, int* format, int mask) = 0;
    virtual void preview_size(const char* element, int* width, int* height, int* row_bytes, int* format,
                              int mask) = 0;
    virtual int render_preview_for(const char* element, const char* property, const char* file, void* buffer,
                                   int size, int mask) = 0;
    virtual int render_preview(const char* element, void* buffer, int size, int mask) = 0;
    virtual const std::vector<std::string>* query_names(const std::string& name) = 0;
    virtual void notify_names(const std::string& name, const std::string& text) = 0;
    virtual const std::vector<std::string>* query_names_for(const std::string& name,
                                                            const std::string& second) = 0;
    virtual void notify_names_for(const std::string& name, const std::string& second,
                                  const std::string& third, const std::string& text) = 0;
    virtual void save_all() = 0;
    // Rebuilds the list of every registered manager's objects and the holder counts.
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
    // The selection list, with the point of the right click on the screen.
    void select_at(properties::Properties* properties, int x, int y);
    void clear_selection();
    bool is_available();
    void notify();
    void notify_value(int value);
    // Kept, and handed to the library when it is loaded and the text is not empty.
    void set_text(const std::string& text);

    using NameQuery = std::function<void(const std::string&, std::vector<std::string>&)>;
    using NameNotify = std::function<void(const std::string&, const std::string&)>;
    using PairQuery = std::function<void(const std::string&, const std::string&, std::vector<std::string>&)>;
    using PairNotify =
        std::function<void(const std::string&, const std::string&, const std::string&, const std::string&)>;
    int connect_name_listener(NameQuery query, NameNotify notify);
    void disconnect_name_listener(int id);
    int connect_pair_listener(PairQuery query, PairNotify notify);
    void disconnect_pair_listener(int id);

    // What the library is handed: the program's side of the contract (null before instance()).
    prop_wnd::PropertyWndCallback* callback() noexcept;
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
