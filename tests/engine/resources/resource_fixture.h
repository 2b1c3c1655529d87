// The fixture of the resource tests: a temporary folder, a group resource manager with the image
// and font loaders installed as the shared registry, and a fake sound manager.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/resources/group_resource_manager.h"
#include "engine/resources/ImageLinkCache.h"
#include "engine/resources/ResourceHooks.h"
#include "engine/resources/SharedResources.h"
#include "image_files.h"
#include "tests/support/temp_folder.h"

namespace resources_test {

class FakeSounds : public Lark::ResourceSoundHost {
public:
    int GetFreeSoundId() override { return next_id < limit ? next_id++ : -1; }
    bool LoadSoundFileAt(int id, const std::string& path) override {
        loaded[id] = path;
        return !path.empty() && path.find("broken") == std::string::npos;
    }
    void SetBaseVolume(int id, double volume) override { volumes[id] = volume; }
    void SetBasePan(int id, int pan) override { pans[id] = pan; }
    void ReleaseSound(int id) override { released.push_back(id); }

    int next_id = 0;
    int limit = 100;
    std::map<int, std::string> loaded;
    std::map<int, double> volumes;
    std::map<int, int> pans;
    std::vector<int> released;
};

class ResourceTest : public ::testing::Test {
protected:
    ResourceTest() : folder_("varnwick-resources") {
        grm_.set_worker_count(0);
        Lark::RegisterResourceLoaders(grm_);
        grm_.start(folder_ / "grm.dat", "", 0);
        Lark::SetSharedResourceManager(&grm_);
    }
    ~ResourceTest() override {
        Lark::SetSharedResourceManager(nullptr);
        Lark::SetPurgeLoadedImages(true);
        Lark::ImageLinkCache::Instance().ClearAll();
    }

    std::string path(const std::string& name) const { return folder_ / name; }
    // Writes a PNG of one colour (or the given pixels) below the folder; its path.
    std::string png(const std::string& name, int width, int height, std::uint32_t color) {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        EXPECT_TRUE(image_files::write_png(
            path(name), width, height, image_files::Pixels(static_cast<std::size_t>(width) * height, color)));
        return path(name);
    }
    std::string png(const std::string& name, int width, int height, const image_files::Pixels& pixels) {
        std::filesystem::create_directories(std::filesystem::path(path(name)).parent_path());
        EXPECT_TRUE(image_files::write_png(path(name), width, height, pixels));
        return path(name);
    }
    // Moves a file's write time forward, so that a rewrite within one clock tick still counts.
    void touch_later(const std::string& name, int seconds) {
        const auto file = std::filesystem::path(path(name));
        std::filesystem::last_write_time(
            file, std::filesystem::last_write_time(file) + std::chrono::seconds(seconds));
    }

    test_support::TempFolder folder_;
    ostra::resources::GroupResourceManager grm_;
    FakeSounds sounds_;
};

}  // namespace resources_test
