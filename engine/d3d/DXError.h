// The engine's record of failed Direct3D calls: CheckDXError tests a result and, for a failure,
// keeps its text as the process-wide last error, writes it to the application's registry value
// "Test3D\RuntimeError" and to the "CheckDXError" log stream. Used by the 3D interface, its
// images and their textures. Main thread only.
//
//     if (CheckDXError(texture->LockRect(0, &locked, nullptr, 0), "Lock Texture", app))
//         return;                        // GetLastDXErrorText() == "Lock Texture: D3DERR_..."
#pragma once

#include <string>

#include "engine/d3d/D3DApplication.h"
#include "platform/d3d9.h"

namespace Lark {

// The last Direct3D failure that CheckDXError saw (process-wide): its text and code.
const std::string& GetLastDXErrorText();
HRESULT GetLastDXErrorCode();
void ClearLastDXErrorText();

// True when the result is a failure; then records "operation: SYMBOLIC_NAME" as the last error,
// in the application's registry value "Test3D\RuntimeError" (through the interface's application
// when one is given) and in the "CheckDXError" log stream.
bool CheckDXError(HRESULT result, const std::string& operation, D3DApplication* app = nullptr);

}  // namespace Lark
