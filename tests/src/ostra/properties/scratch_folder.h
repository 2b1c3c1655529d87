// A scratch folder per test, removed afterwards, with helpers to write and read whole files.
#pragma once

#include <string>

#include "tests/temp_folder.h"

class ScratchFolder {
public:
    std::string path(const std::string& name) const { return folder_.root() + "/" + name; }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        folder_.file(name, bytes);
        return path(name);
    }

    static std::string read(const std::string& full) { return test_support::read_file(full); }

private:
    test_support::TempFolder folder_{"varnwick-xml"};
};
