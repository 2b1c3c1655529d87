/*
 * Spreads the loading of one resource group over many frames. LoadingManager calls its GroupLoader
 * from update until the loaded count reaches the total, then runs the callback on the following
 * update. EngineGroupLoader maps those steps onto the resource manager and marks the group loaded
 * at the end.
 */
#include "engine/resources/LoadingManager.h"

#include "engine/resources/ResourceManager.h"

namespace ostra::lark {

void EngineGroupLoader::start_loading(const std::string& group) {
    resources_.ClearError();
    resources_.BeginGroupLoad(group);
    group_ = group;
    loaded_ = 0;
    total_ = resources_.CountGroupResources(group);
}

void EngineGroupLoader::load_next() {
    const bool more = resources_.LoadNextPending();
    if (resources_.HadError())
        Lark::ThrowRecordedError(resources_);
    if (!more) {
        // Everything left was loaded already (or was the program's own).
        resources_.SetGroupLoaded(group_);
        loaded_ = total_;
        return;
    }
    if (loaded_ < total_ && ++loaded_ == total_)
        resources_.SetGroupLoaded(group_);
}

struct LoadingManager::Impl {
    // Borrowed, not owned: it must outlive the manager, as progress and update go through it.
    GroupLoader* loader;
    std::function<void()> finished_callback;
    unsigned loading_tick;
    std::string group;
    bool started = false;
    bool finished = false;
    bool callback_done = false;
};

LoadingManager::LoadingManager(GroupLoader* loader, std::string group, std::function<void()> finished,
                               unsigned loading_tick_ms)
    : impl_(new Impl{loader, std::move(finished), loading_tick_ms, std::move(group)}) {}

LoadingManager::~LoadingManager() = default;

void LoadingManager::start() {
    if (impl_->started)
        return;
    impl_->started = true;
    impl_->loader->start_loading(impl_->group);
}

void LoadingManager::update(std::uint64_t step_ms) {
    if (impl_->finished) {
        if (!impl_->callback_done) {
            // Set before the call, so a callback that itself calls update does not run a second
            // time.
            impl_->callback_done = true;
            if (impl_->finished_callback)
                impl_->finished_callback();
        }
        return;
    }
    if (!impl_->started)
        return;
    std::uint64_t spent = 0;
    for (;;) {
        // The step is added before the test, so a started update with work left loads at least one
        // resource. With a step of 16 and a tick of 50 the sum runs 16, 32, 48, 64: four
        // resources.
        spent += step_ms;
        if (impl_->loader->loaded_count() >= impl_->loader->total_count()) {
            impl_->finished = true;
            return;
        }
        impl_->loader->load_next();
        if (spent >= impl_->loading_tick)
            return;
    }
}

float LoadingManager::progress() const {
    const int total = impl_->loader->total_count();
    if (total <= 0)
        return 1.0f;  // nothing to load
    return static_cast<float>(static_cast<double>(impl_->loader->loaded_count()) /
                              static_cast<double>(total));
}

bool LoadingManager::started() const {
    return impl_->started;
}

bool LoadingManager::finished() const {
    return impl_->finished;
}

}  // namespace ostra::lark
