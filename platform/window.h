// Windows, the message queue, keyboard and mouse input, cursors, the caret and the clipboard, in
// the shape the Windows API gives them: window classes and procedures, WM_/VK_/MK_ numbers and
// the usual wParam/lParam packing. Two back-ends stand behind it (SDL on a screen, a headless one
// for tests, see platform/headless.h); input from either passes through one translation into
// messages, so a program sees the same sequence on both.
//
// Threads: everything here belongs to the main thread, except PostMessage (any thread),
// GetCursorPos and GetAsyncKeyState (any thread; they read values the message pump keeps).
// Failures answer FALSE or null and set the last error (GetLastError).
//
//     WNDCLASSW wc{}; wc.lpfnWndProc = proc; wc.lpszClassName = L"MainWindow";
//     RegisterClassW(&wc);
//     HWND w = CreateWindowExW(0, L"MainWindow", L"Title", WS_OVERLAPPEDWINDOW, x, y, cx, cy, ...);
//     MSG msg;
//     while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) { TranslateMessage(&msg); DispatchMessageW(&msg);
//     }
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/types.h"

// ---- Types ---------------------------------------------------------------------------------

using WPARAM = UINT_PTR;
using LPARAM = LONG_PTR;
using LRESULT = LONG_PTR;
using ATOM = WORD;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using LCID = DWORD;
using PVOID = void*;
#ifndef CALLBACK
#define CALLBACK
#endif
#ifndef WINAPI
#define WINAPI
#endif

struct HICON__;
using HICON = HICON__*;
using HCURSOR = HICON;
struct HBRUSH__;
using HBRUSH = HBRUSH__*;
struct HMENU__;
using HMENU = HMENU__*;
struct HDC__;
using HDC = HDC__*;
struct HGLOBAL__;
using HGLOBAL = HGLOBAL__*;

using WNDPROC = LRESULT(CALLBACK*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void(CALLBACK*)(HWND, UINT, UINT_PTR, DWORD);

using LPRECT = RECT*;
using LPPOINT = POINT*;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
using LPMSG = MSG*;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};

struct CURSORINFO {
    DWORD cbSize;
    DWORD flags;
    HCURSOR hCursor;
    POINT ptScreenPos;
};

// ---- Packing helpers -----------------------------------------------------------------------

inline constexpr WORD LOWORD(DWORD_PTR v) {
    return static_cast<WORD>(v & 0xFFFF);
}
inline constexpr WORD HIWORD(DWORD_PTR v) {
    return static_cast<WORD>((v >> 16) & 0xFFFF);
}
inline constexpr LPARAM MAKELPARAM(int low, int high) {
    return static_cast<LPARAM>(
        static_cast<DWORD>((static_cast<DWORD>(low) & 0xFFFF) | ((static_cast<DWORD>(high) & 0xFFFF) << 16)));
}
inline constexpr WPARAM MAKEWPARAM(int low, int high) {
    return static_cast<WPARAM>(MAKELPARAM(low, high));
}
inline constexpr LRESULT MAKELRESULT(int low, int high) {
    return MAKELPARAM(low, high);
}
// Mouse coordinates are signed 16-bit halves of lParam.
inline constexpr int GET_X_LPARAM(LPARAM lp) {
    return static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lp)));
}
inline constexpr int GET_Y_LPARAM(LPARAM lp) {
    return static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lp)));
}
inline constexpr int GET_WHEEL_DELTA_WPARAM(WPARAM wp) {
    return static_cast<SHORT>(HIWORD(wp));
}
inline constexpr WORD GET_KEYSTATE_WPARAM(WPARAM wp) {
    return LOWORD(wp);
}

// Resource identifiers given as numbers (system cursors, icons).
inline LPCWSTR MAKEINTRESOURCEW(unsigned id) {
    return reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(id));
}
inline LPCSTR MAKEINTRESOURCEA(unsigned id) {
    return reinterpret_cast<LPCSTR>(static_cast<std::uintptr_t>(id));
}

