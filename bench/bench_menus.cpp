// Building the page's menu of 1,000 items, 100 of them with a picture of
// their own from the store: through web.trayMenu.createMenu (parsing the
// description, the rules, the Qt items and the pictures) next to building the
// same QMenu tree directly from the same picture bytes. Each run starts from
// fresh menus, so every picture is decoded in both.

#include "bridge/MenusApi.h"
#include "bridge/RequestReader.h"
#include "common/Bytes.h"
#include "content/HTMLEncryption.h"
#include "content/MemoryFileStore.h"
#include "shell/PageMenus.h"
#include "shell/Pictures.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QWidget>

#include <fstream>
#include <memory>
#include <string>

using namespace tessaloom;

namespace {

// The same id is given to the store and used to encrypt every picture file, so the store can read
// back what the fixture writes.
constexpr const char* kContentId = "{2D4F6A8C-1B3D-4E5F-8A9B-0C1D2E3F4A5B}";
constexpr int kTop = 10;
// With 10 top items of 99 children each, every tenth item gets a picture, so 1,000 / 10 = 100
// pictures, numbered p0 to p99.
constexpr int kChildren = 99; // 10 x (1 + 99) = 1,000 items
constexpr int kPictureEvery = 10;

// Keeps the last script the handler sent, so a failed run can report it as its error text.
class NullHost : public IBridgeHost {
public:
    void ExecuteScript(std::string script) override { last = script; }
    void ShowAbout() override {}
    void CloseApplication() override {}
    void OpenWithDefaultBrowser(const std::string&) override {}
    void OpenUrlNewWindow(const std::string&) override {}
    void ShowTrayIcon() override {}
    std::string last;
};

// The page names a picture by this path; on disk the file carries an extra ".pelom" suffix.
std::string Picture(int n) { return "img/p" + std::to_string(n) + ".png"; }

struct TFixture {
    test::TempDir dir;
    TMemoryFileStore store{kContentId, dir.Path(), [](const std::string&) {}};
    std::string request;

    TFixture() {
        std::filesystem::create_directories(dir / "img");
        // Writes 10 * 100 / 10 = 100 encrypted 48x48 PNGs; the first colour byte is n (0 to 99, so
        // it fits a byte), so the pictures differ.
        for (int n = 0; n < kTop * (kChildren + 1) / kPictureEvery; ++n)
            std::ofstream(dir / (Picture(n) + ".pelom"), std::ios::binary)
                << THTMLEncryption::Encrypt(test::SolidPng(48, 48, {static_cast<std::uint8_t>(n), 0, 255}), kContentId);
        // Runs after every file is written, so the store loads all 100 pictures.
        store.LoadExternalEncryptedFiles(dir.Path());

        std::string items = "[";
        int id = 0;
        // The id goes up before it is used, so ids run from 1 to 1,000; id 10 gets p0 and id 1,000
        // gets p99. The object is left open so the caller can add children or close it.
        const auto item = [&](std::string& out) {
            ++id;
            out += R"({"id":)" + std::to_string(id) + R"(,"caption":"Item )" + std::to_string(id) + R"(")";
            if (id % kPictureEvery == 0) out += R"(,"image":")" + Picture(id / kPictureEvery - 1) + R"(")";
        };
        // The top items get ids 1, 101, 201 and so on, never a multiple of 10, so all 100 pictures
        // land on child items.
        for (int t = 0; t < kTop; ++t) {
            if (t) items += ",";
            item(items);
            items += R"(,"items":[)";
            for (int c = 0; c < kChildren; ++c) {
                if (c) items += ",";
                item(items);
                items += "}";
            }
            items += "]}";
        }
        items += "]";
        // The page sends the list as JSON text.
        std::string quoted;
        // Only quotes need a backslash: the generated text holds no backslashes or control
        // characters.
        for (char ch : items) {
            if (ch == '"') quoted += '\\';
            quoted += ch;
        }
        request = R"({"type":"web.trayMenu.createMenu","callbackId":"cb","items":")" + quoted + R"("})";
    }
};

// Built once on first use, before any timed loop, and shared by both benchmarks.
TFixture& Fixture() {
    static TFixture fixture;
    return fixture;
}

void BM_CreateMenuThroughThePage(benchmark::State& state) {
    TFixture& f = Fixture();
    NullHost host;
    for (auto _ : state) {
        // The window, bar, menus and handler are built outside the timed part, while parsing the
        // request is timed.
        state.PauseTiming();
        auto window = std::make_unique<QWidget>();
        auto* bar = new QMenuBar(window.get()); // owned by the window
        auto menus = std::make_unique<TPageMenus>([bar] { return bar; }, *window, f.store, nullptr);
        auto api = std::make_unique<TMenusApi>(host, *menus, false);
        state.ResumeTiming();

        rapidjson::Document request;
        ParseRequest(f.request, request);
        api->Handle("web.trayMenu.createMenu", request);

        state.PauseTiming();
        // Exactly 10 top-level actions show that the whole tree was built.
        if (menus->TrayMenu().actions().size() != kTop) state.SkipWithError(host.last.c_str());
        // Torn down in reverse order of construction, since the handler refers to the menus and
        // the menus to the window.
        api.reset();
        menus.reset();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateMenuThroughThePage)->Unit(benchmark::kMillisecond);

void BM_CreateMenuDirectly(benchmark::State& state) {
    TFixture& f = Fixture();
    for (auto _ : state) {
        state.PauseTiming();
        auto window = std::make_unique<QWidget>();
        // Every menu and action is parented to the window, so resetting the window frees them all.
        auto* menu = new QMenu(window.get());
        state.ResumeTiming();

        int id = 0;
        const auto add = [&](QMenu& to) {
            ++id;
            auto* action = new QAction(QStringLiteral("Item %1").arg(id), window.get());
            if (id % kPictureEvery == 0) {
                // Fetches and decodes the stored bytes on each pass, as the page path does, then
                // scales to 24x24.
                const QImage picture = DecodePicture(*f.store.GetMemoryFileStream(Picture(id / kPictureEvery - 1)));
                action->setIcon(QIcon(QPixmap::fromImage(picture.scaled(24, 24))));
            }
            // Gives each action a connected slot, so this path also pays for one connection per
            // item.
            QObject::connect(action, &QAction::triggered, action, [id] { benchmark::DoNotOptimize(id); });
            to.addAction(action);
            return action;
        };
        for (int t = 0; t < kTop; ++t) {
            QAction* top = add(*menu);
            auto* sub = new QMenu(window.get());
            top->setMenu(sub);
            for (int c = 0; c < kChildren; ++c) add(*sub);
        }

        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CreateMenuDirectly)->Unit(benchmark::kMillisecond);

} // namespace
