// The page's menus as Qt menus: the tree the page described, its pictures,
// and a click reaching the page.

#include "shell/PageMenus.h"

#include "bridge/MenusApi.h"
#include "content/HTMLEncryption.h"
#include "content/MemoryFileStore.h"
#include "support/PictureFixtures.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>

#include <fstream>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

using test::SolidPng;

// The fixture is encrypted with this content id and the store decrypts with the same id, which is
// what lets img/red.png be read back.
constexpr const char* kContentId = "{7C1E2D3F-4A5B-4C6D-8E7F-9A0B1C2D3E4F}";

class PageMenusTest : public testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(FDir / "img");
        // img/red.png exists only as an encrypted ".pelom" file read through the store, while
        // disk.png is a plain file, so menus draw pictures from both sources.
        std::ofstream(FDir / "img" / "red.png.pelom", std::ios::binary)
            << THTMLEncryption::Encrypt(SolidPng(48, 48, {255, 0, 0}), kContentId);
        std::ofstream(FDir / "disk.png", std::ios::binary) << SolidPng(10, 20, {0, 0, 255});
        std::ofstream(FDir / "notes.txt", std::ios::binary) << "not a picture";
        // This PNG only declares 20000 x 20000 pixels; the menu item that names it ends up with no
        // icon.
        std::ofstream(FDir / "huge.png", std::ios::binary) << test::PngDeclaring(20000, 20000);
        FStore.LoadExternalEncryptedFiles(FDir.Path());
    }

    // Builds a web.<type> request with the items spliced in raw, so the caller passes either a
    // JSON array or a JSON string, and returns the first script the host recorded, or an empty
    // string if it recorded none.
    std::string Send(const std::string& type, const std::string& items) {
        const auto scripts =
            FHost.Send(FApi, R"({"type":"web.)" + type + R"(","callbackId":"cb","items":)" + items + "}");
        return scripts.empty() ? std::string() : scripts.front();
    }
    // Separators come out as "-", so a whole menu level can be compared in one list.
    static QStringList Texts(const QWidget& menu) {
        QStringList texts;
        for (const QAction* action : menu.actions()) texts << (action->isSeparator() ? "-" : action->text());
        return texts;
    }

    test::TempDir FDir;
    TMemoryFileStore FStore{kContentId, FDir.Path(), [](const std::string&) {}};
    QMainWindow FWindow;
    // Set by the attach callback handed to TPageMenus, so a test can see which menu was given to
    // the tray.
    QMenu* FAttached = nullptr;
    // Members are built in declaration order: FMenus needs FWindow and FStore, and FApi needs
    // FHost and FMenus, so reordering these fields would pass references to objects not yet built.
    TPageMenus FMenus{[this] { return FWindow.menuBar(); }, FWindow, FStore,
                      [this](QMenu& menu) { FAttached = &menu; }};
    test::RecordingHost FHost;
    TMenusApi FApi{FHost, FMenus, false};
};

