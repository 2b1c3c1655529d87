/*
 * Keeps one process-wide record of the last failed Direct3D call, filled by CheckDXError and read
 * through the two getters. A success leaves the record untouched, so an old failure stays readable
 * until another replaces it or the text is cleared, as Flush does after closing a scene.
 */
#include "engine/d3d/DXError.h"

#include <ostream>

#include "base/foundation/log.h"
#include "base/util/Utilities.h"

namespace Lark {

namespace {

// The stream CheckDXError writes to.
ostra::LogChannel& CheckDXErrorLog() {
    static ostra::LogChannel log("CheckDXError", ostra::kLogErrorFlag, 0);
    return log;
}

// The registry value that keeps the last Direct3D failure, for support reports.
constexpr const char* kRuntimeErrorValue = "Test3D\\RuntimeError";

struct LastError {
    std::string text;
    HRESULT code = 0;
};
LastError& TheLastError() {
    static LastError last;
    return last;
}

}  // namespace

const std::string& GetLastDXErrorText() {
    return TheLastError().text;
}

HRESULT GetLastDXErrorCode() {
    return TheLastError().code;
}

// Empties the text only; the code keeps the last failure's value.
void ClearLastDXErrorText() {
    TheLastError().text.clear();
}

bool CheckDXError(HRESULT result, const std::string& operation, D3DApplication* app) {
    // Success codes other than zero, such as S_FALSE, also count as success.
    if (result >= 0)
        return false;
    const std::string text = operation + ": " + GetDirectXErrorName(result);
    TheLastError().text = text;
    TheLastError().code = result;
    (app != nullptr ? *app : DefaultD3DApplication()).WriteRegistryString(kRuntimeErrorValue, text);
    if (CheckDXErrorLog().would_record())
        CheckDXErrorLog().record() << text << std::endl;
    return true;
}

}  // namespace Lark
