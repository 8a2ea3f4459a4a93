#include "browser/ChildForm.h"

#include "browser/BrowserHost.h"
#include "browser/WebEngine.h"
#include "common/DebugOutput.h"

#include <QVBoxLayout>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cmath>

namespace tessaloom {
namespace {

void Write(const QString& line) { DebugOutput::Write(line.toStdString()); }

} // namespace

int TChildForm::FOpenCount = 0;

QString ChildCaption(const TBrowserEventRules& rules, const QString& current, const QString& documentTitle) {
    if (rules.titleType == QLatin1String("0")) return rules.appTitle;
    if (rules.titleType == QLatin1String("1")) return documentTitle;
    if (rules.titleType == QLatin1String("2")) return rules.windowTitle + " : " + documentTitle;
    return current;
}

TChildPlacement ChildPlacement(const QRect& requested, const QRect& ownerFrame) {
    TChildPlacement placement;
    if (requested.width() > 0 && requested.height() > 0) {
        placement.fromRequest = true;
        // The engine gives no position as 0,0: only a real one moves the window.
        placement.moved = requested.x() != 0 || requested.y() != 0;
        placement.geometry = requested;
        return placement;
    }
    const int width = static_cast<int>(std::lround(ownerFrame.width() * 0.8));
    const int height = static_cast<int>(std::lround(ownerFrame.height() * 0.8));
    placement.moved = true;
    placement.geometry = QRect(ownerFrame.x() + (ownerFrame.width() - width) / 2,
                               ownerFrame.y() + (ownerFrame.height() - height) / 2, width, height);
    return placement;
}

TChildForm::TChildForm(QWebEngineProfile& profile, QWidget& owner, const TBrowserEventRules& rules)
    : QWidget(&owner, Qt::Window), FProfile(profile), FRules(rules) {
    ++FOpenCount;
    setAttribute(Qt::WA_DeleteOnClose);
    resize(624, 441);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FView = new QWebEngineView(this);
    layout->addWidget(FView);
    // The page is the view's child: it goes with the view, before the
    // profile, which its owner keeps until every child window is gone.
    FPage = new TWebPage(&FProfile, FView);
    FView->setPage(FPage);
    connect(FPage, &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { setWindowTitle(ChildCaption(FRules, windowTitle(), title)); });
    connect(FPage, &QWebEnginePage::newWindowRequested, this, &TChildForm::OnNewWindowRequested);
    // The page may close only the window that shows it.
    connect(FPage, &QWebEnginePage::windowCloseRequested, this, [this] {
        Write("Child window closed by its page: " + ToPageAddress(FPage->url()));
        close();
    });
}

TChildForm::~TChildForm() { --FOpenCount; }

TChildForm* TChildForm::Open(QWebEngineNewWindowRequest& request, const QString& caption, QWebEngineProfile& profile,
                             QWidget& owner, const TBrowserEventRules& rules) {
    if (FOpenCount >= kMaxChildWindows) {
        Write("New window refused, " + QString::number(kMaxChildWindows) +
              " child windows are open: " + ToPageAddress(request.requestedUrl()));
        return nullptr;
    }
    auto* child = new TChildForm(profile, owner, rules);
    child->setWindowTitle(caption);
    // The engine drops the request once its signal returns: the new page
    // takes it now, and the window is placed and shown around it.
    request.openIn(child->FPage);
    child->Place(request.requestedGeometry(), owner);
    child->show();
    return child;
}

void TChildForm::Place(const QRect& requested, const QWidget& owner) {
    const TChildPlacement placement = ChildPlacement(requested, owner.frameGeometry());
    const QSize size = placement.geometry.size();
    const QString numbers = QString::number(size.width()) + "x" + QString::number(size.height());
    Write(placement.fromRequest ? "Child form using WindowFeatures size: " + numbers
                                : "Child form using default size (80% of parent): " + numbers);
    // The view fills the window: the window's client size is the page's.
    resize(size);
    if (placement.moved) move(placement.geometry.topLeft());
}

void TChildForm::OnNewWindowRequested(QWebEngineNewWindowRequest& request) {
    const QString address = ToPageAddress(request.requestedUrl());
    switch (NewWindowActionFor(FRules.popupAction)) {
        case NewWindowAction::NavigateMain:
            // Inside a child "the main browser" is the child's own.
            Write("New window shown in the child window: " + address);
            FView->load(request.requestedUrl());
            return;
        case NewWindowAction::ChildWindow:
            if (Open(request, FRules.appTitle + " : " + address, FProfile, *this, FRules))
                FPage->triggerAction(QWebEnginePage::Stop);
            return;
        default:
            // Left unanswered, the request opens nothing.
            Write("New window blocked in a child window: " + address);
            return;
    }
}

} // namespace tessaloom
