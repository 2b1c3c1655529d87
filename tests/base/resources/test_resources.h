// Resources and loaders for the registry's tests: a resource that reports a chosen size and
// whether it is empty, and a loader that records its calls, answers from a table of paths and
// can ask the manager for another resource while it loads.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "base/resources/resource_manager.h"

namespace resources_test {

class FakeResource : public ostra::resources::Resource {
public:
    FakeResource(const std::string& path, const std::string& data, bool empty, std::uint64_t size)
        : Resource(path, data), empty_(empty), size_(size) {}
    std::uint64_t memory_size() const override { return size_; }
    bool is_empty() const override { return empty_; }
    bool is_in_use() const override { return in_use; }
    void reload_if_changed() override { ++reloads; }

    std::atomic<bool> in_use{false};
    std::atomic<int> reloads{0};

private:
    bool empty_;
    std::uint64_t size_;
};

class FakeLoader : public ostra::resources::ResourceLoader {
public:
    // Paths that exist; every other path gives an empty resource.
    std::set<std::string> existing;
    std::uint64_t size = 1;
    // Called inside load, before the resource is made.
    std::function<void(const std::string&)> during_load;

    std::shared_ptr<ostra::resources::Resource> load(const std::string& path,
                                                     const std::string& data) override {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(path);
        }
        if (during_load)
            during_load(path);
        const bool empty = existing.count(path) == 0;
        return std::make_shared<FakeResource>(path, data, empty, empty ? 0 : size);
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// Maps "data/" to a language folder, as the application's localiser does.
class FolderLocalizer : public ostra::resources::PathLocalizer {
public:
    explicit FolderLocalizer(std::string folder) : folder_(std::move(folder)) {}
    std::string localize(const std::string& path) const override {
        const auto at = path.find("data/");
        if (at == std::string::npos)
            return path;
        return path.substr(0, at) + folder_ + "/" + path.substr(at + 5);
    }

private:
    std::string folder_;
};

}  // namespace resources_test
