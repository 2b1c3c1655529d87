// The device layer's failures: ExcD3d, the exception of a failed Direct3D call, the symbolic
// names of result codes, and check_res, through which every Direct3D result of the layer goes.
// Any thread.
//
//     check_res(device->Present(nullptr, nullptr, nullptr, nullptr));   // throws ExcD3d on failure
#pragma once

#include "base/foundation/exception.h"
#include "platform/d3d9.h"

namespace ostra::g::d3d {

// A failed Direct3D call: the result code and, as message, the code's symbolic name
// ("D3DERR_NOTAVAILABLE"; "HRESULT 0x........" for a code without a name).
class ExcD3d : public ostra::Exception {
public:
    explicit ExcD3d(HRESULT result) noexcept;
    HRESULT result() const noexcept { return result_; }

private:
    HRESULT result_;
};

// The symbolic name of a Direct3D or system result code; null when it has none.
const char* result_name(HRESULT result);

// Returns when the code is a success, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET; otherwise
// reports the failure and throws ExcD3d.
void check_res(HRESULT result);

// Reports ExcD3d(result) as a failure of the check site `where` (breaking into the debugger when
// the report asks for it) and throws it.
[[noreturn]] void throw_failure(HRESULT result, const ostra::SourceLocation& where);

}  // namespace ostra::g::d3d
