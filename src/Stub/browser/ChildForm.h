#pragma once
// A window of its own for a page's new-window request: a plain viewer on the
// main browser's profile, so the application's files are served to it the
// same way. It has no page API, no host menus or keys and no downloads of its
// own. It belongs to the window whose page asked for it and is deleted when
// it closes.

#include "browser/BrowserEvents.h"

#include <QRect>
#include <QString>
#include <QWidget>

class QWebEngineNewWindowRequest;
class QWebEngineProfile;
class QWebEngineView;

namespace tessaloom {

class TWebPage;

// More open child windows than this are refused: a page that opens windows
// in a loop must not exhaust the machine.
inline constexpr int kMaxChildWindows = 32;

// The caption a child shows for its page's title, by `titleType`; `current`
// when the rules leave it alone.
QString ChildCaption(const TBrowserEventRules& rules, const QString& current, const QString& documentTitle);

// Where the child goes: the requested size (and position, when one was
// given), or 80 % of the owner's frame centred on it. `fromRequest` tells
// which.
struct TChildPlacement {
    QRect geometry;
    bool fromRequest = false;
    bool moved = false; // the geometry has a position to move to
};
TChildPlacement ChildPlacement(const QRect& requested, const QRect& ownerFrame);

class TChildForm : public QWidget {
    Q_OBJECT
public:
    // Shows the request in a new child window of `owner`, captioned
    // `caption`, and completes the request. Returns nullptr, leaving the
    // request unanswered so nothing opens, when too many are open.
    static TChildForm* Open(QWebEngineNewWindowRequest& request, const QString& caption, QWebEngineProfile& profile,
                            QWidget& owner, const TBrowserEventRules& rules);
    ~TChildForm() override;

    static int OpenCount() { return FOpenCount; }

private:
    TChildForm(QWebEngineProfile& profile, QWidget& owner, const TBrowserEventRules& rules);
    void Place(const QRect& requested, const QWidget& owner);
    void OnNewWindowRequested(QWebEngineNewWindowRequest& request);

    QWebEngineProfile& FProfile;
    TBrowserEventRules FRules;
    QWebEngineView* FView = nullptr; // Qt children: the view, and the page inside it
    TWebPage* FPage = nullptr;
    static int FOpenCount;
};

} // namespace tessaloom
