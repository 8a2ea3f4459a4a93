#pragma once
// Notifications through the desktop's notification service, the freedesktop
// org.freedesktop.Notifications interface on the session bus. A click on one
// of ours (its default action) is reported on the UI thread.

#include "bridge/Notifier.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace tessaloom {

class TDesktopNotifier : public QObject, public INotifier {
    Q_OBJECT

public:
    // How long Show waits for the service at most. The call is made on the UI
    // thread, so a service that hangs costs the window this long, no more;
    // a service started on demand by the bus still answers well within it.
    static constexpr std::chrono::milliseconds kDefaultCallTimeout{2000};

    // On the session bus, reached at the first notification: connecting
    // costs the start of the window milliseconds, and most pages never notify.
    TDesktopNotifier();
    // `bus`: a bus of the caller's (in tests a private one), used at once.
    explicit TDesktopNotifier(QDBusConnection bus, std::chrono::milliseconds callTimeout = kDefaultCallTimeout,
                              QObject* parent = nullptr);
    ~TDesktopNotifier() override;
    TDesktopNotifier(const TDesktopNotifier&) = delete;
    TDesktopNotifier& operator=(const TDesktopNotifier&) = delete;

    // Each notification replaces our previous one while that is still shown,
    // as one tray icon's balloon replaces the last: a click then always
    // belongs to the latest notification, whose name the page is told.
    bool Show(const TNotification& notification) override;
    void SetClickHandler(std::function<void()> clicked) override;

private slots:
    void OnActionInvoked(uint id, const QString& actionKey);
    void OnNotificationClosed(uint id, uint reason);

private:
    bool IsOurs(uint id) const;
    void Forget(uint id);
    // The bus, connected and listening for clicks; false when there is none.
    bool Connect();

    // Empty until first needed.
    std::optional<QDBusConnection> FBus;
    bool FSubscribed = false;
    const std::chrono::milliseconds FCallTimeout;
    std::function<void()> FClicked;
    // What the service said it can do, once it has said so.
    std::optional<QStringList> FCapabilities;
    // Ids the service gave our notifications that it has not closed yet,
    // oldest first. Bounded: a service that never reports closing must not
    // make the list grow without end.
    std::deque<uint> FOpenIds;
};

} // namespace tessaloom
