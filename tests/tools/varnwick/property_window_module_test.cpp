// The developer property window is a module the program loads from its own folder; the module
// takes the engine's code from the program. Both halves are checked on the built files: the
// module lies beside the program, and every engine symbol the module needs is one the program
// exports (otherwise the load fails on the first unresolved symbol and the window never opens).
#include <stdio.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// The dynamic symbols `nm` lists for the file with the given option.
std::set<std::string> dynamic_symbols(const std::string& file, const char* option) {
    std::set<std::string> names;
    const std::string command = std::string("nm -D ") + option + " '" + file + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        std::istringstream words(line);
        std::string word, last;
        while (words >> word)
            last = word;
        if (!last.empty())
            names.insert(last);
    }
    pclose(pipe);
    return names;
}

// The engine's own code: the mangled names of its namespaces.
bool engine_symbol(const std::string& name) {
    for (const char* space : {"5ostra", "4Lark", "7packlib"})
        if (name.find(space) != std::string::npos)
            return true;
    return false;
}

TEST(PropertyWindowModule, LiesBesideTheProgramWhichExportsWhatItNeeds) {
    const std::filesystem::path program = VARNWICK_GAME_PROGRAM;
    const std::filesystem::path module = program.parent_path() / "libproperty_wnd.so";
    ASSERT_TRUE(std::filesystem::is_regular_file(module)) << module << " is not beside the program";
    const std::set<std::string> needed = dynamic_symbols(module.string(), "--undefined-only");
    const std::set<std::string> offered = dynamic_symbols(program.string(), "--defined-only");
    ASSERT_FALSE(needed.empty()) << "nm read nothing from " << module;
    std::string missing;
    int engine_needs = 0;
    for (const std::string& name : needed) {
        if (!engine_symbol(name))
            continue;
        ++engine_needs;
        if (!offered.count(name))
            missing += "\n  " + name;
    }
    EXPECT_GT(engine_needs, 0) << "the module takes no engine code from the program";
    EXPECT_TRUE(missing.empty()) << "the program does not export what the module needs:" << missing;
}

}  // namespace
