// The engine XML parser against pugixml on the same files, in the same process.
//
// BM_EngineParser: a generated game-data file of about 1 MB (items with attributes, nested
// numbered elements, texts, entities and comments). Counters: "MB/s", the engine parser's
// throughput (every element read with NextElement, the file read through the pack layer), and
// "vs_pugixml", its speed as a ratio to pugixml loading the same file (1.0 = as fast; the goal
// is at least 0.5).
//
// BM_EngineParserText: the same for a text-heavy file of about 1 MB (the texts of a language file:
// lines of prose in elements of their own, indented, some with entities and line breaks).
//
// BM_EngineReader: the same file read as the game's readers read it: every element, and every
// attribute of every start tag by name and value (the attribute map iterated). Counter
// "vs_pugixml": its speed as a ratio to pugixml loading the file and walking the whole tree, the
// name and value of every attribute and the name or text of every node read (goal: at least
// 0.5).
//
// BM_HostileFile: files made to find costs that grow faster than the input: one element with
// 100,000 attributes, 100,000 nested elements, one attribute value of 50 MB, and a value of a
// million "&" with no ";" (each "&" would look for its entity's end). Counters:
// "x_pugixml", the engine's time as a multiple of pugixml's on the same file (goal: at most
// 10), "reader_x_pugixml", the same for the reading of BM_EngineReader against pugixml's load
// and walk (goal: at most 10), and "peak_x_file", the most memory the engine parser held at once
// while reading, as a multiple of the file's size (goal: at most 4).
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string>

#include <pugixml.hpp>

#include "base/properties/xml_parser.h"
#include "bench/bench_support.h"

// While g_counting is set, every allocation through operator new is counted, so that the engine
// parser's peak memory can be read around one parse (pugixml allocates through malloc and is not
// counted). The timed runs that do not read the peak do not count, so that the engine's
// allocations cost what they cost in the game.
namespace {
std::atomic<bool> g_counting{false};
std::atomic<long long> g_current{0};
std::atomic<long long> g_peak{0};

void* counted(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    if (!g_counting.load(std::memory_order_relaxed))
        return p;
    const long long size_used = static_cast<long long>(malloc_usable_size(p));
    const long long now = g_current.fetch_add(size_used) + size_used;
    long long peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void uncounted(void* p) {
    if (!p)
        return;
    if (g_counting.load(std::memory_order_relaxed))
        g_current.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    uncounted(p);
}

namespace {

struct DataFile {
    explicit DataFile(const std::string& name, const std::string& xml) {
        path = "/tmp/varnwick_bench_xml_parser_" + std::to_string(::getpid()) + "_" + name + ".xml";
        size = xml.size();
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(xml.data(), 1, xml.size(), file);
        std::fclose(file);
    }
    ~DataFile() { std::remove(path.c_str()); }
    DataFile(const DataFile&) = delete;
    DataFile& operator=(const DataFile&) = delete;

    std::string path;
    std::size_t size = 0;
};

std::string game_data_xml() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n<data version=\"2\">\n";
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int shop = 0; xml.size() < 1000000; ++shop) {
        xml += "  <shop. id=\"shop_" + std::to_string(shop) + "\" price=\"" + std::to_string(next() % 1000) +
               "\" title=\"Shop &amp; Co " + std::to_string(shop) + "\">\n";
        xml += "    <!-- items of this shop -->\n";
        for (int item = 0; item < 20; ++item) {
            xml += "    <item. id=\"item_" + std::to_string(item) + "\" count=\"" +
                   std::to_string(next() % 50) + "\" tags=\"red, small, toy\" scale=\"0." +
                   std::to_string(next() % 1000) + "\"/>\n";
        }
        xml += "    <settings level_time=\"90\" waves=\"3\">Opening hours of the shop</settings>\n";
        xml += "  </shop.>\n";
    }
    xml += "</data>\n";
    return xml;
}

std::string text_xml() {
    const char* words[] = {"the",   "shop", "keeper", "opens",   "early",  "and",   "sells",  "brass",
                           "keys,", "oil",  "cans,",  "charts",  "to",     "every", "sailor", "who",
                           "comes", "in",   "from",   "harbour", "lenses", "at",    "dusk",   "again."};
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<texts>\n";
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int line = 0; xml.size() < 1000000; ++line) {
        xml += "  <text id=\"line_" + std::to_string(line) + "\">\n    ";
        const unsigned count = 20 + next() % 40;
        for (unsigned i = 0; i < count; ++i) {
            xml += words[next() % std::size(words)];
            xml += i % 12 == 11 ? "\n    " : " ";
        }
        xml += line % 5 == 0 ? "&amp; more\n  </text>\n" : "\n  </text>\n";
    }
    return xml + "</texts>\n";
}

std::string many_attributes_xml() {
    std::string xml = "<root";
    for (int i = 0; i < 100000; ++i)
        xml += " a" + std::to_string((i * 7919) % 100000) + "=\"v\"";
    return xml + "/>\n";
}

std::string deep_nesting_xml() {
    std::string xml;
    for (int i = 0; i < 100000; ++i)
        xml += "<a>";
    for (int i = 0; i < 100000; ++i)
        xml += "</a>";
    return xml + "\n";
}

