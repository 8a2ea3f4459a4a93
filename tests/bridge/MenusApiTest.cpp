/*
 * Tests the menu bridge module TMenusApi against a fake menu builder and a host that records every
 * script it runs. Each test sends a JSON request of type "web.appMenu.*" or "web.trayMenu.*"
 * through the host. It then checks the reply script sent to window.cb and the tree the fake holds,
 * which Children reads back as "caption(id)" strings under a given parent reference. The fixture
 * gives each test one host, one fake and one module; tests that need a fresh menu or a different
 * third constructor argument build their own. The click handler the module installs on the fake is
 * called directly to check the scripts that reach the page.
 */
#include "bridge/MenusApi.h"

#include "support/FakeMenus.h"
#include "support/RecordingHost.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace tessaloom {
namespace {

using test::RecordingHost;

using test::FakeMenus;

// Short names for the two menus the fake keeps apart; Children, RefOf and click each take one of
// them.
constexpr auto App = TPageMenu::App;
constexpr auto Tray = TPageMenu::Tray;

class MenusApiTest : public testing::Test {
protected:
    // One request whose `items` member is `itemsJson` (a JSON value as written), or none when empty.
    std::vector<std::string> Call(const std::string& type, const std::string& itemsJson) {
        // Built as raw text so a test can put any JSON after "items", valid or not; for example
        // type "appMenu.createMenu" with items "[]" gives
        // {"type":"web.appMenu.createMenu","callbackId":"cb","items":[]}.
        std::string json = R"({"type":"web.)" + type + R"(","callbackId":"cb")";
        // An empty argument leaves the member out altogether, which the module treats apart from
        // "null" or an empty JSON string.
        if (!itemsJson.empty()) json += R"(,"items":)" + itemsJson;
        return FHost.Send(FApi, json + "}");
    }
    // The one reply of a call whose items are given as JSON text in a string.
    std::string Reply(const std::string& type, const std::string& itemsText) {
        // Quoted turns the item list into a JSON string, so the module receives it as text it must
        // parse itself; ItemsGivenAsAnArrayAreTakenAsTheirText covers the raw array form.
        const std::vector<std::string> scripts = Call(type, Quoted(itemsText));
        EXPECT_EQ(scripts.size(), 1u) << itemsText;
        // With no script, an empty string is returned so the caller's comparison fails instead of
        // reading a missing element.
        return scripts.empty() ? std::string() : scripts.front();
    }
    // Escapes only quote, backslash and newline; for example a"b becomes "a\"b", and every other
    // character is copied unchanged.
    static std::string Quoted(const std::string& text) {
        std::string out = "\"";
        for (char c : text) {
            // A newline becomes the two characters \n, which keeps the multi-line item lists of
            // the separator test a single valid JSON string.
            if (c == '\n') {
                out += "\\n";
                continue;
            }
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        return out + "\"";
    }

    RecordingHost FHost;
    FakeMenus FMenus;
    // Declared after the host and the fake so both already exist when the module is built from
    // them; false is the third constructor argument that HostTrayMenuWinsBuildsButDoesNotAttach
    // sets to true.
    TMenusApi FApi{FHost, FMenus, false};
};

// One top-level item, File with id 1, holding Open (2) and Save (3); sent as text by Reply and as
// a raw array by Call.
constexpr const char* kFileMenu =
    R"([{"id":1,"caption":"File","items":[{"id":2,"caption":"Open"},{"id":3,"caption":"Save"}]}])";

TEST_F(MenusApiTest, CreateBuildsSubMenusAndAClickReachesThePageWithTheNumber) {
    EXPECT_EQ(Reply("appMenu.createMenu", kFileMenu), R"(window.cb(true, "Menu created successfully");)");
    // Parent 0 lists the top level; RefOf finds an item's reference by its caption so its children
    // can be listed.
    EXPECT_EQ(FMenus.Children(App, 0), std::vector<std::string>{"File(1)"});
    EXPECT_EQ(FMenus.Children(App, FMenus.RefOf(App, "File")), (std::vector<std::string>{"Open(2)", "Save(3)"}));

    // Creating the menu must have installed a click handler on the fake, or the calls below would
    // have nothing to call.
    ASSERT_TRUE(FMenus.click);
    // Cleared so only the scripts caused by the two clicks are compared.
    FHost.FScripts.clear();
    FMenus.click(App, 3);
    // 4294967296 is one past the largest 32-bit unsigned value, so this checks that wide ids reach
    // the page unchanged.
    FMenus.click(Tray, 4294967296);
    // Each script tests window.web, its events and the handler in turn, so a page without a
    // handler gets no script error.
    EXPECT_EQ(FHost.FScripts, (std::vector<std::string>{
                                  "if (window.web && window.web.events && window.web.events.onAppMenuItemClick) { "
                                  "window.web.events.onAppMenuItemClick(3); }",
                                  "if (window.web && window.web.events && window.web.events.onTrayMenuItemClick) { "
                                  "window.web.events.onTrayMenuItemClick(4294967296); }"}));

    // Built once per window.
    EXPECT_EQ(Reply("appMenu.createMenu", R"([{"id":9,"caption":"Other"}])"),
              R"(window.cb(true, "Menu already exists");)");
    // The refused second create leaves the first tree as it was.
    EXPECT_EQ(FMenus.Children(App, 0), std::vector<std::string>{"File(1)"});
}

TEST_F(MenusApiTest, ItemsGivenAsAnArrayAreTakenAsTheirText) {
    // Call is used because Reply would quote the array into a string.
    ASSERT_EQ(Call("appMenu.createMenu", kFileMenu),
              std::vector<std::string>{R"(window.cb(true, "Menu created successfully");)"});
    EXPECT_EQ(FMenus.Children(App, FMenus.RefOf(App, "File")).size(), 2u);
}

TEST_F(MenusApiTest, SeparatorsSkippedItemsAndSubItemsThatAreNoArray) {
    Reply("appMenu.createMenu", R"([
        {"id":1,"caption":"-"},
        {"separator":true,"id":2,"caption":"Sep"},
        {"caption":"No id","items":[{"id":3,"caption":"Lost"}]},
        {"id":4,"caption":"","items":[{"id":5,"caption":"Lost too"}]},
        {"id":6,"caption":"Text items","items":"[{\"id\":7,\"caption\":\"x\"}]"},
        {"id":8,"caption":"Off","enabled":false,"image":"img/a.png"}])");
    // A caption of "-" and separator:true both give a separator. An item with no id and one with
    // an empty caption are dropped with their sub-items. Sub-items given as a string are not
    // parsed, so "Text items" has no children.
    EXPECT_EQ(FMenus.Children(App, 0), (std::vector<std::string>{"-", "-", "Text items(6)", "Off(8)"}));
    EXPECT_TRUE(FMenus.Children(App, FMenus.RefOf(App, "Text items")).empty());
    // Items are keyed by reference, and data holds the enabled flag and the image path taken from
    // the request.
    const auto& off = FMenus.items.at(FMenus.RefOf(App, "Off")).data;
    EXPECT_FALSE(off.enabled);
    EXPECT_EQ(off.image, "img/a.png");
    // Nothing skipped got an id: updating 3 adds a new item instead.
    Reply("appMenu.updateMenu", R"([{"id":3,"caption":"Three"}])");
    // Since "Lost" was never given id 3, the update finds no item and appends "Three" at the top
    // level.
    EXPECT_EQ(FMenus.Children(App, 0).back(), "Three(3)");
}

TEST_F(MenusApiTest, UpdateChangesOnlyGivenMembersAndAppendsNewIds) {
    Reply("appMenu.createMenu", kFileMenu);
    // Ids 2 and 3 change only the members they name. Id 1 with an empty caption is skipped
    // together with its items, so 99 is never added. The item without an id is ignored, and the
    // unknown id 10 is appended with its child.
    EXPECT_EQ(Reply("appMenu.updateMenu", R"([{"id":2,"enabled":false},{"id":3,"caption":"Save As","image":"s.png"},
                                              {"id":1,"caption":"","items":[{"id":99,"caption":"ignored"}]},
                                              {"caption":"no id"},
                                              {"id":10,"caption":"Help","items":[{"id":11,"caption":"About"}]}])"),
              R"(window.cb(true, "Menu updated successfully");)");
    const auto& open = FMenus.items.at(FMenus.RefOf(App, "Open")).data;
    EXPECT_FALSE(open.enabled);
    // The image, which was not given, keeps its earlier empty value.
    EXPECT_EQ(open.image, "");
    EXPECT_EQ(FMenus.items.at(FMenus.RefOf(App, "Save As")).data.image, "s.png");
    EXPECT_EQ(FMenus.Children(App, 0), (std::vector<std::string>{"File(1)", "Help(10)"}));
    EXPECT_EQ(FMenus.Children(App, FMenus.RefOf(App, "File")), (std::vector<std::string>{"Open(2)", "Save As(3)"}));
    EXPECT_EQ(FMenus.Children(App, FMenus.RefOf(App, "Help")), std::vector<std::string>{"About(11)"});
}

