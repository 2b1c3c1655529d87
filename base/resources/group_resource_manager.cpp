/*
 * Keeps one table of loaded resources by key, learns which resources each group asks for, and
 * loads ahead or unloads by the groups' modes. A call to load records the request and loads on the
 * caller's thread; the workers take queued jobs, first those of load_groups, then the background
 * jobs that the ruler thread builds from the modes. The ruler also unloads unused resources when
 * memory passes the thresholds. start reads the groups and load times that save_state wrote; stop
 * empties the groups, so saving has to come before it.
 */
#include "base/resources/group_resource_manager.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <list>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <sstream>
#include <stop_token>
#include <thread>
#include <typeinfo>
#include <utility>

#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"
#include "base/foundation/path.h"
#include "base/foundation/profiler.h"
#include "base/foundation/stopwatch.h"
#include "base/pak/PakIFStream.h"
#include "base/pak/PakInterface.h"
#include "base/resources/group_state_internal.h"
#include "platform/threads.h"

namespace ostra::resources {
namespace {

// The channels are function-local statics: each is built on its first use, and the language makes
// that happen once even when several threads log for the first time together.
ostra::LogChannel& grm_info() {
    static ostra::LogChannel channel("grm", ostra::kLogInfoFlag, 0);
    return channel;
}
ostra::LogChannel& grm_error() {
    static ostra::LogChannel channel("grm", ostra::kLogErrorFlag, 0);
    return channel;
}
ostra::LogChannel& grm_warning() {
    static ostra::LogChannel channel("grm", ostra::kLogWarningFlag, 0);
    return channel;
}
ostra::LogChannel& resources_info() {
    static ostra::LogChannel channel("resources", ostra::kLogInfoFlag, 0);
    return channel;
}
ostra::LogChannel& default_info() {
    static ostra::LogChannel channel(static_cast<const char*>(nullptr), ostra::kLogInfoFlag, 0);
    return channel;
}

// Thresholds of the memory ruler by mode.
constexpr std::uint64_t kMiB = 1024 * 1024;
// Indexed by mode and rising with it, so that low modes give up their resources first. At 480 MiB
// in total, modes 0 and 1 are over their limits (200 and 450), modes 2 and 3 (500 and 600) are
// not.
constexpr std::uint64_t kDefaultThresholds[GroupResourceManager::kModeCount] = {200 * kMiB, 450 * kMiB,
                                                                                500 * kMiB, 600 * kMiB};
constexpr int kDefaultWorkers = 4;
// An expected time of 0 (or none) still weighs something in the progress.
constexpr std::uint64_t kMinimumWeight = 1;

// The demangler allocates its result with malloc, hence std::free, which also takes the null of a
// failed call; in that case the mangled name is used.
std::string class_name_of(const Resource& resource) {
    const char* mangled = typeid(resource).name();
    int status = 0;
    char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : mangled;
    std::free(readable);
    return name;
}

}  // namespace

// ---- Group -----------------------------------------------------------------------------------

struct Group::Impl {
    // Guards the fields below. descriptors() and delays() hand out copies, so a caller can walk a
    // group's resources while other threads add to it.
    mutable std::mutex mutex;
    std::map<std::string, GroupResourceDesc> descriptors;
    // Milliseconds from restart_clock to the latest request for each key, 0 while the clock has
    // not been started.
    std::map<std::string, std::uint64_t> delays;
    ostra::Stopwatch clock;
    bool clock_started = false;
};

Group::Group(std::string name) : name_(std::move(name)), impl_(std::make_unique<Impl>()) {}

Group::~Group() = default;

// Records a request. A known key keeps its descriptor but gets the new delay: asked for at 1500 ms
// and again at 4000 ms, the resource is held once, with a delay of 4000.
void Group::add_resource(const std::string& kind, const std::string& file, const std::string& object) {
    GroupResourceDesc desc(kind, file, object);
    std::lock_guard lock(impl_->mutex);
    const std::uint64_t now =
        impl_->clock_started ? static_cast<std::uint64_t>(impl_->clock.elapsed_ms()) : 0;
    // Before the descriptor, because the move below empties desc.
    impl_->delays[desc.key] = now;
    impl_->descriptors.try_emplace(desc.key, std::move(desc));
}

void Group::restart_clock() {
    std::lock_guard lock(impl_->mutex);
    impl_->clock.restart();
    impl_->clock_started = true;
}

std::uint64_t Group::clock_ms() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->clock_started ? static_cast<std::uint64_t>(impl_->clock.elapsed_ms()) : 0;
}

// The clock keeps running, so later requests are still measured from the same restart_clock.
void Group::clear_resources() {
    std::lock_guard lock(impl_->mutex);
    impl_->descriptors.clear();
    impl_->delays.clear();
}

std::vector<GroupResourceDesc> Group::descriptors() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<GroupResourceDesc> copy;
    copy.reserve(impl_->descriptors.size());
    for (const auto& entry : impl_->descriptors)
        copy.push_back(entry.second);
    return copy;
}

std::size_t Group::size() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->descriptors.size();
}

bool Group::contains(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->descriptors.count(key) != 0;
}

// A key without a record gets the default and not 0, since 0 is a real value: asked for before the
// clock was started.
std::uint64_t Group::delay(const std::string& key) const {
    std::lock_guard lock(impl_->mutex);
    const auto found = impl_->delays.find(key);
    return found == impl_->delays.end() ? kDefaultDelayMs : found->second;
}

std::map<std::string, std::uint64_t> Group::delays() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->delays;
}

