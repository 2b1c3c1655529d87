// One resource request of the group resource manager (group_resource_manager.h): what kind of
// resource, from which file and data text, and the key that names it in the manager and in
// "grm.dat". Plain value type; any thread.
#pragma once

#include <string>

namespace ostra::resources {

struct GroupResourceDesc {
    GroupResourceDesc() = default;
    GroupResourceDesc(std::string kind, std::string file, std::string object);

    // kind + "_f?_" + file + "_o?_" + object.
    static std::string make_key(const std::string& kind, const std::string& file, const std::string& object);

    std::string kind;
    std::string file;
    std::string object;
    std::string key;
};

}  // namespace ostra::resources
