/*
 * A fixed-layout warning dialog for start-up when the browser engine's runtime files are missing,
 * and the check that shows it. CheckWebEngineRuntime returns at once when WebEngineRuntimePresent
 * finds the helper and resources. Otherwise it builds the dialog, optionally localises its two
 * labels, then takes a scripted answer or runs the dialog modally, and ends by queueing the
 * application's quit. The download button opens the help page itself and accepts, so only an
 * automated Ok needs to open the page separately.
 */
#include "browser/WebView2InstallDlg.h"

#include "browser/WebEngine.h"
#include "shell/Dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

namespace tessaloom {

// The engine of this host comes with the system's packages; the page says how to install them.
const char* const kRuntimeDownloadUrl = "https://wiki.qt.io/QtWebEngine";

namespace {

const char* const kHeadline = "WebView2 Runtime is required but not installed.";
const char* const kExplanation1 = "This application requires the Microsoft Edge WebView2 Runtime to function.";
const char* const kExplanation2 =
    "Click \"Download & Install\" to open the download page, or click \"Cancel\" to exit.";

} // namespace

TWebView2InstallForm::TWebView2InstallForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("WebView2 Runtime Required"));
    setFixedSize(450, 180);
    // Replaces the default window flags, so the title bar offers only the system menu and the
    // close button.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);

    auto* imgWarning = new QLabel(this);
    imgWarning->setGeometry(20, 20, 32, 32);
    imgWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));

    lblMessage = new QLabel(QString::fromUtf8(kHeadline), this);
    QFont bold = font;
    bold.setBold(true);
    bold.setPixelSize(13);
    lblMessage->setFont(bold);
    lblMessage->move(70, 20);
    lblMessage->adjustSize();

    lblDownloadInfo =
        new QLabel(QString::fromUtf8(kExplanation1) + "\r\n\r\n" + QString::fromUtf8(kExplanation2), this);
    lblDownloadInfo->setGeometry(70, 50, 360, 75);
    lblDownloadInfo->setWordWrap(true);
    lblDownloadInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // A doubled ampersand shows one literal & instead of marking a mnemonic.
    auto* btnDownload = new QPushButton(QStringLiteral("Download && Install"), this);
    btnDownload->setGeometry(200, 135, 120, 30);
    btnDownload->setDefault(true);
    connect(btnDownload, &QPushButton::clicked, this, &TWebView2InstallForm::btnDownloadClick);

    auto* btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setGeometry(330, 135, 100, 30);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TWebView2InstallForm::Localise(const std::function<QString(const char* id)>& textById) {
    // The tables write an ampersand twice, as menu captions need it; these
    // labels show text as it stands.
    const auto text = [&textById](const char* id) {
        return textById(id).replace(QStringLiteral("&&"), QStringLiteral("&"));
    };
    lblMessage->setText(text("0658"));
    // Resized after the new text so the headline is not clipped to the width of the English one.
    lblMessage->adjustSize();
    lblDownloadInfo->setText(text("0659") + "\r\n\r\n" + text("0660"));
}

void TWebView2InstallForm::btnDownloadClick() {
    TDialogs::OpenExternal(QString::fromUtf8(kRuntimeDownloadUrl));
    accept();
}

bool CheckWebEngineRuntime(const std::function<QString(const char* id)>& textById) {
    if (WebEngineRuntimePresent()) return true;
    TWebView2InstallForm dialog;
    if (textById) dialog.Localise(textById);
    DialogAnswer answer = DialogAnswer::Cancel;
    // Automated returns false in interactive runs. The dialog then answers by how it was closed,
    // and its download button has already opened the page.
    if (!TDialogs::Automated(dialog.windowTitle(), dialog.lblMessage->text(), answer))
        answer = dialog.exec() == QDialog::Accepted ? DialogAnswer::Ok : DialogAnswer::Cancel;
    else if (answer == DialogAnswer::Ok)
        TDialogs::OpenExternal(QString::fromUtf8(kRuntimeDownloadUrl));
    if (answer == DialogAnswer::Ok)
        TDialogs::ShowMessage(QStringLiteral("Please install WebView2 Runtime and restart the application."));
    // Posted rather than called, so the event loop handles the quit once it runs; the caller still
    // gets false at once.
    QTimer::singleShot(0, qApp, &QApplication::quit);
    return false;
}

} // namespace tessaloom
