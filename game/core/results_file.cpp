#include "game/core/results_file.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"
#include "base/foundation/path.h"
#include "game/core/file_check.h"
#include "game/core/safe_save.h"

namespace ostra::varnwick::core {

namespace {
ostra::LogChannel results_log_error("Core.Session_Impl_", ostra::kLogErrorFlag, 0);
constexpr std::uint32_t kResultsRaise = ostra::io::Stream::fail | ostra::io::Stream::bad;
}  // namespace

namespace {

// Reads the rows of one file; the reason when it cannot be read completely, empty when it can.
std::string read_rows(const std::string& path, std::vector<BestResult>& rows) {
    rows.clear();
    std::error_code ignored;
    if (std::filesystem::is_directory(ostra::system_path(path.c_str()), ignored))
        return "it is a folder, not a file";
    try {
        ostra::io::IFStream in;
        in.open(path, 0, kResultsRaise);
        std::int32_t version = 0;
        in.read_int32(version);
        std::uint32_t count = 0;
        if (!ostra::io::detail::read_sequence_count(in, count))
            return "bad row count";
        rows.reserve(std::min<std::uint32_t>(count, 1024));  // the count is not trusted before the rows
        for (std::uint32_t i = 0; i < count; ++i) {
            BestResult row;
            row.read(in);
            rows.push_back(std::move(row));
        }
    } catch (const std::exception& failure) {
        return *failure.what() ? failure.what() : "read failure";
    }
    return {};
}

// The rows of the previous copy when the file is missing, said in the load's problem: all of them
// when the copy reads whole; what still reads of a damaged one, which is kept aside first as
// "<copy>.bad". No copy, or a whole one without rows, is a first start: nothing used, nothing said.
// The next save writes the file from these rows, and the one after moves that file over the copy.
void load_previous_of_missing(const std::string& path, BestResultsLoad& load) {
    const std::string previous = previous_file_path(path);
    if (!ostra::file_exists(previous))
        return;
    const FileCheck check = check_previous_copy(path, previous);
    if (!check.check_damaged.empty())
        results_log_error.record() << check.check_damaged << std::endl;
    std::string problem = read_rows(previous, load.rows);
    if (check.failed())
        problem = check.reason;
    if (problem.empty() && load.rows.empty())
        return;
    if (problem.empty()) {
        load.problem =
            restored_from_previous("The best results' file", path, counted(load.rows.size(), "result"));
    } else {
        const bool kept = keep_file_aside(previous, ".bad");
        load.problem = lost_with_damaged_previous("The best results' file", path, problem, kept,
                                                  load.rows.size(), "result");
    }
    results_log_error.record() << load.problem << std::endl;
}

}  // namespace

BestResultsLoad load_best_results_checked(const std::string& path) {
    BestResultsLoad load;
    if (!ostra::file_exists(path)) {
        load_previous_of_missing(path, load);
        return load;
    }
    // Rows whose bytes are not those saved last are damaged even when they read whole.
    const FileCheck check = check_saved_file(path);
    if (!check.check_damaged.empty())
        results_log_error.record() << check.check_damaged << std::endl;
    const std::string problem = read_rows(path, load.rows);
    if (problem.empty() && !check.failed())
        return load;
    const bool kept = keep_file_aside(path, ".bad");
    load.problem = "Best results file " + path +
                   (check.failed() ? " is damaged (" + check.reason + ")"
                                   : " cannot be read completely (" + problem + ")") +
                   "; " +
                   (kept ? "it is kept as " + path + ".bad" : std::string("it could not be kept aside"));
    const std::string previous = previous_file_path(path);
    std::vector<BestResult> from_previous;
    std::string previous_problem = "it is missing";
    if (ostra::file_exists(previous)) {
        const FileCheck previous_check = check_previous_copy(path, previous);
        previous_problem = read_rows(previous, from_previous);
        if (previous_check.failed())
            previous_problem = previous_check.reason;
    }
    if (previous_problem.empty() || from_previous.size() > load.rows.size()) {
        load.rows = std::move(from_previous);
        load.problem += "; the rows of the previous copy " + previous + " are used";
        if (!previous_problem.empty())
            load.problem += " (damaged too: " + previous_problem + ")";
    } else {
        load.problem += "; the previous copy " + previous + " cannot be used either (" + previous_problem +
                        "), " + std::to_string(load.rows.size()) + " readable rows are used";
    }
    load.keep_previous_on_save = false;
    results_log_error.record() << load.problem << std::endl;
    return load;
}

std::vector<BestResult> load_best_results(const std::string& path) {
    return load_best_results_checked(path).rows;
}

std::string best_results_bytes(const std::vector<BestResult>& rows) {
    std::stringbuf buffer(std::ios::out | std::ios::binary);
    ostra::io::OStream out(static_cast<std::streambuf*>(&buffer));
    out.write_header();
    out.write_int32(0);
    out.write_int32(static_cast<std::int32_t>(rows.size()));
    for (const BestResult& row : rows)
        row.write(out);
    return buffer.str();
}

bool save_best_results(const std::string& path, const std::vector<BestResult>& rows, bool keep_previous) {
    SaveFailure failure;
    if (save_file_safely(path, best_results_bytes(rows), failure, keep_previous))
        return true;
    results_log_error.record() << "Best results not saved: " << failure.message << std::endl;
    report_save_failure(failure);
    return false;
}

void add_best_result(std::vector<BestResult>& rows, const BestResult& row, unsigned max_results) {
    rows.push_back(row);
    // Fewer days first; among equal days more money first; full ties keep their order.
    std::stable_sort(rows.begin(), rows.end(), [](const BestResult& a, const BestResult& b) {
        if (a.n_days() != b.n_days())
            return a.n_days() < b.n_days();
        return a.money() > b.money();
    });
    if (rows.size() > max_results)
        rows.erase(rows.begin() + max_results, rows.end());
}

}  // namespace ostra::varnwick::core
