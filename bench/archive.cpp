// Archive streams against the work a user would otherwise do, measured in the same run on the
// same memory buffers (allocated and touched before timing), on the thread's CPU clock, keeping
// the fastest run of each:
//
//  - BM_SmallRecords: 1,000 small object records written and read back through the stream
//    buffers the game's saves use: written into a std::stringbuf (as the profiles and results
//    files are made before they are saved) and read from the file through IArcStream, whose
//    buffer is the foundation's FileBuf (as the profiles are loaded), against boost::
//    serialization's binary archive writing the same records by value into a std::stringbuf and
//    reading them from the same bytes in a file through a std::filebuf. Counter "x_boost" (goal:
//    at most 1.0). "memory_x_boost" is the same pair over one fixed block of memory each
//    (MemoryBuf, whose areas span the whole block, so that neither side ever calls the buffer),
//    the measure this benchmark used to report: it leaves out the buffers' own costs.
//    "read_x_boost" is the reading of the file alone (goal: at most 1.0 as well).
//    "syscalls_per_record" and "boost_syscalls_per_record" count the system calls each side's
//    file reading makes (opening and closing included) per record, in one untimed read after
//    the timed runs, "syscalls_per_4k" and "boost_syscalls_per_4k" the same per 4 KB of its
//    file, and "reads_per_4k" and "boost_reads_per_4k" the reads among them;
//    "allocations_per_record" and "boost_allocations_per_record" count
//    the allocations of one untimed write and read over memory, per record.
//  - BM_Int32Vector: a vector of 1M int32 written and read back, against two memcpy of its
//    bytes (there and back). Counter "x_memcpy" (goal: at most 3.0); "boost_x_memcpy" is
//    boost's binary archive doing the same, for reference.
//
// Each goal is checked after its benchmark: a line "goal NAME met" or "goal NAME MISSED" with the
// figure, the goal and the machine's load. The program ends with status 1 when a goal was missed
// or a benchmark failed (found that it measured the wrong thing), else 0.
#include <benchmark/benchmark.h>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <new>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "base/foundation/factory.h"
#include "base/foundation/io_stream.h"
#include "base/foundation/log.h"
#include "bench/bench_support.h"

