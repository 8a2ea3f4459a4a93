#pragma once
// A stand-in for the window's menus, so that the page's menu functions run
// without a display.

#include "bridge/MenusPort.h"

#include <map>
#include <string>
#include <vector>

namespace tessaloom::test {

// A window that keeps the menus as plain records, so tests see the tree the
// module built and every change made to it.
class FakeMenus : public IMenusPort {
public:
    struct Item {
        TPageMenu menu;
        TMenuItemRef parent; // 0: top level
        bool separator;
        TMenuItemData data;
    };

    std::size_t TopLevelCount(TPageMenu menu) const override { return Children(menu, 0).size(); }
    void ClearMenu(TPageMenu menu) override {
        std::erase_if(items, [menu](const auto& e) { return e.second.menu == menu; });
    }
    TMenuItemRef AddItem(TPageMenu menu, const TMenuItemRef* parent, const TMenuItemData& data) override {
        items.emplace(++lastRef, Item{menu, parent ? *parent : 0, false, data});
        return lastRef;
    }
    void AddSeparator(TPageMenu menu, const TMenuItemRef* parent) override {
        items.emplace(++lastRef, Item{menu, parent ? *parent : 0, true, {-1, "-", true, {}}});
    }
    void SetCaption(TMenuItemRef item, const std::string& caption) override { items.at(item).data.caption = caption; }
    void SetEnabled(TMenuItemRef item, bool enabled) override { items.at(item).data.enabled = enabled; }
    void SetImage(TMenuItemRef item, const std::string& path) override { items.at(item).data.image = path; }
    void AttachTrayMenu() override { ++attached; }
    void SetClickHandler(ClickHandler handler) override { click = std::move(handler); }

    // "caption(id)" of each child in order, a separator as "-".
    std::vector<std::string> Children(TPageMenu menu, TMenuItemRef parent) const {
        std::vector<std::string> out;
        for (const auto& [ref, item] : items)
            if (item.menu == menu && item.parent == parent)
                out.push_back(item.separator ? "-" : item.data.caption + "(" + std::to_string(item.data.id) + ")");
        return out;
    }
    TMenuItemRef RefOf(TPageMenu menu, const std::string& caption) const {
        for (const auto& [ref, item] : items)
            if (item.menu == menu && item.data.caption == caption) return ref;
        return 0;
    }

    std::map<TMenuItemRef, Item> items; // refs grow, so map order is build order
    TMenuItemRef lastRef = 0;
    int attached = 0;
    ClickHandler click;
};

} // namespace tessaloom::test
