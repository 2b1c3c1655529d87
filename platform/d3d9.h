// The Direct3D 9 interfaces the game's device layer is written against, served by a software
// device: `Direct3DCreate9` gives one adapter whose device renders with the software rasteriser
// and hands finished frames to the window layer (platform/present.h). Same interface, method,
// constant and structure names as the platform's; only what the program uses is here.
//
// Failures: every device call answers an HRESULT (D3D_OK, D3DERR_INVALIDCALL for bad arguments,
// D3DERR_NOTAVAILABLE for unsupported formats, D3DERR_DEVICELOST / D3DERR_DEVICENOTRESET while
// the device is lost). Objects are reference counted (AddRef/Release); a new object starts with
// one reference owned by the caller. Main thread only; the device draws with worker threads
// internally and is done with them when a call returns.
//
//   IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
//   d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device);
//   device->BeginScene(); ... device->DrawPrimitiveUP(...); device->EndScene();
//   device->Present(nullptr, nullptr, nullptr, nullptr);
#pragma once

#include <cstdint>

#include "platform/shell.h"
#include "platform/types.h"

using D3DCOLOR = DWORD;

inline constexpr UINT D3D_SDK_VERSION = 31;

// ---- result codes ----
inline constexpr HRESULT D3D_OK = 0;
// The hexadecimal literals do not fit a signed 32-bit number. The cast turns their top bit into
// the sign, which is what SUCCEEDED and FAILED look at, so HRESULT has to stay a signed 32-bit
// type; in a wider one these codes would be positive and pass as successes.
inline constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);
// In the codes beginning 0x8876, bit 31 marks a failure, the next bits hold Direct3D's facility
// 0x876 and the low 16 bits hold the code itself: 0x88760818 is code 0x818, or 2072.
inline constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = static_cast<HRESULT>(0x88760818);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017C);
inline constexpr HRESULT D3DERR_WASSTILLDRAWING = static_cast<HRESULT>(0x8876021C);
inline constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866);
inline constexpr HRESULT D3DERR_MOREDATA = static_cast<HRESULT>(0x88760867);
// By Direct3D's protocol the two lost states ask for different actions: on D3DERR_DEVICELOST the
// program waits and asks TestCooperativeLevel again, on D3DERR_DEVICENOTRESET it may call Reset.
inline constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869);
inline constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086A);
inline constexpr HRESULT D3DERR_INVALIDDEVICE = static_cast<HRESULT>(0x8876086B);
inline constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086C);

// Looks at the sign alone, so a positive success code passes too; comparing with D3D_OK would
// reject it.
inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// ---- enumerations (plain numbers, as the platform passes them) ----
constexpr DWORD make_fourcc(char a, char b, char c, char d) {
    // The first character lands in the lowest byte, so the code stored little-endian reads in
    // order: 'D','X','T','1' gives 0x31545844. Each char goes through BYTE first because a signed
    // char above 0x7F would otherwise spread its sign over the higher bytes.
    return DWORD(BYTE(a)) | (DWORD(BYTE(b)) << 8) | (DWORD(BYTE(c)) << 16) | (DWORD(BYTE(d)) << 24);
}

