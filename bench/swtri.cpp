// Software triangle rasterizer.
//
// Quads: 10,000 textured 64 x 64 quads drawn into an 800 x 600 32-bit image, point-sampled and
// bilinear, opaque and blended, and blended in the additive draw mode. Counters: "Mpixels", the
// fill rate in millions of pixels per second of thread CPU time, and "vs_copy", the speed as a
// ratio to plain row copies of the same 10,000 rectangles timed in the same loop (higher is
// better).
//
// Sprites: SDL2's software renderer (SDL_CreateSoftwareRenderer on an 800 x 600 ARGB surface)
// and the rasterizer draw the same scene: an 800 x 600 opaque background and 200 blended,
// colour-modulated 64 x 64 sprites, at their size and scaled to 128 x 96. Counter "x_sdl2": the
// rasterizer's time as a ratio to SDL2's (lower is better).
#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/bench_support.h"
#include "engine/swtri/SwTri.h"

namespace {

constexpr int kWidth = 800, kHeight = 600, kSide = 64;

// A touched vector of n words, filled with `fill`.
std::vector<uint32_t> Words(size_t n, uint32_t fill) {
    std::vector<uint32_t> words(n, fill);
    benchmark::DoNotOptimize(words.data());
    return words;
}

// The 15-bit steps of a fixed linear congruential generator, so every run draws the same scene.
struct Random {
    uint32_t seed = 12345;
    uint32_t operator()() { return (seed = seed * 1103515245u + 12345u) >> 8; }
};

// Draws the quad with corners (x, y) and (x + w, y + h), the whole texture stretched over it;
// the half-pixel shift puts pixel centres on texel centres.
void DrawQuad(const swtri::SourceTexture& texture, const swtri::ArgbColor& color,
              const swtri::Destination& destination, int x, int y, int w, int h, bool linear, int mode = 0) {
    const swtri::ClipRect clip{0, 0, destination.width, destination.height};
    const float left = float(x) - 0.5f, top = float(y) - 0.5f;
    const swtri::InputVertex quad[4] = {{left, top, 0, 0, 0},
                                        {left + float(w), top, 1, 0, 0},
                                        {left, top + float(h), 0, 1, 0},
                                        {left + float(w), top + float(h), 1, 1, 0}};
    swtri::DrawTriangles(quad, 4, &texture, color, mode, clip, destination, linear, false);
}

// ---- Quads ------------------------------------------------------------------------------

constexpr int kQuads = 10000;
constexpr double kQuadPixels = double(kQuads) * kSide * kSide;

struct QuadScene {
    QuadScene()
        : image(Words(size_t(kWidth) * kHeight, 0xFF203040)),
          texture(Words(size_t(kSide) * kSide, 0)),
          translucent(Words(size_t(kSide) * kSide, 0)) {
        Random next;
        for (int i = 0; i < kQuads; ++i) {
            positions.push_back({int(next()) % (kWidth - kSide), int(next()) % (kHeight - kSide)});
        }
        for (size_t i = 0; i < texture.size(); ++i)
            texture[i] = (next() << 8) | 0xFF000000u;
        // Every alpha from 0 to 255 along the rows: skipped, blended and opaque texels.
        for (size_t i = 0; i < translucent.size(); ++i) {
            translucent[i] = (texture[i] & 0x00FFFFFF) | (uint32_t(i % 256) << 24);
        }
    }
    std::vector<uint32_t> image, texture, translucent;
    std::vector<std::array<int, 2>> positions;
};

void Quads(benchmark::State& state, bool linear, bool blended, int mode = 0) {
    swtri::InitRoutineTable();
    static QuadScene s;
    const std::vector<uint32_t>& texels = blended ? s.translucent : s.texture;
    const swtri::SourceTexture texture{texels.data(), kSide, kSide, false, blended};
    const swtri::Destination destination{s.image.data(), kWidth, kHeight, kWidth * 4, swtri::kFormat8888};
    const swtri::ArgbColor white{255, 255, 255, 255};

    bench::Best subject, baseline;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([&] {
            for (const auto& p : s.positions) {
                for (int y = 0; y < kSide; ++y) {
                    std::memcpy(&s.image[size_t(p[1] + y) * kWidth + p[0]], &texels[size_t(y) * kSide],
                                kSide * 4);
                }
            }
            benchmark::DoNotOptimize(s.image.data());
        }));
        subject.add(bench::cpu_seconds_of([&] {
            for (const auto& p : s.positions)
                DrawQuad(texture, white, destination, p[0], p[1], kSide, kSide, linear, mode);
            benchmark::DoNotOptimize(s.image.data());
        }));
    }
    state.counters["Mpixels"] = kQuadPixels / subject.seconds / 1e6;
    state.counters["vs_copy"] = baseline.seconds / subject.seconds;
    state.counters["best_us"] = subject.seconds * 1e6;
}

BENCHMARK_CAPTURE(Quads, point_opaque, false, false)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::min_time(2.0));
BENCHMARK_CAPTURE(Quads, point_blended, false, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::min_time(2.0));
BENCHMARK_CAPTURE(Quads, bilinear_opaque, true, false)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::min_time(2.0));
BENCHMARK_CAPTURE(Quads, bilinear_blended, true, true)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::min_time(2.0));
BENCHMARK_CAPTURE(Quads, point_additive, false, true, 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::min_time(2.0));
BENCHMARK_CAPTURE(Quads, bilinear_additive, true, true, 1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::min_time(2.0));