std::string long_value_xml() {
    std::string xml = "<root value=\"";
    xml.append(50u << 20, 'x');
    return xml + "\"/>\n";
}

std::string ampersands_xml() {
    std::string xml = "<root value=\"";
    xml.append(1000000, '&');
    return xml + "\"/>\n";
}

std::size_t parse_with_engine(const std::string& path) {
    Lark::XMLParser parser;
    Lark::XMLElement element;
    std::size_t elements = 0;
    if (parser.OpenFile(path))
        while (parser.NextElement(&element))
            ++elements;
    return elements;
}

std::size_t parse_with_pugixml(const std::string& path) {
    pugi::xml_document document;
    document.load_file(path.c_str());
    return document.first_child() ? 1 : 0;
}

// Every element, and the name and value of every attribute of every start tag.
std::size_t read_with_engine(const std::string& path) {
    Lark::XMLParser parser;
    Lark::XMLElement element;
    std::size_t characters = 0;
    if (parser.OpenFile(path)) {
        while (parser.NextElement(&element)) {
            characters += element.value.size();
            if (element.type != Lark::ElementStart)
                continue;
            for (const auto& [name, value] : element.attributes)
                characters += name.size() + value.size();
        }
    }
    return characters;
}

// The whole tree in document order, without recursion (a file may nest 100,000 deep).
std::size_t read_with_pugixml(const std::string& path) {
    pugi::xml_document document;
    document.load_file(path.c_str());
    std::size_t characters = 0;
    pugi::xml_node node = document.first_child();
    while (node) {
        characters += std::strlen(node.type() == pugi::node_element ? node.name() : node.value());
        for (const pugi::xml_attribute& attribute : node.attributes())
            characters += std::strlen(attribute.name()) + std::strlen(attribute.value());
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node && !node.next_sibling())
            node = node.parent();
        if (node)
            node = node.next_sibling();
    }
    return characters;
}

// Parses the file with both parsers in turn and reports the engine's throughput and its speed as
// a ratio to pugixml's.
void parse_against_pugixml(benchmark::State& state, const DataFile& file) {
    bench::Best engine, pugixml;
    for (auto _ : state) {
        pugixml.add(bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(parse_with_pugixml(file.path)); }));
        engine.add(bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(parse_with_engine(file.path)); }));
    }
    state.counters["MB/s"] = double(file.size) / 1e6 / engine.seconds;
    state.counters["vs_pugixml"] = pugixml.seconds / engine.seconds;
    bench::report_load(state);
}

void BM_EngineParser(benchmark::State& state) {
    static DataFile file("game_data", game_data_xml());
    parse_against_pugixml(state, file);
}
BENCHMARK(BM_EngineParser)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EngineParserText(benchmark::State& state) {
    static DataFile file("texts", text_xml());
    parse_against_pugixml(state, file);
}
BENCHMARK(BM_EngineParserText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_EngineReader(benchmark::State& state) {
    static DataFile file("game_data", game_data_xml());
    bench::Best engine, pugixml;
    for (auto _ : state) {
        pugixml.add(bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(read_with_pugixml(file.path)); }));
        engine.add(bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(read_with_engine(file.path)); }));
    }
    state.counters["vs_pugixml"] = pugixml.seconds / engine.seconds;
    bench::report_load(state);
}
BENCHMARK(BM_EngineReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HostileFile(benchmark::State& state) {
    static DataFile attributes("attributes", many_attributes_xml());
    static DataFile nesting("nesting", deep_nesting_xml());
    static DataFile value("value", long_value_xml());
    static DataFile ampersands("ampersands", ampersands_xml());
    const DataFile* files[] = {&attributes, &nesting, &value, &ampersands};
    const DataFile& file = *files[state.range(0)];
    const char* labels[] = {"100k attributes", "100k nested", "50 MB value", "1M ampersands"};
    state.SetLabel(labels[state.range(0)]);
    bench::Best engine, pugixml, engine_reader, pugixml_reader;
    std::size_t peak = 0;
    for (auto _ : state) {
        pugixml.add(bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(parse_with_pugixml(file.path)); }));
        // Counted from nothing: whatever this run frees was allocated while counting.
        g_current.store(0);
        g_peak.store(0);
        g_counting.store(true);
        engine.add(bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(parse_with_engine(file.path)); }));
        g_counting.store(false);
        peak = std::max(peak, static_cast<std::size_t>(g_peak.load()));
        pugixml_reader.add(
            bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(read_with_pugixml(file.path)); }));
        engine_reader.add(
            bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(read_with_engine(file.path)); }));
    }
    bench::report_ratio(state, "x_pugixml", engine, pugixml);
    state.counters["reader_x_pugixml"] = engine_reader.seconds / pugixml_reader.seconds;
    state.counters["peak_x_file"] = double(peak) / double(file.size);
}
BENCHMARK(BM_HostileFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // Keep freed memory in the process, also large blocks (no separate mappings, no trimming):
    // otherwise every run of either parser pays the kernel for fresh pages, which is not what
    // is measured here.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