// ---- Error codes of this layer ---------------------------------------------------------------

inline constexpr DWORD ERROR_INVALID_WINDOW_HANDLE = 1400;
inline constexpr DWORD ERROR_INVALID_CURSOR_HANDLE = 1402;
inline constexpr DWORD ERROR_CANNOT_FIND_WND_CLASS = 1407;
inline constexpr DWORD ERROR_CLASS_ALREADY_EXISTS = 1410;
inline constexpr DWORD ERROR_CLASS_DOES_NOT_EXIST = 1411;
inline constexpr DWORD ERROR_CLASS_HAS_WINDOWS = 1412;
inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
inline constexpr DWORD ERROR_TIMER_NOT_FOUND = 1409;
inline constexpr DWORD ERROR_INVALID_SPI_VALUE = 1439;
inline constexpr DWORD ERROR_CREATE_FAILED = 1631;

// ---- Window styles -------------------------------------------------------------------------

inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
inline constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

inline constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
inline constexpr DWORD WS_EX_TOPMOST = 0x00000008;
inline constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
inline constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// Class styles.
inline constexpr UINT CS_VREDRAW = 0x0001;
inline constexpr UINT CS_HREDRAW = 0x0002;
inline constexpr UINT CS_DBLCLKS = 0x0008;
inline constexpr UINT CS_OWNDC = 0x0020;
inline constexpr UINT CS_NOCLOSE = 0x0200;

inline constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// ---- Window data, show commands, positions ---------------------------------------------------

inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;

inline constexpr int SW_NORMAL = 1;
inline constexpr int SW_SHOWMINIMIZED = 2;
inline constexpr int SW_SHOWMAXIMIZED = 3;
inline constexpr int SW_MAXIMIZE = 3;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_SHOWMINNOACTIVE = 7;
inline constexpr int SW_SHOWNA = 8;
inline constexpr int SW_RESTORE = 9;
inline constexpr int SW_SHOWDEFAULT = 10;

inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline const HWND HWND_TOPMOST = reinterpret_cast<HWND>(-1);
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(-2);
inline const HWND HWND_BROADCAST = reinterpret_cast<HWND>(0xFFFF);

inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_FRAMECHANGED = 0x0020;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;
inline constexpr UINT SWP_NOOWNERZORDER = 0x0200;

// ---- Messages ------------------------------------------------------------------------------

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_ENABLE = 0x000A;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUERYENDSESSION = 0x0011;
inline constexpr UINT WM_QUERYOPEN = 0x0013;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_ENDSESSION = 0x0016;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_ACTIVATEAPP = 0x001C;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCACTIVATE = 0x0086;
inline constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr UINT WM_KEYFIRST = 0x0100;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_KEYUP = 0x0101;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SYSKEYDOWN = 0x0104;
inline constexpr UINT WM_SYSKEYUP = 0x0105;
inline constexpr UINT WM_SYSCHAR = 0x0106;
inline constexpr UINT WM_KEYLAST = 0x0109;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_SYSCOMMAND = 0x0112;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEFIRST = 0x0200;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
inline constexpr UINT WM_MBUTTONDOWN = 0x0207;
inline constexpr UINT WM_MBUTTONUP = 0x0208;
inline constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
inline constexpr UINT WM_MOUSEWHEEL = 0x020A;
inline constexpr UINT WM_MOUSELAST = 0x020A;
inline constexpr UINT WM_CAPTURECHANGED = 0x0215;
inline constexpr UINT WM_MOUSEHOVER = 0x02A1;
inline constexpr UINT WM_MOUSELEAVE = 0x02A3;
inline constexpr UINT WM_DISPLAYCHANGE = 0x007E;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM WA_CLICKACTIVE = 2;

inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZE_MINIMIZED = 1;
inline constexpr WPARAM SIZE_MAXIMIZED = 2;

