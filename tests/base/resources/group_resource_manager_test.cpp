/*
 * Drives the group resource manager with a fake loader that records its calls, inside temporary
 * folders. The fixture runs it without workers, so a load happens on the calling thread and jobs
 * queued for a group stay queued; one test raises the count to one. Tests open a group with
 * push_group, fill it through load and close it with pop_group, then check which groups list a
 * key, what stays in memory and what a second manager reads back from the saved state. Loaders and
 * the worker count are set before start, which reads the state file. Other tests feed the reader
 * cut, foreign or oversized data.
 */
#include "base/resources/group_resource_manager.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/foundation/exception.h"
#include "base/foundation/io_stream.h"
#include "base/resources/group_state_internal.h"
#include "test_resources.h"
#include "tests/support/captured_log.h"
#include "tests/support/temp_folder.h"
#include "tests/support/wait_on_progress.h"

namespace {

using ostra::resources::GroupResourceDesc;
using ostra::resources::GroupResourceManager;
using ostra::resources::LoadEstimate;
using resources_test::FakeLoader;
using resources_test::FakeResource;

constexpr std::uint64_t kMiB = 1024 * 1024;

// A manager with a fake image loader, started without worker threads on a fresh folder.
class GroupManagerTest : public ::testing::Test {
protected:
    GroupManagerTest() : folder_("varnwick-grm") {
        loader_ = std::make_shared<FakeLoader>();
        grm_.register_loader("lark::image", loader_);
        grm_.set_worker_count(0);
    }

    // The file under user/ is read first and is also the one save_state writes; the one under
    // data/ is the fallback. A file whose stamp differs from the one given here is passed over.
    void start(std::int32_t stamp = 0) {
        grm_.start(folder_ / "user/grm.dat", folder_ / "data/grm.dat", stamp);
    }

