#pragma once
// What the page's menus need from the window: the application menu bar and
// the page-built tray menu, items added under a parent and changed later, and
// the clicks on them. Which items the page meant, their ids and the rules of
// the calls stay with TMenusApi; the window only holds and draws the items.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace tessaloom {

enum class TPageMenu { App, Tray };

// An item the window created, valid for as long as the item lives (the tray
// menu's items until the next ClearMenu of it). Never reused for another item.
using TMenuItemRef = std::uint64_t;

struct TMenuItemData {
    std::int64_t id = -1;
    std::string caption;
    bool enabled = true;
    // The picture as the page named it; empty for none.
    std::string image;
};

class IMenusPort {
public:
    virtual ~IMenusPort() = default;

    using ClickHandler = std::function<void(TPageMenu menu, std::int64_t id)>;

    // Items at the top level of the menu (separators included).
    virtual std::size_t TopLevelCount(TPageMenu menu) const = 0;
    // Removes and frees every item of the menu.
    virtual void ClearMenu(TPageMenu menu) = 0;
    // Appends under `parent`, or at the top level when it is nullptr. An item
    // given as parent opens a submenu holding its children.
    virtual TMenuItemRef AddItem(TPageMenu menu, const TMenuItemRef* parent, const TMenuItemData& data) = 0;
    virtual void AddSeparator(TPageMenu menu, const TMenuItemRef* parent) = 0;

    virtual void SetCaption(TMenuItemRef item, const std::string& caption) = 0;
    virtual void SetEnabled(TMenuItemRef item, bool enabled) = 0;
    // A picture that cannot be found or read leaves the item without one.
    virtual void SetImage(TMenuItemRef item, const std::string& path) = 0;

    // Makes the page-built tray menu the tray icon's popup menu.
    virtual void AttachTrayMenu() = 0;

    // Called with the item's id when the user chooses an item; an empty
    // handler stops the calls.
    virtual void SetClickHandler(ClickHandler handler) = 0;
};

} // namespace tessaloom