inline constexpr WPARAM SC_SIZE = 0xF000;
inline constexpr WPARAM SC_MOVE = 0xF010;
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_MAXIMIZE = 0xF030;
inline constexpr WPARAM SC_NEXTWINDOW = 0xF040;
inline constexpr WPARAM SC_PREVWINDOW = 0xF050;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_KEYMENU = 0xF100;
inline constexpr WPARAM SC_RESTORE = 0xF120;
inline constexpr WPARAM SC_SCREENSAVE = 0xF140;
inline constexpr WPARAM SC_MONITORPOWER = 0xF170;

// The predefined control classes "BUTTON", "EDIT" and "STATIC": child windows that keep their
// text, take focus and characters (edits) and report clicks to their parent as WM_COMMAND with
// BN_CLICKED (buttons). They draw nothing: there is no system drawing on this platform.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr WORD BN_CLICKED = 0;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT EM_SETREADONLY = 0x00CF;

// Hit-test codes (the low word of WM_SETCURSOR's lParam).
inline constexpr int HTCLIENT = 1;

// PeekMessage options.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;
inline constexpr UINT PM_NOYIELD = 0x0002;

// Key and button flags of mouse messages' wParam.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

inline constexpr int WHEEL_DELTA = 120;

// Mouse tracking.
inline constexpr DWORD TME_HOVER = 0x00000001;
inline constexpr DWORD TME_LEAVE = 0x00000002;
inline constexpr DWORD TME_QUERY = 0x40000000;
inline constexpr DWORD TME_CANCEL = 0x80000000;
inline constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

// ---- Virtual keys ----------------------------------------------------------------------------

inline constexpr UINT VK_LBUTTON = 0x01;
inline constexpr UINT VK_RBUTTON = 0x02;
inline constexpr UINT VK_MBUTTON = 0x04;
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_PAUSE = 0x13;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_SNAPSHOT = 0x2C;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_LWIN = 0x5B;
inline constexpr UINT VK_RWIN = 0x5C;
inline constexpr UINT VK_APPS = 0x5D;
inline constexpr UINT VK_NUMPAD0 = 0x60;
inline constexpr UINT VK_NUMPAD9 = 0x69;
inline constexpr UINT VK_MULTIPLY = 0x6A;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SEPARATOR = 0x6C;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_DECIMAL = 0x6E;
inline constexpr UINT VK_DIVIDE = 0x6F;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F4 = 0x73;
inline constexpr UINT VK_F9 = 0x78;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_F12 = 0x7B;
inline constexpr UINT VK_NUMLOCK = 0x90;
inline constexpr UINT VK_SCROLL = 0x91;
inline constexpr UINT VK_LSHIFT = 0xA0;
inline constexpr UINT VK_RSHIFT = 0xA1;
inline constexpr UINT VK_LCONTROL = 0xA2;
inline constexpr UINT VK_RCONTROL = 0xA3;
inline constexpr UINT VK_LMENU = 0xA4;
inline constexpr UINT VK_RMENU = 0xA5;
inline constexpr UINT VK_OEM_1 = 0xBA;       // ;:
inline constexpr UINT VK_OEM_PLUS = 0xBB;    // =+
inline constexpr UINT VK_OEM_COMMA = 0xBC;   // ,<
inline constexpr UINT VK_OEM_MINUS = 0xBD;   // -_
inline constexpr UINT VK_OEM_PERIOD = 0xBE;  // .>
inline constexpr UINT VK_OEM_2 = 0xBF;       // /?
inline constexpr UINT VK_OEM_3 = 0xC0;       // `~
inline constexpr UINT VK_OEM_4 = 0xDB;       // [{
inline constexpr UINT VK_OEM_5 = 0xDC;       // \|
inline constexpr UINT VK_OEM_6 = 0xDD;       // ]}
inline constexpr UINT VK_OEM_7 = 0xDE;       // '"

