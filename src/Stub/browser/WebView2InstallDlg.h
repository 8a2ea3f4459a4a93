#pragma once
// Shown when the browser engine is not installed: explains it, offers the
// download page, and the host then ends.

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;

namespace tessaloom {

class TWebView2InstallForm : public QDialog {
    Q_OBJECT
public:
    explicit TWebView2InstallForm(QWidget* parent = nullptr);

    QLabel* lblMessage = nullptr;
    QLabel* lblDownloadInfo = nullptr;

    // The headline and the explanation in the user's language, from text ids
    // "0658" to "0660"; the caption and the buttons stay as they are.
    void Localise(const std::function<QString(const char* id)>& textById);

private:
    void btnDownloadClick();
};

// The link the download button opens.
extern const char* const kRuntimeDownloadUrl;

// The runtime check of start-up. Returns true when the engine is present;
// otherwise shows the dialog (Cancel: quietly; Download & Install: opens the
// page, then the install message) and asks the application to end. Without
// `textById` the dialog keeps its built-in English texts.
bool CheckWebEngineRuntime(const std::function<QString(const char* id)>& textById = {});

} // namespace tessaloom
