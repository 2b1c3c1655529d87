// The band workers: a run hands out each of its bands exactly once, whatever the thread count
// (more bands than threads too, which the queues never ask for), and returns only when all have run.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/raster/raster.h"
#include "platform/d3d9/raster/raster_internal.h"

namespace {

using platform::raster::detail::run_bands;

TEST(RasterPool, EachBandRunsOnceWhateverTheThreads) {
    // Thread counts changed between runs, down and up, so that the workers are started again.
    const int thread_counts[] = {8, 1, 3, 2, 8};
    for (const int threads : thread_counts) {
        platform::raster::set_worker_threads(threads);
        // One band, fewer bands than workers (the rest stay asleep), as many as threads, more.
        const int band_counts[] = {1, 2, threads - 1, threads, threads + 1, 3 * threads + 2};
        for (const int bands : band_counts) {
            if (bands < 1)
                continue;
            SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(bands) + " bands");
            // Runs one after another: a run must start from nothing its predecessor left behind.
            for (int repeat = 0; repeat < 20; ++repeat) {
                auto runs = std::make_unique<std::atomic<int>[]>(bands);
                std::atomic<int> outside{0};
                run_bands(bands, [&](int band) {
                    if (band < 0 || band >= bands) {
                        ++outside;
                        return;
                    }
                    ++runs[band];
                });
                ASSERT_EQ(outside.load(), 0);
                for (int band = 0; band < bands; ++band)
                    ASSERT_EQ(runs[band].load(), 1) << "band " << band << ", run " << repeat;
            }
        }
    }
    platform::raster::set_worker_threads(0);
}

}  // namespace
