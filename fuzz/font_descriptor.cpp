// Fuzz target: the font descriptor reader and the image font built on what it read. The bytes are
// a descriptor file; every layer image it names loads as a blank 64 × 64 image. The descriptor
// may fail with its error report; it may not crash, hang, read out of bounds or exhaust memory,
// and measuring and drawing the font afterwards must stay safe.
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/make_shared.hpp>

#include "engine/font/FontHost.h"
#include "engine/font/ImageFont.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"
#include "fuzz/fuzz_support.h"

namespace {

class BlankHost : public Lark::FontHost {
public:
    boost::shared_ptr<Lark::MemoryImage> GetImage(const std::string&) override {
        auto image = boost::make_shared<Lark::MemoryImage>();
        image->Create(64, 64);
        return image;
    }
    void ShowErrorMessage(const std::string&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_support::scratch_path("font_descriptor", "font.txt");
    if (!fuzz_support::write_file(path, data, size))
        return 0;
    BlankHost host;
    Lark::ImageFont font(&host, path);
    const std::wstring text = L"Hello, \x0416! ^FF0000^x";
    font.StringWidth(text);
    font.StringWidth(std::string("\xC0\xFF abc"));
    font.GetDefineText("nocolorcharlist");
    auto image = boost::make_shared<Lark::MemoryImage>();
    image->Create(64, 32);
    Lark::Graphics g(image.get());
    int width = 0;
    font.DrawStringWithAreas(&g, 2, 20, text, Lark::Color(200, 100, 50), Lark::Rect(), nullptr, &width);
    // Another size and a tag rebuild the active layers (scaled glyph images included).
    font.SetPointSize(font.GetPointSize() + 3);
    font.AddTag("bold");
    font.DrawString(&g, 0, 10, text, Lark::Color(), Lark::Rect());
    return 0;
}