TEST_F(MenusApiTest, DuplicateIdFailsKeepingTheFirstAddressableAndTheItemsBuilt) {
    EXPECT_EQ(Reply("appMenu.createMenu", R"([{"id":1,"caption":"First"},{"id":1,"caption":"Second"},
                                              {"id":2,"caption":"Never"}])"),
              R"(window.cb(false, "Duplicates not allowed");)");
    // Building stops at the duplicate, yet the second item with id 1 is already in the tree, and
    // id 2 is never built.
    EXPECT_EQ(FMenus.Children(App, 0), (std::vector<std::string>{"First(1)", "Second(1)"}));
    Reply("appMenu.updateMenu", R"([{"id":1,"caption":"Renamed"}])");
    // The update reaches the first item that took id 1, not the second.
    EXPECT_EQ(FMenus.Children(App, 0), (std::vector<std::string>{"Renamed(1)", "Second(1)"}));
}

// The tray's version of a reply text of the application menu.
std::string ForTray(std::string text) {
    // Replaces the first occurrence of each application text with the tray text; for example
    // "window.cb(false, "Menu items are required");" becomes "window.cb(false, "Tray menu items
    // are required");". Other replies, such as "Invalid class typecast", are the same for both
    // menus.
    for (const auto& [app, tray] :
         {std::pair<std::string, std::string>{"Menu items are required", "Tray menu items are required"},
          {"Invalid menu items format", "Invalid tray menu items format"}})
        if (const auto at = text.find(app); at != std::string::npos) text.replace(at, app.size(), tray);
    return text;
}

