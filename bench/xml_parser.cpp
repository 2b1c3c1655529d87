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
// BM_EngineParserRealFile: the same for the largest real XML file of this machine's shared data
// (the desktop's MIME type database, a few MB of elements, attributes and texts in many
// languages), read from disk as it is. The benchmark fails when none of the files it knows is
// there.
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
// and walk (goal: at most 10), "peak_x_file", the most memory the engine held at once while
// reading the file as BM_EngineReader does (every attribute's name and value), as a multiple of
// the file's size (goal for the tag of 100,000 attributes: at most 4), and "parse_peak_x_file",
// the same while only parsing (no attribute looked at; goal: at most 4).
//
// Each goal is checked after its benchmark: a line "goal NAME met" or "goal NAME MISSED" with the
// figure, the goal and the machine's load. The program ends with status 1 when a goal was missed
// or a benchmark failed (found that it measured the wrong thing), else 0.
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
#include <vector>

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

// A generated file, written for the run and removed after it.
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

// Why the engine parser does not read the file whole; empty when it does.
std::string engine_refusal(const std::string& path) {
    Lark::XMLParser parser;
    Lark::XMLElement element;
    if (parser.OpenFile(path))
        while (parser.NextElement(&element)) {
        }
    if (!parser.failed)
        return {};
    return "the engine parser fails at line " + std::to_string(parser.line_number) + ": " +
           parser.NarrowText(parser.error_text);
}

// Parses the file with both parsers in turn and reports the engine's throughput and its speed as
// a ratio to pugixml's. A file the engine refuses part way fails the benchmark: only a part of
// it would be timed.
void parse_against_pugixml(benchmark::State& state, const char* name, const std::string& path,
                           std::size_t size) {
    if (const std::string refusal = engine_refusal(path); !refusal.empty()) {
        state.SkipWithError(refusal.c_str());
        return;
    }
    bench::Best engine, pugixml;
    for (auto _ : state) {
        pugixml.add(bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(parse_with_pugixml(path)); }));
        engine.add(bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(parse_with_engine(path)); }));
    }
    state.counters["MB/s"] = double(size) / 1e6 / engine.seconds;
    state.counters["vs_pugixml"] = pugixml.seconds / engine.seconds;
    bench::report_load(state);
    bench::goal_at_least(state, std::string(name) + " vs_pugixml", pugixml.seconds / engine.seconds, 0.5);
}

void BM_EngineParser(benchmark::State& state) {
    static DataFile file("game_data", game_data_xml());
    parse_against_pugixml(state, "game data", file.path, file.size);
}
BENCHMARK(BM_EngineParser)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(400));

void BM_EngineParserText(benchmark::State& state) {
    static DataFile file("texts", text_xml());
    parse_against_pugixml(state, "text-heavy", file.path, file.size);
}
BENCHMARK(BM_EngineParserText)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(400));

// The largest real XML files of this machine, largest first: the first one the engine reads whole
// is timed, and each one passed over is named with the reason (the MIME database and the
// language codes open with a document type declaration with its own element list, which the
// engine parser does not read).
void BM_EngineParserRealFile(benchmark::State& state) {
    const char* const candidates[] = {
        "/usr/share/mime/packages/freedesktop.org.xml",
        "/usr/share/xml/iso-codes/iso_639-3.xml",
        "/usr/lib/google-cloud-sdk/platform/google_appengine/google/appengine/tools/java/jetty12/jetty-home/"
        "jetty-home-12.0.20-cyclonedx.xml",
        "/usr/lib/google-cloud-sdk/platform/gsutil/third_party/chardet/tests/windows-1250-hungarian/"
        "torokorszag.blogspot.com.xml",
        "/usr/share/xml/iso-codes/iso_3166-2.xml",
        "/usr/share/X11/xkb/rules/base.xml"};
    for (const char* path : candidates) {
        std::FILE* file = std::fopen(path, "rb");
        if (!file)
            continue;
        std::fseek(file, 0, SEEK_END);
        const long size = std::ftell(file);
        std::fclose(file);
        if (size <= 0)
            continue;
        if (const std::string refusal = engine_refusal(path); !refusal.empty()) {
            std::printf("real file %s passed over: %s\n", path, refusal.c_str());
            continue;
        }
        state.SetLabel(path);
        parse_against_pugixml(state, "real file", path, static_cast<std::size_t>(size));
        return;
    }
    state.SkipWithError("no real XML file the engine reads whole was found");
}
BENCHMARK(BM_EngineParserRealFile)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(400));

void BM_EngineReader(benchmark::State& state) {
    static DataFile file("game_data", game_data_xml());
    bench::Best engine, pugixml;
    for (auto _ : state) {
        pugixml.add(bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(read_with_pugixml(file.path)); }));
        engine.add(bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(read_with_engine(file.path)); }));
    }
    state.counters["vs_pugixml"] = pugixml.seconds / engine.seconds;
    bench::report_load(state);
    bench::goal_at_least(state, "reader vs_pugixml", pugixml.seconds / engine.seconds, 0.5);
}
BENCHMARK(BM_EngineReader)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(200));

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
    std::size_t parse_peak = 0, read_peak = 0;
    // f's time, and the most memory it held at once, counted from nothing (whatever the run
    // frees was allocated while counting).
    auto counted_run = [](auto&& f, std::size_t& peak) {
        g_current.store(0);
        g_peak.store(0);
        g_counting.store(true);
        const double seconds = bench::cpu_seconds_of(f);
        g_counting.store(false);
        peak = std::max(peak, static_cast<std::size_t>(g_peak.load()));
        return seconds;
    };
    for (auto _ : state) {
        pugixml.add(bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(parse_with_pugixml(file.path)); }));
        engine.add(counted_run([&] { benchmark::DoNotOptimize(parse_with_engine(file.path)); }, parse_peak));
        pugixml_reader.add(
            bench::cpu_seconds_of([&] { benchmark::DoNotOptimize(read_with_pugixml(file.path)); }));
        engine_reader.add(
            counted_run([&] { benchmark::DoNotOptimize(read_with_engine(file.path)); }, read_peak));
    }
    bench::report_ratio(state, "x_pugixml", engine, pugixml);
    const double reader_ratio = engine_reader.seconds / pugixml_reader.seconds;
    const double read_peak_ratio = double(read_peak) / double(file.size);
    const double parse_peak_ratio = double(parse_peak) / double(file.size);
    state.counters["reader_x_pugixml"] = reader_ratio;
    state.counters["peak_x_file"] = read_peak_ratio;
    state.counters["parse_peak_x_file"] = parse_peak_ratio;
    const std::string name = std::string("hostile ") + labels[state.range(0)];
    bench::goal_at_most(state, name + " x_pugixml", engine.seconds / pugixml.seconds, 10);
    bench::goal_at_most(state, name + " reader_x_pugixml", reader_ratio, 10);
    bench::goal_at_most(state, name + " parse_peak_x_file", parse_peak_ratio, 4);
    if (state.range(0) == 0)
        bench::goal_at_most(state, name + " peak_x_file", read_peak_ratio, 4);
}
BENCHMARK(BM_HostileFile)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(bench::iterations(10));

}  // namespace

int main(int argc, char** argv) {
    // Keep freed memory in the process, also large blocks (no separate mappings, no trimming):
    // otherwise every run of either parser pays the kernel for fresh pages, which is not what
    // is measured here.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    return bench::main(argc, argv);
}
