// The "web.system" page functions against a notifier that records what it
// is asked to show: the replies, the texts cut as the notification service
// shows them, and the click reported to the page with the latest name.

#include "bridge/SystemApi.h"
#include "common/HostError.h"

#include "support/Fixtures.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace tessaloom {
namespace {

using test::RecordingHost;

// Records each notification before it answers, so FShown also counts the calls that throw or that
// the service declines.
class FakeNotifier : public INotifier {
public:
    bool Show(const TNotification& notification) override {
        FShown.push_back(notification);
        // The throw comes after the push_back, so a failing call is still visible in FShown.
        if (FThrows) throw THostError("The bus went away");
        return FServiceAnswers;
    }
    // The API is expected to install its click handler here and to clear it when destroyed, as
    // ModuleGoingAwayUnhooksTheClick checks.
    void SetClickHandler(std::function<void()> clicked) override { FClicked = std::move(clicked); }

    // ASSERT_TRUE inside a void function only ends this function, so a missing handler is reported
    // instead of calling an empty std::function.
    void Click() const {
        ASSERT_TRUE(FClicked);
        FClicked();
    }

    bool FServiceAnswers = true;
    bool FThrows = false;
    std::vector<TNotification> FShown;
    std::function<void()> FClicked;
};

class SystemApiTest : public testing::Test {
protected:
    std::vector<std::string> Send(const std::string& json) { return FHost.Send(FApi, json); }
    // Wraps the given members in a notification request with callback "cb" and expects exactly one
    // script. On any other count it returns an empty string so the caller's comparison fails
    // instead of indexing an empty vector.
    std::string Notify(const std::string& members) {
        const std::vector<std::string> scripts =
            Send(R"({"type":"web.system.notification","callbackId":"cb",)" + members + "}");
        EXPECT_EQ(scripts.size(), 1u) << members;
        return scripts.empty() ? std::string() : scripts.front();
    }

    RecordingHost FHost;
    FakeNotifier FNotifier;
    // Counts the calls to the window-raising callback passed to the API.
    int FWindowUps = 0;
    test::TempDir FRoot;
    TDeviceIdCache FCache;
    // Sources point at an empty temporary root, so nothing about the real machine is read.
    TSystemApi FApi{FHost, FNotifier, "My App", [this] { ++FWindowUps; }, TSystemSources::Under(FRoot.Path()), FCache};
};

TEST_F(SystemApiTest, NotificationIsShownWithItsTextsAndAnswersTrueTrue) {
    EXPECT_EQ(Notify(R"("name":"n1","title":"Done","body":"All files saved")"), "window.cb(true, true);");
    ASSERT_EQ(FNotifier.FShown.size(), 1u);
    EXPECT_EQ(FNotifier.FShown[0].title, "Done");
    EXPECT_EQ(FNotifier.FShown[0].body, "All files saved");
    // The source shown is the app name followed by " Notification".
    EXPECT_EQ(FNotifier.FShown[0].source, "My App Notification");
}

TEST_F(SystemApiTest, NotificationWithoutNameOrTitleIsNotShown) {
    // A name or title that is missing or empty, or a name that is not a string, gets a single
    // false and nothing shown.
    for (const char* members : {R"("title":"t")", R"("name":"","title":"t")", R"("name":"n")",
                                R"("name":"n","title":"","body":"b")", R"("name":[1],"title":"t")"}) {
        EXPECT_EQ(Notify(members), "window.cb(false);") << members;
    }
    EXPECT_TRUE(FNotifier.FShown.empty());
}

TEST_F(SystemApiTest, NotificationNotShownAnswersFalseFalse) {
    FNotifier.FServiceAnswers = false;
    EXPECT_EQ(Notify(R"("name":"n","title":"t")"), "window.cb(false, false);");
    FNotifier.FThrows = true;
    // A throwing notifier is caught inside the API and answered like a declined one.
    EXPECT_EQ(Notify(R"("name":"n","title":"t")"), "window.cb(false, false);");
}

TEST_F(SystemApiTest, ReplyFunctionDefaultsOnlyWhenTheMemberIsAbsent) {
    // Only without callbackId does the reply go to webSystemNotificationCallback.
    EXPECT_EQ(Send(R"({"type":"web.system.notification","name":"n","title":"t"})"),
              std::vector<std::string>{"window.webSystemNotificationCallback(true, true);"});
    // An empty name is no function to call: nothing is done, as for every request.
    EXPECT_TRUE(Send(R"({"type":"web.system.notification","callbackId":"","name":"n","title":"t"})").empty());
    // The count of 1 shows the request with an empty callbackId was not shown either.
    EXPECT_EQ(FNotifier.FShown.size(), 1u);
}

TEST(CutToCapacityTest, CutsAtNulAndAtTheCapacityWithoutSplittingCharacters) {
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600, two UTF-16 units
    const struct {
        std::string text;
        std::size_t capacity;
        std::string expected;
    } cases[] = {
        {std::string(100, 't'), 63, std::string(63, 't')},
        {std::string(63, 't'), 63, std::string(63, 't')},
        {std::string("ab\0cd", 5), 63, "ab"},
        {std::string(62, 'a') + emoji, 63, std::string(62, 'a')},
        {std::string(61, 'a') + emoji + "b", 63, std::string(61, 'a') + emoji},
        {std::string(70, 'a').replace(0, 2, "\xC3\xA9"), 63, "\xC3\xA9" + std::string(62, 'a')},
        {"", 63, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CutToCapacity(c.text, c.capacity), c.expected) << c.text;
}

TEST_F(SystemApiTest, HugeTextsAreCutToWhatTheServiceShows) {
    const std::string longTitle(100, 'T');
    const std::string longBody(5000, 'B');
    // A 200-character app name, no window callback and default sources, with the shared cache.
    TSystemApi api(FHost, FNotifier, std::string(200, 'A'), {}, {}, FCache);
    FHost.Send(api, R"({"type":"web.system.notification","callbackId":"cb","name":"n","title":")" + longTitle +
                        R"(","body":")" + longBody + R"(\u0000hidden"})");
    ASSERT_EQ(FNotifier.FShown.size(), 1u);
    EXPECT_EQ(FNotifier.FShown[0].title, std::string(63, 'T'));
    EXPECT_EQ(FNotifier.FShown[0].body, std::string(255, 'B'));
    // The " Notification" suffix falls beyond 127 units, leaving only the app name's letters.
    EXPECT_EQ(FNotifier.FShown[0].source, std::string(127, 'A'));
}

