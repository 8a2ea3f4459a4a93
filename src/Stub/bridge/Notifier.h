#pragma once
// The desktop's notification service as the page bridge sees it: show a
// notification, and hear when the user clicks one. The Qt layer realises it
// over D-Bus; tests of the page functions use a fake.

#include <functional>
#include <string>

namespace tessaloom {

struct TNotification {
    std::string title;
    std::string body;
    // The line that names the notifying application ("<app title> Notification").
    std::string source;
};

class INotifier {
public:
    virtual ~INotifier() = default;

    // Shows the notification; false when no notification service took it.
    virtual bool Show(const TNotification& notification) = 0;
    // Called on the UI thread whenever the user clicks one of the
    // notifications shown through this notifier (its default action).
    virtual void SetClickHandler(std::function<void()> clicked) = 0;
};

} // namespace tessaloom
