// The application's resource registry: it shares every loaded resource between all its users,
// records which resources each screen asks for (its group) and how long each takes to load,
// keeps that knowledge from run to run in the file "grm.dat", loads a screen's resources ahead
// on worker threads, drives the loading screen's progress and unloads resources of groups no
// longer needed when memory grows.
//
// Threads: the main thread makes requests and moves groups; start() adds one ruler thread
// (rebuilds the background jobs when group modes change, runs the memory ruler after a change)
// and the worker threads (load the queued jobs, foreground jobs first). Every public operation
// may be called from any thread; the loaders run with no manager lock held.
//
//     GroupResourceManager grm;
//     grm.register_loader("lark::image", loader);
//     grm.start(user_path("grm.dat"), "data/grm.dat", 0);
//     grm.push_group("menu");          // while the menu screen is built
//     auto r = grm.load("lark::image", "data/menu/back.png");
//     grm.pop_group();
//     ...
//     grm.save_state();
//     grm.stop();
//
// Modes of a group: 0 no longer needed (unloaded first when memory grows), 1, 2 needed soon,
// 3 needed now. Every mode but 0 makes the group's missing resources load in the background.
//
// Failures: reading or writing "grm.dat" never throws; a damaged file is ignored as a whole, a
// failed write is logged on the channel "grm" and leaves the previous file in place. A kind
// without a loader throws from load() on the requesting thread; the workers log such failures
// and go on.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/resources/group_resource_desc.h"
#include "base/resources/resource_manager.h"

namespace ostra::resources {

// The resources one screen asks for, with the group clock's reading at the last request of each.
class Group {
public:
    // The delay read for a key that has none.
    static constexpr std::uint64_t kDefaultDelayMs = 3600000;

    explicit Group(std::string name);
    ~Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    const std::string& name() const { return name_; }

    // Adds the descriptor (a key already present keeps its first descriptor) and sets the key's
    // delay to the clock's reading.
    void add_resource(const std::string& kind, const std::string& file, const std::string& object);
    // Restarts the group clock at 0 (the group's screen is shown). The clock reads 0 until the
    // first restart.
    void restart_clock();
    std::uint64_t clock_ms() const;
    // Removes every descriptor and delay.
    void clear_resources();

    // A copy of the descriptors in key order.
    std::vector<GroupResourceDesc> descriptors() const;
    std::size_t size() const;
    bool contains(const std::string& key) const;
    // The delay of a key; kDefaultDelayMs when it has none.
    std::uint64_t delay(const std::string& key) const;
    std::map<std::string, std::uint64_t> delays() const;

    // Replaces descriptors and delays at once (reading "grm.dat").
    void assign(const std::vector<GroupResourceDesc>& descriptors,
                const std::map<std::string, std::uint64_t>& delays);

private:
    struct Impl;
    std::string name_;
    std::unique_ptr<Impl> impl_;
};

// A queued load: the descriptor and the mode it was queued for.
struct LoadJob {
    GroupResourceDesc desc;
    int mode = 0;
};

// What load_groups queued.
struct LoadEstimate {
    bool queued = false;
    // Total expected milliseconds divided by the worker count.
    std::uint64_t expected_ms = 0;
    std::uint32_t job_count = 0;
};

// Bytes held by the loaded resources, and the part of it in use outside the manager.
struct MemoryUsage {
    std::uint64_t total = 0;
    std::uint64_t in_use = 0;
};

class GroupResourceManager : public ResourceManager {
public:
    // The catch-all group that every request is recorded in.
    static constexpr const char* kCatchAllGroup = "#not_load#";
    static constexpr int kModeCount = 4;

    GroupResourceManager();
    // Stops the threads first.
    ~GroupResourceManager() override;

    // The number of worker threads start() makes (4 at construction).
    void set_worker_count(int count);
    int worker_count() const;
    // The memory ruler's threshold of a mode in bytes (200, 450, 500 and 600 MiB at
    // construction).
    std::uint64_t clean_threshold(int mode) const;

    // Reads "grm.dat" from path (the disk), or from fallback (pack or disk) when that gives no
    // group; a file whose stamp differs from the given one is ignored. Then starts the ruler and
    // the workers. The save path becomes path.
    void start(const std::string& path, const std::string& fallback, std::int32_t stamp);
    // Writes the expected load times (merged with this run's measurements) and every group to
    // the save path, through a temporary file that then replaces the old one. False, logged on
    // the channel "grm", when anything failed; the old file then stays.
    bool save_state();
    // Stops and joins the threads, forgets groups and modes, logs the resources still held
    // elsewhere and releases every loaded resource. A second call finds nothing to do.
    void stop();

    // Reads a "grm.dat" file into the tables when it is whole and its stamp matches; false (and
    // the tables unchanged) otherwise.
    bool load_state(const std::string& path);

    // Groups.
    std::shared_ptr<Group> group(const std::string& name);
    std::shared_ptr<Group> find_group(const std::string& name) const;
    std::vector<std::string> group_names() const;
    void push_group(const std::string& name);
    void pop_group();
    // The last group of the stack, or null.
    std::shared_ptr<Group> current_group() const;
    // Logs "wait: " + name + ", " + descriptor count on "grm" and queues the group for the next
    // load_groups.
    void wait_group(const std::string& name);
    void set_group_mode(const std::string& name, int mode);
    // The group's mode, -1 when it has none.
    int group_mode(const std::string& name) const;
    // Mode 0 and one more change (a screen let its group go).
    void release_group(const std::string& name);

    // Loading screen.
    // Queues the waited groups' missing resources as foreground jobs, sets their mode to 3 and
    // forgets them as waited.
    void load_groups(LoadEstimate& estimate);
    // Done weight / total weight of the queued foreground jobs; 1 when nothing was queued.
    float progress() const;
    // No waited group, no foreground job and no thread busy with one.
    bool is_idle() const;
    // The group exists and every one of its keys is loaded (an empty resource counts).
    bool is_group_ready(const std::string& name) const;

    // Resources.
    // Records the request in the current group (or, from inside another load, as a nested key)
    // and in the catch-all group, then loads it shared.
    std::shared_ptr<Resource> load(const std::string& kind, const std::string& path,
                                   const std::string& data = std::string()) override;
    // The shared, timed load: the stored resource, or a new one that is stored.
    std::shared_ptr<Resource> load_resource(const GroupResourceDesc& desc);
    bool is_loaded(const std::string& key) const;
    bool is_loading(const std::string& key) const;
    std::shared_ptr<Resource> loaded_resource(const std::string& key) const;
    std::size_t loaded_count() const;
    MemoryUsage memory_usage() const;
    // Unloads what nobody else holds, lowest mode first, while memory is above the thresholds.
    // The ruler runs it after every change; callable directly.
    void clean_memory();
    // Drops empty resources (they load again on the next request) and lets the others reload
    // what changed on disk.
    void check_and_reload();
    // Writes every group with its resources, delays and expected times to the default channel.
    void dump_statistics() const;

    // Expected load time of a key (from "grm.dat" and earlier runs), 0 when unknown.
    std::uint64_t expected_time(const std::string& key) const;
    // Load time of a key measured in this run, 0 when it was not loaded.
    std::uint64_t measured_time(const std::string& key) const;
    bool is_nested_key(const std::string& key) const;
    const std::string& save_path() const;
    std::int32_t stamp() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ostra::resources
