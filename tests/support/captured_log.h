// Sends the default log stream's records to a file of the test's own for the object's life, so
// that a test can read what the code under test logged.
//
//     test_support::CapturedLog log(folder.path("run.log"));
//     ...
//     EXPECT_NE(log.text().find("data/x.xml: "), std::string::npos);
#pragma once

#include <string>

#include "base/foundation/file.h"
#include "base/foundation/log.h"
#include "tests/support/temp_folder.h"

namespace test_support {

class CapturedLog {
public:
    explicit CapturedLog(const std::string& path) : path_(path) {
        buffer_().set_path(path.c_str(), ostra::open_mode::out | ostra::open_mode::trunc);
    }
    ~CapturedLog() { buffer_().set_path(nullptr, 0); }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    // Everything recorded so far.
    std::string text() const {
        ostra::flush_log_files();
        return read_file(path_);
    }

private:
    static ostra::LogFileBuf& buffer_() { return ostra::default_log_stream()->log_buffer(); }
    std::string path_;
};

}  // namespace test_support
