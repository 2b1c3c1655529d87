// The sound helpers' process-wide tables, for tests.
#pragma once

#include <string>

namespace ostra::lark::detail {

// Forgets every reference count, failed name and handle and restarts the handle and music
// counters (the sounds themselves stay with the sound manager).
void reset_sound_tables();
// The reference count of an id (0 when it has none).
int sound_reference_count(int id);
bool is_failed_sound_name(const std::string& normalizedName);
// Writes the placeholder WAV for a normalised name; false when it is refused or not written.
bool write_placeholder_sound(const std::string& normalizedName);
// The variant index for a draw r of 0..32767 among n candidates: uniform below n.
int variant_index(int r, int n);

}  // namespace ostra::lark::detail
