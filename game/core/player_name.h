// A player's name between the text the player types and sees (wide, one code point a character)
// and the narrow text the profiles, the profiles file and the user configuration's last player
// keep. The narrow form is the system code page (windows-1251) wherever it can hold the name, so
// the names of earlier versions read unchanged and a name the code page holds is stored as
// before; a character it lacks ("ü", "Ż", "😀") is kept as a decimal character reference
// ("&#379;"), never as "?". Two different names never share a narrow form, so the profiles can
// go on comparing names byte for byte.
//
//     const std::string stored = core::stored_player_name(L"J\u00fcrgen");   // "J&#252;rgen"
//     core::shown_player_name(stored);                                        // L"J\u00fcrgen"
//
// Pure functions, any thread.
#pragma once

#include <string>
#include <string_view>

namespace ostra::varnwick::core {

// The narrow form of a name: each character the code page holds as its byte, any other as "&#N;"
// (N its code point in decimal); an "&" that would read as the start of such a reference is
// written "&#38;". A UTF-16 surrogate pair in the wide text counts as the one character it
// stands for.
std::string stored_player_name(std::wstring_view name);

// The name a narrow form stands for: the code page's bytes and the references "&#N;" of a code
// point decoded; any other "&" is a character of the name.
std::wstring shown_player_name(std::string_view stored);

}  // namespace ostra::varnwick::core
