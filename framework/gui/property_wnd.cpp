/*
 * Opens an optional shared library on demand and stands between it and the program's property
 * managers. Calls such as show() and select() go through load(), which tries to open the library
 * the first time and gives null when there is none, so the call does nothing; set_text() and the
 * manager notices use interface_() and never start a load. In the other direction the library
 * calls the Impl object as its callback, and the managers call the same object as their event
 * listener. Both sides share list_ and counts_, which stay empty until refresh() fills them and
 * subscribes to the managers; show() does this before the window opens.
 */
#include "framework/gui/property_wnd.h"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <numeric>
#include <stdexcept>

#include "framework/gui/property_wnd_info_holder.h"
#include "framework/gui/skin.h"

#include "base/foundation/log.h"
#include "base/foundation/path.h"
#include "base/properties/config_value.h"
#include "base/properties/lark_property_manager.h"
#include "base/properties/properties.h"
#include "base/properties/property_holder.h"
#include "base/properties/property_manager.h"
#include "base/properties/property_manager_selecter.h"
#include "base/properties/value_selecter.h"

namespace ostra::lark {

namespace {

ConfigValueReadOnly<bool> g_property_window("debug/@property_window", false);

// The channel is a function static, so it is built at the first record and not during static
// initialization.
const LogChannel& property_wnd_log() {
    static LogChannel channel("ostra.PropertyWnd", kLogErrorFlag, kLogError);
    return channel;
}

PropertyWnd* g_property_wnd = nullptr;
std::string g_library_for_testing;
// Below 0 the setting decides, 0 switches the window off, any other value switches it on. Like the
// path above, it is read during the single load attempt, so it has to be set before that.
int g_enabled_for_testing = -1;

}  // namespace

// Has two roles: it answers the library's questions and it listens to the managers. Each event
// first updates the lists kept here where needed and is then passed on, if the library is loaded.
class PropertyWnd::Impl final : public prop_wnd::PropertyWndCallback,
                                public properties::PropertyManagerEvents {
public:
    // The library is let go first, so an event that still arrives finds interface_() null. The
    // managers hold this object's address as a listener, so it must be taken out of each of them
    // before the memory goes.
    ~Impl() override {
        unload();
        if (PropertyManagerSelecter* selecter = property_manager_selecter())
            for (const auto& manager : selecter->managers())
                manager->remove_events(this);
    }

    // Loads once; a failed load is not retried.
    prop_wnd::PropertyWndInterface* load() {
        if (attempted_)
            return interface_();
        // Set before the checks, so a switched-off setting or an absent file also uses up the one
        // attempt. Turning the setting on later works only with a new host, after
        // destroy_instance().
        attempted_ = true;
        const bool enabled =
            g_enabled_for_testing >= 0 ? g_enabled_for_testing != 0 : g_property_window.value();
        if (!enabled)
            return nullptr;
        // Only the program's own copy, by its full path: never a library found on a search path.
        const std::string path = library_path();
        // With the error_code overload a file system error counts as "not a regular file" instead
        // of throwing. An empty path, which library_path() gives when the program's name is
        // unknown, stops here as well, and so does a relative one.
        std::error_code error;
        if (path.empty() || path.front() != '/' || !std::filesystem::is_regular_file(path, error))
            return nullptr;
        // Opened by its path as it stands: the platform's module loader takes bare module names.
        // Every symbol is bound now, so a library that does not fit the program fails here.
        module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module_) {
            // dlerror() may return null, and a null char pointer must not be streamed, hence the
            // fallback text.
            const char* why = dlerror();
            property_wnd_log().record()
                << "The property window '" << path << "' cannot be loaded: " << (why ? why : "unknown reason")
                << std::endl;
            return nullptr;
        }
        // If the symbol is absent, entry_ stays null and interface_() answers null from here on.
        // The module itself stays open until unload().
        entry_ = reinterpret_cast<prop_wnd::PropertyWndEntry>(dlsym(module_, "property_wnd_interface"));
        prop_wnd::PropertyWndInterface* library = interface_();
        if (!library)
            return nullptr;
        // The callback is set before the text and before any caller gets the interface, so the
        // library can already ask the program when those calls reach it.
        library->set_callback(this);
        if (properties::value_selecter_registry())
            properties::set_notification([this](const std::string& name) {
                if (prop_wnd::PropertyWndInterface* loaded = interface_())
                    loaded->selecter_registered(name);
            });
        // Hands over a text that set_text() stored while no library was loaded.
        if (!text.empty())
            library->set_text(text);
        return library;
    }

