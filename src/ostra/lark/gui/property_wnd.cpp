/*
 * Links a loadable property window with the program's property managers, in both directions.
 * Requests such as show() and select() go through load(), which tries the library once, and do
 * nothing if that gave no interface. The other way, the Impl is both the callback the library
 * holds and the listener on the managers. It keeps one flat list of properties objects that
 * refresh() rebuilds, the managers' events update and the library reads by index. unload() cuts
 * these links before it frees the library.
 */
#include "ostra/lark/gui/property_wnd.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "ostra/path.h"
#include "ostra/properties/config_value.h"
#include "ostra/properties/lark_property_manager.h"
#include "ostra/properties/properties.h"
#include "ostra/properties/property_holder.h"
#include "ostra/properties/property_manager.h"
#include "ostra/properties/property_manager_selecter.h"
#include "platform/modules.h"

namespace ostra::lark {

namespace {

ConfigValueReadOnly<bool> g_property_window("debug/@property_window", false);

// Created by the first instance() call and deleted by destroy_instance().
PropertyWnd* g_host = nullptr;
std::string g_library_for_testing;
int g_enabled_for_testing = -1;

}  // namespace

class PropertyWnd::Impl final : public prop_wnd::PropertyWndCallback,
                                public properties::PropertyManagerEvents {
public:
    ~Impl() override { unload(); }

    // Loads once; a failed load is not retried.
    prop_wnd::PropertyWndInterface* load() {
        if (attempted_)
            return interface_();
        // Set before the checks, so a call that finds the window disabled or the file absent also
        // uses up the one attempt. Later calls then get null from interface_().
        attempted_ = true;
        const bool enabled =
            g_enabled_for_testing >= 0 ? g_enabled_for_testing != 0 : g_property_window.value();
        if (!enabled)
            return nullptr;
        // Only the program's own copy, by its full path: never a library found on a search path.
        const std::string path = library_path();
        std::error_code error;
        // With the error_code argument a file error gives a plain false instead of an exception,
        // and a relative path is refused.
        if (path.empty() || path.front() != '/' || !std::filesystem::is_regular_file(path, error))
            return nullptr;
        module_ = LoadLibraryA(path.c_str());
        if (!module_)
            return nullptr;
        entry_ = platform::export_cast<prop_wnd::PropertyWndEntry>(
            GetProcAddress(module_, "property_wnd_interface"));
        prop_wnd::PropertyWndInterface* library = interface_();
        // From here the library can call back into this object, until unload() sets the callback
        // to null.
        if (library)
            library->set_callback(this);
        return library;
    }

    // Asks the entry function again at each use instead of keeping its answer. The result is null
    // before loading and after unload(), and may be null if the entry function itself returns
    // null.
    prop_wnd::PropertyWndInterface* interface_() const { return entry_ ? entry_() : nullptr; }

    // The order matters: the callback is withdrawn while the library can still be called, and
    // entry_ is cleared before FreeLibrary() because it points into the library's code. The
    // subscribed managers are called here, so they must still exist.
    void unload() {
        if (prop_wnd::PropertyWndInterface* library = interface_())
            library->set_callback(nullptr);
        for (properties::PropertyManager* manager : subscribed_)
            manager->remove_events(this);
        subscribed_.clear();
        entry_ = nullptr;
        if (module_)
            FreeLibrary(module_);
        module_ = nullptr;
    }

    // ---- Callback ----
    unsigned properties_count() const override { return static_cast<unsigned>(list_.size()); }
    properties::Properties* properties_at(unsigned index) const override { return list_.at(index); }
    void set_property_value(properties::Property* property, const std::string& value) override {
        property->set_value(value);
    }
    void save_all() override {
        if (PropertyManagerSelecter* selecter = property_manager_selecter())
            for (const auto& manager : selecter->managers())
                manager->save();
    }
    void refresh() override {
        // Starting from an empty list keeps objects added earlier by events from appearing twice.
        // Without a selecter the list stays empty.
        list_.clear();
        PropertyManagerSelecter* selecter = property_manager_selecter();
        if (!selecter)
            return;
        for (const auto& manager : selecter->managers()) {
            for (const auto& [path, object] : manager->properties_map())
                list_.push_back(object.get());
            // refresh() runs at each show(), so a manager already subscribed is skipped; unload()
            // then removes the events once for each manager.
            if (std::find(subscribed_.begin(), subscribed_.end(), manager.get()) == subscribed_.end()) {
                manager->add_events(this);
                subscribed_.push_back(manager.get());
            }
        }
    }

    // ---- Manager events ----
    void on_properties_added(properties::Properties* object) override {
        // The list changes before the library is told, so a library that reads back through the
        // callback already finds the new object.
        list_.push_back(object);
        if (auto* library = interface_())
            library->properties_added(object);
    }
    void on_properties_removed(properties::Properties* object) override {
        // Also done before the notice. Objects behind the removed one move down, so an index the
        // library took earlier may now mean another object.
        list_.erase(std::remove(list_.begin(), list_.end(), object), list_.end());
        if (auto* library = interface_())
            library->properties_removed(object);
    }
    void on_property_changed(properties::Property* property) override {
        if (auto* library = interface_())
            library->property_changed(property);
    }

    // Set by show() and hide() when the library is there; it records the last request, not what
    // the window itself reports.
    bool shown = false;

private:
    HMODULE module_ = nullptr;
    prop_wnd::PropertyWndEntry entry_ = nullptr;
    bool attempted_ = false;
    // Borrowed pointers, in the order that properties_at() indexes; the managers' maps hold the
    // objects.
    std::vector<properties::Properties*> list_;
    std::vector<properties::PropertyManager*> subscribed_;
};

namespace {

// The element and its counterpart of the same path in the other property file.
std::list<properties::Properties*> selection_of(properties::Properties* object) {
    std::list<properties::Properties*> out{object};
    properties::PropertyManager* common = common_property_manager();
    properties::PropertyManager* lang = lang_property_manager();
    // An object of the common manager is looked up in the language manager, and an object of any
    // other manager in the common one. If that manager is absent or has nothing at the path, the
    // list holds just the object. The object must not be null.
    properties::PropertyManager* other = object->manager() == common ? lang : common;
    if (other)
        if (properties::Properties* counterpart = other->find_properties(object->path()))
            if (counterpart != object)
                out.push_back(counterpart);
    return out;
}

}  // namespace

PropertyWnd::PropertyWnd() : impl_(new Impl()) {}
PropertyWnd::~PropertyWnd() = default;

PropertyWnd* PropertyWnd::instance() {
    if (!g_host)
        g_host = new PropertyWnd();
    return g_host;
}

void PropertyWnd::destroy_instance() {
    PropertyWnd* host = g_host;
    // Cleared before the delete, so that code reached from the destructor cannot get the dying
    // object from instance().
    g_host = nullptr;
    delete host;
}

std::string PropertyWnd::library_path() {
    if (!g_library_for_testing.empty())
        return g_library_for_testing;
    PathBuffer program;
    // A failure gives an empty path, which load() refuses. Otherwise the program's file name is
    // replaced: "/opt/game/run" gives "/opt/game/libproperty_wnd.so".
    if (module_file_name(program) == 0)
        return {};
    return (std::filesystem::path(program.data()).parent_path() / "libproperty_wnd.so").string();
}

void PropertyWnd::set_library_path_for_testing(const std::string& path) {
    g_library_for_testing = path;
}
void PropertyWnd::set_enabled_for_testing(int enabled) {
    g_enabled_for_testing = enabled;
}

bool PropertyWnd::is_shown() const noexcept {
    return impl_->shown;
}

void PropertyWnd::show() {
    if (prop_wnd::PropertyWndInterface* library = impl_->load()) {
        impl_->shown = true;
        // Fills the list and subscribes to the managers before the window opens, so the library
        // has current objects to read.
        impl_->refresh();
        library->show();
    }
}

int PropertyWnd::hide() {
    // This too may make the first load attempt. Without a library the answer is 0.
    if (prop_wnd::PropertyWndInterface* library = impl_->load()) {
        impl_->shown = false;
        return library->hide();
    }
    return 0;
}

bool PropertyWnd::selection(std::list<properties::Properties*>& out) {
    prop_wnd::PropertyWndInterface* library = impl_->load();
    const std::vector<properties::Properties*>* selected = library ? library->selection() : nullptr;
    // A null and an empty selection count alike and leave the output untouched; otherwise the
    // entries already in it stay in front.
    if (!selected || selected->empty())
        return false;
    out.insert(out.end(), selected->begin(), selected->end());
    return true;
}

void PropertyWnd::select(properties::Properties* object) {
    if (prop_wnd::PropertyWndInterface* library = impl_->load()) {
        // The list lives only for this call, so the library must copy what it wants to keep before
        // select() returns. The same holds for add_to_selection().
        std::list<properties::Properties*> list = selection_of(object);
        library->select(&list);
    }
}

void PropertyWnd::add_to_selection(properties::Properties* object) {
    if (prop_wnd::PropertyWndInterface* library = impl_->load()) {
        std::list<properties::Properties*> list = selection_of(object);
        library->add_to_selection(&list);
    }
}

void PropertyWnd::clear_selection() {
    if (prop_wnd::PropertyWndInterface* library = impl_->load())
        library->clear_selection();
}

bool PropertyWnd::is_available() {
    // Not a plain query: the first call may load the library.
    return impl_->load() != nullptr;
}

void PropertyWnd::manager_registered(properties::PropertyManager* manager) {
    // Uses interface_() and not load(), so registering a manager does not bring the library in. It
    // does not subscribe to the manager either; that waits for the next refresh().
    if (prop_wnd::PropertyWndInterface* library = impl_->interface_())
        library->manager_added(manager);
}

void PropertyWnd::manager_unregistered(properties::PropertyManager* manager) {
    if (prop_wnd::PropertyWndInterface* library = impl_->interface_())
        library->manager_removed(manager);
}

}  // namespace ostra::lark