// Replaces the whole content of the group with a saved record. Of two descriptors with the same
// key the first stays; the delays are taken as they come, without a check that each belongs to a
// descriptor.
void Group::assign(const std::vector<GroupResourceDesc>& descriptors,
                   const std::map<std::string, std::uint64_t>& delays) {
    std::lock_guard lock(impl_->mutex);
    impl_->descriptors.clear();
    for (const GroupResourceDesc& desc : descriptors)
        impl_->descriptors.try_emplace(desc.key, desc);
    impl_->delays = delays;
}

// ---- GroupResourceManager --------------------------------------------------------------------

// Locks are taken one at a time except in these orders: foreground -> (loaded, group, modes,
// threads); loading -> threads; loaded -> nested. No lock is held while a loader runs.
struct GroupResourceManager::Impl {
    explicit Impl(GroupResourceManager& owner) : self(owner) {
        std::copy(std::begin(kDefaultThresholds), std::end(kDefaultThresholds), thresholds);
    }

    // The threads call back into the manager through this reference, so the manager has to stay at
    // its address.
    GroupResourceManager& self;

    // Groups, the group stack and the catch-all group.
    mutable std::shared_mutex groups_mutex;
    // Entries are made by group() on first mention and go only in stop(); a caller that still
    // holds the shared pointer keeps its group alive beyond that.
    std::map<std::string, std::shared_ptr<Group>> groups;
    std::deque<std::shared_ptr<Group>> stack;
    std::shared_ptr<Group> catch_all;

    // Loaded resources and the change counter.
    mutable std::shared_mutex loaded_mutex;
    std::map<std::string, std::shared_ptr<Resource>> loaded;
    // Goes up when a resource is added to the table or a group is released. The ruler compares it
    // with the value it saw last to decide whether to clean.
    std::atomic<std::uint64_t> changes{0};

    // One memory clean at a time: the ruler and a caller cleaning together would each unload
    // down to the threshold from the same starting total, and so unload twice as much.
    std::mutex clean_mutex;

    mutable std::shared_mutex nested_mutex;
    // Keys asked for by a loader in the middle of another load. stop() leaves them out of its
    // reports on resources still held.
    std::set<std::string> nested;

    mutable std::shared_mutex measured_mutex;
    // Load times in milliseconds taken by load_resource; save_state copies them over the expected
    // ones.
    std::map<std::string, std::uint64_t> measured;

    // Foreground jobs, waited groups, weights and the expected load times.
    mutable std::shared_mutex foreground_mutex;
    std::deque<LoadJob> foreground_jobs;
    std::list<std::shared_ptr<Group>> waited;
    // Both are set to 0 by load_groups. The total is summed there as jobs are queued, the done
    // part grows in load_step as jobs are taken, and progress() is their quotient.
    std::uint64_t total_weight = 0;
    std::uint64_t done_weight = 0;
    // Load times read from the state file, plus a 0 for each key that load_groups met without one.
    // Under the foreground lock because the weights are worked out from it.
    std::map<std::string, std::uint64_t> expected;

    mutable std::shared_mutex modes_mutex;
    // A group stands here at most once: set_group_mode erases its old entry before it adds the new
    // one, under one lock.
    std::multimap<int, std::shared_ptr<Group>> modes;
    // Set after a change of modes; the ruler clears it and rebuilds the background queue.
    std::atomic<bool> jobs_dirty{false};

    mutable std::shared_mutex background_mutex;
    std::deque<LoadJob> background_jobs;

    mutable std::shared_mutex loading_mutex;
    // The thread that last began to load each key. An entry goes only after the resource is in the
    // loaded table, so a successful load shows in at least one of the two at any moment.
    std::map<std::string, std::thread::id> loading_now;

    mutable std::shared_mutex threads_mutex;
    struct ThreadState {
        // The resource this thread is loading, empty outside a load; load() recognizes a nested
        // request by it.
        std::string current_key;
        bool working = false;
        // Whether is_idle has to wait for this thread. Another thread may set it too, see
        // load_step.
        bool foreground = false;
    };
    std::map<std::thread::id, ThreadState> thread_states;

    std::uint64_t thresholds[kModeCount];
    // Read when start() creates the threads; a later change takes effect at the next start.
    int worker_count = kDefaultWorkers;
    std::string save_path;
    std::int32_t stamp = 0;
    std::thread::id main_thread;

    // The ruler first, then the workers.
    std::vector<std::jthread> threads;
    std::mutex sleep_mutex;
    std::condition_variable_any sleep_cv;

    // Thread state helpers.
    std::string current_key() const {
        std::shared_lock lock(threads_mutex);
        const auto found = thread_states.find(std::this_thread::get_id());
        return found == thread_states.end() ? std::string() : found->second.current_key;
    }
    // Returns the previous key for the caller to put back, which lets loads nest: while A loads B,
    // the thread's key goes from empty to A, to B, back to A and to empty. The first call of a
    // thread creates its entry.
    std::string swap_current_key(std::string key) {
        std::unique_lock lock(threads_mutex);
        return std::exchange(thread_states[std::this_thread::get_id()].current_key, std::move(key));
    }
    void set_flags(bool working, bool foreground) {
        std::unique_lock lock(threads_mutex);
        ThreadState& state = thread_states[std::this_thread::get_id()];
        state.working = working;
        state.foreground = foreground;
    }
    void clear_foreground() {
        std::unique_lock lock(threads_mutex);
        const auto found = thread_states.find(std::this_thread::get_id());
        if (found != thread_states.end())
            found->second.foreground = false;
    }

