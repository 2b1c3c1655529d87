// varnwick-asset-load: loads the engine's assets of a game-data folder through the engine's own
// readers: the "Loading" and "Common" groups of "data/resources.xml" (pictures through the image
// codecs, sounds through the sound manager's loader chain, fonts through the font loaders), the
// music tracks through the music back-end, the logo video through the video images (Theora, and
// VP8 with its alpha companion), every ".a3d" animation with its textures and every "_anim.dat" frame table
// through the animation library, and the two skins through the skin reader, which must find
// every picture a skin names by its path and every font by its id, and every particle effect's
// definition through the particle reader; then it builds the framework's lists and image and
// check buttons over the language skin where the skins and resources have them and plays them
// through their states (a list longer than its view, a button under the pointer and pressed),
// which must find every picture they ask for.
//
//     varnwick-asset-load [--pak PAK] [FOLDER]
//
// FOLDER is the one that holds "data/" (the working folder when omitted). With --pak the pack is
// mounted first, every file under "data/" must be in it and read the same bytes through the
// pack-aware file functions as from the loose folder, and the loading then reads from the pack.
// The program prints what it loaded and fails (exit status 1) when the description does not
// read, a resource of the group does not load, a loaded sound is empty, a music track is refused,
// a video, animation or frame table does not load or shows the wrong thing, a skin names a
// picture or font that is not there, or a control asks for a picture the skins do not have.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/pak/PakInterface.h"
#include "base/properties/property_manager_selecter.h"
#include "base/resources/group_resource_manager.h"
#include "engine/font/FontHost.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/media/BassMusicInterface.h"
#include "engine/media/DSoundManager.h"
#include "engine/media/VideoImage.h"
#include "engine/resources/ResourceHooks.h"
#include "engine/resources/ResourceManager.h"
#include "engine/resources/SharedResources.h"
#include "framework/a3d/animation.h"
#include "framework/a3d/animation_data.h"
#include "framework/a3d/loader.h"
#include "framework/a3d/material.h"
#include "framework/a3d/object.h"
#include "framework/gui/buttons.h"
#include "framework/gui/list_box.h"
#include "framework/gui/particles.h"
#include "framework/gui/skin.h"

