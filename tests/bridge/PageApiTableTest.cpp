// The page API table against what is built from it: the generated script
// (compared with a saved copy, so a table change that alters the page's text
// shows up here), the routing, and the handlers the modules register.

#include "bridge/AppApi.h"
#include "bridge/BrowserApi.h"
#include "bridge/DialogsApi.h"
#include "bridge/DirectoryApi.h"
#include "bridge/Dispatcher.h"
#include "bridge/DownloadApi.h"
#include "bridge/FilesApi.h"
#include "bridge/MenusApi.h"
#include "bridge/PageApiDocs.h"
#include "bridge/PageApiTable.h"
#include "bridge/RegistryApi.h"
#include "bridge/ShellApi.h"
#include "bridge/StylesApi.h"
#include "bridge/SystemApi.h"
#include "bridge/VariablesApi.h"
#include "bridge/WebAPIGenerator.h"
#include "bridge/WindowApi.h"
#include "content/MemoryFileStore.h"
#include "platform/RegistryStore.h"
#include "support/FakeMenus.h"
#include "support/FakePorts.h"
#include "support/FakeStyles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

// Does nothing for each host, main-thread and user-dialog call: posted tasks are dropped, no
// folder is chosen and no overwrite is confirmed.
class SilentHost : public IBridgeHost, public IMainThreadQueue, public IUserDialogs {
public:
    void ExecuteScript(std::string) override {}
    void ShowAbout() override {}
    void CloseApplication() override {}
    void OpenWithDefaultBrowser(const std::string&) override {}
    void OpenUrlNewWindow(const std::string&) override {}
    void ShowTrayIcon() override {}
    void PostToMainThread(std::function<void()>) override {}
    std::optional<std::string> SelectFolder() override { return std::nullopt; }
    bool ConfirmOverwrite(const std::string&) override { return false; }
};

// Shows nothing.
class NoNotifier : public INotifier {
public:
    // Reports that no notification was shown.
    bool Show(const TNotification&) override { return false; }
    void SetClickHandler(std::function<void()>) override {}
};