// ---- Sprites against SDL2's software renderer ---------------------------------------------

constexpr int kSprites = 200;

struct Sprite {
    int x, y;
    uint8_t red, green, blue;
};

struct SpriteScene {
    SpriteScene()
        : background(Words(size_t(kWidth) * kHeight, 0)),
          sprite(Words(size_t(kSide) * kSide, 0)),
          image(Words(size_t(kWidth) * kHeight, 0)) {
        Random next;
        for (uint32_t& texel : background)
            texel = (next() << 8) | 0xFF000000u;
        // A disc: opaque inside, fading out over its rim, transparent in the corners.
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const int dx = 2 * x + 1 - kSide, dy = 2 * y + 1 - kSide;
                const int r2 = dx * dx + dy * dy, inner = 40 * 40, outer = kSide * kSide;
                const uint32_t alpha = r2 <= inner   ? 255
                                       : r2 >= outer ? 0
                                                     : uint32_t(255 * (outer - r2) / (outer - inner));
                sprite[size_t(y) * kSide + x] = (alpha << 24) | ((next() << 8) >> 8);
            }
        }
        for (int i = 0; i < kSprites; ++i) {
            sprites.push_back({int(next() % (kWidth - 128)), int(next() % (kHeight - 96)),
                               uint8_t(128 + next() % 128), uint8_t(128 + next() % 128),
                               uint8_t(128 + next() % 128)});
        }
    }
    std::vector<uint32_t> background, sprite, image;
    std::vector<Sprite> sprites;
};

// SDL2's software renderer over an ARGB surface of its own, with the scene's two textures.
struct SdlScene {
    explicit SdlScene(SpriteScene& scene) {
        surface = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_ARGB8888);
        renderer = surface ? SDL_CreateSoftwareRenderer(surface) : nullptr;
        if (!renderer)
            return;
        auto texture = [&](const std::vector<uint32_t>& texels, int w, int h) {
            SDL_Texture* t =
                SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
            if (t)
                SDL_UpdateTexture(t, nullptr, texels.data(), w * 4);
            return t;
        };
        background = texture(scene.background, kWidth, kHeight);
        sprite = texture(scene.sprite, kSide, kSide);
        if (background)
            SDL_SetTextureBlendMode(background, SDL_BLENDMODE_NONE);
        if (sprite)
            SDL_SetTextureBlendMode(sprite, SDL_BLENDMODE_BLEND);
    }
    ~SdlScene() {
        if (sprite)
            SDL_DestroyTexture(sprite);
        if (background)
            SDL_DestroyTexture(background);
        if (renderer)
            SDL_DestroyRenderer(renderer);
        if (surface)
            SDL_FreeSurface(surface);
    }
    bool ready() const { return renderer && background && sprite; }

    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* background = nullptr;
    SDL_Texture* sprite = nullptr;
};

void Sprites(benchmark::State& state, int w, int h) {
    swtri::InitRoutineTable();
    static SpriteScene scene;
    SdlScene sdl(scene);
    if (!sdl.ready()) {
        state.SkipWithError(SDL_GetError());
        return;
    }
    const swtri::SourceTexture background{scene.background.data(), kWidth, kHeight, false, false};
    const swtri::SourceTexture sprite{scene.sprite.data(), kSide, kSide, true, true};
    const swtri::Destination destination{scene.image.data(), kWidth, kHeight, kWidth * 4, swtri::kFormat8888};
    const swtri::ArgbColor white{255, 255, 255, 255};

    bench::Best subject, baseline;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([&] {
            SDL_RenderCopy(sdl.renderer, sdl.background, nullptr, nullptr);
            for (const Sprite& s : scene.sprites) {
                SDL_SetTextureColorMod(sdl.sprite, s.red, s.green, s.blue);
                const SDL_Rect to{s.x, s.y, w, h};
                SDL_RenderCopy(sdl.renderer, sdl.sprite, nullptr, &to);
            }
            SDL_RenderFlush(sdl.renderer);
            benchmark::DoNotOptimize(sdl.surface->pixels);
        }));
        subject.add(bench::cpu_seconds_of([&] {
            DrawQuad(background, white, destination, 0, 0, kWidth, kHeight, false);
            for (const Sprite& s : scene.sprites) {
                const swtri::ArgbColor color{255, s.red, s.green, s.blue};
                DrawQuad(sprite, color, destination, s.x, s.y, w, h, false);
            }
            benchmark::DoNotOptimize(scene.image.data());
        }));
    }
    bench::report_ratio(state, "x_sdl2", subject, baseline);
    state.counters["sdl2_us"] = baseline.seconds * 1e6;
}

BENCHMARK_CAPTURE(Sprites, at_size, kSide, kSide)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::min_time(1.0));
BENCHMARK_CAPTURE(Sprites, scaled_128x96, 128, 96)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(bench::min_time(1.0));

}  // namespace

BENCHMARK_MAIN();
