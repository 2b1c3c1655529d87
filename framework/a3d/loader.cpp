/*
 * Loads an animation record through the pak layer, then its textures, its optional sound list and
 * the sound files for each entry of that list. The overloads all end in the one that reports
 * completeness; the others supply a default loader, a fresh animation or a discarded flag. The
 * order matters, because the sound files are looked up by the names the animation holds once the
 * sound list has been read.
 */
#include "framework/a3d/loader.h"

#include <cctype>

#include "base/foundation/path.h"
#include "base/pak/PakIFStream.h"
#include "base/pak/PakInterface.h"
#include "framework/a3d/animation.h"

namespace ostra::lark::a3d {

namespace {

// Sound files are looked for with these extensions, in this order.
constexpr const char* kSoundExtensions[] = {".wav", ".ogg", ".mp3", ".au"};

bool any_sound_file(const std::string& base) {
    for (const char* extension : kSoundExtensions)
        if (packlib::pak_file_exists((base + extension).c_str()))
            return true;
    return false;
}

// An id of -1 marks a failed load; such a sound is dropped without a report, so the variants may
// stay empty.
void add_variant(Animation::SoundInfo& info, const std::string& name) {
    LoadedSound sound = sound_service().load(name, true);
    if (sound.id != -1)
        info.variants.push_back(std::make_shared<LoadedSound>(std::move(sound)));
}

}  // namespace

bool load_animation(Animation& animation, const std::string& path, int flags, AnimationLoaderBase& loader) {
    bool complete = false;
    return load_animation(animation, path, flags, loader, complete);
}

bool load_animation(Animation& animation, const std::string& path, int flags, AnimationLoaderBase& loader,
                    bool& complete) {
    // Cleared before anything can fail, so a missing file or an exception from the read leaves it
    // false.
    complete = false;
    if (!packlib::pak_file_exists(path.c_str()))
        return false;
    std::string folder, name;
    {
        PakIFStream in(path.c_str());
        if (!in.is_open())
            return false;
        const SplitPath parts = split_path(path);
        folder = path.substr(parts.folder.first, parts.folder.size());
        name = path.substr(parts.name.first, parts.name.size());
        animation.read(in);
        // Taken right after the record, so later trouble with textures or sounds does not change
        // it.
        complete = static_cast<bool>(in);
        animation.load_textures(folder.empty() ? std::string() : folder + "/", loader, flags);
    }
    {
        PakIFStream sounds((folder + "/" + name + ".snd").c_str());
        if (sounds.is_open())
            animation.read_sounds(sounds);
    }
    for (const auto& info : animation.sounds) {
        std::string lowered = info->name;
        // Only the copy is lowered; the entry's own spelling is still needed for the file paths
        // below.
        for (char& c : lowered)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (lowered.find("loop") != std::string::npos)
            info->fade_in = info->loop = true;
        // Numbers start at 0 and end at the first gap: with step_0.wav, step_1.ogg and step_3.wav,
        // the last is not reached. File existence ends the loop, not the load result, so a step_0
        // that fails to load still lets step_1 be tried.
        for (int n = 0;; ++n) {
            const std::string base = folder + "/" + info->name + "_" + std::to_string(n);
            if (!any_sound_file(base))
                break;
            add_variant(*info, base);
        }
        // Also reached when numbered files exist but none of them loaded.
        if (info->variants.empty())
            add_variant(*info, folder + "/" + info->name);
    }
    return true;
}

bool load_animation(Animation& animation, const std::string& path, int flags) {
    DefaultAnimationLoader loader;
    return load_animation(animation, path, flags, loader);
}

std::shared_ptr<Animation> load_animation(const std::string& path, int flags, AnimationLoaderBase& loader) {
    auto animation = std::make_shared<Animation>();
    if (!load_animation(*animation, path, flags, loader))
        return nullptr;
    return animation;
}

std::shared_ptr<Animation> load_animation(const std::string& path, int flags) {
    DefaultAnimationLoader loader;
    return load_animation(path, flags, loader);
}

}  // namespace ostra::lark::a3d
