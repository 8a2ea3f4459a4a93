#include "bridge/HttpGet.h"

#include "bridge/BridgeError.h"
#include "common/Text.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <exception>
#include <memory>
#include <mutex>

namespace tessaloom {

namespace {

using Clock = std::chrono::steady_clock;

struct CurlDeleter {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// What the callbacks share with HttpGet during one transfer. Errors must not
// cross libcurl's C frames, so the callbacks park them here.
struct TransferState {
    CURL* handle = nullptr;
    const HttpBodySink* sink = nullptr;
    std::exception_ptr sinkError;
    bool stoppedAtStatus = false;
    bool timedOut = false;
    std::chrono::milliseconds idleLimit{0};
    Clock::time_point lastActivity = Clock::now();
    std::string statusText;
};

void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const std::size_t length = size * count;
    state.lastActivity = Clock::now();
    // A status line starts every response, redirects included, so the last
    // one seen belongs to the final response: "HTTP/1.1 404 Not Found".
    const std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        const std::size_t codeStart = line.find(' ');
        const std::size_t textStart = codeStart == std::string_view::npos ? codeStart : line.find(' ', codeStart + 1);
        state.statusText =
            textStart == std::string_view::npos ? std::string() : std::string(Trim(line.substr(textStart + 1)));
    }
    return length;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const std::size_t length = size * count;
    state.lastActivity = Clock::now();
    long status = 0;
    curl_easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        // The body of an error response is of no use; stop reading it.
        state.stoppedAtStatus = true;
        return 0;
    }
    try {
        (*state.sink)(std::string_view(data, length));
    } catch (...) {
        state.sinkError = std::current_exception();
        return 0;
    }
    return length;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& state = *static_cast<TransferState*>(user);
    if (Clock::now() - state.lastActivity <= state.idleLimit) return 0;
    state.timedOut = true;
    return 1;  // aborts the transfer
}

template <typename Value>
void Set(CURL* handle, CURLoption option, Value value) {
    if (curl_easy_setopt(handle, option, value) != CURLE_OK)
        throw TBridgeError("The HTTP client does not support a required option");
}

} // namespace

std::string_view StandardStatusText(long status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return {};
    }
}

HttpGetResult HttpGet(const std::string& url, std::int64_t requestedTimeoutMs, const HttpBodySink& sink) {
    if (requestedTimeoutMs <= 0) throw TBridgeError("The time-out must be a positive number of milliseconds");
    // About 24 days is as good as forever, and keeps the clock arithmetic in range.
    const std::int64_t timeoutMs = std::min<std::int64_t>(requestedTimeoutMs, std::numeric_limits<int>::max());
    // libcurl would silently cut the address at a NUL character.
    if (url.find('\0') != std::string::npos) throw TBridgeError("URL using bad/illegal format or missing URL");

    InitCurlOnce();
    const CurlHandle curl(curl_easy_init());
    if (!curl) throw TBridgeError("The HTTP client could not be started");
    CURL* const handle = curl.get();

    TransferState state;
    state.handle = handle;
    state.sink = &sink;
    state.idleLimit = std::chrono::milliseconds(timeoutMs);
    char errorText[CURL_ERROR_SIZE] = {};

    Set(handle, CURLOPT_URL, url.c_str());
    Set(handle, CURLOPT_ERRORBUFFER, errorText);
    // Only web addresses: neither the page nor a redirect may reach local
    // files or other protocols through this client.
    Set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    Set(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    Set(handle, CURLOPT_FOLLOWLOCATION, 1L);
    Set(handle, CURLOPT_MAXREDIRS, 20L);
    // The UI thread runs transfers; no signals (curl's own resolver time-outs).
    Set(handle, CURLOPT_NOSIGNAL, 1L);
    Set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    Set(handle, CURLOPT_HEADERFUNCTION, &OnHeader);
    Set(handle, CURLOPT_HEADERDATA, &state);
    Set(handle, CURLOPT_WRITEFUNCTION, &OnBody);
    Set(handle, CURLOPT_WRITEDATA, &state);
    // The response time-out is a limit on silence, checked here, not on the
    // whole transfer: a large download that keeps arriving must finish.
    Set(handle, CURLOPT_NOPROGRESS, 0L);
    Set(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    Set(handle, CURLOPT_XFERINFODATA, &state);

    state.lastActivity = Clock::now();
    const CURLcode code = curl_easy_perform(handle);
    if (state.sinkError) std::rethrow_exception(state.sinkError);
    if (state.timedOut)
        throw TBridgeError("Operation timed out: no response within " + std::to_string(timeoutMs) + " milliseconds");
    if (code != CURLE_OK && !state.stoppedAtStatus)
        throw TBridgeError(errorText[0] != '\0' ? std::string(errorText) : std::string(curl_easy_strerror(code)));

    HttpGetResult result;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    result.statusText = state.statusText.empty() ? std::string(StandardStatusText(result.status)) : state.statusText;
    const char* contentType = nullptr;
    if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr)
        result.contentType = contentType;
    return result;
}

} // namespace tessaloom
