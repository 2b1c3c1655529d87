// The group manager's threads: workers load queued groups beside the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/resources/group_resource_manager.h"
#include "test_resources.h"
#include "tests/support/temp_folder.h"

namespace {

using ostra::resources::GroupResourceDesc;
using ostra::resources::GroupResourceManager;
using ostra::resources::LoadEstimate;
using resources_test::FakeLoader;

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

}  // namespace