// Chooses nothing.
class NoDialogs : public IFileDialogs {
public:
    std::optional<std::string> ChooseFileToOpen(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::optional<std::string> ChooseFileToSave(const std::string&, const std::string&, const std::string&,
                                                bool) override {
        return std::nullopt;
    }
    std::optional<std::string> ChooseFolder(const std::string&) override { return std::nullopt; }
};

// Records which module each message reached.
class RecordingModule : public IApiNamespace {
public:
    // Holds the log by reference, so the log must outlive every RecordingModule that writes to it.
    RecordingModule(std::vector<std::pair<ApiModule, std::string>>& log, ApiModule module)
        : FLog(log), FModule(module) {}
    // Logs only this module's ApiModule and the message type; the payload is ignored. HandlePlain
    // logs the whole plain message in the same place.
    void Handle(std::string_view type, const rapidjson::Value&) override { FLog.emplace_back(FModule, type); }
    void HandlePlain(std::string_view message) override { FLog.emplace_back(FModule, message); }

private:
    std::vector<std::pair<ApiModule, std::string>>& FLog;
    ApiModule FModule;
};

// Binary mode keeps line ends as they are stored, so the comparisons below are byte for byte; a
// file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// EXPECT_TRUE on == keeps a failure from printing both whole scripts; the message names the saved
// copy instead.
TEST(PageApiTableTest, GeneratedScriptIsTheSavedOne) {
    // Compared as a whole: the page must not see a single byte change.
    EXPECT_TRUE(TWebAPIGenerator::GenerateWebAPIJavaScript() == ReadFile(TESSALOOM_WEBAPI_FIXTURE))
        << "the generated window.web script differs from " << TESSALOOM_WEBAPI_FIXTURE;
}

TEST(PageApiTableTest, CheckedInReferencesAreUpToDate) {
    const std::string docs = TESSALOOM_DOCS_DIR;
    // Each checked-in reference paired with the text the page API table generates for it now.
    const struct {
        std::string path;
        std::string generated;
    } references[] = {
        {docs + "/page-api.md", PageApiMarkdown()},
        {docs + "/web.d.ts", PageApiTypeScript()},
    };
    for (const auto& reference : references)
        EXPECT_TRUE(ReadFile(reference.path) == reference.generated)
            << reference.path << " is not what the page API table gives; regenerate it with "
            << "`cmake --build <build folder> --target page_api_docs`";
}

// Gives each routed function its proper request and checks that exactly its own module saw it,
// with its type.
TEST(PageApiTableTest, EveryFunctionWithAModuleIsRoutedThere) {
    std::vector<std::pair<ApiModule, std::string>> log;
    SilentHost host;
    TMessageDispatcher dispatcher(host);
    std::vector<std::unique_ptr<RecordingModule>> modules;
    // One recording module for every ApiModule value below Count, so every route has a receiver to
    // log it.
    for (std::size_t m = 0; m < static_cast<std::size_t>(ApiModule::Count); ++m) {
        modules.push_back(std::make_unique<RecordingModule>(log, static_cast<ApiModule>(m)));
        dispatcher.RegisterModule(static_cast<ApiModule>(m), *modules.back());
    }
    for (const TPageFunction& fn : PageFunctions()) {
        // Functions with no module are not routed to any module, so there is nothing to check for
        // them.
        if (!fn.module) continue;
        log.clear();
        const std::string type(fn.type);
        dispatcher.WVBrowser1WebMessageReceived(
            fn.IsPlainMessage() ? type : R"({"type":")" + type + R"(","callbackId":"cb"})");
        const std::vector<std::pair<ApiModule, std::string>> expected{{*fn.module, type}};
        EXPECT_EQ(log, expected) << type;
    }
}

// Every handler a module registers answers a function the dispatcher routes
// to that module, and the functions nobody answers yet are exactly these.
TEST(PageApiTableTest, HandlersMatchTheTable) {
    SilentHost host;
    const std::filesystem::path app = std::filesystem::temp_directory_path();
    // The modules are built only so their HandledFunctions lists can be read; the folders and
    // fakes given to them are never used by a request here.
    TMemoryFileStore store("{5A0B6C1D-2E3F-4A5B-8C7D-9E0F1A2B3C4D}", app, nullptr);
    TAppApi appApi(host, {});
    TFilesApi files(host, app.string() + "/", store);
    TDirectoryApi directory(host, {});
    TVariablesApi variables(host, app.string() + "/");
    TDownloadApi downloads(host, host, host, app.string() + "/");
    test::NoLauncher launcher;
    TShellApi shell(host, host, launcher);
    test::TempDir registryFolder;
    TRegistryStore registryStore(registryFolder / "registry.sqlite3");
    TRegistryApi registry(host, registryStore);
    test::FakeWindow window;
    TWindowApi windowApi(host, window);
    test::FakeBrowser browser;
    TBrowserApi browserApi(host, browser);
    test::FakeStyles styles;
    TStylesApi stylesApi(host, styles, browser, app.string() + "/");
    test::FakeMenus menus;
    TMenusApi menusApi(host, menus, false);
    NoNotifier notifier;
    TSystemApi system(host, notifier, "App", {});
    NoDialogs fileDialogs;
    TDialogsApi dialogs(host, fileDialogs);
    // Pairs each module with the ApiModule the dispatcher routes to it; a module left out here
    // would make its functions look unanswered below.
    const std::pair<ApiModule, const IApiNamespace*> modules[] = {
        {ApiModule::App, &appApi},          {ApiModule::Files, &files},         {ApiModule::Directory, &directory},
        {ApiModule::Variables, &variables}, {ApiModule::Downloads, &downloads}, {ApiModule::Shell, &shell},
        {ApiModule::Registry, &registry},   {ApiModule::Window, &windowApi},    {ApiModule::Browser, &browserApi},
        {ApiModule::System, &system},       {ApiModule::Dialogs, &dialogs},     {ApiModule::Styles, &stylesApi},
        {ApiModule::Menus, &menusApi},
    };

    std::set<std::string_view> handled;
    for (const auto& [module, api] : modules) {
        // Each handled entry must be the table's own element (FindPageFunction returns the same
        // address), routed to this module, given a reply family, and handled by no other module.
        for (const TPageFunction* fn : api->HandledFunctions()) {
            ASSERT_NE(fn, nullptr);
            EXPECT_EQ(FindPageFunction(fn->type), fn) << fn->type;
            EXPECT_EQ(fn->module, module) << fn->type << " is answered by a module it is not routed to";
            EXPECT_TRUE(fn->family) << fn->type << " has a handler but no reply family";
            EXPECT_TRUE(handled.insert(fn->type).second) << fn->type << " has two handlers";
        }
    }

    // Functions that are routed to a module but that no module lists as handled.
    std::vector<std::string_view> unanswered;
    for (const TPageFunction& fn : PageFunctions())
        if (fn.module && !handled.contains(fn.type)) unanswered.push_back(fn.type);
    // Every function routed to a module has its handler.
    EXPECT_EQ(unanswered, std::vector<std::string_view>{});
}

} // namespace
} // namespace tessaloom
