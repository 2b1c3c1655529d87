// Mounts arbitrary bytes as a pack, then opens every entry and reads it every way the layer
// offers: whole reads, characters, wide characters, lines, seeks and searches.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/foundation/log.h"
#include "base/pak/PakFormat.h"
#include "base/pak/PakInterface.h"
#include "fuzz/fuzz_support.h"
#include "platform/files.h"

namespace {

const std::string& Folder() {
    static const std::string folder = platform::temp_folder() + "fuzz_pak_" + std::to_string(::getpid());
    return folder;
}

std::string PackPath() {
    return Folder() + "/fuzz.pak";
}

void RemoveWorkFiles() {
    std::remove(PackPath().c_str());
    ::rmdir(Folder().c_str());
}

// Writes the pack in a folder of its own, under a fixed name (the pack's own entry in the
// directory), and keeps the log quiet: a rejected pack is the common case here. The working
// folder stays the one the fuzzer was started in, where libFuzzer reads the corpus and writes
// new inputs and crash reports by the relative paths it was given; the disk half of a search
// lists that folder.
void Prepare() {
    static const bool ready = [] {
        platform::create_folders(Folder());
        ostra::disable_log_levels(7, 0);
        std::atexit(RemoveWorkFiles);
        return true;
    }();
    (void)ready;
}

void ReadEntry(packlib::PakInterface& pak, const std::string& name) {
    packlib::PakFile* file = pak.Open(name.c_str(), "rb");
    if (!file)
        return;
    char buffer[300];
    while (pak.Read(buffer, 3, sizeof buffer / 3, file) > 0) {
    }
    pak.Seek(file, -7, SEEK_END);
    while (pak.GetChar(file) >= 0) {
    }
    pak.UngetChar('x', file);
    pak.Seek(file, 1, SEEK_SET);
    while (pak.GetWideChar(file) != 0xFFFF) {
    }
    pak.Seek(file, 0, SEEK_SET);
    while (pak.GetLine(buffer, 17, file)) {
    }
    pak.Seek(file, 1 << 30, SEEK_CUR);
    pak.Read(buffer, 1, sizeof buffer, file);
    pak.AtEnd(file);
    pak.Tell(file);
    pak.Close(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Prepare();
    const std::string path = PackPath();
    if (!fuzz_support::write_file(path, data, size))
        return 0;

    packlib::PakInterface pak;
    if (pak.MountPak(path)) {
        std::vector<packlib::PakRecord> records;
        std::string error;
        packlib::parse_pak_directory(data, size, records, error);
        // Names that do not reach their entry (a "..", a '/') would only open disk files.
        for (const packlib::PakRecord& record : records) {
            if (pak.Contains(record.name.c_str()))
                ReadEntry(pak, record.name);
            pak.ContainsStem(record.name.c_str());
        }
        // A search over the first entry's folder, in the packs and then on the disk.
        std::string pattern = records.empty() ? std::string() : records.front().name;
        pattern.erase(std::min(pattern.size(), pattern.find('\\') + 1));
        pattern += '*';
        WIN32_FIND_DATAA find{};
        HANDLE search = pak.FindFirst(pattern.c_str(), &find);
        int reported = 0;
        if (search != INVALID_HANDLE_VALUE) {
            while (reported++ < 64 && pak.FindNext(search, &find)) {
            }
            pak.FindEnd(search);
        }
    }
    return 0;
}
