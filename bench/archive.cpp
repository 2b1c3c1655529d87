// Archive streams against the work a user would otherwise do, measured in the same run on the
// same memory buffers (allocated and touched before timing), on the thread's CPU clock, keeping
// the fastest run of each:
//
//  - BM_SmallRecords: 1,000 small object records written to a memory archive and read back,
//    against boost::serialization's binary archive writing and reading the same records by
//    value. Counter "x_boost" (goal: at most 1.0).
//  - BM_Int32Vector: a vector of 1M int32 written and read back, against two memcpy of its
//    bytes (there and back). Counter "x_memcpy" (goal: at most 3.0); "boost_x_memcpy" is
//    boost's binary archive doing the same, for reference.
#include <benchmark/benchmark.h>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <cstdint>
#include <cstring>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "base/foundation/factory.h"
#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"
#include "bench/bench_support.h"

namespace {

using namespace ostra::io;

// A stream buffer over a fixed block of touched memory: written from the start, then read
// back from the start; positions can be asked and set in both directions.
class MemoryBuf : public std::streambuf {
public:
    explicit MemoryBuf(std::size_t capacity) : storage_(bench::touched_buffer(capacity, 1)) { rewind(); }

    // Starts writing from the start again.
    void rewind() {
        char* start = base();
        setp(start, start + storage_.size());
        setg(start, start, start);
    }
    // Reads what was written, from the start.
    void read_back() {
        char* start = base();
        setg(start, start, pptr());
    }
    std::size_t written() const { return static_cast<std::size_t>(pptr() - pbase()); }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
        const bool out = (which & std::ios_base::out) != 0;
        const off_type here = out ? pptr() - pbase() : gptr() - eback();
        const off_type end = out ? static_cast<off_type>(storage_.size()) : egptr() - eback();
        const off_type target = dir == std::ios_base::beg   ? offset
                                : dir == std::ios_base::cur ? here + offset
                                                            : end + offset;
        return seekpos(pos_type(target), which);
    }
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override {
        const off_type target = off_type(position);
        if (which & std::ios_base::out) {
            if (target < 0 || target > static_cast<off_type>(storage_.size()))
                return pos_type(off_type(-1));
            setp(base(), base() + storage_.size());
            pbump(static_cast<int>(target));
        } else {
            if (target < 0 || target > egptr() - eback())
                return pos_type(off_type(-1));
            setg(eback(), eback() + target, egptr());
        }
        return position;
    }

private:
    char* base() { return reinterpret_cast<char*>(storage_.data()); }
    std::vector<std::uint8_t> storage_;
};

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

// The same fields as boost stores them by value.
struct PlainRecord {
    std::int32_t id = 0;
    std::string name;
    double price = 0;
    template <class Archive>
    void serialize(Archive& archive, unsigned /*version*/) {
        archive& id& name& price;
    }
};

constexpr int kRecords = 1000;
constexpr unsigned kArchiveFlags = boost::archive::no_header | boost::archive::no_codecvt;

void BM_SmallRecords(benchmark::State& state) {
    ostra::disable_log_levels(7, 0);
    std::vector<Record> records(kRecords);
    std::vector<PlainRecord> plain(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        records[i].id = plain[i].id = i;
        records[i].name = plain[i].name = "item-" + std::to_string(i);
        records[i].price = plain[i].price = i * 0.25;
    }
    MemoryBuf ours(1 << 20);
    MemoryBuf theirs(1 << 20);
    std::vector<PlainRecord> plain_back(kRecords);
    // Each side's write and read are timed apart; a run's time is their sum.
    bench::Best subject, baseline, our_write, our_read, boost_write, boost_read;
    bool ok = true;
    for (auto _ : state) {
        const double their_write = bench::cpu_seconds_of([&] {
            theirs.rewind();
            boost::archive::binary_oarchive out(theirs, kArchiveFlags);
            for (const PlainRecord& record : plain)
                out << record;
        });
        const double their_read = bench::cpu_seconds_of([&] {
            theirs.read_back();
            boost::archive::binary_iarchive in(theirs, kArchiveFlags);
            for (PlainRecord& record : plain_back)
                in >> record;
            benchmark::DoNotOptimize(plain_back.data());
        });
        const double write = bench::cpu_seconds_of([&] {
            ours.rewind();
            OStream out(static_cast<std::streambuf*>(&ours));
            out.write_header();
            for (const Record& record : records)
                out.write_object(&record, kRecordName, true);
            ok = ok && out.good();
        });
        const double read = bench::cpu_seconds_of([&] {
            ours.read_back();
            IStream in(static_cast<std::streambuf*>(&ours));
            in.read_header();
            for (int i = 0; i < kRecords; ++i) {
                std::unique_ptr<Object> object(in.read_object());
                benchmark::DoNotOptimize(object.get());
            }
            ok = ok && in.good();
        });
        baseline.add(their_write + their_read);
        subject.add(write + read);
        boost_write.add(their_write);
        boost_read.add(their_read);
        our_write.add(write);
        our_read.add(read);
    }
    if (!ok)
        state.SkipWithError("archive failed");
    bench::report_ratio(state, "x_boost", subject, baseline);
    state.counters["ns_per_record"] = subject.seconds / kRecords * 1e9;
    state.counters["boost_ns_per_record"] = baseline.seconds / kRecords * 1e9;
    state.counters["write_x_boost"] = our_write.seconds / boost_write.seconds;
    state.counters["read_x_boost"] = our_read.seconds / boost_read.seconds;
    state.counters["archive_bytes"] = static_cast<double>(ours.written());
}
BENCHMARK(BM_SmallRecords)->Iterations(300);

constexpr std::size_t kElements = 1 << 20;

void BM_Int32Vector(benchmark::State& state) {
    std::vector<std::int32_t> values(kElements);
    for (std::size_t i = 0; i < kElements; ++i)
        values[i] = static_cast<std::int32_t>(i * 2654435761u);
    const std::size_t bytes = kElements * sizeof(std::int32_t);
    std::vector<std::uint8_t> there = bench::touched_buffer(bytes);
    std::vector<std::int32_t> back(kElements, 1);
    std::vector<std::int32_t> boost_back(kElements, 1);
    MemoryBuf ours(bytes + 64);
    MemoryBuf theirs(bytes + 64);
    bench::Best subject, baseline, boost;
    bool ok = true;
    for (auto _ : state) {
        baseline.add(bench::cpu_seconds_of([&] {
            std::memcpy(there.data(), values.data(), bytes);
            benchmark::ClobberMemory();
            std::memcpy(back.data(), there.data(), bytes);
        }));
        subject.add(bench::cpu_seconds_of([&] {
            ours.rewind();
            {
                OStream out(static_cast<std::streambuf*>(&ours));
                write_item(out, values);
                ok = ok && out.good();
            }
            ours.read_back();
            IStream in(static_cast<std::streambuf*>(&ours));
            read_item(in, back);
            ok = ok && in.good() && back.size() == kElements;
        }));
        boost.add(bench::cpu_seconds_of([&] {
            theirs.rewind();
            {
                boost::archive::binary_oarchive out(theirs, kArchiveFlags);
                out << values;
            }
            theirs.read_back();
            boost::archive::binary_iarchive in(theirs, kArchiveFlags);
            in >> boost_back;
        }));
    }
    if (!ok || back != values)
        state.SkipWithError("archive failed");
    bench::report_ratio(state, "x_memcpy", subject, baseline);
    state.counters["boost_x_memcpy"] = boost.seconds / baseline.seconds;
}
BENCHMARK(BM_Int32Vector)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