    // The gate for every call into the library: null before a successful load and after unload().
    // Callers ask again each time instead of keeping the pointer, so nothing calls into a closed
    // module.
    prop_wnd::PropertyWndInterface* interface_() const { return entry_ ? entry_() : nullptr; }
    bool entry_known() const { return entry_ != nullptr; }

    // The order matters: the library forgets the callback while its code is still mapped, then
    // entry_ is cleared so interface_() cannot reach the module, and only then is it closed.
    // attempted_ stays set, so load() gives null afterwards. A second call does nothing.
    void unload() {
        if (prop_wnd::PropertyWndInterface* library = interface_())
            library->set_callback(nullptr);
        entry_ = nullptr;
        if (module_)
            dlclose(module_);
        module_ = nullptr;
    }

    // ---- Callback ----
    unsigned properties_count() const override { return static_cast<unsigned>(list_.size()); }
    // An index holds only until the list changes: a removal closes the gap and refresh() rebuilds
    // the list.
    properties::Properties* properties_at(unsigned index) const override { return list_.at(index); }
    // An entry exists only while its count is at least 1, so finding the key is enough.
    bool has_holders(properties::Properties* object) const override { return counts_.count(object) != 0; }
    bool save_window_position() const override { return app_config::save_window_pos(); }
    // Reduces the size by its greatest common divisor: 1024x768 has 256 and gives 4:3, so false;
    // 1920x1080 has 120 and gives 16:9, so true. For 0x0 the divisor is 0; that test comes first,
    // which avoids dividing by zero and answers true.
    bool is_wide_screen() const override {
        const auto [width, height] = Skin::screen_size();
        const int divisor = std::gcd(width, height);
        return divisor == 0 || width / divisor != 4 || height / divisor != 3;
    }
    properties::PropertyValueSelecter* find_value_selecter(const std::string& element,
                                                           const std::string& name) const override {
        properties::PropertyValueSelecterRegistry* table =
            properties::PropertyManager::property_value_selecters();
        return table ? table->find_for(element, name) : nullptr;
    }
    properties::PropertyView* find_property_view(const std::string& element,
                                                 const std::string& name) const override {
        return properties::find_property_view(element, name);
    }
    properties::PropertyValueSelecter* find_selecter_entry(const std::string& name) const override {
        return properties::find_registered_selecter(name);
    }
    properties::PropertyValueSelecter* find_selecter_entry_for(const std::string& name,
                                                               const std::string& second) const override {
        return properties::find_registered_selecter_for(name, second);
    }
    void set_property_value(properties::Property* property, const std::string& value) override {
        property->set_value(value);
    }
    void copy_properties(const char* source, const char* destination) override;
    void delete_properties(const char* path) override;
    // Without an info holder the outputs are left as they were, so the caller has to preset them.
    // With one, the four pointers are dereferenced and must not be null.
    void preview_size_for(const char* element, const char* property, const char* file, int* width,
                          int* height, int* row_bytes, int* format, int mask) override {
        if (PropertyWndInfoHolder* holder = PropertyWndInfoHolder::instance())
            holder->picture_size_for(element, property, file, *width, *height, *row_bytes, *format, mask);
    }
    void preview_size(const char* element, int* width, int* height, int* row_bytes, int* format,
                      int mask) override {
        if (PropertyWndInfoHolder* holder = PropertyWndInfoHolder::instance())
            holder->picture_size(element, *width, *height, *row_bytes, *format, mask);
    }
    // Returns 0 without an info holder or with a size of 0 or less. The sign is tested before the
    // cast because a negative int would turn into a huge std::size_t.
    int render_preview_for(const char* element, const char* property, const char* file, void* buffer,
                           int size, int mask) override {
        PropertyWndInfoHolder* holder = PropertyWndInfoHolder::instance();
        return holder && size > 0
                   ? static_cast<int>(holder->render_picture_for(element, property, file, buffer,
                                                                 static_cast<std::size_t>(size), mask))
                   : 0;
    }
    int render_preview(const char* element, void* buffer, int size, int mask) override {
        PropertyWndInfoHolder* holder = PropertyWndInfoHolder::instance();
        return holder && size > 0 ? static_cast<int>(holder->render_picture(
                                        element, buffer, static_cast<std::size_t>(size), mask))
                                  : 0;
    }
    // Listeners run in the order of their ids and all append to one shared vector. The returned
    // pointer refers to that member, so its contents last only until the next query_names() call;
    // the caller copies what it wants to keep. A listener must not disconnect itself from inside
    // the call, since the loop is walking the map.
    const std::vector<std::string>* query_names(const std::string& name) override {
        name_result_.clear();
        for (auto& [id, listener] : name_listeners)
            if (listener.first)
                listener.first(name, name_result_);
        return &name_result_;
    }
    void notify_names(const std::string& name, const std::string& value) override {
        for (auto& [id, listener] : name_listeners)
            if (listener.second)
                listener.second(name, value);
    }
    // Works like query_names() but has its own result vector, so a query of one kind does not
    // overwrite the answer of the other.
    const std::vector<std::string>* query_names_for(const std::string& name,
                                                    const std::string& second) override {
        pair_result_.clear();
        for (auto& [id, listener] : pair_listeners)
            if (listener.first)
                listener.first(name, second, pair_result_);
        return &pair_result_;
    }
    void notify_names_for(const std::string& name, const std::string& second, const std::string& third,
                          const std::string& value) override {
        for (auto& [id, listener] : pair_listeners)
            if (listener.second)
                listener.second(name, second, third, value);
    }
    void save_all() override {
        if (PropertyManagerSelecter* selecter = property_manager_selecter())
            for (const auto& manager : selecter->managers())
                manager->save();
    }
    // Starts from empty lists, so repeated calls do not double the entries or the counts. Without
    // a selecter both stay empty. This is also the only place that subscribes to the managers:
    // until it has run, no added, removed or changed event arrives here.
    void refresh() override {
        list_.clear();
        counts_.clear();
        PropertyManagerSelecter* selecter = property_manager_selecter();
        if (!selecter)
            return;
        for (const auto& manager : selecter->managers()) {
            for (const auto& [path, object] : manager->properties_map())
                list_.push_back(object.get());
            // A holder that is bound to no object is skipped, so null never becomes a key here.
            for (properties::PropertyHolder* holder : manager->holders())
                if (holder->properties())
                    ++counts_[holder->properties()];
            manager->add_events(this);  // a manager keeps its listeners in a set
        }
    }

