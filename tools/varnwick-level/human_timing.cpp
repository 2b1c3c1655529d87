#include "tools/varnwick-level/human_timing.h"

#include <algorithm>
#include <cmath>
#include <cwctype>

#include "base/foundation/exception.h"

namespace ostra::varnwick::tools {

namespace {

// Reading times follow a slow, a steady and a practised reader of short shop orders; the hover
// and recognition figures say how well each knows the goods by sight. Every kind of player
// moves the pointer by the same law. The first-time player is the novice who still looks the
// level over before each thing it does: a person playing the first four days in a game window at
// his own pace, looking at the screen before each click, let 6 to 8 s of game time pass per look.
// The player takes that whole span as its look and only then the reaction of the click, so that
// it is never quicker than that person.
const HumanProfile kHumanProfiles[] = {
    {.name = "first-time",
     .reaction = 1.5f,
     .reaction_spread = 0.25f,
     .look = 7.0f,
     .look_spread = 1.0f / 7.0f,
     .fitts_a = 0.2f,
     .fitts_b = 0.15f,
     .read_fixed = 1.0f,
     .read_per_word = 0.4f,
     .hover = 0.8f,
     .recognise = 0.2f,
     .miss = 0.08f},
    {.name = "novice",
     .reaction = 1.5f,
     .reaction_spread = 0.25f,
     .fitts_a = 0.2f,
     .fitts_b = 0.15f,
     .read_fixed = 1.0f,
     .read_per_word = 0.4f,
     .hover = 0.8f,
     .recognise = 0.2f,
     .miss = 0.08f},
    {.name = "casual",
     .reaction = 0.8f,
     .reaction_spread = 0.25f,
     .fitts_a = 0.2f,
     .fitts_b = 0.15f,
     .read_fixed = 0.6f,
     .read_per_word = 0.3f,
     .hover = 0.5f,
     .recognise = 0.5f,
     .miss = 0.05f},
    {.name = "expert",
     .reaction = 0.3f,
     .reaction_spread = 0.25f,
     .fitts_a = 0.2f,
     .fitts_b = 0.15f,
     .read_fixed = 0.3f,
     .read_per_word = 0.2f,
     .hover = 0.3f,
     .recognise = 0.9f,
     .miss = 0.02f},
};

}  // namespace

HumanProfile human_profile(const std::string& name) {
    for (const HumanProfile& profile : kHumanProfiles)
        if (profile.name == name)
            return profile;
    std::string known;
    for (const std::string& each : human_profile_names())
        known += (known.empty() ? "" : ", ") + each;
    OSTRA_THROW_RUNTIME("Unknown player profile: '" + name + "' (known: " + known + ")");
}

const std::vector<std::string>& human_profile_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const HumanProfile& profile : kHumanProfiles)
            all.push_back(profile.name);
        return all;
    }();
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

unsigned word_count(const std::wstring& text) {
    unsigned words = 0;
    bool inside = false;
    for (const wchar_t c : text) {
        const bool space = std::iswspace(static_cast<wint_t>(c)) != 0;
        if (!space && !inside)
            ++words;
        inside = !space;
    }
    return words;
}

}  // namespace ostra::varnwick::tools