// The uncompressed colour names list channels from the highest bits down. A D3DFMT_A8R8G8B8 pixel
// is the number 0xAARRGGBB, which lies in little-endian memory as blue, green, red, alpha;
// D3DFMT_A8B8G8R8 lies as red, green, blue, alpha. An X stands for bits that carry no data.
enum D3DFORMAT : DWORD {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    D3DFMT_A8P8 = 40,
    // Each byte is an index into a palette of PALETTEENTRY colours, so the picture depends on
    // SetPaletteEntries and SetCurrentTexturePalette as well as on the texture's own bytes.
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    // The DXT formats store blocks of 4 by 4 pixels, 8 bytes each for DXT1 and 16 for the others,
    // so sizes cannot be worked out per pixel: a tightly packed row of blocks 256 pixels wide in
    // DXT1 takes 64 * 8 = 512 bytes and covers four pixel rows.
    D3DFMT_DXT1 = make_fourcc('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = make_fourcc('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = make_fourcc('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = make_fourcc('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = make_fourcc('D', 'X', 'T', '5'),
    // Not a pixel format. The DWORD given as the enum's underlying type already fixes its size
    // here.
    D3DFMT_FORCE_DWORD = 0x7FFFFFFF
};

// By Direct3D's rules, resources in D3DPOOL_DEFAULT must be released before Reset and made again
// after it, while those in the managed and system memory pools live through it.
enum D3DPOOL : DWORD { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };

enum D3DRESOURCETYPE : DWORD {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7
};

enum D3DDEVTYPE : DWORD { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3, D3DDEVTYPE_NULLREF = 4 };

enum D3DMULTISAMPLE_TYPE : DWORD { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_NONMASKABLE = 1 };

// The values start at 1, so a zeroed D3DPRESENT_PARAMETERS names none of these effects and
// SwapEffect has to be filled in.
enum D3DSWAPEFFECT : DWORD { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };

// The draw calls take a number of primitives, not of vertices. Two triangles need 6 vertices as a
// list but 4 as a strip or a fan; n lines need 2n vertices as a list and n + 1 as a strip.
enum D3DPRIMITIVETYPE : DWORD {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6
};

enum D3DBACKBUFFER_TYPE : DWORD { D3DBACKBUFFER_TYPE_MONO = 0 };

enum D3DTEXTUREFILTERTYPE : DWORD {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3
};

using D3DRENDERSTATETYPE = DWORD;
// State values travel as DWORD whatever they mean. Direct3D takes the float states, such as
// D3DRS_FOGSTART and D3DRS_FOGDENSITY, as the float's bit pattern: 1.0f is passed as 0x3F800000,
// not as 1.
inline constexpr DWORD D3DRS_ZENABLE = 7, D3DRS_FILLMODE = 8, D3DRS_SHADEMODE = 9, D3DRS_ZWRITEENABLE = 14,
                       D3DRS_ALPHATESTENABLE = 15, D3DRS_LASTPIXEL = 16, D3DRS_SRCBLEND = 19,
                       D3DRS_DESTBLEND = 20, D3DRS_CULLMODE = 22, D3DRS_ZFUNC = 23, D3DRS_ALPHAREF = 24,
                       D3DRS_ALPHAFUNC = 25, D3DRS_DITHERENABLE = 26, D3DRS_ALPHABLENDENABLE = 27,
                       D3DRS_FOGENABLE = 28, D3DRS_SPECULARENABLE = 29, D3DRS_FOGCOLOR = 34,
                       D3DRS_FOGTABLEMODE = 35, D3DRS_FOGSTART = 36, D3DRS_FOGEND = 37, D3DRS_FOGDENSITY = 38,
                       D3DRS_RANGEFOGENABLE = 48, D3DRS_TEXTUREFACTOR = 60, D3DRS_CLIPPING = 136,
                       D3DRS_LIGHTING = 137, D3DRS_FOGVERTEXMODE = 140, D3DRS_COLORWRITEENABLE = 168,
                       D3DRS_BLENDOP = 171, D3DRS_SCISSORTESTENABLE = 174,
                       D3DRS_SEPARATEALPHABLENDENABLE = 206, D3DRS_SRCBLENDALPHA = 207,
                       D3DRS_DESTBLENDALPHA = 208, D3DRS_BLENDOPALPHA = 209;

using D3DTEXTURESTAGESTATETYPE = DWORD;
// These numbers overlap those of the sampler states: 5 is D3DTSS_ALPHAARG1 here and
// D3DSAMP_MAGFILTER below. Both type names are aliases of DWORD, so the compiler does not notice a
// constant passed to the wrong setter.
inline constexpr DWORD D3DTSS_COLOROP = 1, D3DTSS_COLORARG1 = 2, D3DTSS_COLORARG2 = 3, D3DTSS_ALPHAOP = 4,
                       D3DTSS_ALPHAARG1 = 5, D3DTSS_ALPHAARG2 = 6, D3DTSS_TEXCOORDINDEX = 11,
                       D3DTSS_TEXTURETRANSFORMFLAGS = 24, D3DTSS_COLORARG0 = 26, D3DTSS_ALPHAARG0 = 27,
                       D3DTSS_RESULTARG = 28, D3DTSS_CONSTANT = 32;

using D3DSAMPLERSTATETYPE = DWORD;
inline constexpr DWORD D3DSAMP_ADDRESSU = 1, D3DSAMP_ADDRESSV = 2, D3DSAMP_ADDRESSW = 3,
                       D3DSAMP_BORDERCOLOR = 4, D3DSAMP_MAGFILTER = 5, D3DSAMP_MINFILTER = 6,
                       D3DSAMP_MIPFILTER = 7, D3DSAMP_MIPMAPLODBIAS = 8, D3DSAMP_MAXMIPLEVEL = 9,
                       D3DSAMP_MAXANISOTROPY = 10, D3DSAMP_SRGBTEXTURE = 11, D3DSAMP_ELEMENTINDEX = 12,
                       D3DSAMP_DMAPOFFSET = 13;

// Values of the states above.
inline constexpr DWORD D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_INVSRCCOLOR = 4,
                       D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6, D3DBLEND_DESTALPHA = 7,
                       D3DBLEND_INVDESTALPHA = 8, D3DBLEND_DESTCOLOR = 9, D3DBLEND_INVDESTCOLOR = 10,
                       D3DBLEND_SRCALPHASAT = 11;
// With the blend factors applied, SUBTRACT is source minus destination and REVSUBTRACT is
// destination minus source. MIN and MAX compare the colours without the factors.
inline constexpr DWORD D3DBLENDOP_ADD = 1, D3DBLENDOP_SUBTRACT = 2, D3DBLENDOP_REVSUBTRACT = 3,
                       D3DBLENDOP_MIN = 4, D3DBLENDOP_MAX = 5;
// The new value stands on the left: with D3DCMP_LESSEQUAL a pixel passes when its depth is at most
// the stored one. Each number is 1 plus a sum of less (1), equal (2) and greater (4), so
// GREATEREQUAL is 1 + 4 + 2 = 7. Zero is no comparison.
inline constexpr DWORD D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_LESSEQUAL = 4,
                       D3DCMP_GREATER = 5, D3DCMP_NOTEQUAL = 6, D3DCMP_GREATEREQUAL = 7, D3DCMP_ALWAYS = 8;
// Linear fog uses the start and end distances, the exponential kinds the density. With start 10
// and end 50, a point at distance 20 keeps (50 - 20) / (50 - 10) = 0.75 of its own colour.
inline constexpr DWORD D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3;
// The name gives the winding that is thrown away, not the one that is kept. Culling is turned off
// with 1; zero is not a valid mode.
inline constexpr DWORD D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3;
inline constexpr DWORD D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3;
inline constexpr DWORD D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2;
// The products are taken with 255 as one and limited at the top: two inputs of 128 give about 64
// with MODULATE, about 128 with MODULATE2X and 255 with MODULATE4X. DISABLE on a stage ends the
// chain there, so later stages have no effect.
inline constexpr DWORD D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3, D3DTOP_MODULATE = 4,
                       D3DTOP_MODULATE2X = 5, D3DTOP_MODULATE4X = 6, D3DTOP_ADD = 7;
// The low four bits choose the source and modifier bits lie above them, so a reader masks with
// D3DTA_SELECTMASK before comparing: 0x12 & 0xF is 2, D3DTA_TEXTURE.
inline constexpr DWORD D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2, D3DTA_TFACTOR = 3,
                       D3DTA_SPECULAR = 4, D3DTA_SELECTMASK = 0xF;
// For a coordinate of 1.25, WRAP samples at 0.25, MIRROR at 0.75 and CLAMP at the edge, 1.0;
// BORDER takes the colour set by D3DSAMP_BORDERCOLOR.
inline constexpr DWORD D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3,
                       D3DTADDRESS_BORDER = 4;
// PROJECTED is a flag added to a count: COUNT3 | PROJECTED is 259 and divides the first two
// coordinates by the third.
inline constexpr DWORD D3DTTFF_DISABLE = 0, D3DTTFF_COUNT1 = 1, D3DTTFF_COUNT2 = 2, D3DTTFF_COUNT3 = 3,
                       D3DTTFF_COUNT4 = 4, D3DTTFF_PROJECTED = 256;

using D3DTRANSFORMSTATETYPE = DWORD;
// The texture matrices are numbered without gaps, so stage n uses D3DTS_TEXTURE0 + n: stage 3 is
// 19, and stage 7 reaches D3DTS_TEXTURE7 at 23.
inline constexpr DWORD D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_TEXTURE0 = 16, D3DTS_TEXTURE7 = 23,
                       D3DTS_WORLD = 256;

// Vertex formats.
inline constexpr DWORD D3DFVF_XYZ = 0x002, D3DFVF_XYZRHW = 0x004, D3DFVF_POSITION_MASK = 0x400E,
                       D3DFVF_NORMAL = 0x010, D3DFVF_PSIZE = 0x020, D3DFVF_DIFFUSE = 0x040,
                       D3DFVF_SPECULAR = 0x080, D3DFVF_TEXCOUNT_MASK = 0xF00, D3DFVF_TEXCOUNT_SHIFT = 8,
                       D3DFVF_TEX1 = 0x100, D3DFVF_TEX2 = 0x200;

// Usage, lock, clear and creation flags.
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1, D3DUSAGE_DEPTHSTENCIL = 0x2, D3DUSAGE_WRITEONLY = 0x8,
                       D3DUSAGE_SOFTWAREPROCESSING = 0x10, D3DUSAGE_DYNAMIC = 0x200,
                       D3DUSAGE_AUTOGENMIPMAP = 0x400;
// DISCARD gives up the buffer's old contents, while NOOVERWRITE promises that data already used by
// draws is left alone. A caller that breaks that promise can change what those draws show.
inline constexpr DWORD D3DLOCK_READONLY = 0x10, D3DLOCK_NOSYSLOCK = 0x800, D3DLOCK_NOOVERWRITE = 0x1000,
                       D3DLOCK_DISCARD = 0x2000, D3DLOCK_DONOTWAIT = 0x4000, D3DLOCK_NO_DIRTY_UPDATE = 0x8000;
inline constexpr DWORD D3DCLEAR_TARGET = 0x1, D3DCLEAR_ZBUFFER = 0x2, D3DCLEAR_STENCIL = 0x4;
// Direct3D expects exactly one of the software, hardware and mixed vertex processing flags; the
// other flags are added to it.
inline constexpr DWORD D3DCREATE_MULTITHREADED = 0x4, D3DCREATE_PUREDEVICE = 0x10,
                       D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20, D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
                       D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;
inline constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
// IMMEDIATE is the top bit, not a count of refreshes, so the interval must stay in an unsigned
// type, as in D3DPRESENT_PARAMETERS.
inline constexpr DWORD D3DPRESENT_INTERVAL_DEFAULT = 0, D3DPRESENT_INTERVAL_ONE = 1,
                       D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

// Capability bits the program reads.
inline constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1, D3DPTEXTURECAPS_POW2 = 0x2,
                       D3DPTEXTURECAPS_ALPHA = 0x4, D3DPTEXTURECAPS_SQUAREONLY = 0x20,
                       D3DPTEXTURECAPS_ALPHAPALETTE = 0x80, D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100,
                       D3DPTEXTURECAPS_PROJECTED = 0x400, D3DPTEXTURECAPS_CUBEMAP = 0x800,
                       D3DPTEXTURECAPS_VOLUMEMAP = 0x2000, D3DPTEXTURECAPS_MIPMAP = 0x4000;
inline constexpr DWORD D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x400, D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000,
                       D3DDEVCAPS_PUREDEVICE = 0x100000;

// ---- structures ----
struct D3DMATRIX {
    // Indexed as m[row][column] for row vectors multiplied from the left, so a translation sits in
    // the last row: a move by 10 along x puts 10 in m[3][0]. World comes first in a product, then
    // view, then projection.
    float m[4][4];
};

struct D3DVIEWPORT9 {
    DWORD X, Y, Width, Height;
    // Depth 0 to 1 is mapped into this range: with MinZ 0.5 and MaxZ 1, a depth of 0.5 becomes
    // 0.75. Both left at zero would flatten all depths to 0.
    float MinZ, MaxZ;
};

struct D3DRECT {
    // x2 and y2 lie just outside the rectangle, so its width is x2 - x1.
    LONG x1, y1, x2, y2;
};

struct D3DLOCKED_RECT {
    // Bytes from one row to the next, which may be more than the pixels need: a row of 100
    // four-byte pixels holds 400 bytes but may be spaced further apart. Step rows by Pitch, never
    // by width times pixel size.
    INT Pitch;
    // Points at the top-left of the locked rectangle, not of the whole surface, and may be used
    // only until the matching unlock.
    void* pBits;
};

struct D3DSURFACE_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    UINT Width;
    UINT Height;
};

struct D3DVERTEXBUFFER_DESC {
    D3DFORMAT Format;
    D3DRESOURCETYPE Type;
    DWORD Usage;
    D3DPOOL Pool;
    UINT Size;
    DWORD FVF;
};

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct PALETTEENTRY {
    // The bytes lie in another order than in a D3DCOLOR. Red 0x11, green 0x22, blue 0x33 and alpha
    // 0x44 read as a little-endian number give 0x44332211, where the D3DCOLOR is 0x44112233, so
    // entries must be converted field by field.
    BYTE peRed, peGreen, peBlue, peFlags;  // peFlags is the entry's alpha
};

struct D3DADAPTER_IDENTIFIER9 {
    char Driver[512];
    char Description[512];
    char DeviceName[32];
    LARGE_INTEGER DriverVersion;
    DWORD VendorId, DeviceId, SubSysId, Revision;
    GUID DeviceIdentifier;
    DWORD WHQLLevel;
};

// The members have no default values, so a local variable must be zeroed before the needed fields
// are set. CreateDevice and Reset take it by non-const pointer and may write to it.
struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    DWORD MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT PresentationInterval;
};

