#include "game/app/data_folder.h"

#include <cctype>
#include <filesystem>
#include <system_error>

namespace ostra::varnwick::gui {

namespace {

std::string& stored_data_folder() {
    static std::string folder;
    return folder;
}

// Whether the "/.." at i follows a parent step or the path's leading dot, so it must stay.
bool follows_parent_step(const std::string& path, std::size_t i) {
    if (i == 1 && path[0] == '.')
        return true;
    if (i == 2 && path.compare(0, 2, "..") == 0)
        return true;
    return i > 2 && path.compare(i - 3, 3, "/..") == 0;
}

}  // namespace

void set_data_folder(const std::string& folder) {
    stored_data_folder() = folder;
    normalize_folder(stored_data_folder());
}

const std::string& game_data_folder() {
    return stored_data_folder();
}

void normalize_folder(std::string& path) {
    if (path.empty())
        return;
    if (path[0] == '.') {
        std::error_code error;
        std::string current = std::filesystem::current_path(error).string();
        path = current + "/" + path;
    }
    for (char& c : path) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (c == '\\')
            c = '/';
    }
    if (path.back() != '/')
        path += '/';
    const std::size_t root = (path.size() > 2 && path[0] != '/' && path[1] == ':') ? 2 : 0;

    std::size_t from = 0;
    for (;;) {
        std::size_t i = path.find("/..", from);
        if (i == std::string::npos)
            break;
        const std::size_t after = i + 3;
        if (follows_parent_step(path, i) || (after < path.size() && path[after] != '/')) {
            from = i + 1;
            continue;
        }
        // The element before the step: back from i to the previous "/", not below the root.
        std::size_t start = root;
        if (i > root) {
            std::size_t slash = path.rfind('/', i - 1);
            if (slash != std::string::npos && slash >= root)
                start = slash + 1;
        }
        // A step right after the root (or at the start) keeps its own slash: "c:/.." stays "c:/".
        if (start == i)
            start = i + 1;
        const std::size_t end = after < path.size() ? after + 1 : path.size();
        path.erase(start, end - start);
        from = start > 0 ? start - 1 : 0;
    }
    if (path.empty())
        path.assign(1, '.');  // not `= "."`: the optimiser's overlap check warns wrongly on it
}

}  // namespace ostra::varnwick::gui