    // ---- Manager events ----
    void on_properties_added(properties::Properties* object) override {
        // Listed before the library is told, so the library already finds the object through
        // properties_at() while it handles the call.
        list_.push_back(object);
        if (auto* library = interface_())
            library->properties_added(object);
    }
    void on_properties_removed(properties::Properties* object) override {
        // Taken out of the list first, so a library that reads the list during the call no longer
        // meets the object.
        list_.erase(std::remove(list_.begin(), list_.end(), object), list_.end());
        if (auto* library = interface_())
            library->properties_removed(object);
    }
    void on_property_changed(properties::Property* property) override {
        if (auto* library = interface_())
            library->property_changed(property);
    }
    void on_holder_added(properties::PropertyHolder* holder) override {
        ++counts_[holder->properties()];
        if (auto* library = interface_())
            library->holder_added(holder);
    }
    void on_holder_removed(properties::PropertyHolder* holder) override {
        // A holder without an object, or one whose object was never counted, is ignored and not
        // reported to the library. This keeps counts from going below zero.
        const auto counted = holder->properties() ? counts_.find(holder->properties()) : counts_.end();
        if (counted == counts_.end())
            return;
        // With two holders the count drops to 1 and the entry stays; when the last one goes the
        // entry is erased, and has_holders() turns false.
        if (--counted->second <= 0)
            counts_.erase(counted);
        if (auto* library = interface_())
            library->holder_removed(holder);
    }

    // Follows the last show() or hide() that reached a library; without one it stays false.
    bool shown = false;
    std::string text;
    // Ordered by id, which is also the order of connecting, because ids only grow.
    std::map<int, std::pair<NameQuery, NameNotify>> name_listeners;
    std::map<int, std::pair<PairQuery, PairNotify>> pair_listeners;
    int next_name_id = 0;
    int next_pair_id = 0;

private:
    void* module_ = nullptr;
    prop_wnd::PropertyWndEntry entry_ = nullptr;
    bool attempted_ = false;
    // Addresses only; the managers own the objects. An entry is valid because
    // on_properties_removed() and delete_properties() take it out.
    std::vector<properties::Properties*> list_;
    std::map<properties::Properties*, int> counts_;
    std::vector<std::string> name_result_;
    std::vector<std::string> pair_result_;
};

