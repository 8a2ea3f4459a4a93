/*
 * Performs one HTTP GET with libcurl, passing the body of a 200 response to the caller's sink in
 * chunks and returning the final status, status text and content type. HttpGet configures an easy
 * handle, adds it to a multi handle so that a THttpCancel can wake the wait, and Perform drives
 * the transfer until it ends, is cancelled or stays silent longer than the time-out. OnHeader and
 * OnBody record what they see in a TransferState owned by HttpGet, which afterwards turns those
 * flags into errors in a fixed order. Declaration order in HttpGet makes the wake unbinding, the
 * removal from the multi handle and both cleanups run in reverse, including when it throws.
 */
#include "bridge/HttpGet.h"

#include "bridge/BridgeError.h"
#include "bridge/CurlLibrary.h"
#include "common/Text.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <memory>

namespace tessaloom {

namespace {

using Clock = std::chrono::steady_clock;

// Cleans up the easy handle on every way out of HttpGet, throws included.
struct CurlDeleter {
    void operator()(CURL* handle) const noexcept { CurlLibrary().easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

struct CurlMultiDeleter {
    void operator()(CURLM* handle) const noexcept { CurlLibrary().multi_cleanup(handle); }
};
using CurlMultiHandle = std::unique_ptr<CURLM, CurlMultiDeleter>;

// The transfer runs in a multi handle only so that a cancellation can wake
// its wait (curl_multi_wakeup); there is never more than the one transfer.
class TMultiMembership {
public:
    // When adding fails the constructor throws, so the destructor runs only for a handle that
    // really was added.
    TMultiMembership(CURLM* multi, CURL* easy) : FMulti(multi), FEasy(easy) {
        if (CurlLibrary().multi_add_handle(multi, easy) != CURLM_OK)
            throw TBridgeError("The HTTP client could not be started");
    }
    // Declared after `multi` in HttpGet, so the removal runs while both handles still exist.
    ~TMultiMembership() { CurlLibrary().multi_remove_handle(FMulti, FEasy); }
    TMultiMembership(const TMultiMembership&) = delete;
    TMultiMembership& operator=(const TMultiMembership&) = delete;

private:
    CURLM* FMulti;
    CURL* FEasy;
};

// Lets a cancellation wake the multi handle while it exists, and not after.
class TWakeBinding {
public:
    // With a null cancel nothing is bound and the transfer cannot be woken early.
    TWakeBinding(THttpCancel* cancel, CURLM* multi) : FCancel(cancel) {
        if (FCancel != nullptr) FCancel->SetWake([multi] { CurlLibrary().multi_wakeup(multi); });
    }
    // Unbinding under the cancel's mutex means a later Cancel finds no wake and cannot touch a
    // multi handle that is gone.
    ~TWakeBinding() {
        if (FCancel != nullptr) FCancel->SetWake(nullptr);
    }
    TWakeBinding(const TWakeBinding&) = delete;
    TWakeBinding& operator=(const TWakeBinding&) = delete;

private:
    THttpCancel* FCancel;
};

// What the callbacks share with HttpGet during one transfer. Errors must not
// cross libcurl's C frames, so the callbacks park them here.
struct TransferState {
    CURL* handle = nullptr;
    const HttpBodySink* sink = nullptr;
    std::exception_ptr sinkError;
    // Set when OnBody refused a non-200 body; the write error that follows is then not reported as
    // a failure.
    bool stoppedAtStatus = false;
    bool timedOut = false;
    bool cancelled = false;
    std::chrono::milliseconds idleLimit{0};
    // Refreshed by every header and body callback; Perform measures silence from here.
    Clock::time_point lastActivity = Clock::now();
    std::string statusText;
    std::string location; // of the latest response
};

// The prefix must already be lower case, since only the text is lowered.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && ToLowerAscii(text.substr(0, prefix.size())) == prefix;
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const std::size_t length = size * count;
    state.lastActivity = Clock::now();
    // A status line starts every response, redirects included, so the last
    // one seen belongs to the final response: "HTTP/1.1 404 Not Found".
    const std::string_view line(data, length);
    // "location:" is 9 characters, so the rest is the header value; a later status line clears it,
    // keeping only the latest response's location.
    if (StartsWithNoCase(line, "location:")) state.location = std::string(Trim(line.substr(9)));
    if (line.starts_with("HTTP/")) {
        state.location.clear();
        // For "HTTP/1.1 404 Not Found", codeStart is 8, textStart 12, giving "Not Found"; "HTTP/2
        // 200" has no second space and leaves the text empty.
        const std::size_t codeStart = line.find(' ');
        const std::size_t textStart = codeStart == std::string_view::npos ? codeStart : line.find(' ', codeStart + 1);
        state.statusText =
            textStart == std::string_view::npos ? std::string() : std::string(Trim(line.substr(textStart + 1)));
    }
    // Any return other than the full length would make libcurl abort the transfer.
    return length;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto& state = *static_cast<TransferState*>(user);
    const std::size_t length = size * count;
    state.lastActivity = Clock::now();
    long status = 0;
    // Queried per chunk, so it is the code of the response whose body is arriving.
    CurlLibrary().easy_getinfo(state.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
        // The body of an error response is of no use; stop reading it.
        state.stoppedAtStatus = true;
        // Returning fewer bytes than given makes libcurl stop with a write error.
        return 0;
    }
    try {
        (*state.sink)(std::string_view(data, length));
    } catch (...) {
        // Parked for HttpGet to rethrow after Perform; returning 0 aborts the transfer.
        state.sinkError = std::current_exception();
        return 0;
    }
    return length;
}

// Drives the transfer to its end, a cancellation or a silence longer than
// the time-out, and returns libcurl's result for it.
CURLcode Perform(CURLM* multi, TransferState& state, const THttpCancel* cancel) {
    using std::chrono::milliseconds;
    for (;;) {
        // Checked before each round, so a cancellation takes effect on the next turn; the wake
        // makes that turn come without waiting out the poll.
        if (cancel != nullptr && cancel->Cancelled()) {
            state.cancelled = true;
            return CURLE_ABORTED_BY_CALLBACK;
        }
        int running = 0;
        if (CurlLibrary().multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
        if (running == 0) break;
        // The response time-out is a limit on silence, not on the whole
        // transfer: a large download that keeps arriving must finish.
        const auto silence = Clock::now() - state.lastActivity;
        if (silence > state.idleLimit) {
            state.timedOut = true;
            return CURLE_OPERATION_TIMEDOUT;
        }
        // With a 5000 ms limit and 1200.4 ms of silence this is 3800 + 1 = 3801 ms, then capped to
        // 1000; the extra millisecond lets the next check see the limit passed.
        const auto untilTimeOut = std::chrono::ceil<milliseconds>(state.idleLimit - silence) + milliseconds(1);
        CurlLibrary().multi_poll(multi, nullptr, 0,
                                 static_cast<int>(std::min<std::int64_t>(untilTimeOut.count(), 1000)), nullptr);
    }
    int left = 0;
    // Once nothing runs, the DONE message carries the transfer's result; with none, CURLE_OK is
    // assumed.
    while (const CURLMsg* message = CurlLibrary().multi_info_read(multi, &left))
        if (message->msg == CURLMSG_DONE) return message->data.result;
    return CURLE_OK;
}

// Any option libcurl rejects throws, so a transfer never starts half configured.
template <typename Value>
void Set(CURL* handle, CURLoption option, Value value) {
    if (CurlLibrary().easy_setopt(handle, option, value) != CURLE_OK)
        throw TBridgeError("The HTTP client does not support a required option");
}

} // namespace

// Setting the flag and calling the wake under the mutex keeps the wake from running while
// TWakeBinding replaces or clears it.
void THttpCancel::Cancel() {
    const std::lock_guard lock(FMutex);
    FCancelled = true;
    if (FWake) FWake();
}

void THttpCancel::SetWake(std::function<void()> wake) {
    const std::lock_guard lock(FMutex);
    FWake = std::move(wake);
}

// A URL starting with "https:" (any case, after trimming) may only be redirected to https; any
// other may go to either scheme.
std::string_view AllowedRedirectProtocols(std::string_view url) {
    return StartsWithNoCase(Trim(url), "https:") ? "https" : "http,https";
}

// Fills in the status text when the status line has none; unlisted codes give an empty view.
std::string_view StandardStatusText(long status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 429:
            return "Too Many Requests";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        default:
            return {};
    }
}

HttpGetResult HttpGet(const std::string& url, std::int64_t requestedTimeoutMs, const HttpBodySink& sink,
                      THttpCancel* cancel) {
    // Zero or a negative time-out is refused before any handle exists.
    if (requestedTimeoutMs <= 0) throw TBridgeError("The time-out must be a positive number of milliseconds");
    // About 24 days is as good as forever, and keeps the clock arithmetic in range.
    const std::int64_t timeoutMs = std::min<std::int64_t>(requestedTimeoutMs, std::numeric_limits<int>::max());
    // libcurl would silently cut the address at a NUL character.
    if (url.find('\0') != std::string::npos) throw TBridgeError("URL using bad/illegal format or missing URL");

    const TCurlLibrary& library = CurlLibrary();
    const CurlHandle curl(library.easy_init());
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
    const std::string redirectProtocols(AllowedRedirectProtocols(url));
    Set(handle, CURLOPT_REDIR_PROTOCOLS_STR, redirectProtocols.c_str());
    Set(handle, CURLOPT_FOLLOWLOCATION, 1L);
    Set(handle, CURLOPT_MAXREDIRS, 20L);
    // Transfers run on threads of their own; no signals (curl's own resolver time-outs).
    Set(handle, CURLOPT_NOSIGNAL, 1L);
    // The connect phase gets the same limit; silence after that is policed by Perform.
    Set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
    Set(handle, CURLOPT_HEADERFUNCTION, &OnHeader);
    Set(handle, CURLOPT_HEADERDATA, &state);
    Set(handle, CURLOPT_WRITEFUNCTION, &OnBody);
    Set(handle, CURLOPT_WRITEDATA, &state);

    const CurlMultiHandle multi(library.multi_init());
    if (!multi) throw TBridgeError("The HTTP client could not be started");
    const TMultiMembership membership(multi.get(), handle);
    const TWakeBinding wake(cancel, multi.get());
    // Reset just before the transfer so the time spent on setup does not count as silence.
    state.lastActivity = Clock::now();
    const CURLcode code = Perform(multi.get(), state, cancel);
    // The sink's own exception comes first, ahead of the abort code its refusal caused.
    if (state.sinkError) std::rethrow_exception(state.sinkError);
    if (state.cancelled) throw TBridgeError("The transfer was cancelled");
    if (state.timedOut)
        throw TBridgeError("Operation timed out: no response within " + std::to_string(timeoutMs) + " milliseconds");
    // A refused https-to-http redirect surfaces as an unsupported protocol; the latest Location
    // tells it apart from other causes of that code.
    if (code == CURLE_UNSUPPORTED_PROTOCOL && redirectProtocols == "https" && StartsWithNoCase(state.location, "http:"))
        throw TBridgeError("Redirect from https to http refused");
    // A non-200 response is not an error here: the caller gets its status, for example 404, in the
    // result.
    if (code != CURLE_OK && !state.stoppedAtStatus)
        throw TBridgeError(errorText[0] != '\0' ? std::string(errorText) : std::string(library.easy_strerror(code)));

    HttpGetResult result;
    library.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    // The server's own reason phrase wins; without one, the standard text, or empty for an
    // unlisted code.
    result.statusText = state.statusText.empty() ? std::string(StandardStatusText(result.status)) : state.statusText;
    const char* contentType = nullptr;
    // Without a Content-Type header libcurl gives null and the result keeps its default.
    if (library.easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType != nullptr)
        result.contentType = contentType;
    return result;
}

} // namespace tessaloom
