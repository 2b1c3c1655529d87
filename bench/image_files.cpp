// Image file decoding and group loading.
//
// BM_DecodePng, BM_DecodeJpeg: a 1024 x 768 picture (smooth gradients with detail), written by
// libpng and libjpeg, decoded by ImageCodec (through the pack layer's file functions into the
// 32-bit pixels of an image) against the library's own decode of the same file into a plain
// buffer. Counter "x_library": the loader's time as a multiple of the library's (goal: at most
// 1.3).
//
// BM_GroupLoad: a "Common" group of 48 PNG pictures of 256 x 256 known from "grm.dat", queued
// for the loading screen and loaded by the group manager's workers until idle; four workers
// against one. Counter "speedup_4_vs_1": the one-worker time divided by the four-worker time (wall
// time, as the work runs on other threads).
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>
// jpeglib.h needs FILE first.
#include <jpeglib.h>

#include "base/foundation/log.h"
#include "base/resources/group_resource_manager.h"
#include "bench/bench_support.h"
#include "engine/resources/ImageCodec.h"
#include "engine/resources/ResourceHooks.h"
#include "engine/resources/SharedResources.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

const std::string& Folder() {
    static const std::string folder = [] {
        const std::string f = "/tmp/varnwick_bench_images_" + std::to_string(::getpid());
        std::filesystem::create_directories(f);
        std::atexit(
            [] { std::filesystem::remove_all("/tmp/varnwick_bench_images_" + std::to_string(::getpid())); });
        return f;
    }();
    return folder;
}

std::vector<std::uint32_t> Picture(int width, int height) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double wave = std::sin(x * 0.05) * std::cos(y * 0.07);
            const std::uint32_t r = static_cast<std::uint32_t>(127 + 120 * wave) & 0xFF;
            const std::uint32_t g = static_cast<std::uint32_t>(x * 255 / width);
            const std::uint32_t b = static_cast<std::uint32_t>((x ^ y) & 0x3F) + 64;
            pixels[static_cast<std::size_t>(y) * width + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    return pixels;
}

std::string WritePng(const std::string& name, int width, int height) {
    const std::string path = Folder() + "/" + name;
    const auto pixels = Picture(width, height);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_BGRA;
    png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
    return path;
}

std::string WriteJpeg(const std::string& name) {
    const std::string path = Folder() + "/" + name;
    const auto pixels = Picture(kWidth, kHeight);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = kWidth;
    info.image_height = kHeight;
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRA;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<std::uint32_t*>(pixels.data()) +
                                                  static_cast<std::size_t>(info.next_scanline) * kWidth);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
    return path;
}

// libpng's own decode of the file into a plain BGRA buffer.
void LibraryPng(const std::string& path, std::vector<std::uint32_t>& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_image_begin_read_from_file(&image, path.c_str());
    image.format = PNG_FORMAT_BGRA;
    out.resize(static_cast<std::size_t>(image.width) * image.height);
    png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
}

// libjpeg's own decode of the file (its stdio source) into a plain BGRA buffer.
void LibraryJpeg(const std::string& path, std::vector<std::uint32_t>& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    out.resize(static_cast<std::size_t>(info.output_width) * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(
            out.data() + static_cast<std::size_t>(info.output_scanline) * info.output_width);
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(file);
}

template <class Load, class Library>
void CompareDecode(benchmark::State& state, const char* goal, const std::string& path, Load load,
                   Library library) {
    std::vector<std::uint32_t> plain;
    library(path, plain);  // warm the file cache and the buffer
    bench::Best subject, baseline;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([&] { library(path, plain); }));
        subject.add(bench::cpu_seconds_of([&] {
            std::unique_ptr<ImageCodec::Image> image(load(path));
            benchmark::DoNotOptimize(image.get());
        }));
    }
    bench::report_ratio(state, "x_library", subject, baseline);
    bench::goal_at_most(state, goal, subject.seconds / baseline.seconds, 1.3, "x");
}

void BM_DecodePng(benchmark::State& state) {
    static const std::string path = WritePng("picture.png", kWidth, kHeight);
    CompareDecode(state, "png_x_library", path, ImageCodec::LoadPng, LibraryPng);
}
BENCHMARK(BM_DecodePng)->Iterations(bench::iterations(20));

void BM_DecodeJpeg(benchmark::State& state) {
    static const std::string path = WriteJpeg("picture.jpg");
    CompareDecode(state, "jpeg_x_library", path, ImageCodec::LoadJpeg, LibraryJpeg);
}
BENCHMARK(BM_DecodeJpeg)->Iterations(bench::iterations(30));

constexpr int kGroupImages = 48;

// A "grm.dat" that knows the group "Common" of the pictures.
const std::string& GroupFile() {
    static const std::string path = [] {
        std::vector<std::string> files;
        for (int i = 0; i < kGroupImages; ++i)
            files.push_back(WritePng("group" + std::to_string(i) + ".png", 256, 256));
        const std::string grm = Folder() + "/grm.dat";
        ostra::resources::GroupResourceManager writer;
        writer.set_worker_count(0);
        Lark::RegisterResourceLoaders(writer);
        writer.start(grm, "", 0);
        writer.push_group("Common");
        for (const std::string& file : files)
            writer.load(Lark::ResourceImageKind(), file);
        writer.pop_group();
        writer.save_state();
        return grm;
    }();
    return path;
}

// Wall seconds to load the group with the given number of workers; -1 when the workers were
// still at it after ten minutes (they hang: the run says so and stops measuring).
double LoadGroup(int workers) {
    ostra::resources::GroupResourceManager grm;
    Lark::RegisterResourceLoaders(grm);
    grm.set_worker_count(workers);
    grm.start(GroupFile(), "", 0);
    const auto start = std::chrono::steady_clock::now();
    grm.wait_group("Common");
    ostra::resources::LoadEstimate estimate;
    grm.load_groups(estimate);
    while (!grm.is_idle()) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        if (std::chrono::steady_clock::now() - start > std::chrono::minutes(10)) {
            grm.stop();
            return -1;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    grm.stop();
    return seconds;
}

void BM_GroupLoad(benchmark::State& state) {
    ostra::disable_log_levels(7, 0);
    Lark::SetPurgeLoadedImages(false);
    GroupFile();
    bench::Best one, four;
    for (auto _ : state) {
        const double with_one = LoadGroup(1), with_four = with_one < 0 ? -1 : LoadGroup(4);
        if (with_one < 0 || with_four < 0) {
            state.SkipWithError("the group's workers were still loading after ten minutes");
            return;
        }
        one.add(with_one);
        four.add(with_four);
    }
    state.counters["speedup_4_vs_1"] = one.seconds / four.seconds;
    state.counters["one_worker_ms"] = one.seconds * 1e3;
    state.counters["four_workers_ms"] = four.seconds * 1e3;
    bench::report_load(state);
}
BENCHMARK(BM_GroupLoad)->Iterations(bench::iterations(5))->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