    // The caller holds foreground_mutex. An unknown key or a time of 0 weighs 1, so that each job
    // moves the progress.
    std::uint64_t expected_weight_locked(const std::string& key) const {
        const auto found = expected.find(key);
        return found == expected.end() || found->second == 0 ? kMinimumWeight : found->second;
    }

    // The threads sleep until there is something for them (jobs queued, group modes changed, a
    // resource loaded or released): an idle manager costs nothing, not even a look now and then.
    // Whatever gives them work calls wake(); each thread takes the count before it looks for
    // work, so that a wake between its look and its sleep is not lost.
    std::uint64_t wakeups = 0;  // under sleep_mutex
    std::uint64_t wake_count() {
        std::lock_guard lock(sleep_mutex);
        return wakeups;
    }
    void wake() {
        {
            std::lock_guard lock(sleep_mutex);
            ++wakeups;
        }
        sleep_cv.notify_all();
    }
    // Sleeps until woken after `seen` or asked to stop; false when asked to stop.
    bool sleep(std::stop_token token, std::uint64_t seen) {
        std::unique_lock lock(sleep_mutex);
        // Compares counts instead of relying on the notification: with 7 seen and 8 reached before
        // the wait begins, it returns at once. The stop token ends the wait as well.
        sleep_cv.wait(lock, token, [&] { return wakeups != seen; });
        return !token.stop_requested();
    }

    // Equal modes stand in the order they were set, so the backward walk gives the highest mode
    // first and, among equals, the group set last. The copy lets callers use the groups without
    // holding modes_mutex.
    std::vector<std::pair<int, std::shared_ptr<Group>>> modes_from_highest() const {
        std::shared_lock lock(modes_mutex);
        std::vector<std::pair<int, std::shared_ptr<Group>>> copy;
        copy.reserve(modes.size());
        for (auto it = modes.rbegin(); it != modes.rend(); ++it)
            copy.emplace_back(it->first, it->second);
        return copy;
    }

    void rebuild_jobs();
    bool load_step();
    void run_ruler(std::stop_token token);
    void run_worker(std::stop_token token);
    void stop_threads();
};

// Builds the background queue anew from the group modes. A resource of several groups is queued
// once, for the highest mode: with a and b in a group of mode 3, b and c in one of mode 1, the
// queue is a, b, c. Groups of mode 0 ask for nothing to be loaded.
void GroupResourceManager::Impl::rebuild_jobs() {
    ostra::ProfileScope scope("grm_ruler_func.rebuild_jobs");
    std::deque<LoadJob> jobs;
    std::set<std::string> seen;
    for (const auto& [mode, group] : modes_from_highest()) {
        if (mode == 0)
            continue;
        for (GroupResourceDesc& desc : group->descriptors()) {
            if (!seen.insert(desc.key).second)
                continue;
            if (self.is_loaded(desc.key) || self.is_loading(desc.key))
                continue;
            jobs.push_back(LoadJob{std::move(desc), mode});
        }
    }
    {
        // The queue is built without the lock and replaced whole, so jobs of a group that has gone
        // to mode 0 since the last build disappear with the old queue.
        std::unique_lock lock(background_mutex);
        background_jobs = std::move(jobs);
    }
    // For the workers. It also ends the ruler's own next sleep at once, as the ruler took its
    // count before the rebuild; it goes round once more and then sleeps.
    wake();
}

// Takes one job and deals with it. True means that a job was taken, even if it turned out to need
// no load or failed, and the worker should try the next; false means that both queues were empty.
bool GroupResourceManager::Impl::load_step() {
    // Ends the busy state of the previous job, whichever way that step returned.
    set_flags(false, false);
    LoadJob job;
    bool foreground = false;
    {
        ostra::ProfileScope scope("load_step.find_job");
        bool found = false;
        {
            std::unique_lock lock(foreground_mutex);
            if (!foreground_jobs.empty()) {
                job = std::move(foreground_jobs.front());
                foreground_jobs.pop_front();
                // The weight counts when the job is taken, not when it is loaded: progress() can
                // reach 1 while the last loads still run. is_idle() tells when they have ended.
                done_weight += expected_weight_locked(job.desc.key);
                // Under the foreground lock, so that is_idle never sees the job neither queued
                // nor taken.
                set_flags(true, true);
                found = foreground = true;
            }
        }
        if (!found) {
            // Background jobs come second, so queued foreground work goes ahead at each step; a
            // background load already under way is not interrupted.
            std::unique_lock lock(background_mutex);
            if (!background_jobs.empty()) {
                job = std::move(background_jobs.front());
                background_jobs.pop_front();
                found = true;
            }
        }
        if (!found)
            return false;
        if (!foreground)
            set_flags(true, false);
    }

    // The queues are not purged when a resource gets loaded some other way, so a job may be out of
    // date by the time it is taken.
    if (self.is_loaded(job.desc.key))
        return true;
    {
        // The loading lock is held while the other thread is marked. That thread erases its entry
        // under the same mutex before it clears its foreground flag, so the mark cannot arrive
        // after the clearing and keep is_idle false.
        std::shared_lock lock(loading_mutex);
        const auto other = loading_now.find(job.desc.key);
        if (other != loading_now.end()) {
            // Another thread loads it: a foreground job makes that thread count as busy with
            // foreground work, so is_idle waits for it.
            if (foreground && other->second != main_thread) {
                std::unique_lock threads_lock(threads_mutex);
                thread_states[other->second].foreground = true;
            }
            return true;
        }
    }
    ostra::ProfileScope scope("load_step.do_job");
    try {
        self.load_resource(job.desc);
    } catch (const std::exception& failure) {
        // A job that fails (a kind nobody serves, from the file of another build) is dropped;
        // the worker goes on with the next one.
        grm_error().record() << "load of " << job.desc.key << " failed: " << failure.what() << std::endl;
    } catch (...) {
        grm_error().record() << "load of " << job.desc.key << " failed" << std::endl;
    }
    // load_resource clears the flag itself after a load, but not when it finds the resource
    // already in the table.
    clear_foreground();
    return true;
}

