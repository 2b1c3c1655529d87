// Writes 1,000 small object records to a memory archive and reads them back, against a plain
// memcpy of the same bytes there and back. Reports the ratio (archive time / memcpy time).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ostra/factory.h"
#include "ostra/io_stream.h"
#include "ostra/log.h"

namespace {

using namespace ostra::io;

struct Record : Object {
    std::int32_t id = 0;
    std::string name;
    double price = 0;
    void write(OStream& out) const override {
        out.write_int32(id).write_string(name);
        write_pod8(out, price);
    }
    void read(IStream& in) override {
        in.read_int32(id).read_string(name);
        read_pod8(in, price);
    }
};
constexpr char kRecordName[] = "class ostra::bench::Record";
OSTRA_REGISTER_FACTORY(Record, kRecordName);

constexpr int kRecords = 1000;

void BM_ArchiveRecordsAgainstMemcpy(benchmark::State& state) {
    ostra::disable_log_levels(7, 0);
    std::vector<Record> records(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        records[i].id = i;
        records[i].name = "item-" + std::to_string(i);
        records[i].price = i * 0.25;
    }
    using Clock = std::chrono::steady_clock;
    double archive_seconds = 0;
    double copy_seconds = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::stringbuf buffer(std::ios::in | std::ios::out | std::ios::binary);
        {
            OStream out(static_cast<std::streambuf*>(&buffer));
            out.write_header();
            for (const Record& record : records) out.write_object(&record, kRecordName, true);
        }
        {
            IStream in(static_cast<std::streambuf*>(&buffer));
            in.read_header();
            for (int i = 0; i < kRecords; ++i) {
                std::unique_ptr<Object> object(in.read_object());
                benchmark::DoNotOptimize(object.get());
            }
            if (!in) state.SkipWithError("archive read failed");
        }
        const auto middle = Clock::now();

        // The baseline: the same number of bytes copied out and back.
        const std::string stored = buffer.str();
        bytes = stored.size();
        std::vector<char> there(bytes), back(bytes);
        const auto copy_start = Clock::now();
        std::memcpy(there.data(), stored.data(), bytes);
        benchmark::ClobberMemory();
        std::memcpy(back.data(), there.data(), bytes);
        benchmark::DoNotOptimize(back.data());
        const auto end = Clock::now();

        archive_seconds += std::chrono::duration<double>(middle - start).count();
        copy_seconds += std::chrono::duration<double>(end - copy_start).count();
    }
    state.counters["ratio_to_memcpy"] = copy_seconds > 0 ? archive_seconds / copy_seconds : 0;
    state.counters["archive_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ArchiveRecordsAgainstMemcpy);

}  // namespace

BENCHMARK_MAIN();
