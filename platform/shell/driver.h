// What a shell back-end provides: hand one document, folder or URL to the desktop. The front end
// (shell.cpp) checks the verb, resolves local paths and reads internet shortcuts first.
#pragma once

#include <string>

namespace platform::detail {

class ShellDriver {
public:
    virtual ~ShellDriver() = default;
    // Opens the target (a URL or an existing absolute or relative path) without waiting.
    // Answers false when no handler could be started.
    virtual bool open(const std::string& target) = 0;
};

ShellDriver& sdl_shell_driver();
ShellDriver& headless_shell_driver();

}  // namespace platform::detail
