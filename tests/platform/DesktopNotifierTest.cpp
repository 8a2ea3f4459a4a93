// Desktop notifications against a small notification service on a private
// session bus that the test starts itself: what the notifier sends, that a
// click on one of ours (and only ours) reaches the click handler, and that a
// missing or hung service makes Show fail instead of blocking.

#include "platform/DesktopNotifier.h"

#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaloom {
namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Runs the event loop until `done` holds; false when ten seconds pass first.
bool WaitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(10000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// A dbus-daemon of the test's own, with no activatable services, so that
// nothing on the machine can answer in place of the fake below.
class PrivateBus {
public:
    PrivateBus() {
        const std::filesystem::path config = FFolder / "bus.conf";
        {
            std::ofstream file(config);
            file << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                    "<busconfig><type>session</type><listen>unix:dir="
                 << FFolder.Path().string()
                 << "</listen>\n<policy context=\"default\"><allow send_destination=\"*\"/><allow own=\"*\"/>"
                    "<allow receive_sender=\"*\"/></policy></busconfig>\n";
            if (!file) return;
        }
        FDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + QString::fromStdString(config.string()),
                       QStringLiteral("--print-address"), QStringLiteral("--nofork")});
        // The daemon prints its address once it listens.
        while (FDaemon.waitForReadyRead(10000)) {
            FAddress += QString::fromUtf8(FDaemon.readAll());
            if (FAddress.endsWith('\n')) break;
        }
        FAddress = FAddress.trimmed();
    }
    ~PrivateBus() {
        FDaemon.terminate();
        FDaemon.waitForFinished(10000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    const QString& Address() const { return FAddress; }

    // A connection of its own to the bus, closed when the test ends.
    QDBusConnection Connect(const QString& name) {
        FNames.push_back(name);
        return QDBusConnection::connectToBus(FAddress, name);
    }
    void DisconnectAll() {
        for (const QString& name : FNames) QDBusConnection::disconnectFromBus(name);
        FNames.clear();
    }

private:
    test::TempDir FFolder;
    QProcess FDaemon;
    QString FAddress;
    std::vector<QString> FNames;
};

struct RecordedNotify {
    QString appName;
    uint replacesId = 0;
    QString icon;
    QString summary;
    QString body;
    QStringList actions;
    int timeout = 0;
};

// The notification service: records each Notify call and answers it with an
// id. It runs on a thread of its own, because the notifier waits for the
// answer on the test's thread.
class FakeNotificationService : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() != kService) return false;
        if (message.member() == QStringLiteral("GetCapabilities")) {
            connection.send(message.createReply(
                QStringList{QStringLiteral("body"), QStringLiteral("actions"), QStringLiteral("body-markup")}));
            return true;
        }
        if (message.member() != QStringLiteral("Notify") || message.arguments().size() != 8) return false;
        const QList<QVariant> args = message.arguments();
        const std::lock_guard lock(FMutex);
        FCalls.push_back({args[0].toString(), args[1].toUInt(), args[2].toString(), args[3].toString(),
                          args[4].toString(), args[5].toStringList(), args[7].toInt()});
        if (FHang) {
            message.setDelayedReply(true); // and never answered
            return true;
        }
        const uint id = args[1].toUInt() != 0 ? args[1].toUInt() : ++FLastId;
        connection.send(message.createReply(QVariant::fromValue(id)));
        return true;
    }

    std::vector<RecordedNotify> Calls() {
        const std::lock_guard lock(FMutex);
        return FCalls;
    }
    void Hang() {
        const std::lock_guard lock(FMutex);
        FHang = true;
    }

private:
    std::mutex FMutex;
    std::vector<RecordedNotify> FCalls;
    uint FLastId = 40;
    bool FHang = false;
};

class DesktopNotifierTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(FBus.Address().isEmpty()) << "dbus-daemon did not start"; }

    void TearDown() override {
        if (FServiceThread.isRunning()) {
            FServiceBus.unregisterObject(kPath);
            FServiceThread.quit();
            FServiceThread.wait();
        }
        FNotifier.reset();
        FBus.DisconnectAll();
    }

    void StartService() {
        FServiceThread.start();
        FService.moveToThread(&FServiceThread);
        FServiceBus = FBus.Connect(QStringLiteral("service"));
        ASSERT_TRUE(FServiceBus.registerVirtualObject(kPath, &FService));
        ASSERT_TRUE(FServiceBus.registerService(kService));
    }

    TDesktopNotifier& Notifier(std::chrono::milliseconds timeout = TDesktopNotifier::kDefaultCallTimeout) {
        FNotifierBus = FBus.Connect(QStringLiteral("notifier"));
        FNotifier = std::make_unique<TDesktopNotifier>(FNotifierBus, timeout);
        FNotifier->SetClickHandler([this] { ++FClicks; });
        return *FNotifier;
    }

    void SendSignal(const QString& name, const QList<QVariant>& arguments) {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kService, name);
        signal.setArguments(arguments);
        ASSERT_TRUE(FServiceBus.send(signal));
    }
    void Click(uint id, const QString& action = QStringLiteral("default")) {
        SendSignal(QStringLiteral("ActionInvoked"), {QVariant::fromValue(id), action});
    }

    // Returns once every signal sent so far has reached the notifier: one more
    // signal, heard on the notifier's connection after them.
    void Flush() {
        QTimer marker;
        marker.setInterval(std::chrono::hours(1));
        ASSERT_TRUE(FNotifierBus.connect(kService, kPath, kService, QStringLiteral("Flush"), &marker, SLOT(start())));
        // A call answered by the bus after it has taken the connection's
        // match rule, which the connect above sent without waiting.
        FNotifierBus.interface()->isServiceRegistered(kService);
        SendSignal(QStringLiteral("Flush"), {});
        EXPECT_TRUE(WaitUntil([&marker] { return marker.isActive(); }));
        FNotifierBus.disconnect(kService, kPath, kService, QStringLiteral("Flush"), &marker, SLOT(start()));
    }

    PrivateBus FBus;
    QThread FServiceThread;
    FakeNotificationService FService;
    QDBusConnection FServiceBus{QString()};
    QDBusConnection FNotifierBus{QString()};
    std::unique_ptr<TDesktopNotifier> FNotifier;
    int FClicks = 0;
};

TEST_F(DesktopNotifierTest, NotifySendsTheTextsAndTheDefaultAction) {
    StartService();
    ASSERT_TRUE(Notifier().Show({"Done", "Saved <b>a & b</b>", "My App Notification"}));

    const std::vector<RecordedNotify> calls = FService.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].appName, "My App Notification");
    EXPECT_EQ(calls[0].replacesId, 0u);
    EXPECT_EQ(calls[0].icon, "dialog-information");
    EXPECT_EQ(calls[0].summary, "Done");
    // The service reads markup in bodies: the page's text must show as written.
    EXPECT_EQ(calls[0].body, "Saved &lt;b&gt;a &amp; b&lt;/b&gt;");
    ASSERT_FALSE(calls[0].actions.isEmpty());
    EXPECT_EQ(calls[0].actions[0], "default");
    EXPECT_EQ(calls[0].timeout, 5000);
}

TEST_F(DesktopNotifierTest, ClickOnOurLatestNotificationReachesTheHandler) {
    StartService();
    TDesktopNotifier& notifier = Notifier();
    ASSERT_TRUE(notifier.Show({"First", "", "App Notification"}));
    // The second replaces the first while that is shown, so a click always
    // means the latest.
    ASSERT_TRUE(notifier.Show({"Second", "", "App Notification"}));
    const std::vector<RecordedNotify> calls = FService.Calls();
    ASSERT_EQ(calls.size(), 2u);
    const uint id = 41;
    EXPECT_EQ(calls[1].replacesId, id);

    // Signals arrive in order: a foreign id and another action come before
    // ours, and must not count.
    Click(7);
    Click(id, QStringLiteral("other"));
    Click(id);
    Flush();
    EXPECT_EQ(FClicks, 1);

    // Once the service has closed it, it is no longer ours, and the next
    // notification is a new one.
    SendSignal(QStringLiteral("NotificationClosed"), {QVariant::fromValue(id), QVariant::fromValue(2u)});
    Click(id);
    Flush();
    EXPECT_EQ(FClicks, 1);
    ASSERT_TRUE(notifier.Show({"Third", "", "App Notification"}));
    EXPECT_EQ(FService.Calls().back().replacesId, 0u);
    Click(42);
    Flush();
    EXPECT_EQ(FClicks, 2);
}

TEST_F(DesktopNotifierTest, NoServiceOrAHungOneMakesShowFail) {
    TDesktopNotifier& notifier = Notifier();
    EXPECT_FALSE(notifier.Show({"Title", "Body", "App Notification"}));

    StartService();
    FService.Hang();
    TDesktopNotifier& impatient = Notifier(std::chrono::milliseconds(300));
    EXPECT_FALSE(impatient.Show({"Title", "Body", "App Notification"}));
    EXPECT_EQ(FService.Calls().size(), 1u);
}

TEST(DesktopNotifierNoBusTest, ShowFailsWithoutABus) {
    TDesktopNotifier notifier{QDBusConnection(QString())};
    EXPECT_FALSE(notifier.Show({"Title", "Body", "App Notification"}));
}

} // namespace
} // namespace tessaloom
