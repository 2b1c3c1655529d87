// Fuzz target: the XML property file reader over arbitrary bytes. Loading must not crash (a
// malformed file throws the reader's error); what was loaded is saved, loaded and saved again:
// the two saved files must be the same bytes and, for plain names, hold the same objects.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/properties/lark_property_manager.h"
#include "base/properties/properties.h"
#include "fuzz/fuzz_support.h"

namespace {

using fuzz_support::read_all;

std::string property_scratch(const char* name) {
    return fuzz_support::scratch_path("props", name);
}

void remove_all(const std::string& path) {
    for (const char* suffix : {"", ".bak", ".tmp"})
        std::remove((path + suffix).c_str());
}

// XML names the writer spells back as they were read, with numbered components in the form
// the reader gives them (a final "." and five digits).
bool plain_path(const std::string& path) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        const std::string piece =
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (piece.empty() || !(std::isalpha(static_cast<unsigned char>(piece[0])) || piece[0] == '_'))
            return false;
        for (unsigned char c : piece)
            if (!std::isalnum(c) && c != '_' && c != '-' && c != '.')
                return false;
        const std::size_t dot = piece.rfind('.');
        if (dot != std::string::npos && piece.size() - dot - 1 == 5) {
            for (std::size_t i = dot + 1; i < piece.size(); ++i)
                if (!std::isdigit(static_cast<unsigned char>(piece[i])))
                    return false;
        } else if (dot != std::string::npos && dot + 1 != piece.size()) {
            return false;
        }
        if (slash == std::string::npos)
            return true;
        start = slash + 1;
    }
}

std::vector<std::string> contents(const ostra::properties::PropertyManager& manager, bool& plain) {
    std::vector<std::string> lines;
    for (const auto& [path, properties] : manager.properties_map()) {
        plain = plain && plain_path(path);
        std::string line = path;
        for (const ostra::properties::Property* property : properties->property_list()) {
            plain = plain && plain_path(property->name()) && property->name().find('.') == std::string::npos;
            line += "|" + property->name() + "=" + property->value();
        }
        lines.push_back(line);
    }
    return lines;
}

// Writes the manager's objects to the file through a fresh manager (as the program does when
// it saves after edits); false when the save failed.
bool save_copy(const ostra::properties::PropertyManager& source, const std::string& path) {
    ostra::lark::LarkPropertyManager copy;
    copy.load(path);
    for (const auto& [element, properties] : source.properties_map()) {
        ostra::properties::Properties* target = copy.create_properties(element);
        for (const ostra::properties::Property* property : properties->property_list())
            target->insert_property(ostra::properties::PropertyPtr(
                new ostra::properties::Property(property->name(), property->value())));
    }
    return copy.save();
}

// About how many bytes a save writes for the numbered names of these paths: an element named
// "v.N" is the N-th "v" of its parent, so its save writes the N before it, each with its whole
// name. That output is the file the names ask for, proportional to the numbers and not to the
// input's size; the checks below run on inputs asking for at most this much, so that one or two
// large numbers with long names do not make one input outlast the run's time limit on a busy
// machine (a save of a megabyte takes about two seconds in the fuzzing build). The unit tests
// save the large numbers.
constexpr unsigned long kMostNumberedBytes = 256 * 1024;

unsigned long numbered_bytes(const std::vector<std::string>& lines) {
    unsigned long total = 0;
    for (const std::string& line : lines) {
        const std::string path = line.substr(0, line.find('|'));
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find('/', start);
            if (end == std::string::npos)
                end = path.size();
            const std::size_t dot = path.rfind('.', end);
            if (dot != std::string::npos && dot >= start && end - dot - 1 == 5)
                total += std::strtoul(path.substr(dot + 1, 5).c_str(), nullptr, 10) * (line.size() + 8);
            start = end + 1;
        }
    }
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = property_scratch("in.xml");
    const std::string first = property_scratch("first.xml");
    const std::string second = property_scratch("second.xml");
    if (!fuzz_support::write_file(input, data, size))
        return 0;

    try {
        ostra::lark::LarkPropertyManager source;
        source.load(input);
        source.load(input);  // a second load discards the first cleanly
        bool plain = true;
        const std::vector<std::string> loaded = contents(source, plain);
        if (numbered_bytes(loaded) > kMostNumberedBytes) {
            remove_all(input);
            return 0;
        }
        if (!save_copy(source, first))
            std::abort();
        ostra::lark::LarkPropertyManager reloaded;
        reloaded.load(first);
        bool ignored = true;
        if (plain && contents(reloaded, ignored) != loaded)
            std::abort();
        if (!save_copy(reloaded, second))
            std::abort();
        if (plain && read_all(first) != read_all(second))
            std::abort();
    } catch (const std::runtime_error&) {
        // A malformed file: the reader's "Error loading ..." failure.
    }
    remove_all(input);
    remove_all(first);
    remove_all(second);
    return 0;
}
