// The engine XML parser against pugixml on the same generated game-data file of about 1 MB:
// items with attributes, nested numbered elements, texts, entities and comments.
//
// Counters: "MB/s", the engine parser's throughput (every element read with NextElement, the
// file read through the pack layer), and "vs_pugixml", its speed as a ratio to pugixml loading
// the same file in the same process (1.0 = as fast; the goal is at least 0.5).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <string>

#include <pugixml.hpp>

#include "ostra/properties/xml_parser.h"

namespace {

struct DataFile {
    DataFile()
    {
        path = "/tmp/varnwick_bench_xml_parser_" + std::to_string(::getpid()) + ".xml";
        std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<data version=\"2\">\n";
        unsigned seed = 12345;
        auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
        for (int shop = 0; xml.size() < 1000000; ++shop) {
            xml += "  <shop. id=\"shop_" + std::to_string(shop) + "\" price=\"" + std::to_string(next() % 1000) +
                   "\" title=\"Shop &amp; Co " + std::to_string(shop) + "\">\n";
            xml += "    <!-- items of this shop -->\n";
            for (int item = 0; item < 20; ++item) {
                xml += "    <item. id=\"item_" + std::to_string(item) + "\" count=\"" + std::to_string(next() % 50) +
                       "\" tags=\"red, small, toy\" scale=\"0." + std::to_string(next() % 1000) + "\"/>\n";
            }
            xml += "    <settings level_time=\"90\" waves=\"3\">Opening hours of the shop</settings>\n";
            xml += "  </shop.>\n";
        }
        xml += "</data>\n";
        size = xml.size();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(xml.data(), 1, xml.size(), file);
        std::fclose(file);
    }
    ~DataFile() { std::remove(path.c_str()); }

    std::string path;
    std::size_t size = 0;
};

DataFile& data_file()
{
    static DataFile file;
    return file;
}

std::size_t parse_with_engine(const std::string& path)
{
    Lark::XMLParser parser;
    Lark::XMLElement element;
    std::size_t elements = 0;
    if (parser.OpenFile(path))
        while (parser.NextElement(&element)) ++elements;
    return elements;
}

std::size_t parse_with_pugixml(const std::string& path)
{
    pugi::xml_document document;
    document.load_file(path.c_str());
    return document.first_child() ? 1 : 0;
}

// The thread's processor time, so that other work on a shared machine does not tilt the ratio.
double cpu_seconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <class Parse>
double best_seconds(Parse parse, int runs)
{
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        const double start = cpu_seconds();
        benchmark::DoNotOptimize(parse(data_file().path));
        best = std::min(best, cpu_seconds() - start);
    }
    return best;
}

void BM_EngineParser(benchmark::State& state)
{
    const DataFile& file = data_file();
    for (auto _ : state) benchmark::DoNotOptimize(parse_with_engine(file.path));
    const double engine = best_seconds(parse_with_engine, 10);
    const double pugixml = best_seconds(parse_with_pugixml, 10);
    state.counters["MB/s"] = double(file.size) / 1e6 / engine;
    state.counters["vs_pugixml"] = pugixml / engine;
}
BENCHMARK(BM_EngineParser)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    // Keep freed memory in the process: otherwise every run of either parser pays the kernel
    // for fresh pages, which is not what is measured here.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