struct D3DCAPS9 {
    D3DDEVTYPE DeviceType;
    UINT AdapterOrdinal;
    DWORD Caps, Caps2, Caps3, PresentationIntervals, CursorCaps, DevCaps;
    DWORD PrimitiveMiscCaps, RasterCaps, ZCmpCaps, SrcBlendCaps, DestBlendCaps, AlphaCmpCaps, ShadeCaps;
    // The caps fields are sets of bits, tested with &, while the Max fields are limits. In
    // TextureCaps, POW2 alone means a width of 100 must be rounded up to 128; together with
    // NONPOW2CONDITIONAL, other sizes are allowed under restrictions such as no mipmaps and
    // clamped addressing.
    DWORD TextureCaps, TextureFilterCaps, CubeTextureFilterCaps, VolumeTextureFilterCaps;
    DWORD TextureAddressCaps, VolumeTextureAddressCaps, LineCaps;
    DWORD MaxTextureWidth, MaxTextureHeight, MaxVolumeExtent, MaxTextureRepeat, MaxTextureAspectRatio;
    DWORD MaxAnisotropy;
    float MaxVertexW, GuardBandLeft, GuardBandTop, GuardBandRight, GuardBandBottom, ExtentsAdjust;
    DWORD StencilCaps, FVFCaps, TextureOpCaps, MaxTextureBlendStages, MaxSimultaneousTextures;
    DWORD VertexProcessingCaps, MaxActiveLights, MaxUserClipPlanes, MaxVertexBlendMatrices;
    DWORD MaxVertexBlendMatrixIndex;
    float MaxPointSize;
    DWORD MaxPrimitiveCount, MaxVertexIndex, MaxStreams, MaxStreamStride;
    DWORD VertexShaderVersion, MaxVertexShaderConst, PixelShaderVersion;
    float PixelShader1xMaxValue;
    DWORD DevCaps2, NumSimultaneousRTs;
};

