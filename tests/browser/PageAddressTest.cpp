#include "browser/WebEngine.h"

#include <gtest/gtest.h>

#include <QString>
#include <QUrl>

namespace tessaloom {
namespace {

// Every address the page gives comes back in the same form after a trip
// through the engine's URLs.
TEST(PageAddressTest, PageAddressesSurviveTheEnginesForm) {
    for (const char* address : {
             "file:///index.html",
             "file:///",
             "file:///sub/page.html?x=1&y=%20#part",
             "file:///a%20b.html",
             "https://web.server/docs/readme.html?q=1",
             "https://example.com/path?q=1#top",
             "about:blank",
         }) {
        EXPECT_EQ(ToPageAddress(ToEngineUrl(address)).toStdString(), address) << address;
    }
}

TEST(PageAddressTest, OnlyTheServersOwnOriginsMapBack) {
    const struct {
        const char* engineUrl;
        const char* pageAddress;
    } cases[] = {
        {"http://app.localhost/index.html", "file:///index.html"},
        {"http://web.server.localhost/x.png", "https://web.server/x.png"},
        // Another port or scheme is another origin, not the application's content.
        {"http://app.localhost:8080/index.html", "http://app.localhost:8080/index.html"},
        {"https://app.localhost/index.html", "https://app.localhost/index.html"},
        {"http://evil.app.localhost/index.html", "http://evil.app.localhost/index.html"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ToPageAddress(QUrl(c.engineUrl)).toStdString(), c.pageAddress) << c.engineUrl;
}

} // namespace
} // namespace tessaloom
