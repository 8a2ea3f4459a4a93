/*
 * Checks that Localise fills the headline and the explanation from a lookup by string id. The
 * explanation joins its two paragraphs with a blank CRLF line and turns a doubled ampersand into
 * one. The window title stays as it was.
 */
#include "browser/WebView2InstallDlg.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace tessaloom::test {
namespace {

TEST(WebView2InstallDlgTest, TakesHeadlineAndExplanationFromTheLanguageTable) {
    TWebView2InstallForm dialog;
    const QString caption = dialog.windowTitle();
    dialog.Localise([](const char* id) {
        if (QLatin1String(id) == QLatin1String("0658")) return QStringLiteral("Kopf");
        if (QLatin1String(id) == QLatin1String("0659")) return QStringLiteral("Erster Absatz.");
        if (QLatin1String(id) == QLatin1String("0660")) return QStringLiteral("Klicken Sie \"Laden && Installieren\".");
        // Any other id yields empty text.
        return QString();
    });
    EXPECT_EQ(dialog.lblMessage->text(), "Kopf");
    // The table's doubled ampersand, written for menus, shows as one.
    EXPECT_EQ(dialog.lblDownloadInfo->text(), "Erster Absatz.\r\n\r\nKlicken Sie \"Laden & Installieren\".");
    EXPECT_EQ(dialog.windowTitle(), caption);
}

} // namespace
} // namespace tessaloom::test