// ---- interfaces ----
// Reference counting shared by every object.
struct D3D9Object {
    virtual ULONG AddRef() = 0;
    // Returns the references that remain. The caller must not use its pointer after giving up its
    // own reference, even when others remain.
    virtual ULONG Release() = 0;

protected:
    // Protected, so delete through a D3D9Object pointer does not compile and lifetime goes through
    // Release. Virtual, so an implementation destroys the whole object.
    virtual ~D3D9Object() = default;
};

struct IDirect3DDevice9;
struct IDirect3DVertexShader9;  // never created: only null is accepted
struct IDirect3DPixelShader9;   // never created: only null is accepted

struct IDirect3DResource9 : D3D9Object {
    // Tells a holder of a base pointer which interface it may cast to: D3DRTYPE_TEXTURE stands for
    // IDirect3DTexture9.
    virtual D3DRESOURCETYPE GetType() = 0;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // A null rect locks the whole surface. Each successful lock needs its UnlockRect before the
    // surface is used for drawing.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    // A plain count, not an HRESULT, so it is not for FAILED. Valid levels run from 0 to the count
    // minus 1.
    virtual DWORD GetLevelCount() = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // By the counting rules of Direct3D the returned surface carries a reference for the caller,
    // who must Release it; the same holds for the device's surface getters.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
    // Marks an area as changed, null meaning all of it. Needed after a lock with
    // D3DLOCK_NO_DIRTY_UPDATE, which leaves the change unrecorded for later copies.
    virtual HRESULT AddDirtyRect(const RECT* rect) = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // Offset and size are in bytes; zero for both asks for the whole buffer.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

struct IDirect3DDevice9 : D3D9Object {
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* source, const RECT* dest, HWND override_window,
                            const void* dirty) = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;
    virtual HRESULT GetBackBuffer(UINT chain, UINT index, D3DBACKBUFFER_TYPE type,
                                  IDirect3DSurface9** surface) = 0;

