// Small game-data files written into a scratch folder per test, and a log file that captures
// the default log stream's records.
#pragma once

#include <string>

#include "base/foundation/file.h"
#include "base/foundation/log.h"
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

// Sends the default log stream to a file of its own for the fixture's life.
class CapturedLog {
public:
    explicit CapturedLog(const std::string& path) : path_(path) {
        buffer_().set_path(path.c_str(), ostra::open_mode::out | ostra::open_mode::trunc);
    }
    ~CapturedLog() { buffer_().set_path(nullptr, 0); }
    std::string text() const {
        ostra::flush_log_files();
        return DataFolder::read(path_);
    }

private:
    static ostra::LogFileBuf& buffer_() { return ostra::default_log_stream()->log_buffer(); }
    std::string path_;
};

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
