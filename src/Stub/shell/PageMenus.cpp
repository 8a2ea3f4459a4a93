/*
 * Builds the page's application menu and tray menu as Qt actions and submenus, handing out integer
 * references that map to QPointer-held actions. The menu bar is fetched from the window lazily
 * with the first application item, while the tray menu exists from the start. All actions and
 * submenus of one menu are children of that menu's owner widget, so clearing deletes its direct
 * children. Clicks are reported through the installed handler with the menu and the item's id.
 * Pictures come from the store or disk, fitted into 24-pixel squares and cached per path.
 */
#include "shell/PageMenus.h"

#include "common/DebugOutput.h"
#include "common/FileIO.h"
#include "common/HostError.h"
#include "content/MemoryFileStore.h"
#include "shell/Pictures.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>

#include <filesystem>
#include <system_error>

namespace tessaloom {

namespace {

// 64 MiB; larger files on disk are refused before reading.
constexpr std::uintmax_t kLargestImageFile = 64u << 20;

// Menus draw their pictures at the size the page's pictures are made for, on
// top of whatever look the host's style gives them.
void DrawPicturesFullSize(QMenu& menu) {
    // With kImageSize 24 this sets "QMenu { icon-size: 24px; }".
    menu.setStyleSheet(QStringLiteral("QMenu { icon-size: %1px; }").arg(TPageMenus::kImageSize));
}

// The picture fitted into the square the menus draw, its shape kept.
QIcon MenuIcon(const QImage& image) {
    QPixmap square(TPageMenus::kImageSize, TPageMenus::kImageSize);
    square.fill(Qt::transparent);
    // A 48x32 picture becomes 24x16 and is drawn at (0, 4), centred with transparent bands above
    // and below.
    const QImage fitted = image.scaled(square.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPainter painter(&square);
    painter.drawImage((square.width() - fitted.width()) / 2, (square.height() - fitted.height()) / 2, fitted);
    painter.end();
    return QIcon(square);
}

} // namespace

TPageMenus::TPageMenus(std::function<QMenuBar*()> menuBar, QWidget& owner, const TMemoryFileStore& store,
                       std::function<void(QMenu&)> attachTray)
    : FMakeMenuBar(std::move(menuBar)),
      FTrayMenu(new QMenu(&owner)),
      FStore(store),
      FAttachTray(std::move(attachTray)) {
    DrawPicturesFullSize(*FTrayMenu);
}

TPageMenus::~TPageMenus() {
    // The window may outlive this object: take the items along.
    ClearMenu(TPageMenu::App);
    delete FTrayMenu.data();
}

QWidget* TPageMenus::Owner(TPageMenu menu) const {
    return menu == TPageMenu::App ? static_cast<QWidget*>(FMenuBar.data()) : FTrayMenu.data();
}

std::size_t TPageMenus::TopLevelCount(TPageMenu menu) const {
    const QWidget* owner = Owner(menu);
    return owner ? static_cast<std::size_t>(owner->actions().size()) : 0;
}

void TPageMenus::ClearMenu(TPageMenu menu) {
    // References of the cleared menu are dropped first, so later calls with them do nothing.
    for (auto it = FItems.begin(); it != FItems.end();) it = it->second.menu == menu ? FItems.erase(it) : std::next(it);
    QWidget* owner = Owner(menu);
    if (!owner) return;
    // Every action and submenu of the menu is a direct child of its owner.
    for (QAction* action : owner->findChildren<QAction*>(Qt::FindDirectChildrenOnly)) delete action;
    for (QMenu* submenu : owner->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete submenu;
}

QWidget* TPageMenus::Container(TPageMenu menu, const TMenuItemRef* parent) {
    // The bar is asked for once; the callback is emptied even if it returned null, so a missing
    // bar is never requested again.
    if (menu == TPageMenu::App && FMakeMenuBar) {
        FMenuBar = FMakeMenuBar();
        FMakeMenuBar = nullptr;
        // An empty menu bar would still take a strip of the window.
        if (FMenuBar && FMenuBar->actions().isEmpty()) FMenuBar->hide();
    }
    QWidget* owner = Owner(menu);
    QAction* action = parent ? Action(*parent) : nullptr;
    // Without a parent, or with a reference that is unknown or gone, the item goes to the menu's
    // top level.
    if (!owner || !action) return owner;
    if (!action->menu()) {
        // Parented to the menu's owner rather than to the menu above it, so
        // that nesting depth never turns into depth of destruction.
        auto* submenu = new QMenu(owner);
        submenu->setTitle(action->text());
        DrawPicturesFullSize(*submenu);
        action->setMenu(submenu);
    }
    return action->menu();
}

TMenuItemRef TPageMenus::AddItem(TPageMenu menu, const TMenuItemRef* parent, const TMenuItemData& data) {
    QWidget* container = Container(menu, parent);
    if (!container) throw THostError("The window's menu is gone");
    // Owned by the menu's owner rather than the container, so `ClearMenu` finds it among the
    // owner's direct children.
    auto* action = new QAction(QString::fromStdString(data.caption), Owner(menu));
    action->setEnabled(data.enabled);
    if (!data.image.empty()) action->setIcon(Image(data.image));
    const std::int64_t id = data.id;
    // The action is the connection's context, so the connection ends with the action; the id is
    // the page's own, not the returned reference.
    QObject::connect(action, &QAction::triggered, action, [this, menu, id] {
        if (!FClick) return;
        try {
            FClick(menu, id);
        } catch (const std::exception& e) {
            // Handler exceptions are logged and stopped here, so they never reach Qt's signal
            // delivery.
            DebugOutput::Write(std::string("Menu click not reported: ") + e.what());
        }
    });
    container->addAction(action);
    ShowMenuBar(menu, container);
    // References start at 1 and only grow, so one from a cleared item never names a new one.
    FItems.emplace(++FLastRef, TEntry{menu, action});
    return FLastRef;
}

void TPageMenus::AddSeparator(TPageMenu menu, const TMenuItemRef* parent) {
    QWidget* container = Container(menu, parent);
    if (!container) throw THostError("The window's menu is gone");
    auto* separator = new QAction(Owner(menu));
    separator->setSeparator(true);
    container->addAction(separator);
    ShowMenuBar(menu, container);
}

void TPageMenus::ShowMenuBar(TPageMenu menu, const QWidget* container) {
    // Only items placed directly on the bar show it; submenu items already sit under a visible
    // top-level item.
    if (menu == TPageMenu::App && container == FMenuBar.data()) FMenuBar->show();
}

QAction* TPageMenus::Action(TMenuItemRef item) const {
    const auto found = FItems.find(item);
    return found == FItems.end() ? nullptr : found->second.action.data();
}

void TPageMenus::SetCaption(TMenuItemRef item, const std::string& caption) {
    // Unknown or deleted references are ignored, here and in the two setters below.
    if (QAction* action = Action(item)) action->setText(QString::fromStdString(caption));
}

void TPageMenus::SetEnabled(TMenuItemRef item, bool enabled) {
    if (QAction* action = Action(item)) action->setEnabled(enabled);
}

void TPageMenus::SetImage(TMenuItemRef item, const std::string& path) {
    if (QAction* action = Action(item)) action->setIcon(Image(path));
}

void TPageMenus::AttachTrayMenu() {
    if (FAttachTray) FAttachTray(*FTrayMenu);
}

void TPageMenus::SetClickHandler(ClickHandler handler) { FClick = std::move(handler); }

QIcon TPageMenus::Image(const std::string& path) {
    // An empty path clears the picture and is not cached.
    if (path.empty()) return {};
    const QString key = QString::fromStdString(path);
    // Only successful loads are cached; a failing path is tried again on every call.
    if (const auto found = FImages.constFind(key); found != FImages.constEnd()) return *found;
    try {
        const std::string resolved = FStore.ResolveImagePath(path);
        std::optional<Bytes> bytes;
        // The store comes first; the disk is read only when the store lacks the resolved path.
        if (FStore.ImageExistsInVFS(resolved)) {
            bytes = FStore.GetMemoryFileStream(resolved);
        } else {
            std::error_code ec;
            // A picture on disk shows as one from the store does.
            if (std::filesystem::is_regular_file(resolved, ec)) {
                // Not read at all when no menu picture could be this large.
                if (std::filesystem::file_size(resolved, ec) > kLargestImageFile) {
                    DebugOutput::Write("Menu image too large: " + path);
                    return {};
                }
                bytes = Bytes::Copy(ReadWholeFile(resolved));
            }
        }
        // Nothing is found when the path is neither in the store nor a regular file on disk.
        if (!bytes) {
            DebugOutput::Write("Menu image not found: " + path);
            return {};
        }
        const QIcon icon = MenuIcon(DecodePicture(*bytes));
        FImages.insert(key, icon);
        return icon;
    } catch (const THostError& e) {
        DebugOutput::Write("Menu image not loaded: " + path + ": " + e.what());
        return {};
    }
}

} // namespace tessaloom