TEST_F(PageMenusTest, MenuBarWithSubMenusImagesAndAClick) {
    EXPECT_EQ(FWindow.menuWidget(), nullptr); // no bar, and no empty strip, before the page asks
    // Help names a text file and Huge a PNG declaring 20000 x 20000, so neither gets an icon;
    // Open's icon comes from the store and Deep's from disk.
    ASSERT_EQ(Send("appMenu.createMenu", R"([
        {"id":1,"caption":"File","items":[{"id":2,"caption":"Open","image":"img/red.png"},{"caption":"-"},
                                          {"id":3,"caption":"More","items":[{"id":4,"caption":"Deep","image":"disk.png"}]}]},
        {"id":5,"caption":"Help","image":"notes.txt"},{"id":7,"caption":"Huge","image":"huge.png"}])"),
              R"(window.cb(true, "Menu created successfully");)");
    QMenuBar& bar = *FWindow.menuBar();
    EXPECT_TRUE(bar.isVisibleTo(&FWindow));
    ASSERT_EQ(Texts(bar), (QStringList{"File", "Help", "Huge"}));
    QMenu* file = bar.actions()[0]->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(Texts(*file), (QStringList{"Open", "-", "More"}));
    QMenu* more = file->actions()[2]->menu();
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(Texts(*more), QStringList{"Deep"});
    // Help had no items, so it is a plain action rather than a submenu.
    EXPECT_EQ(bar.actions()[1]->menu(), nullptr);

    // Pictures from the store and from disk, drawn in a 24 x 24 square; one that is no picture shows none.
    const QImage red = file->actions()[0]->icon().pixmap(24, 24).toImage();
    EXPECT_EQ(red.size(), QSize(24, 24));
    EXPECT_EQ(more->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, more), 24);
    EXPECT_EQ(red.pixelColor(12, 12), QColor(255, 0, 0));
    const QImage blue = more->actions()[0]->icon().pixmap(24, 24).toImage();
    EXPECT_EQ(blue.pixelColor(12, 12), QColor(0, 0, 255));
    // The 10 x 20 picture fitted to a height of 24 is 12 wide, so column 0 stays transparent while
    // the middle is blue.
    EXPECT_EQ(blue.pixelColor(0, 12).alpha(), 0); // 10 x 20 keeps its shape
    EXPECT_TRUE(bar.actions()[1]->icon().isNull());
    EXPECT_TRUE(bar.actions()[2]->icon().isNull());
    // The same path is the same picture.
    EXPECT_EQ(FMenus.Image("img/red.png").cacheKey(), file->actions()[0]->icon().cacheKey());

    // Cleared so that the check below sees only the script produced by this click.
    FHost.FScripts.clear();
    more->actions()[0]->trigger();
    // The click becomes a guarded call carrying the item's id, 4, which does nothing when the page
    // defines no handler.
    EXPECT_EQ(FHost.FScripts, std::vector<std::string>{"if (window.web && window.web.events && "
                                                       "window.web.events.onAppMenuItemClick) { "
                                                       "window.web.events.onAppMenuItemClick(4); }"});

    // updateMenu takes its items as a JSON string holding the array, unlike createMenu's bare
    // array; id 2 is changed in place, and the unknown id 6 is appended to the bar as "New".
    ASSERT_EQ(Send("appMenu.updateMenu", R"("[{\"id\":2,\"enabled\":false},{\"id\":6,\"caption\":\"New\"}]")"),
              R"(window.cb(true, "Menu updated successfully");)");
    EXPECT_FALSE(file->actions()[0]->isEnabled());
    EXPECT_EQ(Texts(bar), (QStringList{"File", "Help", "Huge", "New"}));
}

TEST_F(PageMenusTest, TrayMenuIsRebuiltInPlaceAndAttached) {
    ASSERT_EQ(Send("trayMenu.createMenu", R"([{"id":1,"caption":"Show","items":[{"id":2,"caption":"Sub"}]}])"),
              R"(window.cb(true, "Tray menu created successfully");)");
    ASSERT_EQ(FAttached, &FMenus.TrayMenu());
    // A QPointer becomes null when its menu is deleted, which is how the check below sees the
    // rebuild free the old submenu.
    QPointer<QMenu> oldSub = FMenus.TrayMenu().actions()[0]->menu();
    ASSERT_TRUE(oldSub);

    // Recreating the tray menu keeps the same QMenu object that was attached and replaces only its
    // items.
    Send("trayMenu.createMenu", R"([{"id":2,"caption":"Quit"}])");
    EXPECT_EQ(FAttached, &FMenus.TrayMenu()); // the same menu, never rebuilt as an object
    EXPECT_EQ(Texts(FMenus.TrayMenu()), QStringList{"Quit"});
    EXPECT_TRUE(oldSub.isNull()); // freed with the items it belonged to

    FHost.FScripts.clear();
    FMenus.TrayMenu().actions()[0]->trigger();
    EXPECT_EQ(FHost.FScripts, std::vector<std::string>{"if (window.web && window.web.events && "
                                                       "window.web.events.onTrayMenuItemClick) { "
                                                       "window.web.events.onTrayMenuItemClick(2); }"});

    // Items that do not parse fail the call and leave the tray menu with no actions and no child
    // objects, so "Quit" is gone too.
    EXPECT_EQ(Send("trayMenu.createMenu", R"("{oops")"), R"(window.cb(false, "Invalid tray menu items format");)");
    EXPECT_TRUE(FMenus.TrayMenu().actions().isEmpty());
    EXPECT_TRUE(FMenus.TrayMenu().findChildren<QObject*>().isEmpty());
}

// Thousands of levels of submenus: built, clickable at the bottom, and freed
// without the window's stack going deeper with them.
TEST_F(PageMenusTest, DeepNestingBuildsAndFrees) {
    constexpr int kDepth = 5000;
    std::string items;
    // Opens one object per level, each holding the next in its items array, and the next loop
    // closes them all; ids run from 1 to 5000, and the last has an empty items list, so it is a
    // plain action.
    for (int i = 1; i <= kDepth; ++i) items += R"({"id":)" + std::to_string(i) + R"(,"caption":"L","items":[)";
    for (int i = 0; i < kDepth; ++i) items += "]}";
    ASSERT_EQ(Send("trayMenu.createMenu", "[" + items + "]"), R"(window.cb(true, "Tray menu created successfully");)");
    QMenu* menu = &FMenus.TrayMenu();
    // Walking down levels 1 to 4999 ends at the submenu that holds item 5000.
    for (int level = 1; level < kDepth; ++level) {
        ASSERT_EQ(menu->actions().size(), 1) << level;
        menu = menu->actions()[0]->menu();
        ASSERT_NE(menu, nullptr) << level;
    }
    FHost.FScripts.clear();
    menu->actions()[0]->trigger();
    EXPECT_EQ(FHost.FScripts.size(), 1u);
    // The click script carries the bottom item's id, 5000.
    EXPECT_NE(FHost.FScripts.front().find("(5000)"), std::string::npos);
    // Replacing the tree frees the whole 5000-level chain before the single flat item appears.
    Send("trayMenu.createMenu", R"([{"id":1,"caption":"Flat"}])");
    EXPECT_EQ(Texts(FMenus.TrayMenu()), QStringList{"Flat"});
}

} // namespace
} // namespace tessaloom
