/*
 * Implements the page's browser functions. Handlers maps each "web.browser" name to a member. Each
 * member passes the request to Answer with two things: a lambda that reads the request's members,
 * calls IBrowserPort and builds the reply, and a rule for what to answer when that work fails.
 * Actions that return nothing go through AnswerDone, which answers true once the call returns.
 * Zoom factors cross the bridge as text, written by FormatZoomFactor and read back by
 * ParseZoomFactor, so the decimal point is "." whatever the locale.
 */
#include "bridge/BrowserApi.h"

#include "bridge/RequestReader.h"
#include "bridge/ScriptReply.h"
#include "common/HostError.h"
#include "common/Text.h"
#include "config/StartUpValues.h"

#include <charconv>
#include <cmath>

namespace tessaloom {

// Writes the general form with up to 15 significant digits, so 1.25 gives "1.25" and 1.0 gives
// "1". The 64-character buffer leaves room for a sign, the digits and an exponent.
std::string FormatZoomFactor(double factor) {
    char text[64];
    const auto [end, ec] = std::to_chars(std::begin(text), std::end(text), factor, std::chars_format::general, 15);
    if (ec != std::errc()) throw THostError("The zoom factor cannot be written");
    return std::string(text, end);
}

std::optional<double> ParseZoomFactor(std::string_view text) {
    text = Trim(text);
    double factor = 0;
    const char* end = text.data() + text.size();
    // from_chars must consume the whole trimmed text: "1.5x" stops at "x", so ptr differs from end
    // and nothing is returned. " 2 " is trimmed first and gives 2.
    const auto [ptr, ec] = std::from_chars(text.data(), end, factor, std::chars_format::general);
    // Not-a-number, infinity and factors of zero or less would leave the browser
    // with nothing to show.
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(factor) || factor <= 0) return std::nullopt;
    // The engine ignores a factor outside its range: the page hears so
    // rather than a success that changed nothing.
    if (factor < kMinZoomFactor || factor > kMaxZoomFactor) return std::nullopt;
    return factor;
}

// The table is built once, on the first call, as a function-local static. It lists the fifteen
// functions this module answers and the member each one is dispatched to.
const TPageHandlers<TBrowserApi::Handler>& TBrowserApi::Handlers() {
    static const TPageHandlers<Handler> handlers(
        ApiModule::Browser, {
                                {PageFunction("web.browser.navigate"), &TBrowserApi::Navigate},
                                {PageFunction("web.browser.back"), &TBrowserApi::Back},
                                {PageFunction("web.browser.forward"), &TBrowserApi::Forward},
                                {PageFunction("web.browser.home"), &TBrowserApi::Home},
                                {PageFunction("web.browser.reload"), &TBrowserApi::Reload},
                                {PageFunction("web.browser.reloadNoCache"), &TBrowserApi::ReloadNoCache},
                                {PageFunction("web.browser.getCurrentUrl"), &TBrowserApi::GetCurrentUrl},
                                {PageFunction("web.browser.getPageTitle"), &TBrowserApi::GetPageTitle},
                                {PageFunction("web.browser.canGoBack"), &TBrowserApi::CanGoBack},
                                {PageFunction("web.browser.canGoForward"), &TBrowserApi::CanGoForward},
                                {PageFunction("web.browser.stop"), &TBrowserApi::Stop},
                                {PageFunction("web.browser.getUserAgent"), &TBrowserApi::GetUserAgent},
                                {PageFunction("web.browser.setUserAgent"), &TBrowserApi::SetUserAgent},
                                {PageFunction("web.browser.getZoom"), &TBrowserApi::GetZoom},
                                {PageFunction("web.browser.setZoom"), &TBrowserApi::SetZoom},
                            });
    return handlers;
}

// `action` is a pointer to a void member of IBrowserPort, called on FBrowser. Because it returns
// nothing, reaching the reply means it returned; when it fails, the FalseOnFailure rule answers
// false instead.
void TBrowserApi::AnswerDone(const TPageFunction& fn, const rapidjson::Value& request, void (IBrowserPort::*action)()) {
    Answer(fn, request,
           [this, action](const TRequestReader&, const std::string& id) {
               (FBrowser.*action)();
               return BooleanReply(id, true);
           },
           {.failure = FalseOnFailure});
}

