// The best-results table and its file "saves/results.bin": the archive header, int32 0, int32 N
// (a reader also takes -2 then N) and N rows of BestResult.
//
//     std::vector<BestResult> rows = load_best_results(path);
//     add_best_result(rows, BestResult(u"Anna", 12, 3400), 10);
//     save_best_results(path, rows);
#pragma once

#include <string>
#include <vector>

#include "Core/level_result.h"

namespace ostra::varnwick::core {

// The rows in file order; a missing or damaged file gives the rows read completely (a row cut
// short is dropped). A damaged file is logged on "Core.Session_Impl_".
std::vector<BestResult> load_best_results(const std::string& path);
std::string best_results_bytes(const std::vector<BestResult>& rows);
// Saves without leaving a half-written file; a failure is logged and answers false, never throws.
bool save_best_results(const std::string& path, const std::vector<BestResult>& rows);

// Appends the row, ranks by days ascending (unsigned) then, among equal days, by money
// descending (ties keep their order), and cuts the list to max_results rows.
void add_best_result(std::vector<BestResult>& rows, const BestResult& row, unsigned max_results);

}  // namespace ostra::varnwick::core
