// The loading screen's manager: loads one resource group of the engine's resource manager step by
// step, as much per frame as the loading tick allows, reports the progress and calls a callback
// once when the group is loaded.
//
//     ostra::lark::EngineGroupLoader loader(resources);
//     ostra::lark::LoadingManager loading(&loader, "Common", [this] { on_loaded(); }, tick_ms);
//     loading.start();
//     each frame: loading.update(step_ms); draw_bar(loading.progress());
//
// Failures: a resource that fails to load throws from update the resource manager's recorded
// failure (Lark::ThrowRecordedError: an ostra::DataFileError naming the file that does not load).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Lark {
class ResourceManager;
}

namespace ostra::lark {

// What the loading manager drives: a resource manager that loads a group one resource at a time
// and counts them (the application's resource manager).
class GroupLoader {
public:
    virtual ~GroupLoader() = default;
    // Clears the last error and begins the group: the loaded count becomes 0 and the total count
    // the group's resources.
    virtual void start_loading(const std::string& group) = 0;
    // Loads the next resource; throws on a failure (std::runtime_error, an ostra::DataFileError
    // for a file that does not load).
    virtual void load_next() = 0;
    virtual int loaded_count() const = 0;
    virtual int total_count() const = 0;
};

// The group loader over the engine's resource manager.
class EngineGroupLoader : public GroupLoader {
public:
    explicit EngineGroupLoader(Lark::ResourceManager& resources) : resources_(resources) {}
    void start_loading(const std::string& group) override;
    // When nothing is left to load, the group becomes loaded and the count reaches the total.
    void load_next() override;
    int loaded_count() const override { return loaded_; }
    int total_count() const override { return total_; }

private:
    Lark::ResourceManager& resources_;
    std::string group_;
    int loaded_ = 0;
    int total_ = 0;
};

class LoadingManager {
public:
    LoadingManager(GroupLoader* loader, std::string group, std::function<void()> finished,
                   unsigned loading_tick_ms);
    ~LoadingManager();
    LoadingManager(const LoadingManager&) = delete;
    LoadingManager& operator=(const LoadingManager&) = delete;

    // Begins the group once; later calls do nothing.
    void start();
    // One frame: loads while the step time adds up to less than the loading tick; once all is
    // loaded, sets finished, and at the next call runs the callback (once).
    void update(std::uint64_t step_ms);
    // Loaded count / total count; 1 when the total is 0 (nothing to load).
    float progress() const;
    bool started() const;
    bool finished() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::lark