void TBrowserApi::Navigate(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader& reader, const std::string& id) {
               // A request without the address is not answered; an empty one is passed on.
               if (!reader.Has("url")) return std::string();
               // Passed as the page wrote it: the browser decides what it can open.
               FBrowser.Navigate(reader.Text("url"));
               return BooleanReply(id, true);
           },
           {.failure = FalseOnFailure});
}

void TBrowserApi::Back(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerDone(fn, request, &IBrowserPort::Back);
}

void TBrowserApi::Forward(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerDone(fn, request, &IBrowserPort::Forward);
}

void TBrowserApi::Home(const TPageFunction& fn, const rapidjson::Value& request) {
    // Unlike the void actions, Home passes on the browser's own verdict, so a refused start
    // address answers false rather than true.
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) { return BooleanReply(id, FBrowser.Home()); },
           {.failure = FalseOnFailure});
}

void TBrowserApi::Reload(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerDone(fn, request, &IBrowserPort::Reload);
}

void TBrowserApi::ReloadNoCache(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerDone(fn, request, &IBrowserPort::ReloadBypassingCache);
}

// A failure follows EmptyTextOnFailure, so the page receives a text in either case.
void TBrowserApi::GetCurrentUrl(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) { return TextReply(id, FBrowser.CurrentAddress()); },
           {.failure = EmptyTextOnFailure});
}

void TBrowserApi::GetPageTitle(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) { return TextReply(id, FBrowser.PageTitle()); },
           {.failure = EmptyTextOnFailure});
}

void TBrowserApi::CanGoBack(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) { return BooleanReply(id, FBrowser.CanGoBack()); },
           {.failure = FalseOnFailure});
}

void TBrowserApi::CanGoForward(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) { return BooleanReply(id, FBrowser.CanGoForward()); },
           {.failure = FalseOnFailure});
}

void TBrowserApi::Stop(const TPageFunction& fn, const rapidjson::Value& request) {
    AnswerDone(fn, request, &IBrowserPort::Stop);
}

// A failure here follows NullOnFailure rather than the EmptyTextOnFailure used by the address and
// title getters.
void TBrowserApi::GetUserAgent(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) { return TextReply(id, FBrowser.UserAgent()); },
           {.failure = NullOnFailure});
}

void TBrowserApi::SetUserAgent(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader& reader, const std::string& id) {
               // As with navigate, a missing member leaves the request unanswered, while an empty
               // text is handed to the browser as it stands.
               if (!reader.Has("userAgent")) return std::string();
               FBrowser.SetUserAgent(reader.Text("userAgent"));
               return BooleanReply(id, true);
           },
           {.failure = FalseOnFailure});
}

void TBrowserApi::GetZoom(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader&, const std::string& id) {
               // The factor goes to the page as text, so 1.5 is answered as "1.5". An error thrown
               // by FormatZoomFactor falls to NullOnFailure.
               return TextReply(id, FormatZoomFactor(FBrowser.ZoomFactor()));
           },
           {.failure = NullOnFailure});
}

void TBrowserApi::SetZoom(const TPageFunction& fn, const rapidjson::Value& request) {
    Answer(fn, request,
           [this](const TRequestReader& reader, const std::string& id) {
               // There are three outcomes. With no zoomFactor member there is no answer. A text
               // that ParseZoomFactor refuses, such as "0", "abc" or a factor outside the engine's
               // range, answers false without touching the browser. A valid factor is applied and
               // answers true.
               if (!reader.Has("zoomFactor")) return std::string();
               const std::optional<double> factor = ParseZoomFactor(reader.Text("zoomFactor"));
               if (!factor) return BooleanReply(id, false);
               FBrowser.SetZoomFactor(*factor);
               return BooleanReply(id, true);
           },
           {.failure = FalseOnFailure});
}

} // namespace tessaloom