// Turns changed modes into background jobs and changed contents of the loaded table into a memory
// clean, then sleeps until the next wake.
void GroupResourceManager::Impl::run_ruler(std::stop_token token) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    std::uint64_t seen_changes = changes.load();
    while (!token.stop_requested()) {
        const std::uint64_t seen = wake_count();
        // Cleared before the rebuild: a mode changed while the rebuild runs sets it again and
        // leads to another one.
        if (jobs_dirty.exchange(false))
            rebuild_jobs();
        const std::uint64_t now = changes.load();
        if (now != seen_changes) {
            // Remembers the count read before the clean, so that a resource added during the clean
            // causes another look.
            seen_changes = now;
            self.clean_memory();
        }
        if (!sleep(token, seen))
            break;
    }
}

// Takes jobs for as long as there are any and sleeps only after a look that found both queues
// empty. A stop request is noticed between jobs.
void GroupResourceManager::Impl::run_worker(std::stop_token token) {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    while (!token.stop_requested()) {
        const std::uint64_t seen = wake_count();
        if (load_step())
            continue;
        if (!sleep(token, seen))
            break;
    }
    // The entry in thread_states outlives the thread, and a foreground flag left in it would keep
    // is_idle false.
    set_flags(false, false);
}

// All are asked to stop before the first is joined, so that they finish side by side. A running
// loader is not interrupted, so this waits for it; a loader on one of these threads must not call
// it, since a thread cannot join itself.
void GroupResourceManager::Impl::stop_threads() {
    for (std::jthread& thread : threads)
        thread.request_stop();
    sleep_cv.notify_all();
    for (std::jthread& thread : threads)
        if (thread.joinable())
            thread.join();
    threads.clear();
}

GroupResourceManager::GroupResourceManager() : impl_(std::make_unique<Impl>(*this)) {
    impl_->main_thread = std::this_thread::get_id();
    // Made here so that load() can record its requests before start() has been called.
    impl_->catch_all = group(kCatchAllGroup);
}

GroupResourceManager::~GroupResourceManager() {
    stop();
}

void GroupResourceManager::set_worker_count(int count) {
    // A negative count becomes 0. Without workers nothing takes the queued jobs, and resources are
    // loaded only on the threads that call load() or load_resource().
    impl_->worker_count = std::max(0, count);
}

int GroupResourceManager::worker_count() const {
    return impl_->worker_count;
}

std::uint64_t GroupResourceManager::clean_threshold(int mode) const {
    // A mode out of range answers 0 instead of reading past the array.
    return mode >= 0 && mode < kModeCount ? impl_->thresholds[mode] : 0;
}

// Begins a session: ends the previous one, reads the saved groups, starts the threads and sets up
// the catch-all group. The fallback is read only when the first file brought no group besides the
// catch-all.
void GroupResourceManager::start(const std::string& path, const std::string& fallback, std::int32_t stamp) {
    stop();
    impl_->main_thread = std::this_thread::get_id();
    // Before load_state, which turns down a file with another stamp.
    impl_->stamp = stamp;
    impl_->save_path = path;
    if (ostra::file_exists(path))
        load_state(path);
    bool any_group = false;
    {
        std::shared_lock lock(impl_->groups_mutex);
        // The catch-all does not count as a learned group: save_state writes it too, with its
        // resources cleared, so a file may hold nothing else.
        for (const auto& entry : impl_->groups)
            any_group = any_group || entry.first != kCatchAllGroup;
    }
    if (!any_group && !fallback.empty() && packlib::pak_file_exists(fallback.c_str()))
        load_state(fallback);

    impl_->threads.emplace_back([this](std::stop_token token) { impl_->run_ruler(token); });
    for (int i = 0; i < impl_->worker_count; ++i)
        impl_->threads.emplace_back([this](std::stop_token token) { impl_->run_worker(token); });

    impl_->catch_all = group(kCatchAllGroup);
    // Drops what a state file may have put into it; from here on it collects the requests of this
    // session.
    impl_->catch_all->clear_resources();
    // Gives the stack a first group, so that load() has a current group to record into before
    // anyone pushes one.
    push_group("");
    // Mode 0 keeps the catch-all out of the background jobs but enters it among the modes, where
    // clean_memory finds its candidates. Resources that no group with a mode claims can be
    // unloaded through it.
    set_group_mode(kCatchAllGroup, 0);
}

// Reads into a local state first, so that an unreadable or damaged file, or one with another
// stamp, returns false and leaves the tables as they were.
bool GroupResourceManager::load_state(const std::string& path) {
    detail::GroupState state;
    {
        ostra::lark::PakIFStream in(path.c_str());
        if (!in.is_open() || !in)
            return false;
        if (!detail::read_group_state(in, state)) {
            // Only a cost (the groups are learned again), but worth one line: the file is damaged.
            grm_warning().record() << path << ": the resource groups file is damaged and is not used"
                                   << std::endl;
            return false;
        }
    }
    if (state.stamp != impl_->stamp)
        return false;
    // The whole file was read: only now does it replace the tables.
    {
        std::unique_lock lock(impl_->foreground_mutex);
        impl_->expected = std::move(state.expected);
    }
    // Groups named in the file are overwritten, others stay. assign works on the existing Group
    // objects, so pointers handed out earlier see the new content.
    for (auto& [name, record] : state.groups)
        group(name)->assign(record.descriptors, record.delays);
    return true;
}

