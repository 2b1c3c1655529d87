// Small game-data files written into a scratch folder per test, and the captured log.
#pragma once

#include <string>

#include "tests/support/captured_log.h"
#include "tests/support/temp_folder.h"

namespace varnwick_test {

// The shared temporary folder with game-data documents on top.
class DataFolder : public test_support::TempFolder {
public:
    DataFolder() : TempFolder("varnwick-core") {}

    // A document whose root element holds the body.
    std::string xml(const std::string& name, const std::string& body) const {
        return write(name, "<?xml version=\"1.0\"?>\n<data>" + body + "</data>\n");
    }
};

using test_support::CapturedLog;

// The message of the exception the statement throws, or "" when it throws none.
template <class Statement>
std::string failure_of(Statement&& statement) {
    try {
        statement();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "";
}

}  // namespace varnwick_test
