#pragma once
// The page's menus on the window: its menu bar and the page-built tray menu
// as Qt menus, with pictures from the package's store or from disk.

#include "bridge/MenusPort.h"

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

namespace tessaloom {

class TMemoryFileStore;

class TPageMenus : public IMenusPort {
public:
    // The side of pictures in the menus.
    static constexpr int kImageSize = 24;

    // `menuBar` gives the bar that shows the application menu, asked for
    // with the menu's first item (a window makes its bar when first asked,
    // which costs start-up time for the many pages without one); the tray
    // menu is a child of `owner`. Either may go before this object does.
    // `attachTray` makes the given menu the tray icon's popup menu.
    TPageMenus(std::function<QMenuBar*()> menuBar, QWidget& owner, const TMemoryFileStore& store,
               std::function<void(QMenu&)> attachTray);
    ~TPageMenus() override;
    TPageMenus(const TPageMenus&) = delete;
    TPageMenus& operator=(const TPageMenus&) = delete;

    std::size_t TopLevelCount(TPageMenu menu) const override;
    void ClearMenu(TPageMenu menu) override;
    TMenuItemRef AddItem(TPageMenu menu, const TMenuItemRef* parent, const TMenuItemData& data) override;
    void AddSeparator(TPageMenu menu, const TMenuItemRef* parent) override;
    void SetCaption(TMenuItemRef item, const std::string& caption) override;
    void SetEnabled(TMenuItemRef item, bool enabled) override;
    void SetImage(TMenuItemRef item, const std::string& path) override;
    void AttachTrayMenu() override;
    void SetClickHandler(ClickHandler handler) override;

    QMenu& TrayMenu() const { return *FTrayMenu; }
    // The item, or null when it is gone.
    QAction* Action(TMenuItemRef item) const;
    // The picture of a path as the menus draw it, loaded once per path; a
    // null icon when there is no readable picture.
    QIcon Image(const std::string& path);

private:
    // Where items of the menu go: the widget that lists them, and the owner
    // of their actions and submenus (flat, however deep the menus nest).
    QWidget* Container(TPageMenu menu, const TMenuItemRef* parent);
    // Null once the window took the menu away.
    QWidget* Owner(TPageMenu menu) const;
    // The menu bar appears with its first item.
    void ShowMenuBar(TPageMenu menu, const QWidget* container);

    std::function<QMenuBar*()> FMakeMenuBar; // emptied once asked
    QPointer<QMenuBar> FMenuBar;
    QPointer<QMenu> FTrayMenu;
    const TMemoryFileStore& FStore;
    std::function<void(QMenu&)> FAttachTray;
    ClickHandler FClick;
    struct TEntry {
        TPageMenu menu;
        QPointer<QAction> action;
    };
    std::map<TMenuItemRef, TEntry> FItems;
    TMenuItemRef FLastRef = 0;
    QHash<QString, QIcon> FImages;
};

} // namespace tessaloom
