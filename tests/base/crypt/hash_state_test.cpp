// The checked states of the hash interface and the failures they report.
#include "base/crypt/hash.h"
#include "base/crypt/md5.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <string>

#include "base/foundation/log.h"

namespace {

using ostra::crypt::Hash;
using ostra::crypt::Md5;

// Runs the action and answers the message of the crypt::Exception it throws ("" when none).
std::string failure_of(const std::function<void()>& action) {
    // Only crypt::Exception is caught, so an exception of another type escapes and fails the test
    // instead of passing for a message.
    try {
        action();
    } catch (const ostra::crypt::Exception& failure) {
        // Binding to the base reference compiles only while crypt::Exception derives from
        // ostra::Exception.
        const ostra::Exception& base = failure;  // also a library exception
        return base.what();
    }
    return "";
}

// A hash that cannot finish, or that has no size.
class BrokenHash : public Hash {
public:
    // The result pointer is kept, not copied, so the bytes behind it must outlive the hash.
    BrokenHash(unsigned int size, const unsigned char* result) : Hash(size), result_(result) {}
    static const unsigned char* never_set() { return unset(); }

protected:
    void do_init() override {}
    void do_update(const void*, std::size_t) override {}
    // The constructor's pointer goes back unchanged, which lets a table row decide whether
    // finishing succeeds.
    const unsigned char* do_finish() override { return result_; }

private:
    const unsigned char* result_;
};

// update() and finish() share this message, both before init() and after a completed finish().
constexpr const char* kPrecondition = "Precondition failed: hash is not initialized.";

TEST(HashState, MisuseFailsWithItsMessage) {
    Md5 fresh;
    EXPECT_EQ(failure_of([&] { fresh.update("a", 1); }), kPrecondition);
    EXPECT_EQ(failure_of([&] { fresh.finish(); }), kPrecondition);
    EXPECT_EQ(failure_of([&] { (void)fresh.value(); }), "Hash processing is not finished.");

    // An initialised hash still has no value: init() alone must not satisfy the check in value().
    Md5 open;
    open.init();
    EXPECT_EQ(failure_of([&] { (void)open.value(); }), "Hash processing is not finished.");

    Md5 done;
    done.init();
    // finish() also ends the initialised state, so the next update() or finish() fails just as on
    // a fresh object.
    done.finish();
    EXPECT_EQ(failure_of([&] { done.update("a", 1); }), kPrecondition);
    EXPECT_EQ(failure_of([&] { done.finish(); }), kPrecondition);
    // The failed calls left the published digest alone.
    EXPECT_EQ(done.value(), "d41d8cd98f00b204");
}

TEST(HashState, AFinishWithoutResultOrSizeFails) {
    static const unsigned char bytes[4] = {1, 2, 3, 4};
    const struct {
        unsigned int size;
        const unsigned char* result;
        const char* message;
    } cases[] = {
        {4, nullptr, "Can not finish hash computation."},
        {4, BrokenHash::never_set(), "Can not finish hash computation."},
        {0, bytes, "Invalid size."},
    };
    for (const auto& c : cases) {
        BrokenHash hash(c.size, c.result);
        // init() stands outside failure_of, so it must accept even size 0; the error has to come
        // from finish().
        hash.init();
        EXPECT_EQ(failure_of([&] { hash.finish(); }), c.message);
    }
    BrokenHash sizeless(0, bytes);
    EXPECT_EQ(failure_of([&] { (void)sizeless.size(); }), "Invalid size.");
    // This hash was never initialised or finished, yet the size error wins over "Hash processing
    // is not finished."
    EXPECT_EQ(failure_of([&] { (void)sizeless.value(); }), "Invalid size.");
}

// The failure report names the hash's own check site in the "exception" record.
TEST(HashState, FailureRecordNamesTheCheckSite) {
    Md5 fresh;
    EXPECT_EQ(failure_of([&] { fresh.update("a", 1); }), kPrecondition);
    ostra::LogStream* log = ostra::default_log_stream();
    ASSERT_NE(log, nullptr);
    // The file is read back through a separate stream, so buffered records must be written out
    // first.
    log->flush();
    const std::string path = log->log_buffer().opened_path();
    ASSERT_FALSE(path.empty()) << "the failure record opened the log file";
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last record is taken, because earlier failures in the same run may have been logged too.
    const std::size_t record = text.rfind("[exception] error: ");
    ASSERT_NE(record, std::string::npos) << text;
    // Searching from the record's start keeps an older entry from satisfying the check.
    EXPECT_NE(text.find("..\\src\\crypt\\Hash.cpp(31) : ostra::crypt::Hash::update : ", record),
              std::string::npos)
        << text.substr(record);
    EXPECT_NE(text.find(kPrecondition, record), std::string::npos) << text.substr(record);
}

}  // namespace