// Writes the groups with their delays and the load times. False when there is no path or a step
// fails; without a path nothing is written, but the catch-all has been cleared by then.
bool GroupResourceManager::save_state() {
    if (impl_->catch_all)
        impl_->catch_all->clear_resources();
    const std::string& path = impl_->save_path;
    if (path.empty())
        return false;

    detail::GroupState state;
    state.stamp = impl_->stamp;
    {
        std::unique_lock lock(impl_->foreground_mutex);
        std::shared_lock measured_lock(impl_->measured_mutex);
        // A time measured in this session replaces the expected one; keys not loaded this time
        // keep the old value.
        for (const auto& [key, ms] : impl_->measured)
            impl_->expected[key] = ms;
        state.expected = impl_->expected;
    }
    {
        std::shared_lock lock(impl_->groups_mutex);
        for (const auto& [name, group] : impl_->groups) {
            detail::GroupRecord& record = state.groups[name];
            record.descriptors = group->descriptors();
            record.delays = group->delays();
        }
    }

    // The archive is put together in memory, and the stream is gone before the bytes are read, so
    // a failure while it is written touches no file.
    std::stringbuf bytes;
    {
        ostra::io::OStream out(&bytes);
        out.write_header();
        if (!detail::write_group_state(out, state)) {
            grm_error().record() << "cannot write " << path << ": the archive stream failed" << std::endl;
            return false;
        }
    }
    const std::string data = bytes.str();

    // A temporary file beside the target replaces it only when written whole, so that a failed
    // or interrupted save leaves the previous file.
    if (!ostra::create_directories(path)) {
        grm_error().record() << "cannot create the folder of " << path << ": " << std::strerror(errno)
                             << std::endl;
        return false;
    }
    const std::string target = ostra::system_path(path.c_str());
    const std::string temporary = target + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) {
        grm_error().record() << "cannot write " << temporary << std::endl;
        return false;
    }
    const bool written = std::fwrite(data.data(), 1, data.size(), file) == data.size();
    // Buffered bytes may reach the disk only at the close, so its result counts as much as that of
    // the write. It is closed even after a short write.
    const bool closed = std::fclose(file) == 0;
    // The short circuit matters: the rename happens only after a whole write and a good close.
    // After any failure the temporary file is removed and the target still has its old content.
    if (!written || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        grm_error().record() << "cannot write " << path << std::endl;
        return false;
    }
    return true;
}

// The threads end first, so that no worker or ruler touches the tables while they are emptied. Can
// be called again: with nothing loaded it returns before the reports.
void GroupResourceManager::stop() {
    impl_->stop_threads();
    {
        std::unique_lock lock(impl_->groups_mutex);
        impl_->stack.clear();
        impl_->groups.clear();
    }
    {
        std::unique_lock lock(impl_->modes_mutex);
        impl_->modes.clear();
    }
    {
        std::unique_lock lock(impl_->foreground_mutex);
        impl_->foreground_jobs.clear();
        impl_->waited.clear();
    }
    {
        std::unique_lock lock(impl_->background_mutex);
        impl_->background_jobs.clear();
    }

    // Swapped out of the table so that the reports run without the lock, and the resources are
    // released when this map goes out of scope.
    std::map<std::string, std::shared_ptr<Resource>> released;
    {
        std::unique_lock lock(impl_->loaded_mutex);
        released.swap(impl_->loaded);
    }
    if (released.empty())
        return;
    std::map<std::string, std::uint64_t> per_class;
    for (const auto& [key, resource] : released) {
        const std::uint64_t size = resource->memory_size();
        per_class[class_name_of(*resource)] += size;
        if (is_nested_key(key) || resource->is_empty())
            continue;
        // Resources still held when the manager stops are the rule at an orderly end (the
        // engine's shared images let go of theirs afterwards): information, not faults.
        if (resource->is_in_use())
            resources_info().record() << resource->path() << " data still using, size: " << size << std::endl;
        // The map's own reference is one; anything above that is held elsewhere and keeps the
        // resource alive after the stop.
        if (resource.use_count() > 1)
            resources_info().record() << resource->path() << " ref counter: " << resource.use_count()
                                      << ", size: " << size << std::endl;
    }
    for (const auto& [name, size] : per_class)
        resources_info().record() << name << ":" << size << std::endl;
}

// ---- Groups ----------------------------------------------------------------------------------

std::shared_ptr<Group> GroupResourceManager::group(const std::string& name) {
    std::unique_lock lock(impl_->groups_mutex);
    // Creates an empty slot for a new name, filled under the same lock, so that two threads asking
    // for one name get the same group.
    std::shared_ptr<Group>& slot = impl_->groups[name];
    if (!slot)
        slot = std::make_shared<Group>(name);
    return slot;
}

std::shared_ptr<Group> GroupResourceManager::find_group(const std::string& name) const {
    std::shared_lock lock(impl_->groups_mutex);
    const auto found = impl_->groups.find(name);
    return found == impl_->groups.end() ? nullptr : found->second;
}

std::vector<std::string> GroupResourceManager::group_names() const {
    std::shared_lock lock(impl_->groups_mutex);
    std::vector<std::string> names;
    for (const auto& entry : impl_->groups)
        names.push_back(entry.first);
    return names;
}

void GroupResourceManager::push_group(const std::string& name) {
    // Before the lock, because group() takes the same mutex, and a shared_mutex must not be locked
    // twice by one thread.
    std::shared_ptr<Group> pushed = group(name);
    std::unique_lock lock(impl_->groups_mutex);
    impl_->stack.push_back(std::move(pushed));
}

