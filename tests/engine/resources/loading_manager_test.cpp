// The loading manager's budget per update and its completion, over a counting group loader.
#include "engine/resources/LoadingManager.h"

#include <gtest/gtest.h>

namespace {

// Stands in for a real group: loading only moves a counter up to the total, so tests see exactly
// how often the manager asks.
class CountingLoader : public ostra::lark::GroupLoader {
public:
    explicit CountingLoader(int total) : total_(total) {}
    void start_loading(const std::string&) override { loaded_ = 0; }
    void load_next() override {
        // Counted even when nothing is left, so surplus requests would show in calls though
        // loaded_ stays at the total.
        ++calls;
        if (loaded_ < total_)
            ++loaded_;
    }
    int loaded_count() const override { return loaded_; }
    int total_count() const override { return total_; }
    int calls = 0;

private:
    int total_;
    int loaded_ = 0;
};

TEST(LoadingManager, EachUpdateLoadsTheBudgetDividedByTheStepAtLeastOnce) {
    struct Case {
        unsigned budget;
        std::uint64_t step;
        int per_update;
    };
    // The division rounds up: budget 5 with step 2 needs 3 loads, as 2 and 4 are still below 5. A
    // budget of 0 or a step above the budget still loads once. The last row expects the loader's
    // whole total of 1000.
    const Case cases[] = {{5, 2, 3}, {0, 2, 1}, {4, 2, 2}, {10, 32, 1}, {100, 0, 1000}};
    for (const Case& c : cases) {
        CountingLoader loader(1000);
        ostra::lark::LoadingManager loading(&loader, "g", nullptr, c.budget);
        loading.update(c.step);  // not started: nothing
        EXPECT_EQ(loader.calls, 0);
        loading.start();
        if (c.step == 0) {
            // A zero step never reaches the budget: the group loads in one update.
            loading.update(c.step);
            EXPECT_EQ(loader.calls, c.per_update);
            continue;
        }
        loading.update(c.step);
        EXPECT_EQ(loader.calls, c.per_update) << c.budget << "/" << c.step;
    }
}

TEST(LoadingManager, CompletionComesOnTheUpdateAfterTheLastLoad) {
    CountingLoader loader(3);
    int completions = 0;
    // Budget 5 at step 2 allows three loads, exactly the group's size.
    ostra::lark::LoadingManager loading(
        &loader, "g", [&] { ++completions; }, 5);
    loading.start();
    loading.update(2);  // loads all three
    EXPECT_EQ(loader.loaded_count(), 3);
    EXPECT_FALSE(loading.finished());
    loading.update(2);  // finds nothing left
    EXPECT_TRUE(loading.finished());
    EXPECT_EQ(completions, 0);
    // The callback is due within these two updates, and the count of 1 shows that it does not
    // repeat.
    loading.update(2);
    loading.update(2);
    EXPECT_EQ(completions, 1);
}

}  // namespace
