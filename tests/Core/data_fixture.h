// Small game-data files written into a scratch folder per test, and a log file that captures
// the default log stream's records.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ostra/log.h"
#include "ostra/file.h"

namespace varnwick_test {

class DataFolder {
public:
    DataFolder()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "scratch";
        for (char& c : name)
            if (c == '/') c = '_';
        root_ = std::filesystem::temp_directory_path() / ("varnwick-core-" + std::to_string(::getpid()) + "-" + name);
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~DataFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    std::string path(const std::string& name = "") const { return (root_ / name).string(); }

    // Writes the bytes; returns the full path.
    std::string write(const std::string& name, const std::string& bytes) const
    {
        const std::filesystem::path full = root_ / name;
        std::filesystem::create_directories(full.parent_path());
        std::ofstream(full, std::ios::binary) << bytes;
        return full.string();
    }
    // A document whose root element holds the body.
    std::string xml(const std::string& name, const std::string& body) const
    {
        return write(name, "<?xml version=\"1.0\"?>\n<data>" + body + "</data>\n");
    }

    static std::string read(const std::string& full)
    {
        std::ifstream in(full, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::filesystem::path root_;
};

// Sends the default log stream to a file of its own for the fixture's life.
class CapturedLog {
public:
    explicit CapturedLog(const std::string& path) : path_(path)
    {
        buffer().set_path(path.c_str(), ostra::open_mode::out | ostra::open_mode::trunc);
    }
    ~CapturedLog() { buffer().set_path(nullptr, 0); }
    std::string text() const
    {
        ostra::default_log_stream()->flush();
        return DataFolder::read(path_);
    }

private:
    static ostra::LogFileBuf& buffer() { return ostra::default_log_stream()->log_buffer(); }
    std::string path_;
};

// The message of the exception the statement throws, or "" when it throws none.
template <class Statement>
std::string failure_of(Statement&& statement)
{
    try {
        statement();
    } catch (const std::exception& failure) {
        return failure.what();
    }
    return "";
}

}  // namespace varnwick_test
