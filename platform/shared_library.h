// A system shared library opened at its first use rather than linked with the program, so that a
// start that never calls it neither maps nor relocates it (nor the libraries it needs). Its
// functions are found by name into the slots of a caller's table.
//
//     static const platform::SharedLibrary library("libfoo.so.1");
//     int (*foo_init)() = nullptr;
//     if (!library.find("foo_init", foo_init))
//         report(library.error());  // "cannot load libfoo.so.1: ..." or "libfoo.so.1 has no foo_init"
//
// The library stays loaded for the rest of the process: what it made may outlive any caller.
// Opening is not locked: callers open each library once (a function-local static).
#pragma once

#include <string>
#include <utility>

namespace platform {

class SharedLibrary {
public:
    // Opens the library by its file name (the system's search path, as the program's own links);
    // error() then names it and says why it could not.
    explicit SharedLibrary(const char* name);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Stores the named function of the library into `slot`; false (slot null) when the library is
    // not open or lacks it. The first failure is kept in error(), so a loader may look for every
    // function and check error() once.
    template <class Function>
    bool find(const char* function, Function& slot) {
        slot = reinterpret_cast<Function>(address(function));
        return slot != nullptr;
    }

    bool opened() const { return handle_ != nullptr; }
    const std::string& name() const { return name_; }
    // Why the library or a function could not be found, naming the library; empty while nothing
    // failed. A caller may set its own reason (a failed set-up) the same way.
    const std::string& error() const { return error_; }
    void set_error(std::string reason) { error_ = std::move(reason); }

private:
    void* address(const char* function);

    std::string name_;
    void* handle_ = nullptr;
    std::string error_;
};

// A table of library functions (a struct of function pointers) with why it could not be filled:
// what a loader filled once answers to its callers.
//
//     const LoadedFunctions<FooLibrary>& loaded() {
//         static const auto functions = [] {
//             static SharedLibrary library("libfoo.so.1");
//             LoadedFunctions<FooLibrary> loaded;
//             library.find("foo_init", loaded.functions.init);
//             loaded.error = library.error();
//             return loaded;
//         }();
//         return functions;
//     }
template <class Table>
struct LoadedFunctions {
    Table functions{};
    std::string error;  // empty when every function was found

    // The table, or null when a library or a function is missing.
    const Table* table() const { return error.empty() ? &functions : nullptr; }
};

// A table whose slots are named after the library's functions, listed once in an X-macro:
//
//     #define FOO_FUNCTIONS(X) X(foo_init) X(foo_read)
//     struct FooLibrary { FOO_FUNCTIONS(PLATFORM_LIBRARY_SLOT) };
//     const LoadedFunctions<FooLibrary>& foo() {
//         static const auto loaded = load_functions<FooLibrary>(
//             "libfoo.so.1", [](auto& library, auto& table) { FOO_FUNCTIONS(PLATFORM_LIBRARY_FIND) });
//         return loaded;
//     }
#define PLATFORM_LIBRARY_SLOT(function) decltype(&::function) function = nullptr;
#define PLATFORM_LIBRARY_FIND(function) library.find(#function, table.function);

// Opens the library (kept open: SharedLibrary never closes it) and fills a table with
// find(library, table); what was missing, naming the library, in its error.
template <class Table, class Find>
LoadedFunctions<Table> load_functions(const char* name, Find find) {
    SharedLibrary library(name);
    LoadedFunctions<Table> loaded;
    find(library, loaded.functions);
    loaded.error = library.error();
    return loaded;
}

}  // namespace platform
