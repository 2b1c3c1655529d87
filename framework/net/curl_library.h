// libcurl, loaded when the network is first used rather than with the program: libcurl and the
// libraries it needs (TLS, Kerberos, LDAP and more, some thirty shared objects) would otherwise be
// mapped and relocated at every start, while most runs send nothing before the main menu.
//
//     const CurlLibrary* curl = curl_library();
//     CURL* handle = curl ? curl->easy_init() : nullptr;
//
// Thread-safe: the first call loads the library and runs its global set-up once per process.
#pragma once

#include <curl/curl.h>

#include <string>

namespace ostra::lark {

struct CurlLibrary {
    CURL* (*easy_init)();
    CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
    CURLcode (*easy_perform)(CURL*);
    CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
    void (*easy_cleanup)(CURL*);
    const char* (*easy_strerror)(CURLcode);
    curl_slist* (*slist_append)(curl_slist*, const char*);
    void (*slist_free_all)(curl_slist*);
};

// The loaded library; null when it cannot be loaded or lacks a function (curl_library_error()
// then says why, naming the library).
const CurlLibrary* curl_library();
const std::string& curl_library_error();

}  // namespace ostra::lark