void GroupResourceManager::pop_group() {
    std::unique_lock lock(impl_->groups_mutex);
    // A pop of the empty stack does nothing.
    if (!impl_->stack.empty())
        impl_->stack.pop_back();
}

std::shared_ptr<Group> GroupResourceManager::current_group() const {
    std::shared_lock lock(impl_->groups_mutex);
    return impl_->stack.empty() ? nullptr : impl_->stack.back();
}

// Only notes the group; load_groups turns it into jobs. Until then is_idle() is false, even if the
// group is empty.
void GroupResourceManager::wait_group(const std::string& name) {
    std::shared_ptr<Group> waited = group(name);
    grm_info().record() << "wait: " << name << ", " << waited->size() << std::endl;
    std::unique_lock lock(impl_->foreground_mutex);
    impl_->waited.push_back(std::move(waited));
}

// Moves a group to a mode and leaves the consequences to the ruler: jobs for a mode above 0, and
// another memory threshold.
void GroupResourceManager::set_group_mode(const std::string& name, int mode) {
    std::shared_ptr<Group> moved = group(name);
    grm_info().record() << (mode != 0 ? "load: " : "unload: ") << name << ", " << moved->size() << std::endl;
    std::unique_lock lock(impl_->modes_mutex);
    for (auto it = impl_->modes.begin(); it != impl_->modes.end(); ++it) {
        if (it->second != moved)
            continue;
        // The same mode again changes nothing: the group keeps its place among its equals, and no
        // thread is woken.
        if (it->first == mode)
            return;
        impl_->modes.erase(it);
        break;
    }
    // After the entries of equal mode.
    impl_->modes.emplace(mode, std::move(moved));
    // Set before the wake, so that the woken ruler finds it.
    impl_->jobs_dirty = true;
    lock.unlock();
    impl_->wake();
}

// Returns -1 for a group that was never given a mode, which differs from 0, the mode of a released
// group.
int GroupResourceManager::group_mode(const std::string& name) const {
    std::shared_lock lock(impl_->modes_mutex);
    for (const auto& [mode, entry] : impl_->modes)
        if (entry->name() == name)
            return mode;
    return -1;
}

void GroupResourceManager::release_group(const std::string& name) {
    set_group_mode(name, 0);
    // Counted even when the group already had mode 0, so that each release makes the ruler check
    // the memory.
    ++impl_->changes;
    impl_->wake();
}

// ---- Loading screen --------------------------------------------------------------------------

void GroupResourceManager::load_groups(LoadEstimate& estimate) {
    // Queues what the waited groups still lack as foreground jobs and estimates the time. With
    // expected times of 0, 30 and 70 ms the weights are 1, 30 and 70, the total is 101, and 4
    // workers give an estimate of 101 / 4 = 25 ms.
    estimate = LoadEstimate{};
    std::vector<std::shared_ptr<Group>> queued_groups;
    std::uint64_t queued_total = 0;
    {
        std::unique_lock lock(impl_->foreground_mutex);
        impl_->total_weight = 0;
        impl_->done_weight = 0;
        std::set<std::string> seen;
        for (const std::shared_ptr<Group>& waited : impl_->waited) {
            for (GroupResourceDesc& desc : waited->descriptors()) {
                // A resource shared by several waited groups is queued and weighed once; one
                // already loaded does not count at all.
                if (!seen.insert(desc.key).second || is_loaded(desc.key))
                    continue;
                auto [entry, inserted] = impl_->expected.try_emplace(desc.key, 0);
                const std::uint64_t weight = entry->second == 0 ? kMinimumWeight : entry->second;
                impl_->total_weight += weight;
                queued_total += weight;
                impl_->foreground_jobs.push_back(LoadJob{std::move(desc), 3});
                ++estimate.job_count;
            }
        }
        queued_groups.assign(impl_->waited.begin(), impl_->waited.end());
        // Under the same lock that queued the jobs: is_idle never sees the groups gone and their
        // jobs not yet there.
        impl_->waited.clear();
    }
    // The workers take the jobs at once (a group already at mode 3 wakes nobody below).
    if (estimate.job_count > 0)
        impl_->wake();
    for (const std::shared_ptr<Group>& waited : queued_groups)
        set_group_mode(waited->name(), 3);
    if (estimate.job_count > 0) {
        estimate.queued = true;
        // At least 1, since the count may be 0 and is a divisor below.
        const int workers = std::max(1, impl_->worker_count);
        estimate.expected_ms = queued_total / static_cast<std::uint64_t>(workers);
    }
}

float GroupResourceManager::progress() const {
    std::shared_lock lock(impl_->foreground_mutex);
    // Nothing to load counts as finished, and the division by 0 is avoided.
    if (impl_->total_weight == 0)
        return 1.0f;
    return static_cast<float>(static_cast<double>(impl_->done_weight) /
                              static_cast<double>(impl_->total_weight));
}

bool GroupResourceManager::is_idle() const {
    {
        // The queue is looked at before the threads. load_step flags its thread under the
        // foreground lock as it takes a job, so a job gone from the queue is already visible
        // below; the other order could miss one taken in between.
        std::shared_lock lock(impl_->foreground_mutex);
        if (!impl_->waited.empty() || !impl_->foreground_jobs.empty())
            return false;
    }
    std::shared_lock lock(impl_->threads_mutex);
    for (const auto& entry : impl_->thread_states)
        if (entry.second.foreground)
            return false;
    return true;
}