// The file system calls of this program, counted while g_count_calls is set: each is defined
// here in front of the C library's (which it calls), so the game's file layer and the standard
// library's file buffer are counted alike.
namespace {
std::atomic<bool> g_count_calls{false};
std::atomic<long> g_calls{0};
std::atomic<long> g_reads{0};  // the reads among them

template <class Function>
Function next_definition(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void count_call() {
    if (g_count_calls.load(std::memory_order_relaxed))
        g_calls.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    static const auto next = next_definition<ssize_t (*)(int, void*, size_t)>("read");
    count_call();
    if (g_count_calls.load(std::memory_order_relaxed))
        g_reads.fetch_add(1, std::memory_order_relaxed);
    return next(fd, buffer, count);
}

#define VARNWICK_COUNTED_CALL(result, name, parameters, arguments)             \
    extern "C" result name parameters {                                        \
        static const auto next = next_definition<result(*) parameters>(#name); \
        count_call();                                                          \
        return next arguments;                                                 \
    }
VARNWICK_COUNTED_CALL(off_t, lseek, (int fd, off_t offset, int whence), (fd, offset, whence))
VARNWICK_COUNTED_CALL(off64_t, lseek64, (int fd, off64_t offset, int whence), (fd, offset, whence))
VARNWICK_COUNTED_CALL(int, fstat, (int fd, struct stat* info), (fd, info))
VARNWICK_COUNTED_CALL(int, fstat64, (int fd, struct stat64* info), (fd, info))
VARNWICK_COUNTED_CALL(int, stat, (const char* path, struct stat* info), (path, info))
VARNWICK_COUNTED_CALL(int, stat64, (const char* path, struct stat64* info), (path, info))
VARNWICK_COUNTED_CALL(int, lstat, (const char* path, struct stat* info), (path, info))
VARNWICK_COUNTED_CALL(int, lstat64, (const char* path, struct stat64* info), (path, info))
VARNWICK_COUNTED_CALL(int, close, (int fd), (fd))
// The standard file buffer opens and closes through the C library's streams, whose inner open
// and close are not seen above: each stands for its one system call.
VARNWICK_COUNTED_CALL(FILE*, fopen, (const char* path, const char* mode), (path, mode))
VARNWICK_COUNTED_CALL(FILE*, fopen64, (const char* path, const char* mode), (path, mode))
VARNWICK_COUNTED_CALL(int, fclose, (FILE * stream), (stream))
#undef VARNWICK_COUNTED_CALL

// open and open64 take the mode only with O_CREAT or O_TMPFILE.
#define VARNWICK_COUNTED_OPEN(name)                                                      \
    extern "C" int name(const char* path, int flags, ...) {                              \
        static const auto next = next_definition<int (*)(const char*, int, ...)>(#name); \
        count_call();                                                                    \
        mode_t mode = 0;                                                                 \
        if (flags & (O_CREAT | O_TMPFILE)) {                                             \
            va_list more;                                                                \
            va_start(more, flags);                                                       \
            mode = static_cast<mode_t>(va_arg(more, int));                               \
            va_end(more);                                                                \
        }                                                                                \
        return next(path, flags, mode);                                                  \
    }
VARNWICK_COUNTED_OPEN(open)
VARNWICK_COUNTED_OPEN(open64)
#undef VARNWICK_COUNTED_OPEN

// Allocations through operator new, counted while g_count_allocations is set.
namespace {
std::atomic<bool> g_count_allocations{false};
std::atomic<long> g_allocations{0};

void* counted_new(std::size_t size) {
    if (g_count_allocations.load(std::memory_order_relaxed))
        g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) {
    return counted_new(size);
}
void* operator new[](std::size_t size) {
    return counted_new(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace ostra::io;

// What `counter` counts while f runs with `counting` set.
template <class F>
long counted_while(std::atomic<bool>& counting, std::atomic<long>& counter, F&& f) {
    counter.store(0);
    counting.store(true);
    f();
    counting.store(false);
    return counter.load();
}

// The system calls made while f runs, and the reads among them.
struct Calls {
    long all = 0;
    long reads = 0;
};
template <class F>
Calls calls_of(F&& f) {
    g_reads.store(0);
    const long all = counted_while(g_count_calls, g_calls, f);
    return {all, g_reads.load()};
}

// The allocations made while f runs.
template <class F>
long allocations_of(F&& f) {
    return counted_while(g_count_allocations, g_allocations, f);
}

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

// Writes the records as the game writes a save: header, then one object record each.
void write_records(std::streambuf& buffer, const std::vector<Record>& records, bool& ok) {
    OStream out(&buffer);
    out.write_header();
    for (const Record& record : records)
        out.write_object(&record, kRecordName, true);
    ok = ok && out.good();
}

void read_records(IStream& in, bool& ok) {
    for (int i = 0; i < kRecords; ++i) {
        std::unique_ptr<Object> object(in.read_object());
        benchmark::DoNotOptimize(object.get());
    }
    ok = ok && in.good();
}

void write_plain(std::streambuf& buffer, const std::vector<PlainRecord>& plain) {
    boost::archive::binary_oarchive out(buffer, kArchiveFlags);
    for (const PlainRecord& record : plain)
        out << record;
}

void read_plain(std::streambuf& buffer, std::vector<PlainRecord>& plain) {
    boost::archive::binary_iarchive in(buffer, kArchiveFlags);
    for (PlainRecord& record : plain)
        in >> record;
    benchmark::DoNotOptimize(plain.data());
}

void save(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void read_plain_file(const std::string& path, std::vector<PlainRecord>& plain) {
    std::filebuf buffer;
    buffer.open(path, std::ios::in | std::ios::binary);
    read_plain(buffer, plain);
}

void read_records_file(const std::string& path, bool& ok) {
    IArcStream in;
    in.open(path);
    read_records(in, ok);
}

void BM_SmallRecords(benchmark::State& state) {
    ostra::disable_log_levels(7, 0);
    std::vector<Record> records(kRecords);
    std::vector<PlainRecord> plain(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        records[i].id = plain[i].id = i;
        records[i].name = plain[i].name = "item-" + std::to_string(i);
        records[i].price = plain[i].price = i * 0.25;
    }
    const std::string folder = "/tmp/varnwick_bench_archive_" + std::to_string(::getpid());
    const std::string ours_path = folder + "_ours.dat", theirs_path = folder + "_theirs.dat";
    MemoryBuf ours(1 << 20);
    MemoryBuf theirs(1 << 20);
    std::vector<PlainRecord> plain_back(kRecords);
    // Each side's write and read are timed apart; a run's time is their sum.
    bench::Best subject, baseline, our_write, our_read, boost_write, boost_read, in_memory, boost_in_memory;
    bool ok = true;
    std::size_t archive_bytes = 0;
    auto boost_memory_round = [&] {
        theirs.rewind();
        write_plain(theirs, plain);
        theirs.read_back();
        read_plain(theirs, plain_back);
    };
    auto memory_round = [&] {
        ours.rewind();
        write_records(ours, records, ok);
        ours.read_back();
        IStream in(static_cast<std::streambuf*>(&ours));
        in.read_header();
        read_records(in, ok);
    };
    for (auto _ : state) {
        // The game's buffers.
        std::string their_bytes, our_bytes;
        const double their_write = bench::cpu_seconds_of([&] {
            std::stringbuf buffer(std::ios::out | std::ios::binary);
            write_plain(buffer, plain);
            their_bytes = buffer.str();
        });
        const double write = bench::cpu_seconds_of([&] {
            std::stringbuf buffer(std::ios::out | std::ios::binary);
            write_records(buffer, records, ok);
            our_bytes = buffer.str();
        });
        save(theirs_path, their_bytes);
        save(ours_path, our_bytes);
        archive_bytes = our_bytes.size();
        const double their_read = bench::cpu_seconds_of([&] { read_plain_file(theirs_path, plain_back); });
        const double read = bench::cpu_seconds_of([&] { read_records_file(ours_path, ok); });
        baseline.add(their_write + their_read);
        subject.add(write + read);
        boost_write.add(their_write);
        boost_read.add(their_read);
        our_write.add(write);
        our_read.add(read);

        // Over one block of memory each.
        boost_in_memory.add(bench::cpu_seconds_of(boost_memory_round));
        in_memory.add(bench::cpu_seconds_of(memory_round));
    }
    const long allocations = allocations_of(memory_round);
    const long boost_allocations = allocations_of(boost_memory_round);
    const Calls calls = calls_of([&] { read_records_file(ours_path, ok); });
    const Calls boost_calls = calls_of([&] { read_plain_file(theirs_path, plain_back); });
    const double their_blocks = static_cast<double>(std::ifstream(theirs_path, std::ios::ate).tellg()) / 4096;
    std::remove(ours_path.c_str());
    std::remove(theirs_path.c_str());
    if (!ok) {
        state.SkipWithError("archive failed");
        return;
    }
    bench::report_ratio(state, "x_boost", subject, baseline);
    state.counters["ns_per_record"] = subject.seconds / kRecords * 1e9;
    state.counters["boost_ns_per_record"] = baseline.seconds / kRecords * 1e9;
    state.counters["write_x_boost"] = our_write.seconds / boost_write.seconds;
    state.counters["read_x_boost"] = our_read.seconds / boost_read.seconds;
    state.counters["memory_x_boost"] = in_memory.seconds / boost_in_memory.seconds;
    state.counters["allocations_per_record"] = static_cast<double>(allocations) / kRecords;
    state.counters["boost_allocations_per_record"] = static_cast<double>(boost_allocations) / kRecords;
    state.counters["archive_bytes"] = static_cast<double>(archive_bytes);
    const double our_blocks = static_cast<double>(archive_bytes) / 4096;
    state.counters["syscalls_per_4k"] = static_cast<double>(calls.all) / our_blocks;
    state.counters["boost_syscalls_per_4k"] = static_cast<double>(boost_calls.all) / their_blocks;
    state.counters["reads_per_4k"] = static_cast<double>(calls.reads) / our_blocks;
    state.counters["boost_reads_per_4k"] = static_cast<double>(boost_calls.reads) / their_blocks;
    state.counters["syscalls_per_record"] = static_cast<double>(calls.all) / kRecords;
    state.counters["boost_syscalls_per_record"] = static_cast<double>(boost_calls.all) / kRecords;
    bench::goal_at_most(state, "archive_x_boost", subject.seconds / baseline.seconds, 1.0);
    bench::goal_at_most(state, "archive_read_x_boost", our_read.seconds / boost_read.seconds, 1.0);
}
BENCHMARK(BM_SmallRecords)->Iterations(bench::iterations(300));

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
    if (!ok || back != values) {
        state.SkipWithError("archive failed");
        return;
    }
    bench::report_ratio(state, "x_memcpy", subject, baseline);
    state.counters["boost_x_memcpy"] = boost.seconds / baseline.seconds;
    bench::goal_at_most(state, "int32_vector_x_memcpy", subject.seconds / baseline.seconds, 3.0);
}
BENCHMARK(BM_Int32Vector)->Iterations(bench::iterations(40));

}  // namespace

int main(int argc, char** argv) {
    return bench::main(argc, argv);
}
