// The application's file locations: the program's folder, the per-user product folder under
// $XDG_DATA_HOME where everything the program writes for the user goes, and the localised
// variants of resource paths.
//
//     ostra::lark::set_product_folder("Ostravel42/Varnwick/ostravel42");
//     std::string db = ostra::lark::user_path("grm.dat");   // <data home>/Ostravel42/.../grm.dat
#pragma once

#include "base/resources/resource.h"

#include <string>

namespace ostra::lark {

// Stores the suffix (company/product/publisher) and, on the first call only, fixes the process,
// user and product paths and creates the product folder.
void set_product_folder(const std::string& suffix);
// The product path + relative; the program's folder + relative while there is no product path.
std::string user_path(const std::string& relative);
// The per-user product path ("" when none), ending in "/".
std::string product_path();
// Forgets the fixed paths, the suffix and the skin language, so that the next application of the
// process (each test's own) fixes them afresh.
void forget_paths();

// Why files cannot be written into the folder (made first when missing): the system's reason
// ("Read-only file system", "Permission denied"), or "" when a file can be written there.
std::string folder_write_problem(const std::string& folder);

// The skin language that localised paths use.
void set_skin_language(const std::string& language);
const std::string& skin_language();

// "data/<language>" + the part of the path after its "data", lower case; a path inside the
// program's folder is cut at the "data" that follows the folder's own name.
std::string resource_local_path(const std::string& path);
// The same against a given program folder and language.
std::string resource_local_path(const std::string& path, const std::string& process_path,
                                const std::string& language);

// Redirects "data/" (then "data\") to the language's data folder: the first of "data/<lang>",
// "data_<lang>" and "data-<lang>" that exists; paths pass unchanged when none does.
class PathLocalizer : public ostra::resources::PathLocalizer {
public:
    explicit PathLocalizer(const std::string& language);
    std::string localize(const std::string& path) const override;
    const std::string& root() const { return root_; }

private:
    std::string language_;
    std::string root_;
};

}  // namespace ostra::lark