    // Zero levels asks for the full mipmap chain down to 1 by 1: a 256 by 64 texture gets 9, from
    // 256 to 1 on its longer side.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* shared) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE* shared) = 0;
    // Direct3D copies one way here, from a system memory texture to one in the default pool.
    virtual HRESULT UpdateTexture(IDirect3DBaseTexture9* source, IDirect3DBaseTexture9* dest) = 0;
    virtual HRESULT UpdateSurface(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                                  const POINT* dest_point) = 0;
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* render_target, IDirect3DSurface9* dest) = 0;
    virtual HRESULT StretchRect(IDirect3DSurface9* source, const RECT* source_rect, IDirect3DSurface9* dest,
                                const RECT* dest_rect, D3DTEXTUREFILTERTYPE filter) = 0;

    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) = 0;
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;
    virtual HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // A count of 0 with null rects clears the whole viewport. Color, z and stencil matter only
    // where their D3DCLEAR flag is given.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;

    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) = 0;
    virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT GetViewport(D3DVIEWPORT9* viewport) = 0;
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
    virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;
    virtual HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) = 0;
    // The pointer carries no length; Direct3D reads a full palette of 256 entries from it.
    virtual HRESULT SetPaletteEntries(UINT palette, const PALETTEENTRY* entries) = 0;
    virtual HRESULT SetCurrentTexturePalette(UINT palette) = 0;
    virtual HRESULT GetCurrentTexturePalette(UINT* palette) = 0;
    // Limits drawing only while D3DRS_SCISSORTESTENABLE is on.
    virtual HRESULT SetScissorRect(const RECT* rect) = 0;
    virtual HRESULT GetScissorRect(RECT* rect) = 0;
    virtual HRESULT SetSoftwareVertexProcessing(BOOL software) = 0;
    virtual BOOL GetSoftwareVertexProcessing() = 0;

    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) = 0;
    // The stride must match the vertex format set by SetFVF. For XYZRHW, DIFFUSE and TEX1 (0x144)
    // a vertex is 16 + 4 + 8 = 28 bytes, so two triangles as a list read 168 bytes from vertices.
    virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices,
                                    UINT stride) = 0;
    virtual HRESULT SetFVF(DWORD fvf) = 0;
    virtual HRESULT GetFVF(DWORD* fvf) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset,
                                    UINT stride) = 0;
};

