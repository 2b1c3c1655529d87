/*
 * Holds the base behaviour of a resource: its path and data text, neutral answers for subclasses
 * to override, and a listener table guarded by one mutex. notify_listeners copies the table under
 * the lock and calls the copies after releasing it.
 */
#include "base/resources/resource.h"

#include <utility>
#include <vector>

namespace ostra::resources {

Resource::Resource(std::string path, std::string data) : path_(std::move(path)), data_(std::move(data)) {}

Resource::~Resource() = default;

std::uint64_t Resource::memory_size() const {
    return 0;
}

bool Resource::is_empty() const {
    return false;
}

bool Resource::is_in_use() const {
    return false;
}

void Resource::reload_if_changed() {}

void Resource::add_listener(ListenerKey key, Listener listener) {
    std::lock_guard lock(listeners_mutex_);
    listeners_[key] = std::move(listener);
}

void Resource::remove_listener(ListenerKey key) {
    std::lock_guard lock(listeners_mutex_);
    listeners_.erase(key);
}

std::size_t Resource::listener_count() const {
    std::lock_guard lock(listeners_mutex_);
    return listeners_.size();
}

void Resource::notify_listeners() {
    // A copy, so that a listener may add or remove listeners while it is called.
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(listeners_mutex_);
        listeners.reserve(listeners_.size());
        for (const auto& entry : listeners_)
            listeners.push_back(entry.second);
    }
    // A listener removed after the copy was made is still called in this round, so what it uses
    // must outlive the round.
    for (const Listener& listener : listeners)
        listener();  // an empty one throws std::bad_function_call
}

ResourceLoader::~ResourceLoader() = default;

PathLocalizer::~PathLocalizer() = default;

}  // namespace ostra::resources