    // Members are destroyed in reverse order, so the manager goes first, while the loader and the
    // folder holding its state file still exist.
    test_support::TempFolder folder_;
    std::shared_ptr<FakeLoader> loader_;
    GroupResourceManager grm_;
};

TEST(GroupResourceDesc, KeyJoinsKindFileAndObject) {
    // An empty object still leaves its marker, so the key ends in "_o?_" and all three parts keep
    // their place.
    EXPECT_EQ(GroupResourceDesc("lark::image", "Gui/a.png", "").key, "lark::image_f?_Gui/a.png_o?_");
    EXPECT_EQ(GroupResourceDesc::make_key("a", "b", "c"), "a_f?_b_o?_c");
}

TEST_F(GroupManagerTest, SameKeyInTwoGroupsIsListedInBothAndLoadedOnce) {
    start();
    loader_->existing = {"a.png"};
    grm_.push_group("menu");
    const auto first = grm_.load("lark::image", "a.png");
    grm_.pop_group();
    grm_.push_group("game");
    const auto second = grm_.load("lark::image", "a.png");
    grm_.pop_group();

    EXPECT_EQ(first, second);
    // The second load is answered from memory: it adds the key to "game" without asking the loader
    // again.
    EXPECT_EQ(loader_->calls().size(), 1u);
    const std::string key = GroupResourceDesc::make_key("lark::image", "a.png", "");
    EXPECT_TRUE(grm_.find_group("menu")->contains(key));
    EXPECT_TRUE(grm_.find_group("game")->contains(key));
    EXPECT_TRUE(grm_.find_group(GroupResourceManager::kCatchAllGroup)->contains(key));
    EXPECT_TRUE(grm_.is_group_ready("menu"));
    // An unknown group counts as not ready, which differs from a known group with nothing left to
    // load.
    EXPECT_FALSE(grm_.is_group_ready("nothing"));
}

TEST_F(GroupManagerTest, RequestFromInsideALoadIsANestedKey) {
    start();
    loader_->existing = {"a.png", "b.png"};
    // The callback runs while "a.png" is still being loaded, so its request for "b.png" arrives
    // inside another load. The path check ends the recursion, since loading "b.png" calls back
    // here too.
    loader_->during_load = [this](const std::string& path) {
        if (path == "a.png")
            grm_.load("lark::image", "b.png");
    };
    grm_.push_group("menu");
    grm_.load("lark::image", "a.png");
    grm_.pop_group();

    const std::string b_key = GroupResourceDesc::make_key("lark::image", "b.png", "");
    EXPECT_TRUE(grm_.is_nested_key(b_key));
    // "menu" is still the pushed group when "b.png" is requested, yet only the catch-all group
    // lists it: a nested key belongs to the resource that asked for it.
    EXPECT_FALSE(grm_.find_group("menu")->contains(b_key));
    EXPECT_TRUE(grm_.find_group(GroupResourceManager::kCatchAllGroup)->contains(b_key));
    EXPECT_TRUE(grm_.is_loaded(b_key));
}

TEST_F(GroupManagerTest, FirstRunHasNothingToWaitFor) {
    start();
    grm_.wait_group("menu");
    LoadEstimate estimate;
    // Set to true beforehand so that the check below proves load_groups writes the field even when
    // it queues nothing.
    estimate.queued = true;
    grm_.load_groups(estimate);
    EXPECT_FALSE(estimate.queued);
    EXPECT_EQ(estimate.expected_ms, 0u);
    EXPECT_EQ(estimate.job_count, 0u);
    // With no jobs at all, progress reads as complete instead of dividing nothing by nothing.
    EXPECT_FLOAT_EQ(grm_.progress(), 1.0f);
    EXPECT_TRUE(grm_.is_idle());
    // The wait leaves the group at mode 3 although no file knew it.
    EXPECT_EQ(grm_.group_mode("menu"), 3);
}

TEST_F(GroupManagerTest, GroupModesAndTheMissingKindFromInsideLoad) {
    start();
    grm_.set_group_mode("a", 2);
    EXPECT_EQ(grm_.group_mode("a"), 2);
    // Releasing sets the mode to 0 and keeps the entry; -1 is the answer for a name that never had
    // a mode.
    grm_.release_group("a");
    EXPECT_EQ(grm_.group_mode("a"), 0);
    EXPECT_EQ(grm_.group_mode("never"), -1);
    EXPECT_EQ(grm_.group_mode(GroupResourceManager::kCatchAllGroup), 0);
    EXPECT_THROW(grm_.load("lark::nothing", "x"), ostra::Exception);
    // The failed request leaves no key marked as loading.
    EXPECT_FALSE(grm_.is_loading(GroupResourceDesc::make_key("lark::nothing", "x", "")));
}

TEST_F(GroupManagerTest, MemoryRulerUnloadsOnlyModeZeroCandidatesDownTo200MiB) {
    start();
    // Each resource reports this size, so four old ones and one new one make 5 * 50 = 250 MiB.
    loader_->size = 50 * kMiB;
    for (int i = 0; i < 5; ++i)
        loader_->existing.insert("old" + std::to_string(i));
    loader_->existing.insert("new0");
    // Every resource is also in the catch-all group of mode 0, and the ruler cleans after every
    // load: a resource of a group without a mode may go at once (the last load makes 250 MiB).
    // Both groups hold a mode above 0 while they load, so that only the clean below unloads.
    grm_.set_group_mode("old", 1);
    grm_.set_group_mode("new", 3);
    grm_.push_group("old");
    for (int i = 0; i < 4; ++i)
        grm_.load("lark::image", "old" + std::to_string(i));
    grm_.pop_group();
    grm_.push_group("new");
    grm_.load("lark::image", "new0");
    grm_.pop_group();
    // Nothing is unloadable before "old" turns mode 0, so the ruler cannot have cleaned yet.
    ASSERT_EQ(grm_.memory_usage().total, 250 * kMiB);
    // Must come after the total is checked: from here on the old resources are candidates, while
    // "new" at mode 3 protects "new0" from a clean at this total.
    grm_.set_group_mode("old", 0);

    grm_.clean_memory();
    // 250 MiB is above the mode-0 threshold only: two old resources go (250 -> 200 -> 150 is
    // not needed: the walk stops once the total is below 200 MiB, which takes two).
    const auto usage = grm_.memory_usage();
    EXPECT_LT(usage.total, 200 * kMiB + 1);
    EXPECT_TRUE(grm_.is_loaded(GroupResourceDesc::make_key("lark::image", "new0", "")));
    int old_left = 0;
    for (int i = 0; i < 4; ++i)
        old_left += grm_.is_loaded(GroupResourceDesc::make_key("lark::image", "old" + std::to_string(i), ""));
    // The first unload leaves exactly 200 MiB, which is not yet below the limit, so a second one
    // follows. Two old resources and "new0" remain, 150 MiB.
    EXPECT_EQ(old_left, 2);
}

// The ruler works on a copy of the mode table: a clean that took its copy before a group turned
// mode 3 unloads that group's resources as mode-0 ones, as the clean here does. Nothing is lost
// by it: the change of mode makes the ruler queue what the group misses, and a worker loads it
// again.
TEST_F(GroupManagerTest, WhatACleanUnloadsBeforeItsGroupTurnsMode3LoadsAgain) {
    // Replaces the fixture's zero before start, because the reload after the change of mode needs
    // a worker.
    grm_.set_worker_count(1);
    start();
    loader_->size = 100 * kMiB;
    loader_->existing = {"a", "b", "c"};
    grm_.push_group("screen");
    for (const char* name : {"a", "b", "c"})
        grm_.load("lark::image", name);
    grm_.pop_group();
    grm_.clean_memory();
    EXPECT_FALSE(grm_.is_group_ready("screen")) << "300 MiB of mode 0: the clean unloads";
    // "screen" has no mode of its own yet, so its resources can go. From 300 MiB it takes two
    // unloads, through 200 to 100, to get below the limit.
    EXPECT_LT(grm_.memory_usage().total, 200 * kMiB);

    grm_.set_group_mode("screen", 3);
    // The number of loader calls serves as the sign of progress: the wait gives up only when that
    // number stops moving, so a slow machine does not fail the test.
    ASSERT_TRUE(test_support::wait_on_progress([&] { return grm_.is_group_ready("screen"); },
                                               [&] { return loader_->calls().size(); }))
        << "loaded " << loader_->calls().size() << " times";
    EXPECT_EQ(grm_.memory_usage().total, 300 * kMiB) << "below mode 3's threshold nothing goes again";
}

TEST_F(GroupManagerTest, MemoryRulerKeepsWhatOthersHold) {
    start();
    loader_->size = 100 * kMiB;
    loader_->existing = {"a", "b", "c"};
    grm_.push_group("old");
    // Keeping the returned pointer is what protects "a". The result for "b" is dropped at once, so
    // only the manager still holds it.
    const auto held = grm_.load("lark::image", "a");
    grm_.load("lark::image", "b");
    const auto c = grm_.load("lark::image", "c");
    // "c" is marked as in use and its pointer is kept as well. Once "b" is gone the total is 200
    // MiB, still not below the limit, and the clean leaves the other two alone.
    static_cast<FakeResource&>(*c).in_use = true;
    grm_.pop_group();
    grm_.set_group_mode("old", 0);
    grm_.clean_memory();
    EXPECT_TRUE(grm_.is_loaded(GroupResourceDesc::make_key("lark::image", "a", "")));
    EXPECT_FALSE(grm_.is_loaded(GroupResourceDesc::make_key("lark::image", "b", "")));
    EXPECT_TRUE(grm_.is_loaded(GroupResourceDesc::make_key("lark::image", "c", "")));
}

TEST_F(GroupManagerTest, CheckAndReloadDropsEmptyResourcesAndAsksTheOthers) {
    start();
    loader_->existing = {"a"};
    const auto a = grm_.load("lark::image", "a");
    // The loader does not know this file, so the manager keeps an empty resource for it.
    grm_.load("lark::image", "missing");
    grm_.check_and_reload();
    EXPECT_EQ(static_cast<FakeResource&>(*a).reloads, 1);
    EXPECT_FALSE(grm_.is_loaded(GroupResourceDesc::make_key("lark::image", "missing", "")));
    grm_.load("lark::image", "missing");
    // The calls are "a", "missing" and "missing" again: dropping the empty resource makes the next
    // request try anew, while "a" was reloaded in place without a loader call.
    EXPECT_EQ(loader_->calls().size(), 3u);
}

// ---- "grm.dat" -------------------------------------------------------------------------------

TEST_F(GroupManagerTest, StateRoundTripsThroughTheFile) {
    start(5);
    loader_->existing = {"a.png", "b.png"};
    grm_.push_group("menu");
    grm_.load("lark::image", "a.png");
    grm_.load("lark::image", "b.png", "data");
    grm_.pop_group();
    ASSERT_TRUE(grm_.save_state());
    grm_.stop();

    GroupResourceManager next;
    next.set_worker_count(0);
    // No loader is registered here, as reading the state only restores the lists of keys and loads
    // no resource.
    next.start(folder_ / "user/grm.dat", "", 5);
    const auto menu = next.find_group("menu");
    ASSERT_TRUE(menu);
    const auto descs = menu->descriptors();
    ASSERT_EQ(descs.size(), 2u);
    EXPECT_EQ(descs[0].file, "a.png");
    EXPECT_EQ(descs[1].object, "data");
    EXPECT_EQ(descs[1].key, GroupResourceDesc::make_key("lark::image", "b.png", "data"));
    EXPECT_EQ(menu->delay(descs[0].key), 0u);
    // Both keys were in the catch-all group too, but that group does not come back from the file.
    EXPECT_TRUE(next.find_group(GroupResourceManager::kCatchAllGroup)->descriptors().empty());
}

TEST_F(GroupManagerTest, FileOfAnotherStampIsIgnoredAndTheFallbackRead) {
    {
        GroupResourceManager writer;
        writer.set_worker_count(0);
        writer.start(folder_ / "user/grm.dat", "", 7);
        writer.group("seven");
        ASSERT_TRUE(writer.save_state());
        // The second start makes the same manager forget "seven"; otherwise the group would be
        // written to this file as well and the check below would find it.
        writer.start(folder_ / "data/grm.dat", "", 0);
        writer.group("zero");
        ASSERT_TRUE(writer.save_state());
    }
    // The user file carries stamp 7, so it is skipped and the data file with stamp 0 is read.
    start(0);
    EXPECT_FALSE(grm_.find_group("seven"));
    EXPECT_TRUE(grm_.find_group("zero"));
}

TEST_F(GroupManagerTest, DamagedFileChangesNothing) {
    // A whole file, then every shorter prefix of it: none may leave half a table behind.
    {
        GroupResourceManager writer;
        writer.set_worker_count(0);
        writer.start(folder_ / "whole.dat", "", 0);
        writer.push_group("menu");
        writer.register_loader("lark::image", loader_);
        writer.load("lark::image", "a.png");
        writer.pop_group();
        ASSERT_TRUE(writer.save_state());
    }
    const std::string whole = test_support::read_file(folder_ / "whole.dat");
    ASSERT_GT(whole.size(), 20u);
    // Starts at the empty file and stops one byte short of the whole, with a new reader each time
    // so that no state carries over.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        test_support::write_file(folder_ / "cut.dat", whole.substr(0, size));
        GroupResourceManager reader;
        EXPECT_FALSE(reader.load_state(folder_ / "cut.dat"));
        EXPECT_FALSE(reader.find_group("menu"));
        // The times precede the groups in the file, so a cut among the groups comes after times
        // were already read. They must not be kept either.
        EXPECT_EQ(reader.expected_time(GroupResourceDesc::make_key("lark::image", "a.png", "")), 0u);
    }
}

