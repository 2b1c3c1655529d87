/*
 * Turns Direct3D result codes into named exceptions. check_res lets successes and the two
 * lost-device codes through and throws ExcD3d for the rest, while throw_failure throws for
 * whatever code it is given, at a site its caller names. The message of either exception comes
 * from message_for, which looks the code up in kResultNames through result_name and falls back to
 * hexadecimal.
 */
#include "base/device/result.h"

#include <cstdio>
#include <string>

namespace ostra::g::d3d {
namespace {

struct ResultName {
    HRESULT code;
    const char* name;
};

// HRESULT is signed, so the codes listed here, having the top bit set, are negative numbers;
// check_res relies on that when it takes result >= 0 as success.
constexpr ResultName kResultNames[] = {
    {static_cast<HRESULT>(0x88760818), "D3DERR_WRONGTEXTUREFORMAT"},
    {static_cast<HRESULT>(0x88760819), "D3DERR_UNSUPPORTEDCOLOROPERATION"},
    {static_cast<HRESULT>(0x8876081A), "D3DERR_UNSUPPORTEDCOLORARG"},
    {static_cast<HRESULT>(0x8876081B), "D3DERR_UNSUPPORTEDALPHAOPERATION"},
    {static_cast<HRESULT>(0x8876081C), "D3DERR_UNSUPPORTEDALPHAARG"},
    {static_cast<HRESULT>(0x8876081D), "D3DERR_TOOMANYOPERATIONS"},
    {static_cast<HRESULT>(0x8876081E), "D3DERR_CONFLICTINGTEXTUREFILTER"},
    {static_cast<HRESULT>(0x8876081F), "D3DERR_UNSUPPORTEDFACTORVALUE"},
    {static_cast<HRESULT>(0x88760821), "D3DERR_CONFLICTINGRENDERSTATE"},
    {static_cast<HRESULT>(0x88760822), "D3DERR_UNSUPPORTEDTEXTUREFILTER"},
    {static_cast<HRESULT>(0x88760826), "D3DERR_CONFLICTINGTEXTUREPALETTE"},
    {static_cast<HRESULT>(0x88760827), "D3DERR_DRIVERINTERNALERROR"},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND"},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA"},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST"},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET"},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE"},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE"},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL"},
    {static_cast<HRESULT>(0x8876086D), "D3DERR_DRIVERINVALIDCALL"},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING"},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_NOINTERFACE, "E_NOINTERFACE"},
    {static_cast<HRESULT>(0x80004005), "E_FAIL"},
    {static_cast<HRESULT>(0x80070057), "E_INVALIDARG"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
};

std::string message_for(HRESULT result) {
    if (const char* name = result_name(result))
        return name;
    char buffer[32];
    // Needs 19 bytes: ten for the prefix, eight digits and the terminator. 0x80070005, which has
    // no row in the table, gives "HRESULT 0x80070005".
    std::snprintf(buffer, sizeof buffer, "HRESULT 0x%08X", static_cast<unsigned>(result));
    return buffer;
}

}  // namespace

ExcD3d::ExcD3d(HRESULT result) noexcept : ostra::Exception(message_for(result)), result_(result) {}

const char* result_name(HRESULT result) {
    for (const ResultName& r : kResultNames) {
        if (r.code == result)
            return r.name;
    }
    return nullptr;
}

void check_res(HRESULT result) {
    // Returning does not prove that the call did its work: after a lost-device code an output
    // pointer may still be null, so callers that need one test it themselves.
    if (result >= 0 || result == D3DERR_DEVICELOST || result == D3DERR_DEVICENOTRESET)
        return;
    OSTRA_REPORT_AND_THROW(ExcD3d(result));
}

void throw_failure(HRESULT result, const ostra::SourceLocation& where) {
    const ExcD3d failure(result);
    // The debugger stops before the throw, while the failing call is still on the stack.
    if (ostra::report_failure(where, failure))
        ostra::detail::break_into_debugger();
    throw failure;
}

}  // namespace ostra::g::d3d