// ---- System metrics and parameters -----------------------------------------------------------

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXFRAME = 32;
inline constexpr int SM_CYFRAME = 33;
inline constexpr int SM_CXDOUBLECLK = 36;
inline constexpr int SM_CYDOUBLECLK = 37;
inline constexpr int SM_CXFIXEDFRAME = SM_CXDLGFRAME;
inline constexpr int SM_CYFIXEDFRAME = SM_CYDLGFRAME;
inline constexpr int SM_CMONITORS = 80;
inline constexpr int SM_TABLETPC = 86;

inline constexpr UINT SPI_GETWORKAREA = 0x0030;
inline constexpr UINT SPI_GETMOUSEHOVERTIME = 0x0066;
inline constexpr UINT SPI_GETMOUSEHOVERWIDTH = 0x0062;
inline constexpr UINT SPI_GETMOUSEHOVERHEIGHT = 0x0064;

// ---- Cursors ---------------------------------------------------------------------------------

inline constexpr unsigned kCursorArrow = 32512;
inline constexpr unsigned kCursorIBeam = 32513;
inline constexpr unsigned kCursorWait = 32514;
inline constexpr unsigned kCursorSizeNWSE = 32642;
inline constexpr unsigned kCursorSizeNESW = 32643;
inline constexpr unsigned kCursorSizeWE = 32644;
inline constexpr unsigned kCursorSizeNS = 32645;
inline constexpr unsigned kCursorSizeAll = 32646;
inline constexpr unsigned kCursorNo = 32648;
inline constexpr unsigned kCursorHand = 32649;
inline const LPCWSTR IDC_ARROW = MAKEINTRESOURCEW(kCursorArrow);
inline const LPCWSTR IDC_IBEAM = MAKEINTRESOURCEW(kCursorIBeam);
inline const LPCWSTR IDC_WAIT = MAKEINTRESOURCEW(kCursorWait);
inline const LPCWSTR IDC_SIZENWSE = MAKEINTRESOURCEW(kCursorSizeNWSE);
inline const LPCWSTR IDC_SIZENESW = MAKEINTRESOURCEW(kCursorSizeNESW);
inline const LPCWSTR IDC_SIZEWE = MAKEINTRESOURCEW(kCursorSizeWE);
inline const LPCWSTR IDC_SIZENS = MAKEINTRESOURCEW(kCursorSizeNS);
inline const LPCWSTR IDC_SIZEALL = MAKEINTRESOURCEW(kCursorSizeAll);
inline const LPCWSTR IDC_NO = MAKEINTRESOURCEW(kCursorNo);
inline const LPCWSTR IDC_HAND = MAKEINTRESOURCEW(kCursorHand);

inline constexpr DWORD CURSOR_SHOWING = 0x00000001;

// ---- Clipboard and global memory -------------------------------------------------------------

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_OEMTEXT = 7;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr UINT CF_LOCALE = 16;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// ---- Window classes and windows --------------------------------------------------------------

// Registers a class; answers its atom, or 0 with ERROR_CLASS_ALREADY_EXISTS for a name in use
// (names compare without regard to case) or ERROR_INVALID_PARAMETER without a name or procedure.
ATOM RegisterClassA(const WNDCLASSA* window_class);
ATOM RegisterClassW(const WNDCLASSW* window_class);
// Removes a class; FALSE with ERROR_CLASS_DOES_NOT_EXIST or ERROR_CLASS_HAS_WINDOWS.
BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance);
BOOL UnregisterClassW(LPCWSTR class_name, HINSTANCE instance);

// Creates a window: WM_NCCREATE and WM_CREATE are sent (lParam: a CREATESTRUCTW), a FALSE or -1
// answer destroys it again; with WS_VISIBLE it is shown. Answers null with
// ERROR_CANNOT_FIND_WND_CLASS, ERROR_CREATE_FAILED (refused by its procedure or by the back-end).
// x, y, width and height are the outer rectangle; CW_USEDEFAULT places or sizes it by default.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
HWND CreateWindowExW(DWORD ex_style, LPCWSTR class_name, LPCWSTR title, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
// Sends WM_DESTROY and WM_NCDESTROY (children first get theirs), removes its timers; messages
// still queued for it are dropped. FALSE with ERROR_INVALID_WINDOW_HANDLE for an unknown window.
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);

