// Image-font drawing: 10,000 glyphs of a one-layer image font (16 × 16 glyph cells, advance 8)
// drawn into an 800 × 600 memory image, 100 lines of 100 characters. Reports `glyphs_per_s` and
// `x_blits`, the fastest time divided by that of the same 10,000 blended 16 × 16 blits of the
// glyph image drawn directly through the drawing context (goal: within 1.5x).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/font/FontData.h"
#include "engine/font/ImageFont.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/MemoryImage.h"

namespace {

constexpr int kLines = 100;
constexpr int kColumns = 100;
constexpr int kCell = 16;
constexpr int kAdvance = 8;

// 26 glyph cells a-z side by side, white with a soft alpha ramp so blending does real work.
Lark::MemoryImage* GlyphImage() {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(26 * kCell) * kCell);
    for (int y = 0; y < kCell; ++y)
        for (int x = 0; x < 26 * kCell; ++x)
            pixels[y * 26 * kCell + x] =
                (static_cast<std::uint32_t>((x * 37 + y * 11) & 0xFF) << 24) | 0xFFFFFF;
    auto* image = new Lark::MemoryImage();
    image->SetBits(pixels.data(), 26 * kCell, kCell);
    return image;
}

void BM_ImageFontGlyphs(benchmark::State& state) {
    Lark::MemoryImage* glyphs = GlyphImage();
    Lark::ImageFont font(glyphs);  // takes the image over
    Lark::FontLayer& layer = font.mFontData->mLayers.front();
    layer.mAscent = kCell;
    for (int i = 0; i < 26; ++i) {
        Lark::CharData* data = layer.MakeChar(static_cast<wchar_t>(L'a' + i));
        data->mImageX = i * kCell;
        data->mImageWidth = kCell;
        data->mImageHeight = kCell;
        data->mWidth = kAdvance;
    }
    font.Prepare();

    std::vector<std::wstring> lines;
    for (int l = 0; l < kLines; ++l) {
        std::wstring line;
        for (int c = 0; c < kColumns; ++c)
            line.push_back(static_cast<wchar_t>(L'a' + (l * 7 + c * 3) % 26));
        lines.push_back(line);
    }

    Lark::MemoryImage dest;
    dest.Create(800, 600);
    dest.GetBits();
    Lark::Graphics g(&dest);
    const Lark::Color color(200, 120, 40);
    auto lineY = [](int l) { return kCell + (l * 6) % (600 - kCell); };

    bench::Best subject, baseline;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([&] {
            g.SetColorizeImages(true);
            g.SetColor(color);
            for (int l = 0; l < kLines; ++l)
                for (int c = 0; c < kColumns; ++c)
                    g.DrawImage(glyphs, c * kAdvance, lineY(l) - kCell,
                                Lark::Rect(((l * 7 + c * 3) % 26) * kCell, 0, kCell, kCell));
            g.SetColorizeImages(false);
        }));
        subject.add(bench::cpu_seconds_of([&] {
            for (int l = 0; l < kLines; ++l)
                font.DrawString(&g, 0, lineY(l), lines[l], color, Lark::Rect());
        }));
    }
    bench::report_ratio(state, "x_blits", subject, baseline);
    state.counters["glyphs_per_s"] = kLines * kColumns / subject.seconds;
    bench::goal_at_most(state, "glyphs_x_blits", subject.seconds / baseline.seconds, 1.5, "x");
}
BENCHMARK(BM_ImageFontGlyphs)->Iterations(bench::iterations(40))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
