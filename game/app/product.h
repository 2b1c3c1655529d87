// The game's identity as the application layer and the patch check know it: the company and
// product names (the per-user folders and the registry key are built on them), the version the
// main menu shows, the configuration's name, the game's per-user folders' name and the patch list
// asked for when the common skin names none.
#pragma once

namespace ostra::varnwick {

inline constexpr char kCompanyName[] = "Ostravel42";
inline constexpr char kProductName[] = "Varnwick";
inline constexpr char kProductVersion[] = "1.019";
inline constexpr char kConfigName[] = "Varnwick";
// The game's own folder in the per-user configuration folder (the user configuration, the registry
// values) and in the per-user state folder (the logs).
inline constexpr char kUserFolderName[] = "varnwick";
// The patch list asked for when the common skin names none at "root/common/patches_url".
inline constexpr char kPatchListAddress[] = "https://patches.varnwick.example/patches.xml";

}  // namespace ostra::varnwick
