#pragma once
// One HTTP GET through libcurl, for the download functions of the page API.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace tessaloom {

struct HttpGetResult {
    long status = 0;         // of the final response, after redirects
    std::string statusText;  // its reason phrase ("Not Found")
    std::string contentType; // its Content-Type as sent, empty when absent
};

// Receives the body of a final 200 response as it arrives. It may raise an
// error, which ends the transfer and leaves HttpGet with that error.
using HttpBodySink = std::function<void(std::string_view chunk)>;

// Ends a running HttpGet from another thread at once, not at the transfer's
// next time-out check. Once cancelled it stays cancelled, and an HttpGet
// given it afterwards fails before it connects.
class THttpCancel {
public:
    THttpCancel() = default;
    THttpCancel(const THttpCancel&) = delete;
    THttpCancel& operator=(const THttpCancel&) = delete;

    // Any thread.
    void Cancel();
    bool Cancelled() const { return FCancelled.load(); }

    // For HttpGet: how to wake its wait for network events, while it waits.
    void SetWake(std::function<void()> wake);

private:
    std::atomic<bool> FCancelled{false};
    std::mutex FMutex;
    std::function<void()> FWake;
};

// GETs `url` (http or https only) following redirects, with the client's
// defaults otherwise: no extra headers, certificates checked. A transfer that
// began on https is only redirected to https. `timeoutMs`
// (positive) bounds the connection set-up and every wait for response data;
// a transfer that keeps receiving is never cut off. Only a final status of
// 200 delivers body bytes to `sink`; any other final status ends the
// transfer at its headers and is returned for the caller to report. A
// transfer that cannot complete (address, connection, time-out, TLS, a body
// cut short, a cancellation) raises TBridgeError with a message for the page.
HttpGetResult HttpGet(const std::string& url, std::int64_t timeoutMs, const HttpBodySink& sink,
                      THttpCancel* cancel = nullptr);

// The protocols a redirect of a transfer of `url` may lead to, as libcurl
// lists them: an encrypted transfer must not quietly continue in the clear.
std::string_view AllowedRedirectProtocols(std::string_view url);

// "OK", "Not Found", ...: the standard reason phrase of a status code, for
// responses that carry none (HTTP/2 and later); empty when unknown.
std::string_view StandardStatusText(long status);

} // namespace tessaloom
