/*
 * Checks how TMessageDispatcher handles each web message: a JSON object with a string "type" goes
 * to the module registered for that request's area, while any other text is tried as a plain
 * message that the dispatcher acts on itself or passes on. FakeHost and FakeModule append each
 * call they receive to one shared EventLog, so a test compares everything a single message caused,
 * in order. Further tests cover exceptions thrown by handlers, the queue that holds messages while
 * an asynchronous request awaits its answer, answers that arrive after the dispatcher is gone, and
 * TAppApi's command-line reply.
 */
#include "bridge/AppApi.h"
#include "bridge/Dispatcher.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

using namespace std::string_literals;

// Everything the dispatcher and the modules do, in the order they did it.
using EventLog = std::vector<std::string>;

// Logs each host call by name. With FThrowOnAbout set, ShowAbout throws after logging, so a test
// can see that the call happened and that the error did not escape.
class FakeHost : public IBridgeHost {
public:
    explicit FakeHost(EventLog& log) : FLog(log) {}

    void ExecuteScript(std::string script) override { FLog.push_back("script " + script); }
    void ShowAbout() override {
        FLog.push_back("about");
        if (FThrowOnAbout) throw std::runtime_error("about box failed");
    }
    void CloseApplication() override { FLog.push_back("close"); }
    void OpenWithDefaultBrowser(const std::string& url) override { FLog.push_back("browser " + url); }
    void OpenUrlNewWindow(const std::string& url) override { FLog.push_back("new window " + url); }
    void ShowTrayIcon() override { FLog.push_back("tray icon"); }

    bool FThrowOnAbout = false;

private:
    EventLog& FLog;
};

// Logs its name, the request type and the callbackId when it is a string. FThrow set to 1 throws a
// std::runtime_error, and set to 2 throws an int. Both happen after logging.
class FakeModule : public IApiNamespace {
public:
    FakeModule(EventLog& log, std::string name) : FLog(log), FName(std::move(name)) {}

    void Handle(std::string_view type, const rapidjson::Value& request) override {
        const auto id = request.FindMember("callbackId");
        FLog.push_back(
            FName + " " + std::string(type) +
            (id != request.MemberEnd() && id->value.IsString() ? " " + std::string(id->value.GetString()) : ""));
        if (FThrow == 1) throw std::runtime_error("handler failed");
        if (FThrow == 2) throw 42; // not even a std::exception
    }
    void HandlePlain(std::string_view message) override { FLog.push_back(FName + " plain " + std::string(message)); }
    // With FAnswerLater, keeps the answer notice for the test to give.
    bool HandleAsync(std::string_view type, const rapidjson::Value& request, std::function<void()> answered) override {
        // The request is logged on arrival whether or not the answer comes later. The return value
        // is what the dispatcher reads to decide whether later messages must wait.
        Handle(type, request);
        if (FAnswerLater) FAnswers.push_back(std::move(answered));
        return FAnswerLater;
    }
    // Answers are given first in, first out.
    void Answer() {
        ASSERT_FALSE(FAnswers.empty());
        // The notice is moved out and erased before it runs. Running it can let queued messages
        // through, and one of them may call HandleAsync, which pushes onto FAnswers again.
        const std::function<void()> answered = std::move(FAnswers.front());
        FAnswers.erase(FAnswers.begin());
        answered();
    }

    int FThrow = 0;
    bool FAnswerLater = false;
    std::vector<std::function<void()>> FAnswers;

private:
    EventLog& FLog;
    std::string FName;
};

// Files, downloads, directory, menus and app are served; every other area
// (the window, the browser, ...) has no module yet.
class DispatcherTest : public testing::Test {
protected:
    // Five modules are registered, all writing to the same log. The request types that appear
    // unrouted in the tests go to none of them.
    DispatcherTest() {
        FDispatcher.RegisterModule(ApiModule::Files, FFiles);
        FDispatcher.RegisterModule(ApiModule::Downloads, FDownloads);
        FDispatcher.RegisterModule(ApiModule::Directory, FDirectory);
        FDispatcher.RegisterModule(ApiModule::Menus, FMenus);
        FDispatcher.RegisterModule(ApiModule::App, FApp);
    }

    // Clears the log first, so the result holds only what this message caused right away. Work
    // that is queued and run later shows up in a later log.
    EventLog Send(std::string_view message) {
        FLog.clear();
        FDispatcher.WVBrowser1WebMessageReceived(message);
        return FLog;
    }