// A damaged file at start-up costs one warning naming it, and the manager starts as without it.
TEST_F(GroupManagerTest, ADamagedFileIsLoggedOnceAsAWarning) {
    folder_.write("user/grm.dat", "not a resource groups file");
    // Has to exist before start, which is where the warning is written.
    test_support::CapturedLog log(folder_ / "run.log");
    start();
    EXPECT_FALSE(grm_.find_group("menu"));
    const std::string text = log.text();
    const std::string line =
        "[grm] warning: " + (folder_ / "user/grm.dat") + ": the resource groups file is damaged";
    const std::size_t first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    // Searching from one past the first hit finds a second copy of the line, if there is one.
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
}

TEST(GroupState, NewerVersionAndHugeCountsAreRejected) {
    struct Case {
        const char* name;
        std::vector<std::int32_t> words;
    };
    // The words are the file version, a second word, the count of times and the count of groups.
    // Cases after the first begin with the accepted version 1, so reading gets as far as the word
    // under test. The last one passes both counts, 0 times and 1 group, and fails inside the
    // group.
    const Case cases[] = {
        {"newer file version", {2, 0, 0, 0}},
        {"huge time count", {1, 0, 0x7fffffff}},
        {"huge group count", {1, 0, 0, 0x40000000}},
        {"newer group version", {1, 0, 0, 1, 1, 'g', 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::stringbuf bytes;
        {
            ostra::io::OStream out(&bytes);
            out.write_header();
            for (std::int32_t word : c.words)
                out.write_int32(word);
        }
        std::stringbuf in_bytes(bytes.str());
        ostra::io::IStream in(&in_bytes);
        // The header is the caller's to consume; read_group_state begins at the version word.
        in.read_header();
        ostra::resources::detail::GroupState state;
        EXPECT_FALSE(ostra::resources::detail::read_group_state(in, state));
    }
}

TEST_F(GroupManagerTest, SaveFailureIsReportedAndKeepsTheOldFile) {
    start();
    ASSERT_TRUE(grm_.save_state());
    const std::string before = test_support::read_file(folder_ / "user/grm.dat");
    // A folder where the temporary file would go makes the write fail.
    std::filesystem::create_directories(folder_ / "user/grm.dat.tmp");
    // Changes the state, so a save that did reach the old file would show in the comparison.
    grm_.group("extra");
    EXPECT_FALSE(grm_.save_state());
    EXPECT_EQ(test_support::read_file(folder_ / "user/grm.dat"), before);
}

TEST_F(GroupManagerTest, ExpectedTimesMergeMeasurementsAndWeighTheProgress) {
    start();
    loader_->existing = {"a", "b"};
    grm_.push_group("menu");
    grm_.load("lark::image", "a");
    grm_.load("lark::image", "b");
    grm_.pop_group();
    ASSERT_TRUE(grm_.save_state());
    grm_.stop();

    GroupResourceManager next;
    next.register_loader("lark::image", loader_);
    next.set_worker_count(0);
    next.start(folder_ / "user/grm.dat", "", 0);
    // Only marks the group as awaited; load_groups then turns its missing resources into jobs and
    // fills in the estimate.
    next.wait_group("menu");
    LoadEstimate estimate;
    next.load_groups(estimate);
    EXPECT_TRUE(estimate.queued);
    EXPECT_EQ(estimate.job_count, 2u);
    EXPECT_FALSE(next.is_idle());
    // Without workers nobody takes the two jobs, so the manager stays busy and progress stays at 0
    // of 2.
    EXPECT_FLOAT_EQ(next.progress(), 0.0f);
}

}  // namespace
