// varnwick-asset-load: loads the engine's assets of a game-data folder through the engine's own
// readers: the "Common" group of "data/resources.xml" (pictures through the image codecs, sounds
// through the sound manager's loader chain, fonts through the font loaders) and the music tracks
// through the music back-end.
//
//     varnwick-asset-load [--pak PAK] [FOLDER]
//
// FOLDER is the one that holds "data/" (the working folder when omitted). With --pak the pack is
// mounted first, every file under "data/" must be in it and read the same bytes through the
// pack-aware file functions as from the loose folder, and the loading then reads from the pack.
// The program prints what it loaded and fails (exit status 1) when the description does not
// read, a resource of the group does not load, a loaded sound is empty or a music track is
// refused.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/Font.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/graphics/font/FontHost.h"
#include "engine/resources/ResourceHooks.h"
#include "engine/resources/ResourceManager.h"
#include "engine/resources/SharedResources.h"
#include "engine/resources/media/BassMusicInterface.h"
#include "engine/resources/media/DSoundManager.h"
#include "engine/resources/pak/PakInterface.h"
#include "resources/group_resource_manager.h"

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
        Lark::ResourceManager resources(&host);
        if (!resources.ParseResourcesFile("data/resources.xml")) {
            problem("data/resources.xml: " + resources.GetErrorText());
        } else if (!resources.LoadGroup("Common")) {
            problem("group Common: " + resources.GetErrorText());
        } else {
            std::printf("group Common: %d resources loaded\n", resources.CountGroupResources("Common"));
        }
        for (const char* id : {"data/images/loading/background", "data/images/ui/button"}) {
            const auto image = resources.FindImage(id);
            if (!image || image->mWidth <= 0 || image->mHeight <= 0)
                problem(std::string(id) + ": no picture");
            else
                std::printf("%s: %dx%d\n", id, image->mWidth, image->mHeight);
        }
        for (const char* id : {"data/fonts/caption", "data/fonts/body", "data/fonts/system"}) {
            const auto font = resources.FindFont(id);
            if (!font || font->GetHeight() <= 0)
                problem(std::string(id) + ": no font");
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
    }
    Lark::SetFontHost(nullptr);
    Lark::SetSharedResourceManager(nullptr);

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
