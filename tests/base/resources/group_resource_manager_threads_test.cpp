// The group manager's threads: workers load queued groups beside the main thread.
#include <gtest/gtest.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "base/resources/group_resource_manager.h"
#include "test_resources.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_on_progress.h"

namespace {

using ostra::resources::GroupResourceDesc;
using ostra::resources::GroupResourceManager;
using ostra::resources::LoadEstimate;
using resources_test::FakeLoader;
using resources_test::FakeResource;

// Polls until the condition holds; false after a generous bound (the workers poll every 10 ms).
template <class Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Writes a "grm.dat" that knows the group "Common" with the given files.
void write_known_group(const std::string& path, const std::vector<std::string>& files) {
    GroupResourceManager writer;
    writer.set_worker_count(0);
    auto loader = std::make_shared<FakeLoader>();
    writer.register_loader("lark::image", loader);
    writer.start(path, "", 0);
    writer.push_group("Common");
    for (const std::string& file : files)
        writer.load("lark::image", file);
    writer.pop_group();
    ASSERT_TRUE(writer.save_state());
}

TEST(GroupManagerThreads, WorkersLoadAWaitedGroupAndProgressReachesOne) {
    test_support::TempFolder folder("varnwick-grm");
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i)
        files.push_back("img" + std::to_string(i) + ".png");
    write_known_group(folder / "grm.dat", files);

    GroupResourceManager grm;
    auto loader = std::make_shared<FakeLoader>();
    loader->existing.insert(files.begin(), files.end());
    loader->during_load = [](const std::string&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    grm.register_loader("lark::image", loader);
    grm.start(folder / "grm.dat", "", 0);

    grm.wait_group("Common");
    LoadEstimate estimate;
    grm.load_groups(estimate);
    EXPECT_EQ(estimate.job_count, 40u);
    // The main thread asks for some of them meanwhile.
    for (int i = 0; i < 40; i += 7)
        EXPECT_FALSE(grm.load("lark::image", files[i])->is_empty());
    ASSERT_TRUE(eventually([&] { return grm.is_idle(); }));
    EXPECT_FLOAT_EQ(grm.progress(), 1.0f);
    EXPECT_TRUE(grm.is_group_ready("Common"));
    // Each file was made once or, when two threads met on it, twice at most.
    EXPECT_GE(loader->calls().size(), 40u);
    EXPECT_LE(loader->calls().size(), 80u);
    grm.stop();
    EXPECT_EQ(grm.loaded_count(), 0u);
}

TEST(GroupManagerThreads, ModeChangeLoadsInTheBackground) {
    test_support::TempFolder folder("varnwick-grm");
    write_known_group(folder / "grm.dat", {"a.png", "b.png"});
    GroupResourceManager grm;
    auto loader = std::make_shared<FakeLoader>();
    loader->existing = {"a.png", "b.png"};
    grm.register_loader("lark::image", loader);
    grm.start(folder / "grm.dat", "", 0);
    grm.set_group_mode("Common", 2);
    EXPECT_TRUE(eventually([&] { return grm.is_group_ready("Common"); }));
}

TEST(GroupManagerThreads, AFailingJobNeitherEndsTheProgramNorStopsLoading) {
    test_support::TempFolder folder("varnwick-grm");
    {
        GroupResourceManager writer;
        writer.set_worker_count(0);
        writer.register_loader("gone::kind", std::make_shared<FakeLoader>());
        writer.register_loader("lark::image", std::make_shared<FakeLoader>());
        writer.start(folder / "grm.dat", "", 0);
        writer.push_group("Common");
        writer.load("gone::kind", "x");
        writer.load("lark::image", "a.png");
        writer.pop_group();
        ASSERT_TRUE(writer.save_state());
    }
    GroupResourceManager grm;
    auto loader = std::make_shared<FakeLoader>();
    grm.register_loader("lark::image", loader);
    grm.set_worker_count(1);
    grm.start(folder / "grm.dat", "", 0);
    grm.wait_group("Common");
    LoadEstimate estimate;
    grm.load_groups(estimate);
    EXPECT_EQ(estimate.job_count, 2u);
    ASSERT_TRUE(eventually([&] { return grm.is_idle(); }));
    EXPECT_TRUE(grm.is_loaded(GroupResourceDesc::make_key("lark::image", "a.png", "")));
    EXPECT_FALSE(grm.is_group_ready("Common"));
}

// The threads of this process, by their ids.
std::set<std::string> thread_ids() {
    std::set<std::string> ids;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(task.path().filename().string());
    return ids;
}

// What the threads of this process not in `others` (the calling one and those that ran before the
// manager: a sanitizer's own, a log's) are doing: the times they gave up the processor to wait
// (each wake from a wait and sleep again adds one), and whether every one of them sleeps now. A
// thread that has work, or has been woken and waits for a processor on a loaded machine, does not.
struct ManagerThreads {
    long long waits = 0;
    bool all_asleep = true;
};

ManagerThreads manager_threads(const std::set<std::string>& others) {
    ManagerThreads threads;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (others.count(task.path().filename().string()))
            continue;
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("State:", 0) == 0 && line[line.find_first_not_of(" \t", 6)] != 'S')
                threads.all_asleep = false;
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                threads.waits += std::stoll(line.substr(line.find(':') + 1));
        }
    }
    return threads;
}

