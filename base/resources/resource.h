// The shared assets of the maker's library: a resource made from a path and a data text by the
// loader registered for its kind, and the path localiser that maps a path to its language's
// folder.
//
// A resource is made once by its loader and then shared through shared pointers (the group
// manager keeps one per kind, path and data). Its answers (memory_size, is_empty, is_in_use) are
// read from the loading threads and the main thread at once, so subclasses answer them without
// changing state. Listeners are called after the resource reloaded its object in place, on the
// thread that reloads.
//
//     class MyLoader : public ostra::resources::ResourceLoader {
//         std::shared_ptr<Resource> load(const std::string& path, const std::string& data) override;
//     };
//     manager.register_loader("my::kind", std::make_shared<MyLoader>());
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace ostra::resources {

class Resource {
public:
    // Who listens: any address that identifies the listener (usually the listener itself).
    using ListenerKey = const void*;
    using Listener = std::function<void()>;

    Resource(std::string path, std::string data);
    virtual ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // Bytes held by the loaded object; 0 in the base.
    virtual std::uint64_t memory_size() const;
    // True when nothing was loaded; false in the base.
    virtual bool is_empty() const;
    // True while the loaded object is referenced outside the resource; false in the base.
    virtual bool is_in_use() const;
    // Reloads the object in place when its source changed; nothing in the base.
    virtual void reload_if_changed();

    // The path and data text the resource was made from.
    const std::string& path() const { return path_; }
    const std::string& data() const { return data_; }

    // Adds or replaces the listener under the key.
    void add_listener(ListenerKey key, Listener listener);
    void remove_listener(ListenerKey key);
    std::size_t listener_count() const;
    // Calls every listener in key order. A listener without a target stops the walk with
    // std::bad_function_call.
    void notify_listeners();

private:
    std::string path_;
    std::string data_;
    mutable std::mutex listeners_mutex_;
    std::map<ListenerKey, Listener> listeners_;
};

// Makes resources of one kind. Called from several loading threads at once: a loader keeps no
// state that a load changes.
class ResourceLoader {
public:
    virtual ~ResourceLoader();
    // A new resource for the path; one whose is_empty is true when the file cannot be read.
    // Throws only for faults of the program, not for missing or damaged files.
    virtual std::shared_ptr<Resource> load(const std::string& path, const std::string& data) = 0;
};

// Maps a path to its localised form (data/x.png to data_de/x.png). Called from several threads.
class PathLocalizer {
public:
    virtual ~PathLocalizer();
    virtual std::string localize(const std::string& path) const = 0;
};

}  // namespace ostra::resources