    // Declared before the fakes and the dispatcher, which all hold references to it; members are
    // initialized in declaration order.
    EventLog FLog;
    FakeHost FHost{FLog};
    FakeModule FFiles{FLog, "files"}, FDownloads{FLog, "downloads"}, FDirectory{FLog, "directory"},
        FMenus{FLog, "menus"}, FApp{FLog, "app"};
    TMessageDispatcher FDispatcher{FHost};
};

// Routing needs an exact, case-sensitive type: a capital letter or a trailing space drops the
// request. web.files.download goes to the downloads module, not to files. With a duplicated
// "type", the first occurrence wins. A non-string type, an unrouted area and the plain-only names
// are all dropped.
TEST_F(DispatcherTest, RoutesRequestTypesExactlyToTheirModule) {
    const struct {
        std::string message;
        EventLog events;
    } cases[] = {
        {R"({"type":"web.files.fileExists","callbackId":"cb1","path":"a.txt"})", {"files web.files.fileExists cb1"}},
        {R"({"callbackId":"cb2","type":"web.files.download"})", {"downloads web.files.download cb2"}},
        {R"({"type":"web.directory.listFiles","callbackId":"cb"})", {"directory web.directory.listFiles cb"}},
        {R"({"type":"web.app.getCmdArgs"})", {"app web.app.getCmdArgs"}},
        // The first of duplicate members counts.
        {R"({"type":"web.files.fileSize","type":"web.files.fileCopy","callbackId":"cb"})",
         {"files web.files.fileSize cb"}},
        // Case-sensitive and exact.
        {R"({"type":"web.files.FileExists","callbackId":"cb"})", {}},
        {R"({"type":"web.files.fileExists ","callbackId":"cb"})", {}},
        // Closing is a plain message only; as a request type it is unknown.
        {R"({"type":"web.app.close","callbackId":"cb"})", {}},
        // A plain directory getter is no request type either.
        {R"({"type":"web.directory.getTempDir","callbackId":"cb"})", {}},
        // No module serves windows yet.
        {R"({"type":"web.window.getTitle","callbackId":"cb"})", {}},
        {R"({"type":"web.nothing","callbackId":"cb"})", {}},
        {R"({"type":42,"callbackId":"cb"})", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Send(c.message), c.events) << c.message;
}

TEST_F(DispatcherTest, IgnoresJsonThatIsNotARequestObject) {
    // 200000 nested brackets; a parser that recursed per level could run out of stack here.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // None of these yields a request. An array, a number, a bare JSON string or a literal is not
    // an object, and an object without a usable type is dropped. Text after the closing brace, or
    // after a NUL, makes the message invalid JSON, and the plain-message path matches nothing
    // either.
    const std::string messages[] = {
        R"(["web.app.close"])",
        "42",
        R"("web.app.close")", // a JSON string, not the plain message
        "null",
        "true",
        R"({"callbackId":"cb"})",
        R"({"type":"","callbackId":"cb"})",
        R"({"type":null,"callbackId":"cb"})",
        "",
        deep,                                          // parsed without recursion
        R"({"type":"web.files.fileExists"} trailing)", // not JSON: plain text that matches nothing
        R"({"type":"web.files.fileExists","callbackId":"cb"})"
        "\0 trailing"s, // the same behind a NUL byte
    };
    // Only the first 60 characters are streamed, so the deep input does not flood a failure
    // message.
    for (const std::string& message : messages) EXPECT_EQ(Send(message), EventLog{}) << message.substr(0, 60);
}

TEST_F(DispatcherTest, RequestWithHalfASurrogatePairIsStillServed) {
    // What JSON.stringify makes of a string cut inside an emoji: the page's
    // call is answered, with U+FFFD for the broken character.
    EXPECT_EQ(Send(R"({"type":"web.files.fileExists","callbackId":"cb\ud83d","filePath":"a\ude00"})"),
              EventLog{"files web.files.fileExists cb\xEF\xBF\xBD"});
}

// Plain messages must match exactly, with case and no extra characters. The directory getters are
// passed on through HandlePlain. triggerCloseQuery runs a script that calls
// window.web.events.onCloseQuery only when every part of that chain is defined. A request type
// sent as plain text does nothing.
TEST_F(DispatcherTest, ActsOnPlainMessages) {
    const struct {
        std::string message;
        EventLog events;
    } cases[] = {
        {"UserMain.DisplayAbout", {"about"}},
        {"web.app.close", {"close"}},
        {"web.directory.getUserDesktopDir", {"directory plain web.directory.getUserDesktopDir"}},
        {"web.directory.getTempDir", {"directory plain web.directory.getTempDir"}},
        {"web.events.triggerCloseQuery",
         {"script if (typeof window.web !== \"undefined\" && typeof window.web.events !== \"undefined\" && "
          "typeof window.web.events.onCloseQuery === \"function\") { window.web.events.onCloseQuery(); }"}},
        {"web.app.Close", {}},
        {"web.app.close ", {}},
        {"web.app.close|now", {}},
        {"web.files.fileExists", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Send(c.message), c.events) << c.message;
}

// For trayMenu.createMenu, the host shows its tray icon before the menus module gets the request.
// The app menu and a tray update do not show it.
TEST_F(DispatcherTest, TrayMenuCreationShowsTheTrayIconFirst) {
    EXPECT_EQ(Send(R"({"type":"web.trayMenu.createMenu","callbackId":"cb"})"),
              (EventLog{"tray icon", "menus web.trayMenu.createMenu cb"}));
    EXPECT_EQ(Send(R"({"type":"web.appMenu.createMenu","callbackId":"cb"})"),
              EventLog{"menus web.appMenu.createMenu cb"});
    EXPECT_EQ(Send(R"({"type":"web.trayMenu.updateMenu","callbackId":"cb"})"),
              EventLog{"menus web.trayMenu.updateMenu cb"});
}

TEST_F(DispatcherTest, OpensDecodedUrlMessagesOverHttps) {
    const struct {
        std::string message;
        EventLog events;
    } cases[] = {
        {"UserMain.OpenWithDefaultBrowser|example.com%2Fdocs%2Fpage.html",
         {"browser https://example.com/docs/page.html"}},
        {"UserMain.OpenUrlNewWindow|example.com/find?q=a+b&p=100%%",
         {"new window https://example.com/find?q=a b&p=100%"}},
        {"UserMain.OpenWithDefaultBrowser|%C3%BCber.example",
         {"browser https://\xC3\xBC"
          "ber.example"}},
        {"UserMain.OpenWithDefaultBrowser|bad.example/%FF",
         {"browser https://bad.example/\xEF\xBF\xBD"}}, // read as UTF-8
        {"UserMain.OpenWithDefaultBrowser|example.com|extra", {}},
        {"UserMain.OpenWithDefaultBrowser", {}},
        {"UserMain.OpenWithDefaultBrowser|example.com/%G1", {}},
        {"UserMain.OpenWithDefaultBrowser|example.com/%4", {}},
        {"UserMain.OpenWithDefaultBrowser|example.com/%", {}},
        {"usermain.openwithdefaultbrowser|example.com", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Send(c.message), c.events) << c.message;
}

// Neither a std::exception, nor a thrown int, nor a failing host call leaves
// WVBrowser1WebMessageReceived. Each call still appears in the log, and the next message is served
// normally.
TEST_F(DispatcherTest, NoErrorEscapesAndTheNextMessageIsServed) {
    FFiles.FThrow = 1;
    EXPECT_EQ(Send(R"({"type":"web.files.fileExists","callbackId":"cb"})"), EventLog{"files web.files.fileExists cb"});
    FFiles.FThrow = 2;
    EXPECT_EQ(Send(R"({"type":"web.files.fileExists","callbackId":"cb"})"), EventLog{"files web.files.fileExists cb"});
    FHost.FThrowOnAbout = true;
    EXPECT_EQ(Send("UserMain.DisplayAbout"), EventLog{"about"});

    FFiles.FThrow = 0;
    EXPECT_EQ(Send(R"({"type":"web.files.fileExists","callbackId":"next"})"),
              EventLog{"files web.files.fileExists next"});
}

// A request whose module answers later is logged at once. Every message after it waits, whatever
// its kind, including plain messages and text that is no request.
TEST_F(DispatcherTest, MessagesArrivingBeforeAnAnswerWaitAndThenRunInOrder) {
    FDownloads.FAnswerLater = true;
    EXPECT_EQ(Send(R"({"type":"web.files.downloadFromUrl","callbackId":"slow"})"),
              EventLog{"downloads web.files.downloadFromUrl slow"});
    EXPECT_EQ(Send(R"({"type":"web.files.fileExists","callbackId":"a"})"), EventLog{});
    EXPECT_EQ(Send("web.app.close"), EventLog{});
    EXPECT_EQ(Send(R"({"type":"web.files.fetchToBase64","callbackId":"slow2"})"), EventLog{});
    EXPECT_EQ(Send("not a request at all"), EventLog{});
    EXPECT_EQ(Send(R"({"type":"web.files.fileExists","callbackId":"b"})"), EventLog{});

    // The first answer lets the waiting messages through up to the next
    // request that answers later.
    FLog.clear();
    // The first answer runs the waiting messages in arrival order. It stops after slow2, which
    // again answers later. The text that is no request runs without logging anything. b stays
    // queued until slow2 is answered.
    FDownloads.Answer();
    EXPECT_EQ(FLog, (EventLog{"files web.files.fileExists a", "close", "downloads web.files.fetchToBase64 slow2"}));
    FLog.clear();
    FDownloads.Answer();
    EXPECT_EQ(FLog, EventLog{"files web.files.fileExists b"});

    // Nothing pending: served at once again.
    FDownloads.FAnswerLater = false;
    EXPECT_EQ(Send(R"({"type":"web.files.fileExists","callbackId":"c"})"), EventLog{"files web.files.fileExists c"});
}

// The dispatcher is destroyed while a download is unanswered and a close message waits behind it.
// The answer that comes afterwards must not run the queued close, so the log holds the download
// alone.
TEST(DispatcherLifetimeTest, AnAnswerAfterTheDispatcherIsGoneDoesNothing) {
    EventLog log;
    FakeHost host(log);
    FakeModule downloads(log, "downloads");
    downloads.FAnswerLater = true;
    {
        TMessageDispatcher dispatcher(host);
        dispatcher.RegisterModule(ApiModule::Downloads, downloads);
        dispatcher.WVBrowser1WebMessageReceived(R"({"type":"web.files.download","callbackId":"cb"})");
        dispatcher.WVBrowser1WebMessageReceived("web.app.close");
    }
    downloads.Answer();
    EXPECT_EQ(log, EventLog{"downloads web.files.download cb"});
}

// The reply joins every argument, including the program path, with "|", inside one JavaScript
// string. Backslashes and quotes are escaped, while a "|" inside an argument stays as it is. The
// callbackId is used as the name of the window function.
TEST(AppApiTest, GetCmdArgsRepliesTheArgumentsJoinedWithBars) {
    EventLog log;
    FakeHost host(log);
    TAppApi app(host, {"/opt/my app/run", "--flag", R"(C:\new "dir")", "a|b"});
    TAppApi programOnly(host, {"/opt/app/run"});
    // Two dispatchers, one per TAppApi, since each dispatcher has room for one App module.
    TMessageDispatcher dispatcher(host);
    dispatcher.RegisterModule(ApiModule::App, app);
    TMessageDispatcher programOnlyDispatcher(host);
    programOnlyDispatcher.RegisterModule(ApiModule::App, programOnly);

    dispatcher.WVBrowser1WebMessageReceived(R"({"type":"web.app.getCmdArgs","callbackId":"webAppGetCmdArgsCallback"})");
    programOnlyDispatcher.WVBrowser1WebMessageReceived(R"({"type":"web.app.getCmdArgs","callbackId":"cb"})");
    EXPECT_EQ(log, (EventLog{R"(script window.webAppGetCmdArgsCallback("/opt/my app/run|--flag|C:\\new \"dir\"|a|b");)",
                             R"(script window.cb("/opt/app/run");)"}));

    // Without a callback, or for the window functions still to come, nothing happens.
    log.clear();
    // No callback, an empty callback, or a window function not served by TAppApi: none produces a
    // script.
    dispatcher.WVBrowser1WebMessageReceived(R"({"type":"web.app.getCmdArgs"})");
    dispatcher.WVBrowser1WebMessageReceived(R"({"type":"web.app.getCmdArgs","callbackId":""})");
    dispatcher.WVBrowser1WebMessageReceived(R"({"type":"web.app.isFullScreen","callbackId":"cb"})");
    EXPECT_EQ(log, EventLog{});
}

} // namespace
} // namespace tessaloom
