// Writing ".a3d" files and their ".snd" sound lists, in the newest layout of every record. The
// content tools make the sample game's animations with it; the reader reads back exactly what
// it writes.
//
//     ostra::lark::a3d::save_animation("data/anim/logo.a3d", animation);
#pragma once

#include <string>

namespace ostra::lark::a3d {

class Animation;

// Writes the animation (with the archive header). False, with the file possibly half written,
// when the file cannot be opened or written.
bool save_animation(const std::string& path, const Animation& animation);
// Writes the sound list and the loop flag beside it (with the archive header).
bool save_sound_list(const std::string& path, const Animation& animation);

}  // namespace ostra::lark::a3d
