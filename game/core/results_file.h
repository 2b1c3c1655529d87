// The best-results table and its file "saves/results.bin": the archive header, int32 0, int32 N
// (a reader also takes -2 then N) and N rows of BestResult.
//
//     std::vector<BestResult> rows = load_best_results(path);
//     add_best_result(rows, BestResult(u"Anna", 12, 3400), 10);
//     save_best_results(path, rows);
#pragma once

#include <string>
#include <vector>

#include "game/core/level_result.h"

namespace ostra::varnwick::core {

struct BestResultsLoad {
    std::vector<BestResult> rows;
    // What was damaged or missing and what was used instead, naming the files; empty when the
    // file read whole, or was missing with no previous copy or one without rows.
    std::string problem;
    // False after damage: the next save must leave the previous copy as it is.
    bool keep_previous_on_save = true;
};

// The rows in file order; a missing file gives none. A damaged file (one that does not read
// whole, or whose bytes are not those its check file, file_check.h, says were saved last) is
// copied to "<file>.bad", logged on "Core.Session_Impl_", and the previous copy
// ("results.prev.bin") is used when it reads whole and agrees with its check value; when neither
// does, the larger set of rows read before the damage is used (a row
// cut short is dropped). A missing file beside a previous copy that reads whole gives that copy's
// rows, said in the problem; beside a damaged copy, the copy is kept as "results.prev.bin.bad" and
// the rows it still reads are given, said in the problem.
BestResultsLoad load_best_results_checked(const std::string& path);
std::vector<BestResult> load_best_results(const std::string& path);
std::string best_results_bytes(const std::vector<BestResult>& rows);
// Saves without leaving a half-written file; a failure is logged, handed to the save-failure
// handler (safe_save.h) and answers false, never throws. keep_previous: see save_file_safely.
bool save_best_results(const std::string& path, const std::vector<BestResult>& rows,
                       bool keep_previous = true);

// Appends the row, ranks by days ascending (unsigned) then, among equal days, by money
// descending (ties keep their order), and cuts the list to max_results rows.
void add_best_result(std::vector<BestResult>& rows, const BestResult& row, unsigned max_results);

}  // namespace ostra::varnwick::core
