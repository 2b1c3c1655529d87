/*
 * Builds the text for a descriptor that has no file, reports the failure and then throws it as a
 * MissingDataFile.
 */
#include "game/core/missing_data_file.h"

namespace ostra::varnwick::core {

std::string missing_descriptor_note(const std::string& folder, const std::string& file) {
    return "missing: no file in " + folder + " describes it (expected " + folder + "/" + file + ")";
}

MissingDataFile::MissingDataFile(const std::string& message, const std::string& file)
    : DataFileError(message, file) {}

void throw_missing_descriptor(const SourceLocation& where, const std::string& message,
                              const std::string& folder, const std::string& file) {
    const MissingDataFile failure(message + "; " + missing_descriptor_note(folder, file),
                                  folder + "/" + file);
    // Reporting comes before the throw, so the failure is reported even when a caller catches it;
    // a true result also stops in the debugger.
    if (::ostra::report_failure(where, failure))
        ::ostra::detail::break_into_debugger();
    throw failure;
}

}  // namespace ostra::varnwick::core