struct IDirect3D9 : D3D9Object {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    // Gives the bound for EnumAdapterModes, whose mode runs from 0 to this count minus 1 for the
    // same adapter and format.
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                    D3DFORMAT back_buffer_format, BOOL windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                                      D3DRESOURCETYPE resource_type, D3DFORMAT format) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                               D3DMULTISAMPLE_TYPE samples, DWORD* quality_levels) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                           D3DFORMAT render_target_format, D3DFORMAT depth_format) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// The Direct3D object; null for any SDK version other than D3D_SDK_VERSION.
IDirect3D9* Direct3DCreate9(UINT sdk_version);

namespace platform {

// Worker threads the device draws with (0: one per processor the calling thread may use, at most
// 8; 1: the calling thread only). Pictures do not depend on it.
void set_d3d9_worker_threads(int count);

// How the frames presented by every device of the process so far were drawn: whole, only the
// part where their drawing differed from the frame before, or not at all (the same drawing as
// the frame before, so the same picture). A measurement that asks for frames to be drawn reads
// it to be sure they were.
struct D3d9FrameCounts {
    // The three counts are running totals, so one measurement takes the difference of two
    // readings: whole going from 10 to 13 with the others unchanged means three frames, all drawn
    // completely.
    std::uint64_t whole = 0;
    std::uint64_t part = 0;
    std::uint64_t unchanged = 0;
};
D3d9FrameCounts d3d9_frame_counts();

}  // namespace platform