// An unknown group is not ready, while a known group without resources is.
bool GroupResourceManager::is_group_ready(const std::string& name) const {
    const std::shared_ptr<Group> found = find_group(name);
    if (!found)
        return false;
    const std::vector<GroupResourceDesc> descs = found->descriptors();
    std::shared_lock lock(impl_->loaded_mutex);
    for (const GroupResourceDesc& desc : descs)
        if (impl_->loaded.count(desc.key) == 0)
            return false;
    return true;
}

// ---- Resources -------------------------------------------------------------------------------

std::shared_ptr<Resource> GroupResourceManager::load(const std::string& kind, const std::string& path,
                                                     const std::string& data) {
    GroupResourceDesc desc(kind, path, data);
    // A thread with a current key is inside a loader, so the request belongs to that resource and
    // is not recorded in the current group. Otherwise it is recorded even if the resource is
    // already loaded, as the group learns what is asked for.
    if (!impl_->current_key().empty()) {
        // Asked for by a loader while it loads another resource.
        std::unique_lock lock(impl_->nested_mutex);
        impl_->nested.insert(desc.key);
    } else if (const std::shared_ptr<Group> current = current_group()) {
        current->add_resource(kind, path, data);
    }
    std::shared_ptr<Group> catch_all;
    {
        std::shared_lock lock(impl_->groups_mutex);
        catch_all = impl_->catch_all;
    }
    // Nested requests are recorded here too, which makes their resources known to the memory
    // clean.
    if (catch_all)
        catch_all->add_resource(kind, path, data);
    return load_resource(desc);
}

// Returns the resource from the table or loads it on the calling thread. desc has to stay alive
// for the whole call, as the guard below keeps a reference to its key.
std::shared_ptr<Resource> GroupResourceManager::load_resource(const GroupResourceDesc& desc) {
    if (std::shared_ptr<Resource> found = loaded_resource(desc.key))
        return found;

    const std::thread::id me = std::this_thread::get_id();
    {
        std::unique_lock lock(impl_->loading_mutex);
        impl_->loading_now[desc.key] = me;
    }
    const std::string outer_key = impl_->swap_current_key(desc.key);
    // Restores the thread's state also when the loader throws.
    struct Restore {
        Impl& impl;
        const std::string& key;
        std::string outer;
        std::thread::id me;
        // The entry is erased only if this thread still owns it: when two threads load one key,
        // the later one has overwritten it and will remove it. The foreground flag is cleared
        // last, after which load_step can no longer mark this thread for that entry.
        ~Restore() {
            impl.swap_current_key(std::move(outer));
            {
                std::unique_lock lock(impl.loading_mutex);
                const auto found = impl.loading_now.find(key);
                if (found != impl.loading_now.end() && found->second == me)
                    impl.loading_now.erase(found);
            }
            impl.clear_foreground();
        }
    } restore{*impl_, desc.key, outer_key, me};

    ostra::Stopwatch watch;
    std::shared_ptr<Resource> resource = do_load(desc.kind, desc.file, desc.object);
    // Includes the time of nested loads made by the loader.
    const std::uint64_t elapsed = static_cast<std::uint64_t>(watch.elapsed_ms());

    // Declared outside the locked block, so that a replaced resource is let go after the lock.
    std::shared_ptr<Resource> replaced;
    bool added = false;
    {
        std::unique_lock lock(impl_->loaded_mutex);
        auto [entry, inserted] = impl_->loaded.try_emplace(desc.key, resource);
        // Only a new key counts as a change; a replacement neither raises the counter nor wakes
        // the ruler.
        if (inserted)
            ++impl_->changes;
        else
            replaced = std::exchange(entry->second, resource);  // the later store wins
        added = inserted;
    }
    // The memory ruler looks at the change.
    if (added)
        impl_->wake();
    {
        std::unique_lock lock(impl_->measured_mutex);
        impl_->measured[desc.key] = elapsed;
    }
    return resource;
}

bool GroupResourceManager::is_loaded(const std::string& key) const {
    std::shared_lock lock(impl_->loaded_mutex);
    return impl_->loaded.count(key) != 0;
}

bool GroupResourceManager::is_loading(const std::string& key) const {
    std::shared_lock lock(impl_->loading_mutex);
    return impl_->loading_now.count(key) != 0;
}

std::shared_ptr<Resource> GroupResourceManager::loaded_resource(const std::string& key) const {
    std::shared_lock lock(impl_->loaded_mutex);
    const auto found = impl_->loaded.find(key);
    return found == impl_->loaded.end() ? nullptr : found->second;
}

std::size_t GroupResourceManager::loaded_count() const {
    std::shared_lock lock(impl_->loaded_mutex);
    return impl_->loaded.size();
}

// A resource counts as in use when it says so itself or when anyone besides the table holds a
// pointer to it; clean_memory leaves the same ones alone.
MemoryUsage GroupResourceManager::memory_usage() const {
    MemoryUsage usage;
    std::shared_lock lock(impl_->loaded_mutex);
    for (const auto& [key, resource] : impl_->loaded) {
        const std::uint64_t size = resource->memory_size();
        usage.total += size;
        if (resource->is_in_use() || resource.use_count() > 1)
            usage.in_use += size;
    }
    return usage;
}

