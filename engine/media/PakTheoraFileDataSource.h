// A data source of the Theora kit over the pack layer, so videos may lie in the pack file.
#pragma once

#include <cstdint>
#include <string>

#include "base/pak/PakInterface.h"
#include "platform/theora.h"

namespace Lark {

class PakTheoraFileDataSource : public platform::TheoraDataSource {
public:
    // Opens the file; throws std::runtime_error "Can't open video file: <path>" when it cannot.
    explicit PakTheoraFileDataSource(const std::string& path);
    ~PakTheoraFileDataSource() override;
    PakTheoraFileDataSource(const PakTheoraFileDataSource&) = delete;
    PakTheoraFileDataSource& operator=(const PakTheoraFileDataSource&) = delete;

    int read(void* buffer, int count) override;
    std::string name() const override;
    void seek(std::uint64_t position) override;
    std::uint64_t size() const override;
    std::uint64_t tell() const override;

private:
    packlib::PakFile* mFile = nullptr;
    std::string mPath;
    std::uint32_t mSize = 0;
};

}  // namespace Lark