// Works in two passes. The first collects the matching objects and finds the manager that receives
// them; the second writes the copies. Writing may add objects and so grow list_ through
// on_properties_added(), which would break a loop still running over it.
void PropertyWnd::Impl::copy_properties(const char* source_text, const char* destination_text) {
    const std::string source = source_text;
    const std::string destination = destination_text;
    PropertyManagerSelecter* selecter = property_manager_selecter();
    properties::PropertyManager* lang =
        selecter ? selecter->property_manager(kLangPropertyManagerId) : nullptr;
    std::vector<properties::Properties*> copies;
    properties::PropertyManager* target_manager = nullptr;
    for (properties::Properties* object : list_) {
        const std::string& path = object->path();
        // Matches the path itself or anything below it. The '/' test keeps out mere prefixes: for
        // "root/a" it takes "root/a" and "root/a/b" but not "root/ab".
        if (path == source || (path.size() > source.size() && path.compare(0, source.size(), source) == 0 &&
                               path[source.size()] == '/'))
            copies.push_back(object);
        // The first listed object outside the language manager whose path begins with the
        // destination decides the target manager.
        if (!target_manager && path.compare(0, destination.size(), destination) == 0 &&
            object->manager() != lang)
            target_manager = object->manager();
    }
    for (properties::Properties* object : copies) {
        // Objects of the language manager are copied within it, so texts do not move into the
        // other file.
        properties::PropertyManager* manager = object->manager() == lang ? lang : target_manager;
        // Without a destination of the common file the object stays in its own manager.
        if (!manager)
            manager = object->manager();
        if (!manager)
            continue;
        // Copied first: adding to the destination may add objects to the list being read.
        std::vector<std::pair<std::string, std::string>> values;
        for (const properties::Property* property : object->property_list())
            values.emplace_back(property->name(), property->value());
        // Swaps the source part of the path for the destination: with source "root/a" and
        // destination "root/c", "root/a/b" becomes "root/c/b", and "root/a" itself becomes
        // "root/c".
        properties::PropertyHolder holder(manager, destination + object->path().substr(source.size()));
        if (!holder.properties())
            continue;
        for (const auto& [name, value] : values) {
            // A property that is already there gets the new value and a missing one is added.
            // Properties that exist only at the destination are kept.
            if (properties::Property* existing = holder.properties()->property(name))
                existing->set_value(value);
            else
                holder.add_property(name, value);
        }
    }
}

// Objects below the path stay. The list is cleaned first because it reads path() from the objects,
// which may no longer exist once the managers have removed them.
void PropertyWnd::Impl::delete_properties(const char* path_text) {
    const std::string path = path_text;
    list_.erase(std::remove_if(list_.begin(), list_.end(),
                               [&](properties::Properties* object) { return object->path() == path; }),
                list_.end());
    if (PropertyManagerSelecter* selecter = property_manager_selecter())
        for (const auto& manager : selecter->managers())
            manager->remove_properties(path);
}

namespace {

// The element and its counterpart of the same path in the other property file.
std::list<properties::Properties*> selection_of(properties::Properties* object) {
    // The given object comes first and must not be null. One from the common manager is paired
    // with the language manager's object of the same path; any other is paired with the common
    // manager's.
    std::list<properties::Properties*> out{object};
    properties::PropertyManager* common = common_property_manager();
    properties::PropertyManager* lang = lang_property_manager();
    properties::PropertyManager* other = object->manager() == common ? lang : common;
    if (other)
        if (properties::Properties* counterpart = other->find_properties(object->path()))
            if (counterpart != object)
                out.push_back(counterpart);
    return out;
}

}  // namespace

PropertyWnd::PropertyWnd() : impl_(new Impl()) {}
// Defined here, where Impl is a complete type, because the unique_ptr has to delete it.
PropertyWnd::~PropertyWnd() = default;

// Created at the first call and without a lock, so it belongs to the main thread.
PropertyWnd* PropertyWnd::instance() {
    if (!g_property_wnd)
        g_property_wnd = new PropertyWnd();
    return g_property_wnd;
}