// Unloads unused resources, those of the lowest mode first, until the total falls below the
// threshold of the mode at hand or only the part in use is left. The sizes are summed once at the
// start and then counted down.
void GroupResourceManager::clean_memory() {
    std::lock_guard clean_lock(impl_->clean_mutex);
    const MemoryUsage usage = memory_usage();
    // Nothing to gain when everything is in use, and nothing to do up to and including the lowest
    // threshold.
    if (usage.in_use >= usage.total || usage.total <= impl_->thresholds[0])
        return;

    std::vector<std::string> candidates[kModeCount];
    {
        ostra::ProfileScope scope("grm_ruler_func.prepare_clean");
        std::set<std::string> seen;
        for (const auto& [mode, group] : impl_->modes_from_highest()) {
            if (mode < 0 || mode >= kModeCount)
                continue;
            for (const GroupResourceDesc& desc : group->descriptors()) {
                // A resource of several groups is judged once, by the group of the highest mode.
                if (!seen.insert(desc.key).second)
                    continue;
                if (usage.total > impl_->thresholds[mode] && is_loaded(desc.key))
                    candidates[mode].push_back(desc.key);
            }
        }
    }

    ostra::ProfileScope scope("clean_memory");
    std::uint64_t total = usage.total;
    // With 520 MiB in total, 100 in use and 40 to free in mode 0, the first round ends at 480.
    // Mode 1 goes on from there until the total is below 450, and mode 2 is then passed over, as
    // its limit is 500.
    for (int mode = 0; mode < kModeCount && total != usage.in_use; ++mode) {
        if (total <= impl_->thresholds[mode])
            continue;
        for (const std::string& key : candidates[mode]) {
            if (total < impl_->thresholds[mode] || total == usage.in_use)
                break;
            std::shared_ptr<Resource> unloaded;
            {
                std::unique_lock lock(impl_->loaded_mutex);
                const auto found = impl_->loaded.find(key);
                // Checked again, since things may have changed after the candidates were gathered.
                // With the table locked, nobody can get a new pointer from it, so a count of 1
                // stays 1 until the erase.
                if (found == impl_->loaded.end() || found->second.use_count() != 1 ||
                    found->second->is_in_use())
                    continue;
                unloaded = std::move(found->second);
                impl_->loaded.erase(found);
            }
            // The size may have grown since the sum was taken; min keeps the unsigned total from
            // wrapping round below 0.
            total -= std::min(total, unloaded->memory_size());
            // The resource is freed here, outside the lock.
        }
    }
}

// Drops the empty resources and lets the others reload. The reloads run without the lock on a copy
// of the table, whose pointers also keep clean_memory from unloading a resource in the meantime.
void GroupResourceManager::check_and_reload() {
    ostra::ProfileScope scope("GroupResourceManager::check_and_reload");
    std::vector<std::pair<std::string, std::shared_ptr<Resource>>> remaining;
    std::vector<std::shared_ptr<Resource>> dropped;
    {
        std::unique_lock lock(impl_->loaded_mutex);
        for (auto it = impl_->loaded.begin(); it != impl_->loaded.end();) {
            if (it->second->is_empty()) {
                dropped.push_back(std::move(it->second));
                it = impl_->loaded.erase(it);
            } else {
                remaining.emplace_back(it->first, it->second);
                ++it;
            }
        }
    }
    const std::string outer = impl_->swap_current_key(std::string());
    for (auto& [key, resource] : remaining) {
        // Makes requests during the reload count as nested in this resource instead of going into
        // the current group.
        impl_->swap_current_key(key);
        resource->reload_if_changed();
    }
    impl_->swap_current_key(outer);
}

void GroupResourceManager::dump_statistics() const {
    // The groups are gathered first, so that groups_mutex is not held during the lookups and the
    // logging.
    std::vector<std::shared_ptr<Group>> groups;
    {
        std::shared_lock lock(impl_->groups_mutex);
        for (const auto& [name, group] : impl_->groups)
            if (name != kCatchAllGroup)
                groups.push_back(group);
    }
    for (const std::shared_ptr<Group>& group : groups) {
        default_info().record() << group->name() << std::endl;
        for (const GroupResourceDesc& desc : group->descriptors()) {
            const std::shared_ptr<Resource> resource = loaded_resource(desc.key);
            // A resource that is not loaded is still listed, with its delay and expected time; one
            // that is loaded but empty is left out.
            if (resource && resource->is_empty())
                continue;
            std::uint64_t expected = expected_time(desc.key);
            if (expected == 0)
                expected = kMinimumWeight;
            // One record is kept for the whole line, because the memory part is added only for a
            // loaded resource of some size.
            auto record = default_info().record();
            record << "  " << desc.kind << ": " << desc.file << ", delay:" << group->delay(desc.key)
                   << ", load_time: " << expected;
            if (resource && resource->memory_size() > 0)
                record << ", mem: " << resource->memory_size();
            record << std::endl;
        }
    }
}

// 0 stands both for an unknown key and for one without a useful time; the callers that weigh it
// turn it into 1.
std::uint64_t GroupResourceManager::expected_time(const std::string& key) const {
    std::shared_lock lock(impl_->foreground_mutex);
    const auto found = impl_->expected.find(key);
    return found == impl_->expected.end() ? 0 : found->second;
}

std::uint64_t GroupResourceManager::measured_time(const std::string& key) const {
    std::shared_lock lock(impl_->measured_mutex);
    const auto found = impl_->measured.find(key);
    return found == impl_->measured.end() ? 0 : found->second;
}

bool GroupResourceManager::is_nested_key(const std::string& key) const {
    std::shared_lock lock(impl_->nested_mutex);
    return impl_->nested.count(key) != 0;
}

const std::string& GroupResourceManager::save_path() const {
    // A reference to the manager's own string, which the next start() overwrites.
    return impl_->save_path;
}

std::int32_t GroupResourceManager::stamp() const {
    return impl_->stamp;
}

}  // namespace ostra::resources