// Window data: GWLP_USERDATA, GWLP_WNDPROC, GWL_STYLE, GWL_EXSTYLE, GWLP_ID, GWLP_HINSTANCE.
// Answer the previous value; 0 with the last error set for an unknown window or index (a previous
// value of 0 leaves the last error 0).
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value);
LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND window, int index);
LONG_PTR GetWindowLongPtrA(HWND window, int index);

// Calls a procedure taken from GWLP_WNDPROC (subclassing); 0 for a null procedure.
LRESULT CallWindowProcW(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT CallWindowProcA(WNDPROC procedure, HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The default handling: Alt+F4 (WM_SYSKEYDOWN) becomes WM_SYSCOMMAND SC_CLOSE and then WM_CLOSE;
// other system keys and WM_SYSCHAR are swallowed; WM_CLOSE destroys the window; WM_PAINT
// validates; WM_SETCURSOR over the client area sets the class cursor.
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Show commands SW_*; answers whether the window was visible before.
BOOL ShowWindow(HWND window, int command);
BOOL UpdateWindow(HWND window);
BOOL SetForegroundWindow(HWND window);
HWND GetForegroundWindow();
HWND GetActiveWindow();
HWND SetActiveWindow(HWND window);
// Keyboard focus: WM_KILLFOCUS to the old window, WM_SETFOCUS to the new; answers the old one.
HWND SetFocus(HWND window);
HWND GetFocus();
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);

BOOL SetWindowTextW(HWND window, LPCWSTR text);
BOOL SetWindowTextA(HWND window, LPCSTR text);
// The window's text, cut to fit the buffer with its NUL; answers the characters copied (0 with the
// last error for an unknown window).
int GetWindowTextW(HWND window, LPWSTR buffer, int capacity);
int GetWindowTextA(HWND window, LPSTR buffer, int capacity);
int GetWindowTextLengthW(HWND window);
HWND GetDlgItem(HWND parent, int id);
// The icon shown for the window (WM_SETICON without a message loop).
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);

// Position and size. The outer rectangle is the client area grown by a fixed frame for the style
// (AdjustWindowRect); the window manager draws the real decoration.
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style);
BOOL GetWindowRect(HWND window, LPRECT rect);
BOOL GetClientRect(HWND window, LPRECT rect);
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL ClientToScreen(HWND window, LPPOINT point);
BOOL ScreenToClient(HWND window, LPPOINT point);
// One of our top-level windows whose outer rectangle holds the point, or null (also when the
// point is the cursor's and the cursor is over another program's window).
HWND WindowFromPoint(POINT point);
HWND GetParent(HWND window);
HWND GetDesktopWindow();

int GetSystemMetrics(int index);
// SPI_GETWORKAREA (a RECT), SPI_GETMOUSEHOVERTIME/WIDTH/HEIGHT (a UINT); FALSE with
// ERROR_INVALID_SPI_VALUE for others.
BOOL SystemParametersInfoW(UINT action, UINT uint_param, PVOID param, UINT flags);
BOOL SystemParametersInfoA(UINT action, UINT uint_param, PVOID param, UINT flags);
UINT GetDoubleClickTime();

// Painting: WM_PAINT is generated while part of a visible window is invalid and nothing else is
// queued. There is no GDI; the device context is a token.
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND window, const RECT* rect);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);

// ---- Messages ------------------------------------------------------------------------------

// A process-wide number (0xC000..0xFFFF) for a name; the same name answers the same number.
// Posting it to HWND_BROADCAST reaches the top-level windows of this program and of the first
// running program that registered the same name (the single-instance notice).
UINT RegisterWindowMessageW(LPCWSTR name);
UINT RegisterWindowMessageA(LPCSTR name);