TEST_F(SystemApiTest, ClickReportsTheLatestNameEscapedAndBringsTheWindowUp) {
    Notify(R"("name":"first","title":"t")");
    Notify(R"("name":"say \"hi\"\\ C:\\new\r\nline","title":"t")");
    FHost.FScripts.clear();
    FNotifier.Click();
    EXPECT_EQ(FHost.FScripts,
              std::vector<std::string>{R"(if (web && web.events && web.events.onNotificationClick) )"
                                       R"(web.events.onNotificationClick("say \"hi\"\\ C:\\new\r\nline");)"});
    EXPECT_EQ(FWindowUps, 1);

    // The name outlives further clicks; a failed notification still replaces it.
    FNotifier.FServiceAnswers = false;
    // Though this notification is declined, its name still replaces "say hi..." for the next
    // click.
    Notify(R"("name":"third","title":"t")");
    FHost.FScripts.clear();
    FNotifier.Click();
    ASSERT_EQ(FHost.FScripts.size(), 1u);
    EXPECT_NE(FHost.FScripts[0].find(R"(onNotificationClick("third");)"), std::string::npos);
    EXPECT_EQ(FWindowUps, 2);
}

TEST_F(SystemApiTest, ClickBeforeAnyNotificationOnlyBringsTheWindowUp) {
    // With no name stored, a click only raises the window.
    FNotifier.Click();
    EXPECT_TRUE(FHost.FScripts.empty());
    EXPECT_EQ(FWindowUps, 1);
}

TEST_F(SystemApiTest, ModuleGoingAwayUnhooksTheClick) {
    FakeNotifier notifier;
    { TSystemApi api(FHost, notifier, "App", {}, {}, FCache); }
    // Once the API is destroyed, the notifier holds no handler that points into it.
    EXPECT_FALSE(notifier.FClicked);
}

TEST_F(SystemApiTest, SysInfoAnswersTheObjectItself) {
    const std::vector<std::string> scripts = Send(R"({"type":"web.system.getSysInfo","callbackId":"cb"})");
    ASSERT_EQ(scripts.size(), 1u);
    const std::string& script = scripts[0];
    ASSERT_EQ(script.rfind("window.cb({", 0), 0u) << script;
    ASSERT_EQ(script.substr(script.size() - 3), "});");
    // Drops the 10-character "window.cb(" and the trailing ");", leaving exactly the object's JSON
    // text.
    const std::string json = script.substr(10, script.size() - 12);
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    ASSERT_TRUE(document.IsObject()) << json;
    EXPECT_STREQ(document["osName"].GetString(), "Not Available");
    // The identifier is 32 characters long, as an MD5 digest in hex would be.
    EXPECT_EQ(document["uniqueSystemId"].GetStringLength(), 32u);

    // Unlike the notification request, getSysInfo has no default callback: without a callback name
    // there is no reply.
    EXPECT_TRUE(Send(R"({"type":"web.system.getSysInfo"})").empty());
    EXPECT_TRUE(Send(R"({"type":"web.system.getSysInfo","callbackId":""})").empty());
}

} // namespace
} // namespace tessaloom
