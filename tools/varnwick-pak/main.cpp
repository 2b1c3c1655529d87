// varnwick-pak create OUT.pak DIR   packs every file under DIR
// varnwick-pak list PAK             prints size, last-write time and name of every entry
// varnwick-pak extract PAK DIR      unpacks every entry under DIR
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "base/pak/PakWriter.h"
#include "platform/time.h"

namespace {

// Returns the exit status 2 for a bad command line, so that main can end with it directly; fail
// gives 1 for a command that was understood but did not succeed.
int usage() {
    std::fprintf(stderr,
                 "usage: varnwick-pak create OUT.pak DIR\n"
                 "       varnwick-pak list PAK\n"
                 "       varnwick-pak extract PAK DIR\n");
    return 2;
}

int fail(const std::string& error) {
    std::fprintf(stderr, "varnwick-pak: %s\n", error.c_str());
    return 1;
}

// Turns a count of 100-nanosecond ticks into UTC text: kFileTimeUnixEpoch + 15'000'000 gives one
// whole second, "1970-01-01 00:00:01".
std::string time_text(std::uint64_t file_time) {
    // The subtraction below is unsigned, so an earlier time, zero included, would wrap round to a
    // huge one.
    if (file_time < platform::kFileTimeUnixEpoch)
        return "-";
    const std::time_t seconds =
        static_cast<std::time_t>((file_time - platform::kFileTimeUnixEpoch) / 10'000'000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    std::string error;
    if (command == "create" && argc == 4) {
        std::vector<std::string> skipped;
        const bool created = packlib::create_pak(argv[2], argv[3], error, &skipped);
        // Printed before the result is looked at, so the notes appear even when packing failed;
        // they alone leave the exit status at 0.
        for (const std::string& note : skipped)
            std::fprintf(stderr, "varnwick-pak: %s\n", note.c_str());
        if (!created)
            return fail(error);
        return 0;
    }
    if (command == "list" && argc == 3) {
        std::vector<packlib::PakRecord> records;
        if (!packlib::list_pak(argv[2], records, error))
            return fail(error);
        // Reached only once the listing has succeeded, so a failure prints no entries.
        for (const packlib::PakRecord& record : records) {
            std::printf("%10u  %s  %s\n", record.size, time_text(record.file_time).c_str(),
                        record.name.c_str());
        }
        return 0;
    }
    if (command == "extract" && argc == 4) {
        if (!packlib::extract_pak(argv[2], argv[3], error))
            return fail(error);
        return 0;
    }
    // An unknown command and a known one with the wrong number of arguments both end here.
    return usage();
}