// Peeks the queue (posted and input messages in arrival order, then WM_QUIT, WM_PAINT, WM_TIMER).
// window: null for every message of the thread, (HWND)-1 for those without a window. first/last:
// a message range, 0, 0 for all.
BOOL PeekMessageW(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
// Waits for a message: 0 for WM_QUIT, -1 with the last error when none can come (headless with
// no input, timer or hover pending: ERROR_TIMEOUT instead of waiting forever).
BOOL GetMessageW(LPMSG msg, HWND window, UINT first, UINT last);
BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last);
// Characters are queued by the input translation itself, right behind their key-down; this
// answers whether the message is a key message.
BOOL TranslateMessage(const MSG* msg);
// Calls the window's procedure (or a WM_TIMER's timer procedure); 0 with
// ERROR_INVALID_WINDOW_HANDLE when the window is gone. Exceptions from the procedure pass through.
LRESULT DispatchMessageW(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
// Queues a message (any thread). FALSE with ERROR_INVALID_WINDOW_HANDLE for an unknown window.
BOOL PostMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
BOOL PostThreadMessageW(DWORD thread, UINT message, WPARAM wparam, LPARAM lparam);
// Calls the window procedure at once (main thread); 0 with the last error for an unknown window.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void PostQuitMessage(int exit_code);
DWORD GetMessageTime();
DWORD GetQueueStatus(UINT flags);

// What a wait for messages wakes for: QS_TIMER a timer that is due, any other bit a message
// queued or input arrived.
inline constexpr DWORD QS_KEY = 0x0001;
inline constexpr DWORD QS_MOUSEMOVE = 0x0002;
inline constexpr DWORD QS_MOUSEBUTTON = 0x0004;
inline constexpr DWORD QS_POSTMESSAGE = 0x0008;
inline constexpr DWORD QS_TIMER = 0x0010;
inline constexpr DWORD QS_PAINT = 0x0020;
inline constexpr DWORD QS_SENDMESSAGE = 0x0040;
inline constexpr DWORD QS_HOTKEY = 0x0080;
inline constexpr DWORD QS_INPUT = 0x0407;
inline constexpr DWORD QS_ALLINPUT = 0x04FF;
// Waits until a message of the kinds in `wake_mask` can be taken (answer WAIT_OBJECT_0 + count),
// or `milliseconds` passed (WAIT_TIMEOUT; INFINITE: no limit). A stop asked for by a signal
// (platform/signals.h) ends the wait at once as well, with WAIT_OBJECT_0 + count. Only count 0 is
// taken (no objects to wait for): other counts answer WAIT_FAILED with ERROR_INVALID_PARAMETER.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds,
                                DWORD wake_mask);

// Timers: WM_TIMER (wParam: id, lParam: the timer procedure) is generated only when nothing
// else is queued, and at most one per timer however many periods passed. Answers the id (a new
// one when the window is null); 0 on failure. Periods below 10 ms count as 10 ms.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse_ms, TIMERPROC procedure);
BOOL KillTimer(HWND window, UINT_PTR id);

// ---- Keyboard and mouse --------------------------------------------------------------------

// The state as the messages read so far tell it: high bit pressed, low bit toggled.
SHORT GetKeyState(int virtual_key);
SHORT GetAsyncKeyState(int virtual_key);

// WM_MOUSEHOVER after the hover time with the cursor resting within the hover rectangle and
// WM_MOUSELEAVE when the cursor leaves the client area; each fires once per request.
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// ---- Cursors -------------------------------------------------------------------------------

// The system cursors IDC_* (instance null); null with ERROR_INVALID_PARAMETER for other names.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
inline HCURSOR LoadCursor(HINSTANCE instance, LPCWSTR name) {
    return LoadCursorW(instance, name);
}
// A monochrome cursor from AND and XOR masks (rows of ((width + 15) / 16) * 2 bytes): AND 0 /
// XOR 0 black, 0/1 white, 1/0 transparent, 1/1 inverted.
HCURSOR CreateCursor(HINSTANCE instance, int hot_x, int hot_y, int width, int height, const void* and_mask,
                     const void* xor_mask);
