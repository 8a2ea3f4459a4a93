#pragma once
// The "web.appMenu" and "web.trayMenu" functions of the page API: the page
// gives the window a menu bar and the tray icon a menu of its own from item
// descriptions, changes items later by their ids, and hears of clicks as
// events carrying the id.

#include "bridge/BridgeHost.h"
#include "bridge/MenusPort.h"
#include "bridge/PageHandlers.h"
#include "bridge/RequestHandler.h"

#include <cstdint>
#include <map>
#include <string>

namespace tessaloom {

class TMenusApi : public TApiModule<TMenusApi> {
public:
    // `hostTrayMenuWins`: the configuration keeps the host's own tray menu on
    // the tray icon, so the page's tray menu is built but never shown.
    TMenusApi(IBridgeHost& host, IMenusPort& menus, bool hostTrayMenuWins);
    ~TMenusApi() override;
    TMenusApi(const TMenusApi&) = delete;
    TMenusApi& operator=(const TMenusApi&) = delete;

    // The event script of a click on an item of the menu.
    static std::string ClickScript(TPageMenu menu, std::int64_t id);

private:
    friend class TApiModule<TMenusApi>;
    using Handler = void (TMenusApi::*)(const TPageFunction& fn, const rapidjson::Value& request);
    static const TPageHandlers<Handler>& Handlers();

    void CreateAppMenu(const TPageFunction& fn, const rapidjson::Value& request);
    void UpdateAppMenu(const TPageFunction& fn, const rapidjson::Value& request);
    void CreateTrayMenu(const TPageFunction& fn, const rapidjson::Value& request);
    void UpdateTrayMenu(const TPageFunction& fn, const rapidjson::Value& request);

    void Update(TPageMenu menu, const TPageFunction& fn, const rapidjson::Value& request);
    // Builds the element and, depth first and in order, every sub-item under it.
    void BuildTree(TPageMenu menu, const rapidjson::Value& element);

    using IdMap = std::map<std::int64_t, TMenuItemRef>;
    IdMap& Ids(TPageMenu menu) { return menu == TPageMenu::App ? FAppItems : FTrayItems; }

    IMenusPort& FMenus;
    const bool FHostTrayMenuWins;
    // Only the first item of an id is addressable; the maps outlive page
    // navigations, as the menus do.
    IdMap FAppItems;
    IdMap FTrayItems;
};

} // namespace tessaloom
