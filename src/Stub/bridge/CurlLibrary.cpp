#include "bridge/CurlLibrary.h"

#include "bridge/BridgeError.h"

#include <dlfcn.h>

#include <string>

namespace tessaloom {

namespace {

// The major version the headers describe; a later ABI would be libcurl.so.5.
constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Function>
void Resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (function == nullptr) throw TBridgeError(std::string("The HTTP client lacks ") + name);
}

TCurlLibrary Load() {
    // Never closed: libcurl keeps global state until the program ends.
    void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        throw TBridgeError(std::string("The HTTP client could not be loaded: ") + (reason ? reason : kLibraryName));
    }
    TCurlLibrary curl{};
    Resolve(library, "curl_easy_init", curl.easy_init);
    Resolve(library, "curl_easy_cleanup", curl.easy_cleanup);
    Resolve(library, "curl_easy_setopt", curl.easy_setopt);
    Resolve(library, "curl_easy_getinfo", curl.easy_getinfo);
    Resolve(library, "curl_easy_strerror", curl.easy_strerror);
    Resolve(library, "curl_multi_init", curl.multi_init);
    Resolve(library, "curl_multi_cleanup", curl.multi_cleanup);
    Resolve(library, "curl_multi_add_handle", curl.multi_add_handle);
    Resolve(library, "curl_multi_remove_handle", curl.multi_remove_handle);
    Resolve(library, "curl_multi_perform", curl.multi_perform);
    Resolve(library, "curl_multi_poll", curl.multi_poll);
    Resolve(library, "curl_multi_wakeup", curl.multi_wakeup);
    Resolve(library, "curl_multi_info_read", curl.multi_info_read);
    decltype(&::curl_global_init) globalInit = nullptr;
    Resolve(library, "curl_global_init", globalInit);
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw TBridgeError("The HTTP client could not be started");
    return curl;
}

} // namespace

const TCurlLibrary& CurlLibrary() {
    // A static whose initialisation throws is initialised again at the next
    // call; once loaded, callers (the transfer's callbacks among them) pay
    // no lock.
    static const TCurlLibrary curl = Load();
    return curl;
}

} // namespace tessaloom
