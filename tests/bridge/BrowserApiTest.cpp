/*
 * Drives TBrowserApi through a RecordingHost with a FakeBrowser. Each test sends one
 * "web.browser.*" JSON message and compares the scripts handed back for the page with the calls
 * the fake browser recorded. The scripts are normally one "window.<callbackId>(value);" call. The
 * tests cover actions, reads, zoom parsing under a comma locale, messages missing a member, and
 * the fixed answers given when the browser fails.
 */
#include "bridge/BrowserApi.h"

#include "support/FakePorts.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <locale>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

using test::FakeBrowser;
using test::RecordingHost;
using Scripts = std::vector<std::string>;

// FApi is declared after FHost and FBrowser, and members are built in declaration order, so both
// exist when FApi takes its references to them.
class BrowserApiTest : public testing::Test {
protected:
    // Returns only the scripts the host collected for this one message.
    Scripts Send(std::string_view json) { return FHost.Send(FApi, json); }

    RecordingHost FHost;
    FakeBrowser FBrowser;
    TBrowserApi FApi{FHost, FBrowser};
};

TEST_F(BrowserApiTest, ActionsAnswerTrueOnceRequested) {
    const struct {
        std::string function, call;
    } cases[] = {
        {"back", "back"}, {"forward", "forward"}, {"reload", "reload"}, {"reloadNoCache", "reload bypassing cache"},
        {"stop", "stop"}, {"home", "home"},
    };
    for (const auto& c : cases) {
        // Cleared per case, so each check sees only that case's browser call.
        FBrowser.FCalls.clear();
        EXPECT_EQ(Send(R"({"type":"web.browser.)" + c.function + R"(","callbackId":"cb"})"),
                  Scripts{"window.cb(true);"})
            << c.function;
        EXPECT_EQ(FBrowser.FCalls, std::vector<std::string>{c.call}) << c.function;
    }
}

