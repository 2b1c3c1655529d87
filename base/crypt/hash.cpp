/*
 * Guards a digest algorithm with checks of the call order: init, any number of updates, finish,
 * then value. The digest_ pointer doubles as the state: unset() before the first init, null while
 * a computation is open, and the digest itself once finished. The public methods test it around
 * the derived class's do_ methods, and a violation is reported and thrown.
 */
#include "base/crypt/hash.h"

#include <cstdint>

namespace ostra::crypt {

namespace {

// The check sites are reported with the locations the hash has always reported, so that log
// readers and crash triage keep matching them.
constexpr const char* kSource = "..\\src\\crypt\\Hash.cpp";
constexpr const char* kInterface = "..\\src\\crypt\\Hash.h";

constexpr const char* kNotInitializedBefore = "Precondition failed: hash is not initialized.";
constexpr const char* kNotInitializedAfter = "Postcondition failed: hash is not initialized.";

}  // namespace

void report_and_throw(const SourceLocation& where, const char* message) {
    {
        // Reporting comes before the throw, so a debugger stops while the failing call is still on
        // the stack.
        const Exception failure(message);
        if (ostra::report_failure(where, failure))
            ostra::detail::break_into_debugger();
    }
    throw Exception(message);
}

Hash::~Hash() = default;

const unsigned char* Hash::unset() noexcept {
    // An address with all bits set, distinct from null and meant only for comparison.
    return reinterpret_cast<const unsigned char*>(~std::uintptr_t{0});
}

bool Hash::published_() const noexcept {
    return digest_ != nullptr && digest_ != unset();
}

void Hash::init() {
    // Accepted in any state, so init also abandons an open computation.
    digest_ = nullptr;
    do_init();
    if (digest_ != nullptr)
        report_and_throw({kSource, 25, "ostra::crypt::Hash::init"}, kNotInitializedAfter);
}

void Hash::update(const void* data, std::size_t length) {
    if (digest_ != nullptr)
        report_and_throw({kSource, 31, "ostra::crypt::Hash::update"}, kNotInitializedBefore);
    do_update(data, length);
    if (digest_ != nullptr)
        report_and_throw({kSource, 36, "ostra::crypt::Hash::update"}, kNotInitializedAfter);
}

const unsigned char* Hash::finish() {
    if (digest_ != nullptr)
        report_and_throw({kSource, 42, "ostra::crypt::Hash::finish"}, kNotInitializedBefore);
    // Stored before the check: if do_finish gives null, the computation still counts as open.
    digest_ = do_finish();
    if (!published_())
        report_and_throw({kSource, 47, "ostra::crypt::Hash::finish"}, "Can not finish hash computation.");
    if (size_ == 0)
        report_and_throw({kSource, 50, "ostra::crypt::Hash::finish"}, "Invalid size.");
    return digest_;
}

std::string Hash::value() const {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Two digits per byte: a size of 32 reads 16 bytes and gives 32 characters.
    const unsigned int bytes = size() / 2;
    std::string text;
    text.reserve(bytes * 2);
    for (unsigned int i = 0; i < bytes; ++i) {
        if (!published_())
            report_and_throw({kInterface, 30, "ostra::crypt::Hash::value"},
                             "Hash processing is not finished.");
        // High half first, so the byte 0xA7 becomes "a7".
        text += kDigits[digest_[i] >> 4];
        text += kDigits[digest_[i] & 0x0F];
    }
    return text;
}

unsigned int Hash::size() const {
    if (size_ == 0)
        report_and_throw({kInterface, 37, "ostra::crypt::Hash::size"}, "Invalid size.");
    return size_;
}

}  // namespace ostra::crypt