// The threads sleep until something gives them work: an idle manager's threads do not wake at all
// (a look every 100 ms of five threads would be ten wakes in the quarter second watched), and each
// change that gives them work wakes them: jobs queued for a group already at mode 3 (its mode does
// not change), and a load that makes the memory ruler look. A missing wake leaves the work undone
// (the waits below give up once nothing moved for a while).
TEST(GroupManagerThreads, TheThreadsSleepUntilGivenWorkAndEveryChangeWakesThem) {
    test_support::TempFolder folder("varnwick-grm");
    write_known_group(folder / "grm.dat", {"a.png", "gone.png"});
    GroupResourceManager grm;
    auto loader = std::make_shared<FakeLoader>();
    loader->existing = {"a.png"};
    grm.register_loader("lark::image", loader);
    const std::set<std::string> others = thread_ids();
    const auto other_threads_waits = [&] { return manager_threads(others).waits; };
    grm.start(folder / "grm.dat", "", 0);
    constexpr double kStall = 20;
    const auto loads = [&] { return loader->calls().size(); };
    const auto ready = [&] {
        return grm.is_loaded(GroupResourceDesc::make_key("lark::image", "a.png", "")) &&
               grm.is_loaded(GroupResourceDesc::make_key("lark::image", "gone.png", ""));
    };
    grm.set_group_mode("Common", 3);
    ASSERT_TRUE(test_support::wait_on_progress(ready, loads, kStall));
    ASSERT_TRUE(test_support::wait_on_progress([&] { return grm.is_idle(); }, loads, kStall));

    // Idle: once the last wakes of the loading are over (every thread asleep, and none woke for a
    // tenth of a second: a thread woken late by a loaded machine is not asleep until it has run),
    // no thread wakes.
    long long seen = other_threads_waits();
    for (int i = 0; i < 600; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const ManagerThreads now = manager_threads(others);
        if (now.waits == seen && now.all_asleep)
            break;
        seen = now.waits;
    }
    const long long before = other_threads_waits();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_EQ(other_threads_waits() - before, 0) << "an idle manager's threads woke";

    // The empty resource goes; waiting for the group (still at mode 3) queues it again.
    grm.check_and_reload();
    ASSERT_FALSE(ready());
    grm.wait_group("Common");
    LoadEstimate estimate;
    grm.load_groups(estimate);
    EXPECT_EQ(estimate.job_count, 1u);
    EXPECT_TRUE(test_support::wait_on_progress([&] { return grm.is_idle() && ready(); }, loads, kStall))
        << "the queued job was not taken";

    // A load from the main thread beyond the memory threshold, kept in use as a caller keeps
    // what it loads: the ruler, woken by the load, unloads what the group at its lowest mode
    // holds.
    grm.set_group_mode("Common", 0);
    loader->size = 300ull << 20;
    loader->existing.insert("big.png");
    const auto held = grm.load("lark::image", "big.png");
    ASSERT_NE(held, nullptr);
    const auto small = GroupResourceDesc::make_key("lark::image", "a.png", "");
    EXPECT_TRUE(test_support::wait_on_progress([&] { return !grm.is_loaded(small); },
                                               [&] { return other_threads_waits(); }, kStall))
        << "the memory ruler did not look after the load";
    EXPECT_TRUE(grm.is_loaded(GroupResourceDesc::make_key("lark::image", "big.png", ""))) << "in use";
    grm.stop();
}

}  // namespace
