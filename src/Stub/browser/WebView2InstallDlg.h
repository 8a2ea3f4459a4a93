#pragma once
// Shown when the browser engine is not installed: explains it, offers the
// download page, and the host then ends.

#include <QDialog>

class QLabel;

namespace tessaloom {

class TWebView2InstallForm : public QDialog {
    Q_OBJECT
public:
    explicit TWebView2InstallForm(QWidget* parent = nullptr);

    QLabel* lblMessage = nullptr;
    QLabel* lblDownloadInfo = nullptr;

private:
    void btnDownloadClick();
};

// The link the download button opens.
extern const char* const kRuntimeDownloadUrl;

// The runtime check of start-up. Returns true when the engine is present;
// otherwise shows the dialog (Cancel: quietly; Download & Install: opens the
// page, then the install message) and asks the application to end.
bool CheckWebEngineRuntime();

} // namespace tessaloom