// The global pointer is cleared before the delete, so nothing run by the destructor can reach the
// dying object through it. The next instance() builds a new host without text or listeners and
// with a fresh load attempt.
void PropertyWnd::destroy_instance() {
    PropertyWnd* host = g_property_wnd;
    g_property_wnd = nullptr;
    delete host;
}

// For a program at "/opt/game/play" this gives "/opt/game/libproperty_wnd.so". The result is empty
// when the program's own file name cannot be found.
std::string PropertyWnd::library_path() {
    if (!g_library_for_testing.empty())
        return g_library_for_testing;
    PathBuffer program;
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
        // Runs before the window opens, so the window finds the current objects and the managers
        // already report changes.
        impl_->refresh();
        library->show();
    }
}

// Goes through load() too, so it can be the call that opens the library. The result is the
// library's own, or 0 without one.
int PropertyWnd::hide() {
    if (prop_wnd::PropertyWndInterface* library = impl_->load()) {
        impl_->shown = false;
        return library->hide();
    }
    return 0;
}

// Adds to the end of the list and keeps what the caller already had in it; on false the list is
// untouched.
bool PropertyWnd::selection(std::list<properties::Properties*>& out) {
    prop_wnd::PropertyWndInterface* library = impl_->load();
    const std::vector<properties::Properties*>* selected = library ? library->selection() : nullptr;
    if (!selected || selected->empty())
        return false;
    out.insert(out.end(), selected->begin(), selected->end());
    return true;
}

void PropertyWnd::select(properties::Properties* object) {
    if (prop_wnd::PropertyWndInterface* library = impl_->load()) {
        // The list lives only for this call, so the library has to copy what it needs before it
        // returns.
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

void PropertyWnd::select_at(properties::Properties* object, int x, int y) {
    if (prop_wnd::PropertyWndInterface* library = impl_->load()) {
        std::list<properties::Properties*> list = selection_of(object);
        library->select_at(&list, x, y);
    }
}

void PropertyWnd::notify() {
    if (prop_wnd::PropertyWndInterface* library = impl_->load())
        library->notify();
}

void PropertyWnd::notify_value(int value) {
    if (prop_wnd::PropertyWndInterface* library = impl_->load())
        library->notify_value(value);
}

// Does not load the library: the text is kept and load() passes it on later. An empty text is
// stored but not sent.
void PropertyWnd::set_text(const std::string& text) {
    impl_->text = text;
    if (!text.empty())
        if (prop_wnd::PropertyWndInterface* library = impl_->interface_())
            library->set_text(text);
}

// The id is needed to disconnect. Ids start at 0 and are not reused within one host. Either
// function may be empty and is then skipped.
int PropertyWnd::connect_name_listener(NameQuery query, NameNotify notify) {
    const int id = impl_->next_name_id++;
    impl_->name_listeners[id] = {std::move(query), std::move(notify)};
    return id;
}

void PropertyWnd::disconnect_name_listener(int id) {
    impl_->name_listeners.erase(id);
}

// Pair ids have their own counter, so the same number can also name a name listener; each id must
// go back to the disconnect function of its own kind.
int PropertyWnd::connect_pair_listener(PairQuery query, PairNotify notify) {
    const int id = impl_->next_pair_id++;
    impl_->pair_listeners[id] = {std::move(query), std::move(notify)};
    return id;
}

void PropertyWnd::disconnect_pair_listener(int id) {
    impl_->pair_listeners.erase(id);
}

// The same object that load() gives to the library, available whether or not one is loaded.
prop_wnd::PropertyWndCallback* PropertyWnd::callback() noexcept {
    return impl_.get();
}

void PropertyWnd::clear_selection() {
    if (prop_wnd::PropertyWndInterface* library = impl_->load())
        library->clear_selection();
}

// Not a plain query: the first call makes the load attempt.
bool PropertyWnd::is_available() {
    return impl_->load() != nullptr;
}

// Only tells a loaded library. The manager's objects enter the list here, and its events arrive,
// from the next refresh() on.
void PropertyWnd::manager_registered(properties::PropertyManager* manager) {
    if (prop_wnd::PropertyWndInterface* library = impl_->interface_())
        library->manager_added(manager);
}

void PropertyWnd::manager_unregistered(properties::PropertyManager* manager) {
    if (prop_wnd::PropertyWndInterface* library = impl_->interface_())
        library->manager_removed(manager);
}

}  // namespace ostra::lark
