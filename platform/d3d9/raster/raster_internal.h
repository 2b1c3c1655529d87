// The band workers behind every queue's flush, reached directly for their tests: the queue splits
// a drawing into bands and hands them to these workers and the drawing thread.
#pragma once

#include <functional>

namespace platform::raster::detail {

// Runs job(band) once for each band 0..bands-1 (any number, also more than the worker threads)
// over the workers and the calling thread, and returns when every band has run. One run at a time,
// as for the queues' flushes.
void run_bands(int bands, const std::function<void(int)>& job);

}  // namespace platform::raster::detail