BOOL DestroyCursor(HCURSOR cursor);
// Sets the cursor shape (null hides it); answers the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The display counter: the cursor shows while it is 0 or more. Answers the new value.
int ShowCursor(BOOL show);
BOOL GetCursorInfo(CURSORINFO* info);
BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);

// ---- Caret (recorded only) -------------------------------------------------------------------

BOOL CreateCaret(HWND window, HANDLE bitmap, int width, int height);
BOOL DestroyCaret();
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT point);
BOOL ShowCaret(HWND window);
BOOL HideCaret(HWND window);
BOOL SetCaretBlinkTime(UINT ms);
UINT GetCaretBlinkTime();

// ---- Clipboard -----------------------------------------------------------------------------

// CF_TEXT and CF_OEMTEXT are windows-1251, CF_UNICODETEXT is wide text (WCHAR), CF_LOCALE a
// DWORD; each text form is made from the others when asked for. The system clipboard (UTF-8)
// is read on opening and written on closing after a change.
BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// The clipboard takes the memory (null with the last error when not open or not a live handle).
HGLOBAL SetClipboardData(UINT format, HGLOBAL data);
// The memory stays the clipboard's; null when not open or the format is absent.
HGLOBAL GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);
// Answers null on success, the handle when it is not a live one (ERROR_INVALID_HANDLE).
HGLOBAL GlobalFree(HGLOBAL memory);

// ---- A window larger than its picture ------------------------------------------------------

namespace platform {

// Shows a top-level window's frames `scale` times as large as its client area and lets the user
// resize it: its native window becomes `scale` times the client area (same client origin) and
// resizable, no smaller than the client area. Every frame is shown scaled by the nearest pixel to
// the largest size with the client's aspect that fits, centred, with black bars around it, and
// pointer input over it is mapped back to client coordinates (a point on a bar lies outside the
// client area). The program keeps seeing its client area: GetClientRect, its messages, the frames
// it presents and the cursor position keep the client's size, and a resize by the user sends no
// WM_SIZE (the window is painted again). FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that
// is not a top-level one, ERROR_INVALID_PARAMETER for a scale below 1.
BOOL set_window_scale(HWND window, int scale);

// The program's icon, shown by the desktop for every top-level window (its title bar, the task
// switcher), those made before the call included: `width` x `height` pixels 0xAARRGGBB, rows top
// to bottom, copied. FALSE with ERROR_INVALID_PARAMETER, and the icon unchanged, for no pixels or
// a side outside 1 ... 256.
BOOL set_window_icon(int width, int height, const std::uint32_t* argb);

}  // namespace platform

// ---- Waiting for the pointer to move ----------------------------------------------------------

namespace platform {

// Waits (any thread) until the cursor position GetCursorPos answers differs from `seen`, at most
// `ms` milliseconds, or until wake_cursor_waiters; answers whether it differs. The position
// changes when the message pump sees the pointer move (or SetCursorPos moves it), so a thread
// that follows the pointer sleeps while it stands still.
bool wait_for_cursor_move(POINT seen, DWORD ms);
// Ends every wait_for_cursor_move at once (a waiter that must stop or look again).
void wake_cursor_waiters();

}  // namespace platform

// ---- Files dropped from the desktop ----------------------------------------------------------

namespace platform {

// Called from the message pump (on the thread that runs the windows) once per drop, with the
// window, the pointer's client position and the files' paths (UTF-8) in the order they came.
// Without a handler drops are ignored.
using FileDropHandler = std::function<void(HWND window, POINT client, const std::vector<std::string>& files)>;
void set_file_drop_handler(FileDropHandler handler);

}  // namespace platform
