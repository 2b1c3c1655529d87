/*
 * Finds the common application data folder through the shell, tests a screen's shape and splits a
 * transfer URL into host and port. The folder search goes through GetSHGetFolderPath, which hands
 * over a loaded library that its caller frees after the call. The shape test compares two ratios
 * that Ratio has reduced.
 */
#include "engine/resources/AppHelpers.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/modules.h"

namespace Lark {
namespace {

constexpr int kCommonAppDataFolder = 35;

}  // namespace

SHGetFolderPathFunc GetSHGetFolderPath(const char* library, HMODULE* module) {
    *module = nullptr;
    HMODULE loaded = LoadLibraryA(library);
    if (!loaded)
        return nullptr;
    FARPROC entry = GetProcAddress(loaded, "SHGetFolderPathA");
    if (!entry) {
        FreeLibrary(loaded);
        return nullptr;
    }
    *module = loaded;
    return platform::export_cast<SHGetFolderPathFunc>(entry);
}

std::string GetCommonAppDataFolder() {
    char path[MAX_PATH] = {};
    for (const char* library : {"shell32.dll", "shfolder.dll"}) {
        HMODULE module = nullptr;
        if (SHGetFolderPathFunc entry = GetSHGetFolderPath(library, &module)) {
            const long result = entry(nullptr, kCommonAppDataFolder, nullptr, 0, path);
            FreeLibrary(module);
            // The first library that offers the function decides: a negative result gives an empty
            // string, and the next library is not asked.
            return result >= 0 ? std::string(path) : std::string();
        }
    }
    // No library offers the function here: the system's special folder of the same id.
    if (!SHGetSpecialFolderPathA(nullptr, path, kCommonAppDataFolder, FALSE))
        return std::string();
    return path;
}

void Ratio::Set(int numerator, int denominator) {
    int d = numerator;
    int c = denominator;
    // Euclid's algorithm: 1024 and 768 leave 256, then 768 and 256 leave 0, so d is 256 and the
    // ratio 4 to 3.
    while (c != 0) {
        const int r = d % c;
        d = c;
        c = r;
    }
    if (d == 0) {
        // Only 0 and 0 get here: the ratio stays as given.
        mNumerator = numerator;
        mDenominator = denominator;
        return;
    }
    mNumerator = numerator / d;
    mDenominator = denominator / d;
}

bool IsWideScreen(int width, int height) {
    const Ratio screen(width, height);
    const Ratio standard(4, 3);
    return screen.mNumerator != standard.mNumerator || screen.mDenominator != standard.mDenominator;
}

void ParseTransferUrl(const std::string& url, std::string& host, int& port) {
    port = 80;
    const std::size_t scheme = url.find("//");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 2;
    const std::size_t end = url.find('/', start);
    host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The host is already cut out, so the colon of "http:" cannot be taken for the port's.
    const std::size_t colon = host.find(':');
    if (colon != std::string::npos) {
        port = std::atoi(host.c_str() + colon + 1);
        host.erase(colon);
    }
}

}  // namespace Lark
