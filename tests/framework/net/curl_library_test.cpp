// libcurl comes into the process at the first use of the network, not with the program.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include "framework/net/curl_library.h"

namespace {

// Loading on demand is checked by asking the dynamic loader whether libcurl is mapped before and
// after the first curl_library() call. One handle is then run through the returned function
// pointers.
bool curl_is_loaded() {
    // RTLD_NOLOAD never loads anything: it gives a handle only when the library is already mapped.
    // That handle counts as a reference, so it is closed again.
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (library)
        dlclose(library);
    return library != nullptr;
}

TEST(CurlLibrary, IsLoadedAtItsFirstUse) {
    if (curl_is_loaded() && ::testing::UnitTest::GetInstance()->test_to_run_count() > 1)
        GTEST_SKIP() << "an earlier test of this process used the network";
    EXPECT_FALSE(curl_is_loaded()) << "the program loads libcurl at its start";
    const ostra::lark::CurlLibrary* curl = ostra::lark::curl_library();
    ASSERT_NE(curl, nullptr) << ostra::lark::curl_library_error();
    EXPECT_TRUE(curl_is_loaded());
    CURL* handle = curl->easy_init();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(curl->easy_setopt(handle, CURLOPT_URL, "https://localhost/"), CURLE_OK);
    curl->easy_cleanup(handle);
}

}  // namespace
