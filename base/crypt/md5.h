// The MD5 message digest (RFC 1321) behind the hash interface.
#pragma once

#include <cstdint>

#include "base/crypt/hash.h"

namespace ostra::crypt {

class Md5 : public Hash {
public:
    static constexpr unsigned int kDigestSize = 16;

    Md5() noexcept;

protected:
    void do_init() override;
    void do_update(const void* data, std::size_t length) override;
    const unsigned char* do_finish() override;

private:
    void transform_(const unsigned char* block) noexcept;

    std::uint32_t state_[4] = {};
    // Message length in bits, modulo 2^64. Bits 3 to 8 also give the fill of buffer_, so no
    // separate count is kept.
    std::uint64_t bit_count_ = 0;
    unsigned char buffer_[64] = {};
    // Kept as a member because do_finish returns a pointer to it.
    unsigned char digest_bytes_[kDigestSize] = {};
};

}  // namespace ostra::crypt
