#pragma once
// Text: the system code page (windows-1251) and UTF-8 to and from wide text, UTF-16 (the form
// every stored wide string takes; wchar_t holds one code point here), MSVC-style bounded
// formatting and the text of a system error code.

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/types.h"

// Code pages. CP_ACP and CP_THREAD_ACP are windows-1251 here.
inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_OEMCP = 1;
inline constexpr UINT CP_THREAD_ACP = 3;
inline constexpr UINT CP_1251 = 1251;
inline constexpr UINT CP_1252 = 1252;
inline constexpr UINT CP_UTF8 = 65001;
inline constexpr DWORD MB_ERR_INVALID_CHARS = 0x8;
inline constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x400;

// Win32-shaped conversions. A source length of -1 means "up to and including the terminating
// NUL". With a zero capacity they answer the length needed; otherwise the count written, or 0
// with ERROR_INSUFFICIENT_BUFFER when it does not fit (ERROR_INVALID_PARAMETER for an unknown
// code page, ERROR_NO_UNICODE_TRANSLATION for invalid input with MB_ERR_INVALID_CHARS). A wide
// character the code page lacks becomes the default character ("?"), and *used_default is set.
inline constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR source, int source_length, LPWSTR target,
                        int capacity);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR source, int source_length, LPSTR target,
                        int capacity, LPCSTR default_char, BOOL* used_default);

// MSVC-style bounded formatting: writes at most count characters; a terminating NUL only when
// there is room for it; answers the length, or -1 when the text did not fit.
int _vsnprintf(char* buffer, std::size_t count, const char* format, va_list args);
int _snprintf(char* buffer, std::size_t count, const char* format, ...) __attribute__((format(printf, 3, 4)));
int _vsnwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args);
int _snwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, ...);

// Case-insensitive comparisons (ASCII letters folded, as the C runtime does in the "C" locale).
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, std::size_t count);
int _wcsicmp(const wchar_t* a, const wchar_t* b);
int _wcsnicmp(const wchar_t* a, const wchar_t* b, std::size_t count);

namespace platform {

// windows-1251 <-> wide. Every byte has a wide character (the few bytes 1251 leaves undefined
// map to U+0080..U+009F of the same value), so narrow text always survives a round trip; wide
// characters that 1251 lacks become "?".
std::wstring wide_from_cp1251(std::string_view text);
std::string cp1251_from_wide(std::wstring_view text);

// UTF-8 <-> wide. Invalid UTF-8 bytes become U+FFFD.
std::wstring wide_from_utf8(std::string_view text);
std::string utf8_from_wide(std::wstring_view text);
// windows-1251 <-> UTF-8, for names that leave the program (file names on disk, window titles).
std::string utf8_from_cp1251(std::string_view text);
std::string cp1251_from_utf8(std::string_view text);

// UTF-16 <-> wide. Characters above U+FFFF become surrogate pairs and pairs become one
// character again; a lone surrogate is kept as it is in both directions, so nothing is lost.
std::u16string utf16_from_wide(std::wstring_view text);
std::wstring wide_from_utf16(std::u16string_view text);
// UTF-16 code units from raw bytes of either byte order (an odd last byte is ignored), and back.
std::u16string utf16_from_bytes(const void* bytes, std::size_t size, bool big_endian);
std::string bytes_from_utf16(std::u16string_view text, bool big_endian);

// printf into a std::string of any length.
std::string format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* format, va_list args);

// The text of a Win32 error code, without a trailing newline ("Unknown error 1234" for codes
// without one). The texts are English.
std::string system_error_text(DWORD code);

}  // namespace platform
