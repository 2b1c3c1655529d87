// A fresh folder for one test, removed with everything in it afterwards.
#pragma once

#include <fstream>
#include <string>

#include "tests/temp_folder.h"

namespace ostra::testing {

class ScratchFolder {
public:
    const std::string& path() const { return folder_.root(); }
    std::string operator/(const std::string& name) const { return folder_.root() + "/" + name; }

private:
    test_support::TempFolder folder_{"ostra-test"};
};

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string read_bytes(const std::string& path) { return test_support::read_file(path); }

}  // namespace ostra::testing
