#include "game/desktop/human_timing.h"

#include <algorithm>
#include <cmath>

#include "base/foundation/exception.h"

namespace ostra::varnwick::gui {

namespace {

// Reading times follow a slow, a steady and a practised reader of short shop orders; the
// hover and recognition figures say how well each knows the goods by sight.
HumanProfile make(const char* name, float reaction, float read_fixed, float read_per_word, float hover,
                  float recognise, float miss) {
    HumanProfile profile;
    profile.name = name;
    profile.reaction = reaction;
    profile.read_fixed = read_fixed;
    profile.read_per_word = read_per_word;
    profile.hover = hover;
    profile.recognise = recognise;
    profile.miss = miss;
    return profile;
}

}  // namespace

HumanProfile human_profile(const std::string& name) {
    if (name == "novice")
        return make("novice", 1.5f, 1.0f, 0.4f, 0.8f, 0.2f, 0.08f);
    if (name == "casual")
        return make("casual", 0.8f, 0.6f, 0.3f, 0.5f, 0.5f, 0.05f);
    if (name == "expert")
        return make("expert", 0.3f, 0.3f, 0.2f, 0.3f, 0.9f, 0.02f);
    OSTRA_THROW_RUNTIME("Unknown player profile: '" + name + "' (novice, casual or expert)");
}

const std::vector<std::string>& human_profile_names() {
    static const std::vector<std::string> names{"novice", "casual", "expert"};
    return names;
}

float pointer_travel_seconds(const HumanProfile& profile, float distance, float width) {
    const float d = std::max(distance, 0.0f);
    const float w = std::max(width, 1.0f);
    return profile.fitts_a + profile.fitts_b * std::log2(1.0f + d / w);
}

float reading_seconds(const HumanProfile& profile, unsigned words) {
    return profile.read_fixed + profile.read_per_word * static_cast<float>(words);
}

}  // namespace ostra::varnwick::gui