// Each bad `items` member (as JSON, empty for none): the reply of createMenu
// and updateMenu on both menus, and what was built before the failure.
TEST_F(MenusApiTest, BadItemsGetTheirReplies) {
    // items is the raw JSON placed after "items" (empty means the member is absent), appReply is
    // the text that follows "window.cb", and built is the top level left after the failure.
    struct Case {
        std::string items;
        std::string appReply;
        std::vector<std::string> built;
    };
    // Missing, null, an empty string and an empty array all count as no items. Truncated text is a
    // format error. Text that parses to an object or a number is a typecast error, and so is an
    // object given directly rather than as text. A bad element after good ones keeps the earlier
    // items. An id that is not an integer, or too large for 64 bits, is quoted in its message.
    const std::vector<Case> cases{
        {"", R"((false, "Menu items are required"))", {}},
        {"null", R"((false, "Menu items are required"))", {}},
        {R"("")", R"((false, "Menu items are required"))", {}},
        {"[]", R"((false, "Menu items are required"))", {}},
        {R"("[{\"id\":1,")", R"((false, "Invalid menu items format"))", {}},
        {R"("{\"id\":1}")", R"((false, "Invalid class typecast"))", {}},
        {"5", R"((false, "Invalid class typecast"))", {}},
        {R"({"id":1})", R"((false, "Member \"items\" cannot be read as text"))", {}},
        {R"("[{\"id\":1,\"caption\":\"A\"},7,{\"id\":2,\"caption\":\"B\"}]")",
         R"((false, "Invalid class typecast"))",
         {"A(1)"}},
        {R"("[{\"id\":1,\"caption\":\"A\",\"items\":[\"x\"]}]")", R"((false, "Invalid class typecast"))", {"A(1)"}},
        {R"("[{\"id\":\"one\",\"caption\":\"A\"}]")", R"((false, "Member \"id\" is not a valid integer: one"))", {}},
        {R"("[{\"id\":99999999999999999999,\"caption\":\"A\"}]")",
         R"((false, "Member \"id\" is not a valid integer: 99999999999999999999"))",
         {}},
    };
    for (const Case& c : cases) {
        for (const std::string type :
             {"appMenu.createMenu", "appMenu.updateMenu", "trayMenu.createMenu", "trayMenu.updateMenu"}) {
            // A fresh fake and module for every request, so each starts with no menu and no ids
            // taken; only the recording host is shared.
            FakeMenus menus;
            TMenusApi api(FHost, menus, false);
            std::string json = R"({"type":"web.)" + type + R"(","callbackId":"cb")";
            if (!c.items.empty()) json += R"(,"items":)" + c.items;
            json += "}";
            const bool tray = type.starts_with("tray");
            std::string expected = "window.cb" + c.appReply + ";";
            if (tray) expected = ForTray(expected);
            EXPECT_EQ(FHost.Send(api, json), std::vector<std::string>{expected}) << type << " " << c.items;
            EXPECT_EQ(menus.Children(tray ? Tray : App, 0), c.built) << type << " " << c.items;
            // No failing request attaches the tray menu.
            EXPECT_EQ(menus.attached, 0) << type << " " << c.items;
        }
    }
}

TEST_F(MenusApiTest, NoCallbackIdDoesNothing) {
    EXPECT_TRUE(
        FHost.Send(FApi, R"({"type":"web.appMenu.createMenu","items":"[{\"id\":1,\"caption\":\"A\"}]"})").empty());
    // Without a callbackId there is no reply, and nothing is built either.
    EXPECT_TRUE(FMenus.items.empty());
}

TEST_F(MenusApiTest, TrayCreateRebuildsFromScratchAndAttaches) {
    EXPECT_EQ(Reply("trayMenu.createMenu", R"([{"id":1,"caption":"Show"},{"id":2,"caption":"Quit"}])"),
              R"(window.cb(true, "Tray menu created successfully");)");
    // attached counts the tray attachments; each successful tray create adds one.
    EXPECT_EQ(FMenus.attached, 1);
    // Ids of the first menu are free again.
    EXPECT_EQ(Reply("trayMenu.createMenu", R"([{"id":2,"caption":"Quit"},{"id":1,"caption":"Show"}])"),
              R"(window.cb(true, "Tray menu created successfully");)");
    // The order of the request is kept, and ids 1 and 2 are accepted again because the create
    // rebuilt the tray from empty.
    EXPECT_EQ(FMenus.Children(Tray, 0), (std::vector<std::string>{"Quit(2)", "Show(1)"}));
    EXPECT_EQ(Reply("trayMenu.updateMenu", R"([{"id":1,"caption":"Open"},{"id":3,"caption":"New"}])"),
              R"(window.cb(true, "Tray menu updated successfully");)");
    // Id 1 is renamed in place, and the unknown id 3 is appended at the end.
    EXPECT_EQ(FMenus.Children(Tray, 0), (std::vector<std::string>{"Quit(2)", "Open(1)", "New(3)"}));
    EXPECT_EQ(FMenus.attached, 2); // update does not attach

    // Emptied before parsing: invalid items leave no menu, and its ids go with it.
    EXPECT_EQ(Reply("trayMenu.createMenu", "not json"), R"(window.cb(false, "Invalid tray menu items format");)");
    // The failed create still emptied the tray built before it.
    EXPECT_TRUE(FMenus.Children(Tray, 0).empty());
    Reply("trayMenu.updateMenu", R"([{"id":1,"caption":"Again"}])");
    // Id 1 went with the emptied tray, so the update appends a new item.
    EXPECT_EQ(FMenus.Children(Tray, 0), std::vector<std::string>{"Again(1)"});
    // The application menu has ids of its own.
    EXPECT_EQ(Reply("appMenu.createMenu", R"([{"id":1,"caption":"File"}])"),
              R"(window.cb(true, "Menu created successfully");)");
}

TEST_F(MenusApiTest, HostTrayMenuWinsBuildsButDoesNotAttach) {
    FakeMenus menus;
    // With true as the third argument, a tray create builds the items but attached stays 0.
    TMenusApi api(FHost, menus, true);
    EXPECT_EQ(
        FHost.Send(api, R"({"type":"web.trayMenu.createMenu","callbackId":"cb","items":[{"id":1,"caption":"A"}]})"),
        std::vector<std::string>{R"(window.cb(true, "Tray menu created successfully");)"});
    EXPECT_EQ(menus.Children(Tray, 0), std::vector<std::string>{"A(1)"});
    EXPECT_EQ(menus.attached, 0);
}

TEST_F(MenusApiTest, DeeplyNestedSubMenusBuildWithoutExhaustingTheStack) {
    // 200000 levels, each holding exactly one item, so any building done by recursion on the call
    // stack would overflow.
    constexpr int kDepth = 200000;
    std::string items;
    // Opens every level: {"id":i,"caption":"L","items":[ for i from 1 to kDepth.
    for (int i = 1; i <= kDepth; ++i) items += R"({"id":)" + std::to_string(i) + R"(,"caption":"L","items":[)";
    // Closes all the levels in reverse, leaving one valid nested array.
    for (int i = 0; i < kDepth; ++i) items += "]}";
    EXPECT_EQ(Call("appMenu.createMenu", "[" + items + "]"),
              std::vector<std::string>{R"(window.cb(true, "Menu created successfully");)"});
    ASSERT_EQ(FMenus.items.size(), static_cast<std::size_t>(kDepth));
    // The highest reference holds the deepest item, whose id equals the depth.
    EXPECT_EQ(FMenus.items.rbegin()->second.data.id, kDepth);
    // Each level's parent is the reference just below it, so references run consecutively down the
    // chain.
    EXPECT_EQ(FMenus.items.rbegin()->second.parent, FMenus.items.rbegin()->first - 1);
}

TEST(MenusApiLifetime, TheClickHandlerEndsWithTheModule) {
    RecordingHost host;
    FakeMenus menus;
    { TMenusApi api(host, menus, false); }
    // Destroying the module clears the handler it set on the fake, so a later click cannot reach a
    // destroyed module.
    EXPECT_FALSE(menus.click);
}

} // namespace
} // namespace tessaloom
