// Small services of the application object: the engine-random scope of its draw and
// deferred-deletion passes, the shell's folder function and the common application data folder,
// the reduced integer ratio behind its screen-shape test, and the host and port of a transfer URL.
//
// Used on the main thread; none of them throws.
#pragma once

#include <string>

#include "base/util/Utilities.h"
#include "platform/types.h"

namespace Lark {

// Draws of Lark::Random inside the scope come from the engine's own generator; scopes nest and
// end also when an exception leaves them.
using EngineRandomScope = AlternateRandomScope;

// The shell's folder function: HRESULT SHGetFolderPathA(owner, folder id, token, flags, path).
using SHGetFolderPathFunc = long (*)(HWND owner, int folder, HANDLE token, DWORD flags, char* path);

// The entry "SHGetFolderPathA" of the library, or null. On success module holds the library,
// which stays loaded for the caller to free; on failure module is null and nothing stays loaded.
SHGetFolderPathFunc GetSHGetFolderPath(const char* library, HMODULE* module);

// The folder under which the application data folder lies: what the shell's folder function
// answers for folder id 35 (the common application data), from "shell32.dll" or "shfolder.dll";
// where neither library offers it, the system's special folder of that id (the per-user data
// folder here). Empty when the system answers nothing.
std::string GetCommonAppDataFolder();

// A ratio kept divided by the greatest common divisor of its parts. The remainders take the
// dividend's sign, so the signs are not normalised: (4, -6) is -2 and 3. A ratio of 0 and 0 stays
// 0 and 0.
class Ratio {
public:
    Ratio() = default;  // 1 and 1
    Ratio(int numerator, int denominator) { Set(numerator, denominator); }
    void Set(int numerator, int denominator);

    bool operator==(const Ratio& other) const = default;

    int mNumerator = 1;
    int mDenominator = 1;
};

// Whether a screen of that size is not 4:3 (the application's screen-shape test).
bool IsWideScreen(int width, int height);

// Host and port of a URL as the HTTP transfer takes them: the host starts after the first "//"
// (at the start without one) and ends before the next "/"; a ':' in it gives the port (read as
// atoi reads, 0 when no number follows) and ends the host. The port is 80 otherwise.
void ParseTransferUrl(const std::string& url, std::string& host, int& port);

}  // namespace Lark
