#include "platform/DesktopNotifier.h"

#include "common/DebugOutput.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tessaloom {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// The freedesktop icon name of the information sign.
const QString kIcon = QStringLiteral("dialog-information");
// How long the service shows a notification before it expires.
constexpr qint32 kExpireTimeoutMs = 5000;
// Far more notifications than a desktop keeps on screen at once.
constexpr std::size_t kMaxOpenIds = 32;

// Services that announce "body-markup" read the body as a small markup
// language; the page's text must arrive as written, "<" and "&" included.
QString EscapeMarkup(const QString& text) { return text.toHtmlEscaped(); }

} // namespace

TDesktopNotifier::TDesktopNotifier() : FCallTimeout(kDefaultCallTimeout) {}

TDesktopNotifier::TDesktopNotifier(QDBusConnection bus, std::chrono::milliseconds callTimeout, QObject* parent)
    : QObject(parent), FBus(std::move(bus)), FCallTimeout(callTimeout) {
    Connect();
}

TDesktopNotifier::~TDesktopNotifier() {
    if (!FBus || !FBus->isConnected()) return;
    FBus->disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(OnActionInvoked(uint, QString)));
    FBus->disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(OnNotificationClosed(uint, uint)));
}

bool TDesktopNotifier::Connect() {
    if (FSubscribed) return true;
    if (!FBus) FBus = QDBusConnection::sessionBus();
    if (!FBus->isConnected()) return false;
    // By service name, so that only its current owner is heard, also when
    // the bus starts the service on our first call.
    FBus->connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(OnActionInvoked(uint, QString)));
    FBus->connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(OnNotificationClosed(uint, uint)));
    FSubscribed = true;
    return true;
}

bool TDesktopNotifier::Show(const TNotification& notification) {
    if (!Connect()) {
        DebugOutput::Write("Notification not shown: no session bus");
        return false;
    }
    const int timeout = static_cast<int>(FCallTimeout.count());
    if (!FCapabilities) {
        // Asked once: the answer decides how the body is written.
        const QDBusMessage reply =
            FBus->call(QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")),
                      QDBus::Block, timeout);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) {
            DebugOutput::Write("Notification not shown: " + reply.errorMessage().toStdString());
            return false;
        }
        FCapabilities = reply.arguments().front().toStringList();
    }
    QString body = QString::fromStdString(notification.body);
    if (FCapabilities->contains(QStringLiteral("body-markup"))) body = EscapeMarkup(body);

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const uint replacesId = FOpenIds.empty() ? 0 : FOpenIds.back();
    call << QString::fromStdString(notification.source) << replacesId << kIcon
         << QString::fromStdString(notification.title) << body << QStringList{kDefaultAction, QStringLiteral("Open")}
         << QVariantMap{} << kExpireTimeoutMs;
    // Block, not BlockWithGui: no other event of the window may run while
    // the page's request is being answered.
    const QDBusMessage reply = FBus->call(call, QDBus::Block, timeout);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
        reply.arguments().front().metaType() != QMetaType::fromType<uint>()) {
        DebugOutput::Write("Notification not shown: " + reply.errorMessage().toStdString());
        return false;
    }
    const uint id = reply.arguments().front().toUInt();
    Forget(id);
    FOpenIds.push_back(id);
    if (FOpenIds.size() > kMaxOpenIds) FOpenIds.pop_front();
    return true;
}

void TDesktopNotifier::SetClickHandler(std::function<void()> clicked) { FClicked = std::move(clicked); }

void TDesktopNotifier::OnActionInvoked(uint id, const QString& actionKey) {
    if (actionKey != kDefaultAction || !IsOurs(id) || !FClicked) return;
    // Copied: the handler may replace itself.
    const std::function<void()> clicked = FClicked;
    clicked();
}

void TDesktopNotifier::OnNotificationClosed(uint id, uint /*reason*/) { Forget(id); }

bool TDesktopNotifier::IsOurs(uint id) const {
    return std::find(FOpenIds.begin(), FOpenIds.end(), id) != FOpenIds.end();
}

void TDesktopNotifier::Forget(uint id) {
    FOpenIds.erase(std::remove(FOpenIds.begin(), FOpenIds.end(), id), FOpenIds.end());
}

} // namespace tessaloom
