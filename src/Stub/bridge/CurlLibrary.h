#pragma once
// libcurl, loaded when the first transfer starts rather than with the
// program: the library and the TLS stack it brings would otherwise be
// loaded, relocated and initialised at every start, before the window opens,
// for the few applications that download anything.

#include <curl/curl.h>

namespace tessaloom {

// The functions HttpGet uses, from libcurl's own declarations.
struct TCurlLibrary {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_multi_init) multi_init;
    decltype(&::curl_multi_cleanup) multi_cleanup;
    decltype(&::curl_multi_add_handle) multi_add_handle;
    decltype(&::curl_multi_remove_handle) multi_remove_handle;
    decltype(&::curl_multi_perform) multi_perform;
    decltype(&::curl_multi_poll) multi_poll;
    decltype(&::curl_multi_wakeup) multi_wakeup;
    decltype(&::curl_multi_info_read) multi_info_read;
};

// Loads and initialises libcurl once, for the whole program (any thread).
// Raises TBridgeError when the library cannot be loaded; the next call tries
// again.
const TCurlLibrary& CurlLibrary();

} // namespace tessaloom