namespace {

int problems = 0;

void problem(const std::string& text) {
    std::printf("problem: %s\n", text.c_str());
    ++problems;
}

// The resource manager's sound host over the engine's sound manager.
class SoundHost : public Lark::ResourceSoundHost {
public:
    explicit SoundHost(Lark::DSoundManager& sounds) : sounds_(sounds) {}
    int GetFreeSoundId() override { return sounds_.GetFreeSoundId(); }
    bool LoadSoundFileAt(int id, const std::string& path) override {
        return sounds_.LoadSoundFileAt(id, path);
    }
    void SetBaseVolume(int id, double volume) override { sounds_.SetBaseVolume(id, volume); }
    void SetBasePan(int id, int pan) override { sounds_.SetBasePan(id, pan); }
    void ReleaseSound(int id) override { sounds_.ReleaseSound(id); }

private:
    Lark::DSoundManager& sounds_;
};

// The application's font host, reduced to what image fonts need: layer images as shared images,
// descriptor errors counted as problems.
class FontHost : public Lark::FontHost {
public:
    boost::shared_ptr<Lark::MemoryImage> GetImage(const std::string& path) override {
        return Lark::GetSharedImage(path);
    }
    void ShowErrorMessage(const std::string& text) override { problem(text); }
};

// The engine has no window here; the sound and music back-ends only keep the handle.
HWND no_window() {
    return reinterpret_cast<HWND>(0x1);
}

const std::vector<std::string> kMusicTracks = {"data/music/theme.ogg", "data/music/theme.mod"};

std::vector<char> disk_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<char> pak_bytes(const std::string& path) {
    std::vector<char> bytes;
    packlib::PakFile* file = packlib::pak_fopen(path.c_str(), "rb");
    if (!file)
        return bytes;
    char buffer[65536];
    for (std::size_t n; (n = packlib::pak_fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    packlib::pak_fclose(file);
    return bytes;
}

// Every loose file under data/ is in the pack and reads the same from it.
void compare_with_pack(packlib::PakInterfaceBase& pak) {
    int compared = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data")) {
        if (!entry.is_regular_file())
            continue;
        const std::string path = entry.path().generic_string();
        if (!pak.Contains(path.c_str()))
            problem(path + ": not in the pack");
        else if (pak_bytes(path) != disk_bytes(entry.path()))
            problem(path + ": the pack holds other bytes than the folder");
        else
            ++compared;
    }
    std::printf("%d files read the same from the pack\n", compared);
}

// ---- Videos -----------------------------------------------------------------------------------

const std::string kLogo = "data/videos/logo";

int alpha_at(Lark::MemoryImage& image, int x, int y) {
    return static_cast<int>(image.GetBits()[y * image.mWidth + x] >> 24);
}

// The VP8 video with its "_" alpha companion: the window's corners are clear, its middle solid.
void check_vp8_logo() {
    const std::string path = kLogo + ".ivf";
    try {
        Lark::VP8VideoImage video;
        video.OpenVideo(path);
        if (video.mWidth != 160 || video.mHeight != 96 || std::abs(video.GetDuration() - 2.0f) > 0.01f) {
            problem(path + ": " + std::to_string(video.mWidth) + "x" + std::to_string(video.mHeight) + ", " +
                    std::to_string(video.GetDuration()) + " s, not 160x96 and 2 s");
            return;
        }
        video.SetClock(1.0f);
        const std::uint32_t middle = video.GetBits()[48 * 160 + 80];
        if (video.GetFramesDecoded() < 12 || alpha_at(video, 0, 0) > 16 || alpha_at(video, 80, 48) < 240 ||
            (middle & 0xFFFFFF) == 0xFFFFFF)
            problem(path + ": at 1 s, frame " + std::to_string(video.GetFramesDecoded()) + " has alpha " +
                    std::to_string(alpha_at(video, 0, 0)) + " in the corner and " +
                    std::to_string(alpha_at(video, 80, 48)) + " in the middle, colour " +
                    std::to_string(middle & 0xFFFFFF) + "; not the frame and alpha drawn");
        std::printf("%s: frame %d at 1 s, alpha from its companion\n", path.c_str(),
                    video.GetFramesDecoded());
        video.SetClock(video.GetDuration() + 1.0f);
        if (video.GetPlayMode() != Lark::VideoImage::kStopped || video.GetFramesDecoded() != 24)
            problem(path + ": playing once does not end after its 24 frames");
    } catch (const std::exception& e) {
        problem(path + ": " + e.what());
    }
}

// The Theora video: the kit decodes on its worker thread; the image shows a frame once half the
// kit's queue is ready, which takes a moment of real time.
void check_theora_logo() {
    const std::string path = kLogo + ".ogv";
    try {
        Lark::TheoraVideoImage video;
        video.OpenVideo(path);
        if (!video.IsOpen() || video.mWidth != 160 || video.mHeight != 96 ||
            std::abs(video.GetDuration() - 2.0f) > 0.01f) {
            problem(path + ": the Theora kit does not open it as a 160x96 video of 2 s");
            return;
        }
        float clock = 0.0f;
        bool shown = false;
        for (int i = 0; i < 500 && !shown; ++i) {
            clock += 0.001f;
            video.SetClock(clock);
            shown = (video.GetBits()[48 * 160 + 80] >> 24) == 0xFF;
            if (!shown)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!shown)
            problem(path + ": no frame decoded within 5 s");
        else
            std::printf("%s: %.2f s, frames shown\n", path.c_str(), static_cast<double>(video.GetDuration()));
    } catch (const std::exception& e) {
        problem(path + ": " + e.what());
    }
}

// ---- Animations and frame tables ------------------------------------------------------------

class SharedImageLoader : public ostra::lark::a3d::AnimationLoaderBase {
public:
    boost::shared_ptr<Lark::Image> load_image(const std::string& path) override {
        return Lark::GetSharedImage(path);
    }
};

// A video texture of an animation, played through the media layer's video images.
class MapVideo : public ostra::lark::a3d::MapVideo {
public:
    explicit MapVideo(boost::shared_ptr<Lark::VideoImage> image) : image_(std::move(image)) {}
    void set_time(float seconds) override { image_->SetClock(seconds); }
    float duration() const override { return image_->GetDuration(); }

private:
    boost::shared_ptr<Lark::VideoImage> image_;
};

ostra::lark::a3d::OpenedVideo open_video(const std::string& path, bool looping, bool alpha_mask) {
    boost::shared_ptr<Lark::VideoImage> image;
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".ogv") == 0)
        image.reset(new Lark::TheoraVideoImage());
    else
        image.reset(new Lark::VP8VideoImage());
    image->SetPlayMode(looping ? Lark::VideoImage::kLoop : Lark::VideoImage::kPlayOnce);
    image->SetAlphaMask(alpha_mask);
    try {
        image->OpenVideo(path);
    } catch (const std::exception& e) {
        problem(path + ": " + e.what());
        return {};
    }
    return {image, std::make_shared<MapVideo>(image)};
}

