/*
 * Reads, writes and ranks the best-results table. Loading collects rows one by one and keeps those
 * read before an error, which is logged and not passed on. Saving first builds the whole file in
 * memory and then hands the bytes to save_file_safely. Loading does not sort, so the ranking comes
 * from add_best_result, which is called between loading and saving.
 */
#include "Core/results_file.h"

#include <algorithm>
#include <exception>
#include <sstream>

#include "Core/safe_save.h"
#include "ostra/io_stream.h"
#include "ostra/log.h"
#include "ostra/path.h"

namespace ostra::varnwick::core {

namespace {
ostra::LogChannel log_error("Core.Session_Impl_", ostra::kLogErrorFlag, 0);
constexpr std::uint32_t kRaise = ostra::io::Stream::fail | ostra::io::Stream::bad;
}  // namespace

std::vector<BestResult> load_best_results(const std::string& path) {
    // Declared outside the try block, so the rows read before an exception survive it and are
    // returned.
    std::vector<BestResult> rows;
    if (!ostra::file_exists(path)) return rows;
    try {
        ostra::io::IFStream in;
        in.open(path, 0, kRaise);
        std::int32_t version = 0;
        // Read to move past it; the value itself is not checked.
        in.read_int32(version);
        std::uint32_t count = 0;
        if (!ostra::io::detail::read_sequence_count(in, count)) return rows;
        rows.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            BestResult row;
            row.read(in);
            rows.push_back(std::move(row));
        }
    } catch (const std::exception& failure) {
        log_error.record() << "Best results file " << path << " cannot be read completely (" << failure.what()
                           << "); " << rows.size() << " rows loaded" << std::endl;
    }
    return rows;
}

std::string best_results_bytes(const std::vector<BestResult>& rows) {
    std::stringbuf buffer(std::ios::out | std::ios::binary);
    ostra::io::OStream out(static_cast<std::streambuf*>(&buffer));
    out.write_header();
    out.write_int32(0);
    out.write_int32(static_cast<std::int32_t>(rows.size()));
    for (const BestResult& row : rows) row.write(out);
    return buffer.str();
}

bool save_best_results(const std::string& path, const std::vector<BestResult>& rows) {
    std::string error;
    if (save_file_safely(path, best_results_bytes(rows), error)) return true;
    log_error.record() << "Best results not saved: " << error << std::endl;
    return false;
}

void add_best_result(std::vector<BestResult>& rows, const BestResult& row, unsigned max_results) {
    // Appended last, so the stable sort leaves it behind older rows with equal days and money.
    // With max_results 2, adding 10 days/700 to the rows 10/500 and 12/900 gives 10/700, 10/500
    // and drops 12/900.
    rows.push_back(row);
    // Fewer days first; among equal days more money first; full ties keep their order.
    std::stable_sort(rows.begin(), rows.end(), [](const BestResult& a, const BestResult& b) {
        if (a.n_days() != b.n_days()) return a.n_days() < b.n_days();
        return a.money() > b.money();
    });
    if (rows.size() > max_results) rows.erase(rows.begin() + max_results, rows.end());
}

}  // namespace ostra::varnwick::core