// The address goes to the browser as text, even when it is empty or no address at all; of these
// calls, only home answers false when the browser refuses.
TEST_F(BrowserApiTest, NavigatePassesTheAddressUnchangedAndOnlyHomeReportsARefusal) {
    EXPECT_EQ(Send(R"({"type":"web.browser.navigate","callbackId":"cb","url":"file:///sub/page two.html?a=1"})"),
              Scripts{"window.cb(true);"});
    EXPECT_EQ(Send(R"({"type":"web.browser.navigate","callbackId":"cb","url":"not an address at all"})"),
              Scripts{"window.cb(true);"});
    EXPECT_EQ(Send(R"({"type":"web.browser.navigate","callbackId":"cb","url":""})"), Scripts{"window.cb(true);"});
    EXPECT_EQ(FBrowser.FCalls, (std::vector<std::string>{"navigate file:///sub/page two.html?a=1",
                                                         "navigate not an address at all", "navigate "}));

    FBrowser.FAcceptsHome = false;
    EXPECT_EQ(Send(R"({"type":"web.browser.home","callbackId":"cb"})"), Scripts{"window.cb(false);"});
}

TEST_F(BrowserApiTest, AMessageLackingItsMemberGetsNoReply) {
    // The messages lack the url, userAgent or zoomFactor member, or have a missing or empty
    // callbackId. None produces a script or a browser call.
    for (const char* json : {R"({"type":"web.browser.navigate","callbackId":"cb"})",
                             R"({"type":"web.browser.setUserAgent","callbackId":"cb"})",
                             R"({"type":"web.browser.setZoom","callbackId":"cb"})", R"({"type":"web.browser.reload"})",
                             R"({"type":"web.browser.back","callbackId":""})"}) {
        EXPECT_TRUE(Send(json).empty()) << json;
    }
    EXPECT_TRUE(FBrowser.FCalls.empty());
}

TEST_F(BrowserApiTest, ReadsAnswerTheBrowsersValues) {
    FBrowser.FAddress = "file:///dir/a.html?q=\"x\"";
    // The C++ "\n" is a real line break; the reply below carries it escaped as \n, with the
    // backslash doubled and the quotes escaped.
    FBrowser.FTitle = "Line\nbreak \\ title";
    EXPECT_EQ(Send(R"({"type":"web.browser.getCurrentUrl","callbackId":"cb"})"),
              Scripts{R"(window.cb("file:///dir/a.html?q=\"x\"");)"});
    EXPECT_EQ(Send(R"({"type":"web.browser.getPageTitle","callbackId":"cb"})"),
              Scripts{R"(window.cb("Line\nbreak \\ title");)"});
    // Script booleans, not texts.
    EXPECT_EQ(Send(R"({"type":"web.browser.canGoBack","callbackId":"cb"})"), Scripts{"window.cb(false);"});
    EXPECT_EQ(Send(R"({"type":"web.browser.canGoForward","callbackId":"cb"})"), Scripts{"window.cb(true);"});

    EXPECT_EQ(Send(R"({"type":"web.browser.setUserAgent","callbackId":"cb","userAgent":"Mine/2 [\"x\"]"})"),
              Scripts{"window.cb(true);"});
    EXPECT_EQ(Send(R"({"type":"web.browser.getUserAgent","callbackId":"cb"})"),
              Scripts{R"(window.cb("Mine/2 [\"x\"]");)"});
}

TEST_F(BrowserApiTest, ZoomIsReadWithAPointWhateverTheLocale) {
    // A locale that writes decimal commas, for the whole program.
    struct CommaPoint : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The global locale is swapped for the whole process. The EXPECTs are non-fatal, so the
    // restore at the end still runs when one fails.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    EXPECT_EQ(Send(R"({"type":"web.browser.setZoom","callbackId":"cb","zoomFactor":1.5})"),
              Scripts{"window.cb(true);"});
    EXPECT_EQ(Send(R"({"type":"web.browser.getZoom","callbackId":"cb"})"), Scripts{R"(window.cb("1.5");)"});
    // A zoom factor given as a numeric string is accepted too, and reaches the browser as 0.75.
    EXPECT_EQ(Send(R"({"type":"web.browser.setZoom","callbackId":"cb","zoomFactor":"0.75"})"),
              Scripts{"window.cb(true);"});
    EXPECT_EQ(FBrowser.FZoom, 0.75);
    std::locale::global(previous);
}

TEST_F(BrowserApiTest, SetZoomRefusesWhatIsNoUsableNumber) {
    // The list holds non-numeric text, a decimal comma, nan and inf, and the numbers 0, -1, 0.2
    // and 10, which lie outside the accepted range. Each is refused without calling the browser,
    // and the zoom stays at 1.0.
    for (const char* value : {R"("abc")", R"("1,5")", R"("")", R"("1.5x")", R"("nan")", R"("inf")", "0", "-1", "0.2",
                              "10", "null", "true", "[1]"}) {
        EXPECT_EQ(Send(std::string(R"({"type":"web.browser.setZoom","callbackId":"cb","zoomFactor":)") + value + "}"),
                  Scripts{"window.cb(false);"})
            << value;
    }
    EXPECT_TRUE(FBrowser.FCalls.empty());
    EXPECT_EQ(FBrowser.FZoom, 1.0);
}

TEST(ZoomFactorTest, GeneralFormatWithoutTrailingZeros) {
    const struct {
        double factor;
        const char* text;
    } cases[] = {{1.0, "1"}, {1.25, "1.25"}, {0.1, "0.1"}, {1.0 / 3.0, "0.333333333333333"}, {2.5e-7, "2.5e-07"}};
    // These cases match printf's "%.15g": 1/3 keeps 15 significant digits, and 2.5e-7 gets a
    // two-digit exponent.
    for (const auto& c : cases) EXPECT_EQ(FormatZoomFactor(c.factor), c.text);
}

TEST_F(BrowserApiTest, FailuresAnswerTheFixedValueWithoutAMessage) {
    // With every browser call failing, each function answers a fixed value: false for actions and
    // setters, an empty string for the address and the title, and null for the user agent and the
    // zoom.
    FBrowser.FBroken = true;
    const struct {
        std::string function, reply;
    } cases[] = {
        {"navigate", "window.cb(false);"},      {"back", "window.cb(false);"},
        {"forward", "window.cb(false);"},       {"home", "window.cb(false);"},
        {"reload", "window.cb(false);"},        {"reloadNoCache", "window.cb(false);"},
        {"getCurrentUrl", R"(window.cb("");)"}, {"getPageTitle", R"(window.cb("");)"},
        {"canGoBack", "window.cb(false);"},     {"canGoForward", "window.cb(false);"},
        {"stop", "window.cb(false);"},          {"getUserAgent", "window.cb(null);"},
        {"setUserAgent", "window.cb(false);"},  {"getZoom", "window.cb(null);"},
        {"setZoom", "window.cb(false);"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Send(R"({"type":"web.browser.)" + c.function +
                       R"(","callbackId":"cb","url":"file:///a.html","userAgent":"u","zoomFactor":2})"),
                  Scripts{c.reply})
            << c.function;
}

} // namespace
} // namespace tessaloom