std::vector<std::string> files_ending(const std::string& ending) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator("data")) {
        const std::string path = entry.path().generic_string();
        if (entry.is_regular_file() && path.size() > ending.size() &&
            path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
            out.push_back(path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every animation reads to its end and every object's texture (a picture or a video beside the
// animation) loads.
void check_animations() {
    ostra::lark::a3d::set_video_opener(open_video);
    SharedImageLoader loader;
    for (const std::string& path : files_ending(".a3d")) {
        try {
            ostra::lark::a3d::Animation animation;
            bool complete = false;
            if (!ostra::lark::a3d::load_animation(animation, path, -1, loader, complete) || !complete) {
                problem(path + ": the animation does not read to its end");
                continue;
            }
            if (animation.objects.empty())
                problem(path + ": no objects");
            int videos = 0;
            for (const auto& object : animation.objects) {
                const auto& map = object->material.map;
                if (!map.image)
                    problem(path + ": object " + object->name + ": texture " + map.name +
                            " not found beside it");
                videos += map.video ? 1 : 0;
            }
            std::printf("%s: %zu object(s), %d video texture(s), %.2f s\n", path.c_str(),
                        animation.objects.size(), videos, static_cast<double>(animation.play_time()));
        } catch (const std::exception& e) {
            problem(path + ": " + e.what());
        }
    }
    ostra::lark::a3d::set_video_opener(nullptr);
}

// Every frame table reads and cuts its frames from inside the sheet beside it.
void check_frame_tables() {
    for (const std::string& path : files_ending("_anim.dat")) {
        ostra::lark::AnimationOptimizedData table;
        if (!table.load(path)) {
            problem(path + ": the frame table does not read");
            continue;
        }
        const std::string sheet_path = path.substr(0, path.size() - std::string("_anim.dat").size()) + ".png";
        const auto sheet = Lark::GetSharedImage(sheet_path);
        if (!sheet) {
            problem(path + ": no sheet " + sheet_path);
            continue;
        }
        const auto [width, height] = table.frame_size();
        if (table.frame_count() <= 0 || width <= 0 || height <= 0)
            problem(path + ": no frames");
        for (int n = 0; n < table.frame_count(); ++n) {
            const ostra::lark::SpriteFrame& f = table.frame(n);
            if (f.left < 0 || f.top < 0 || f.right <= f.left || f.bottom <= f.top ||
                f.right > sheet->mWidth || f.bottom > sheet->mHeight || f.offset_x < 0 || f.offset_y < 0 ||
                f.offset_x + f.right - f.left > width || f.offset_y + f.bottom - f.top > height)
                problem(path + ": frame " + std::to_string(n) + " lies outside its sheet or its frame");
        }
        std::printf("%s: %d frames of %dx%d\n", path.c_str(), table.frame_count(), width, height);
    }
}

// ---- Skins ----------------------------------------------------------------------------------

// Through the skin reader: an element P with a "path" gives its picture by that path and as the
// Image resource P; a font element P + "/font" gives its font by its "id" and as the Font
// resource P + "/font"; a particle effect's "psi" names a definition the particle reader takes.
// What to say of a font resource that gave no usable font: its id and the descriptor it was to
// come from, which is missing, empty or cut short.
std::string no_font(const Lark::ResourceManager& resources, const std::string& id) {
    const Lark::ResourceManager::FontRes* res = resources.GetFontRes(id);
    return id + ": no font" + (res ? " from " + res->mPath : std::string(" (no such font resource)"));
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void check_skin(bool common, const std::string& file, Lark::ResourceManager& resources) {
    ostra::lark::Skin skin(common, file, &resources);
    if (skin.attributes().empty()) {
        problem(file + ": the skin reader finds nothing in it");
        return;
    }
    int pictures = 0, fonts = 0;
    for (const auto& entry : skin.attributes()) {
        const std::string& key = entry.first;
        try {
            if (ends_with(key, "/font/@id")) {
                const std::string element = key.substr(0, key.size() - std::string("/@id").size());
                if (!skin.font_at_path(element))
                    problem(file + ": " + element + ": " +
                            no_font(resources, skin.attribute(element, "id", "")));
                skin.font(element);  // throws without the resource
                ++fonts;
            } else if (ends_with(key, "/@psi")) {
                const std::string element = key.substr(0, key.size() - std::string("/@psi").size());
                ostra::lark::ParticleEmitterInfo info;
                const std::string definition =
                    ostra::lark::Skin::data_folder() + skin.attribute(element, "psi", "");
                if (!ostra::lark::read_particle_definition(definition, info) || info.emission <= 0)
                    problem(file + ": " + element + ": the particle definition " + definition +
                            " does not read or emits nothing");
            } else if (ends_with(key, "/@path") && key.rfind("root/game/sounds/", 0) == 0) {
                // The level's sounds, played by their path: the generator's checker finds them.
            } else if (ends_with(key, "/@path") && entry.second.find(L'%') != std::wstring::npos) {
                // A family of pictures the screen completes ("%upgrade-number%"): no resource of
                // its own; the generator's checker finds its members.
            } else if (ends_with(key, "/@path") && key.rfind("root/game/sounds/", 0) == 0) {
                // The sound the game plays for an event: a file the sound manager loads, no
                // picture; the generator's checker finds the file.
            } else if (ends_with(key, "/@path")) {
                const std::string element = key.substr(0, key.size() - std::string("/@path").size());
                // A path with placeholders ("%shop_id%", "%subject-kind%") is a pattern the game
                // fills in and loads by file: the content checker expands it.
                if (skin.attribute(element, "path", "").find('%') != std::string::npos)
                    continue;
                if (!skin.optional_image_from_path_attribute(element, ostra::Substitutions()))
                    problem(file + ": " + element + ": no picture at " + skin.path(element));
                skin.image(element);  // throws without the resource
                ++pictures;
            }
        } catch (const std::exception& e) {
            problem(file + ": " + key + ": " + e.what());
        }
    }
    std::printf("%s: %d pictures and %d fonts found\n", file.c_str(), pictures, fonts);
}

// ---- What the controls ask of the skin -------------------------------------------------------

// The resource manager with the ids of its pictures.
class Resources : public Lark::ResourceManager {
public:
    using Lark::ResourceManager::ResourceManager;
    std::vector<std::string> image_ids() const {
        std::vector<std::string> ids;
        for (const auto& entry : mImageMap)
            ids.push_back(entry.first);
        return ids;
    }
};

// A button in each state a player sees it in: at rest, under the pointer, pressed. The states
// are driven through the button's own hooks, so the pictures are the ones the button would draw.
template <class Button>
void check_button_states(const std::string& what, Button& button) {
    // No sound is played here: the generator's checker finds the button sounds.
    button.set_sound_handler([](const std::string&) {});
    const std::pair<const char*, std::function<void()>> states[] = {
        {"at rest", [] {}},
        {"under the pointer", [&button] { button.on_activated(); }},
        {"pressed", [&button] { button.on_selected(); }},
    };
    for (const auto& [state, enter] : states) {
        enter();
        if (!button.drawn_image())
            problem(what + " draws nothing " + state);
    }
}

// Every control the game builds from a skin path is one of the framework's, and each asks the
// language skin for the pictures of its path as the game meets them: a list longer than its
// view builds its scroll bar (the track, the thumb and both arrows in each of their states), an
// image button its picture of each state, a check button those of both of its faces. They are
// built here over the sample skin and played through those states; what they ask for and do not
// find is a picture a player's game would miss. A list is an element with the colour of a
// selected line's text, which only a list reads; a button a path with a picture resource named
// after a button state.
void check_control_pictures(Resources& resources, const std::filesystem::path& scratch) {
    namespace lark = ostra::lark;
    const std::string file = "data/skin_en.xml";
    // The resources are read already: the skin is handed an empty description.
    const std::string none = (scratch / "no-resources.xml").string();
    std::ofstream(none) << "<ResourceManifest/>\n";
    lark::Skin::set_language_skin_file(file.c_str());
    lark::Skin::set_texts_file("data/en.xml");
    lark::Skin::set_resources_file(none.c_str());
    lark::Skin::set_override_resources_file(none.c_str());
    lark::Skin::create_language_skin(&resources);
    const std::string list_colour = "/select_text/@color";
    int lists = 0;
    for (const auto& entry : lark::Skin::language_skin()->attributes()) {
        if (!ends_with(entry.first, list_colour))
            continue;
        const std::string path = entry.first.substr(0, entry.first.size() - list_colour.size());
        ++lists;
        try {
            lark::ListBox list(nullptr, path);
            // The lines a player list holds at most is not bounded: a page and one more line
            // need the bar.
            for (int n = 0; n < 1000 && !list.mScrollbar; ++n)
                list.add_line(L"Player " + std::to_wstring(n));
            if (!list.mScrollbar)
                problem(file + ": " + path + ": a list of 1000 lines shows no scroll bar");
        } catch (const std::exception& e) {
            problem(file + ": " + path + ": a list longer than its view: " + e.what());
        }
    }
    std::set<std::string> push_buttons, check_buttons;
    for (const std::string& id : resources.image_ids()) {
        const std::size_t slash = id.rfind('/');
        if (slash == std::string::npos)
            continue;
        const std::string state = id.substr(slash + 1);
        for (int n = lark::BasicButton::kNormal; n <= lark::BasicButton::kDisabled; ++n) {
            if (state == lark::BasicButton::state_name(n))
                push_buttons.insert(id.substr(0, slash));
            else if (state == "checked-" + lark::BasicButton::state_name(n))
                check_buttons.insert(id.substr(0, slash));
        }
    }
    for (const std::string& path : check_buttons) {
        push_buttons.erase(path);
        for (const bool checked : {false, true}) {
            lark::ImageCheckButton button(nullptr, path);
            button.set_checked(checked);
            check_button_states(path + (checked ? ": the check button, checked," : ": the check button"),
                                button);
        }
    }
    for (const std::string& path : push_buttons) {
        lark::ImagePushButton button;
        button.load_images(path);
        check_button_states(path + ": the image button", button);
    }
    lark::Skin::destroy_language_skin();
    std::printf("%d lists, %zu image buttons and %zu check buttons built from the skins\n", lists,
                push_buttons.size(), check_buttons.size());
}

void check_skins(Resources& resources, const std::filesystem::path& scratch) {
    namespace lark = ostra::lark;
    lark::set_property_manager_selecter(
        boost::shared_ptr<lark::PropertyManagerSelecter>(new lark::PropertyManagerSelecter()));
    lark::property_manager_selecter()->register_property_manager(lark::kCommonPropertyManagerId,
                                                                 (scratch / "properties.xml").string());
    lark::property_manager_selecter()->register_property_manager(lark::kLangPropertyManagerId,
                                                                 (scratch / "properties_en.xml").string());
    lark::SkinImageSource source;
    source.image_by_path = [](const std::string& path) -> boost::shared_ptr<Lark::Image> {
        return Lark::GetSharedImage(path);
    };
    lark::set_skin_image_source(source);
    lark::Skin::set_data_folder("data/");
    check_skin(true, "data/common_skin.xml", resources);
    check_skin(false, "data/skin_en.xml", resources);
    check_control_pictures(resources, scratch);
    lark::set_skin_image_source({});
    lark::set_property_manager_selecter(nullptr);
}

void load_all(const std::filesystem::path& scratch) {
    ostra::resources::GroupResourceManager shared;
    shared.set_worker_count(0);
    Lark::RegisterResourceLoaders(shared);
    shared.start((scratch / "grm.dat").string(), "", 0);
    Lark::SetSharedResourceManager(&shared);
    FontHost fonts;
    Lark::SetFontHost(&fonts);

    Lark::DSoundManager sounds(no_window(), false);
    sounds.SetCacheFolder((scratch / "cache").string());
    SoundHost host(sounds);
    {
        Resources resources(&host);
        if (!resources.ParseResourcesFile("data/resources.xml")) {
            problem("data/resources.xml: " + resources.GetErrorText());
        } else {
            // The loading screen's own group first, as the game loads them.
            for (const char* group : {"Loading", "Common"}) {
                if (!resources.LoadGroup(group))
                    problem(std::string("group ") + group + ": " + resources.GetErrorText());
                else
                    std::printf("group %s: %d resources loaded\n", group,
                                resources.CountGroupResources(group));
            }
        }
        for (const char* id : {"root/loading/background", "root/common/button"}) {
            const auto image = resources.FindImage(id);
            if (!image || image->mWidth <= 0 || image->mHeight <= 0)
                problem(std::string(id) + ": no picture");
            else
                std::printf("%s: %dx%d\n", id, image->mWidth, image->mHeight);
        }
        for (const char* id :
             {"root/common/caption/font", "message-box-font", "root/common/system_text/font"}) {
            const auto font = resources.FindFont(id);
            if (!font || font->GetHeight() <= 0)
                problem(no_font(resources, id));
            else
                std::printf("%s: %d pixels high\n", id, font->GetHeight());
        }
        for (const char* id : {"data/sounds/buttons/simple_button_selected", "data/sounds/ui/coin"}) {
            const int sound = resources.FindSound(id);
            if (sound < 0 || sounds.GetSoundBytes(sound) == 0)
                problem(std::string(id) + ": no sound");
            else
                std::printf("%s: %u bytes\n", id, sounds.GetSoundBytes(sound));
        }
        check_skins(resources, scratch);
        check_frame_tables();
        check_animations();
    }
    Lark::SetFontHost(nullptr);
    Lark::SetSharedResourceManager(nullptr);
    check_vp8_logo();
    check_theora_logo();

    Lark::BassMusicInterface music(no_window());
    int id = 0;
    for (const std::string& track : kMusicTracks) {
        if (!music.LoadTrack(id++, track))
            problem(track + ": the music back-end refuses it");
        else
            std::printf("%s: loaded\n", track.c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string pack;
    int first = 1;
    if (argc > 2 && std::string(argv[1]) == "--pak") {
        pack = std::filesystem::absolute(argv[2]).string();
        first = 3;
    }
    if (argc - first > 1) {
        std::fprintf(stderr, "usage: varnwick-asset-load [--pak PAK] [FOLDER]\n");
        return 2;
    }
    if (argc - first == 1 && chdir(argv[first]) != 0) {
        std::fprintf(stderr, "%s: cannot enter the folder\n", argv[first]);
        return 2;
    }
    std::unique_ptr<packlib::PakInterface> own;
    if (!pack.empty()) {
        auto* pak = dynamic_cast<packlib::PakInterface*>(packlib::shared_pak_interface());
        if (!pak) {
            own = std::make_unique<packlib::PakInterface>();
            pak = own.get();
        }
        if (!pak->MountPak(pack)) {
            std::fprintf(stderr, "%s: cannot be mounted\n", pack.c_str());
            return 1;
        }
        compare_with_pack(*pak);
    }
    std::error_code error;
    const auto scratch = std::filesystem::temp_directory_path() /
                         ("varnwick-asset-load-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(scratch, error);
    load_all(scratch);
    std::filesystem::remove_all(scratch, error);
    std::printf("%d problem(s)\n", problems);
    return problems == 0 ? 0 : 1;
}
