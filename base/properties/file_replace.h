// Writing a whole file so that a kill at any moment leaves either the old or the new contents:
// the bytes go to a temporary file beside it, which then replaces the file.
#pragma once

#include <string>

namespace ostra::lark::detail {

// The path goes through the platform's resolver. False with the reason in `error` when the
// file cannot be written; the old file is then untouched.
bool replace_file_contents(const std::string& path, const std::string& bytes, std::string& error);

}  // namespace ostra::lark::detail
