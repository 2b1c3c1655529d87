// The scene renderers' tests: a temporary folder with a common skin, a language skin and a texts
// file written by the test, images served from memory by path (under the data folder "data/"),
// the content font "plain" under the font id "plain", and the program's generator seeded at 1.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "base/properties/property_manager_selecter.h"
#include "engine/font/FontData.h"
#include "engine/font/ImageFont.h"
#include "engine/graphics/MemoryImage.h"
#include "engine/resources/ResourceManager.h"
#include "framework/gui/lark_property_holder.h"
#include "framework/gui/skin.h"
#include "platform/crt.h"
#include "tests/engine/font/font_fixture.h"
#include "tests/support/golden_png.h"
#include "tests/support/temp_folder.h"

namespace scene_test {

// A resource manager that holds fonts given by the test.
class Fonts : public Lark::ResourceManager {
public:
    void add(const std::string& id, boost::shared_ptr<Lark::Font> font) {
        auto res = std::make_unique<FontRes>();
        res->mId = id;
        res->mFont = std::move(font);
        mFontMap[id] = std::move(res);
    }
};

// An image of one colour (0xAARRGGBB), rows x cols cels; a cel's pixels are tinted by its index
// when `numbered` so that frames can be told apart.
inline boost::shared_ptr<Lark::MemoryImage> solid(int width, int height, std::uint32_t color, int rows = 1,
                                                  int cols = 1) {
    auto image = boost::make_shared<Lark::MemoryImage>();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, color);
    image->SetBits(pixels.data(), width, height);
    image->mNumRows = rows;
    image->mNumCols = cols;
    return image;
}

// Compares a drawing with the folder's golden picture NAME ("golden/NAME"), colours only: the
// software drawing leaves opaque pixels at an alpha of 253 or 254.
inline void expect_golden(const std::string& name, const std::uint32_t* pixels, int width, int height) {
    test_support::expect_golden(std::string(VARNWICK_SOURCE_DIR) + "/tests/game/scene/golden/" + name, pixels,
                                width, height, 0x00FFFFFFu);
}

struct SceneFixture : ::testing::Test {
    test_support::TempFolder folder{"varnwick-scene"};
    std::map<std::string, boost::shared_ptr<Lark::Image>> images;
    Fonts fonts;
    font_test::FakeHost font_host;

    void SetUp() override {
        ASSERT_EQ(::chdir(folder.path("").c_str()), 0);
        fresh_property_managers();
        ostra::lark::set_skin_image_source({[this](const std::string& path) {
                                                const auto found = images.find(path);
                                                return found == images.end()
                                                           ? boost::shared_ptr<Lark::Image>()
                                                           : found->second;
                                            },
                                            {}});
        ostra::lark::Skin::set_data_folder("data/");
        platform::srand(1);
    }
    // Skin values read once are kept as properties, which win over a later file: a test that
    // loads other skins starts from empty managers.
    static void fresh_property_managers() {
        // The managers write their files when they go.
        ostra::lark::set_property_manager_selecter(nullptr);
        std::remove("properties.xml");
        std::remove("properties_en.xml");
        ostra::lark::set_property_manager_selecter(boost::shared_ptr<ostra::lark::PropertyManagerSelecter>(
            new ostra::lark::PropertyManagerSelecter()));
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kCommonPropertyManagerId, "properties.xml");
        ostra::lark::property_manager_selecter()->register_property_manager(
            ostra::lark::kLangPropertyManagerId, "properties_en.xml");
    }
    void TearDown() override {
        ostra::lark::Skin::destroy_common_skin();
        ostra::lark::Skin::destroy_language_skin();
        ostra::lark::set_skin_image_source({});
        ostra::lark::set_property_manager_selecter(nullptr);
        ASSERT_EQ(::chdir("/"), 0);
    }

    // The content font "plain" under the id "plain".
    void add_plain_font() {
        auto font = boost::make_shared<Lark::ImageFont>(
            &font_host, std::string(VARNWICK_SOURCE_DIR) + "/content/fonts/plain.txt");
        ASSERT_TRUE(font->mFontData->mLoaded);
        fonts.add("plain", font);
    }

    // Installs both skins (bodies of their "root" elements) and the texts file.
    void load_skins(const std::string& common, const std::string& language = "",
                    const std::string& texts = "") {
        ostra::lark::Skin::destroy_common_skin();
        ostra::lark::Skin::destroy_language_skin();
        fresh_property_managers();
        // New names each time: parsed files are cached by name.
        const std::string n = std::to_string(++loads_);
        folder.write("common" + n + ".xml", "<root>" + common + "</root>");
        folder.write("lang" + n + ".xml", "<root>" + language + "</root>");
        folder.write("texts" + n + ".xml", "<root>" + texts + "</root>");
        ostra::lark::Skin::set_common_skin_file(folder.path("common" + n + ".xml").c_str());
        ostra::lark::Skin::set_language_skin_file(folder.path("lang" + n + ".xml").c_str());
        ostra::lark::Skin::set_texts_file(folder.path("texts" + n + ".xml").c_str());
        ostra::lark::Skin::set_resources_file(folder.path("resources.xml").c_str());
        ostra::lark::Skin::create_common_skin(&fonts);
        ostra::lark::Skin::create_language_skin(&fonts);
    }
    int loads_ = 0;
};

}  // namespace scene_test
