/*
 * Finds libcurl's functions at run time and hands them out as a table of pointers. load() does the
 * work once, and both public functions read its one stored result, so the error text belongs to
 * the same attempt as the table.
 */
#include "framework/net/curl_library.h"

#include <string>

#include "platform/shared_library.h"

namespace ostra::lark {

namespace {

using Loaded = platform::LoadedFunctions<CurlLibrary>;

Loaded load() {
    Loaded loaded;
    // Kept loaded for the rest of the process: handles may live on worker threads until its end.
    static platform::SharedLibrary library("libcurl.so.4");
    CurlLibrary& f = loaded.functions;
    CURLcode (*global_init)(long) = nullptr;
    // The chain stops at the first function that is not found, so global_init is called only when
    // it and the whole table are set.
    const bool found = library.find("curl_global_init", global_init) &&
                       library.find("curl_easy_init", f.easy_init) &&
                       library.find("curl_easy_setopt", f.easy_setopt) &&
                       library.find("curl_easy_perform", f.easy_perform) &&
                       library.find("curl_easy_getinfo", f.easy_getinfo) &&
                       library.find("curl_easy_cleanup", f.easy_cleanup) &&
                       library.find("curl_easy_strerror", f.easy_strerror) &&
                       library.find("curl_slist_append", f.slist_append) &&
                       library.find("curl_slist_free_all", f.slist_free_all);
    if (found && global_init(CURL_GLOBAL_ALL) != CURLE_OK)
        library.set_error(library.name() + ": its global set-up failed");
    loaded.error = library.error();
    return loaded;
}

const Loaded& loaded() {
    // Threads that arrive during the first call wait for it. A failed load is kept too, so later
    // calls do not try again.
    static const Loaded library = load();
    return library;
}

}  // namespace

const CurlLibrary* curl_library() {
    return loaded().table();
}

const std::string& curl_library_error() {
    return loaded().error;
}

}  // namespace ostra::lark
