#pragma once
// One HTTP GET through libcurl, for the download functions of the page API.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tessaloom {

struct HttpGetResult {
    long status = 0;          // of the final response, after redirects
    std::string statusText;   // its reason phrase ("Not Found")
    std::string contentType;  // its Content-Type as sent, empty when absent
};

// Receives the body of a final 200 response as it arrives. It may raise an
// error, which ends the transfer and leaves HttpGet with that error.
using HttpBodySink = std::function<void(std::string_view chunk)>;

// GETs `url` (http or https only) following redirects, with the client's
// defaults otherwise: no extra headers, certificates checked. `timeoutMs`
// (positive) bounds the connection set-up and every wait for response data;
// a transfer that keeps receiving is never cut off. Only a final status of
// 200 delivers body bytes to `sink`; any other final status ends the
// transfer at its headers and is returned for the caller to report. A
// transfer that cannot complete (address, connection, time-out, TLS, a body
// cut short) raises TBridgeError with a message for the page.
HttpGetResult HttpGet(const std::string& url, std::int64_t timeoutMs, const HttpBodySink& sink);

// "OK", "Not Found", ...: the standard reason phrase of a status code, for
// responses that carry none (HTTP/2 and later); empty when unknown.
std::string_view StandardStatusText(long status);

} // namespace tessaloom
