/*
 * Checks the language picker: its fixed layout and texts, which entry it preselects from a given
 * name, what Selected returns, and the static Ask path. Dialogs are answered through
 * TESSALOOM_TEST_DIALOGS, which is set once before any test runs; because setenv is called with
 * overwrite 0, a value already in the environment stays.
 */
#include "shell/LanguageDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace tessaloom::test {
namespace {

// No dialog waits for a person here: each takes the answer "ok".
[[maybe_unused]] const bool kAutomated = setenv("TESSALOOM_TEST_DIALOGS", "ok", 0) == 0;

// The names are all lowercase, so the mixed-case names passed below show that matching ignores
// case.
const std::vector<std::string> kNames{"chinese", "english", "german", "portuguese", "russian", "spanish"};

TEST(LanguageDialogTest, ShowsTheLanguagesInItsLayout) {
    TLanguageDialog dialog(kNames, "German");
    EXPECT_EQ(dialog.windowTitle(), "Select Language / Seleccionar Idioma");
    EXPECT_EQ(dialog.size(), QSize(350, 160));
    EXPECT_EQ(dialog.lblPrompt->text(),
              "Please select your preferred language:\nPor favor selecciona tu idioma preferido:");
    EXPECT_EQ(dialog.lblPrompt->geometry(), QRect(20, 20, 300, 30));
    EXPECT_EQ(dialog.cbLanguages->pos(), QPoint(20, 55));
    EXPECT_EQ(dialog.cbLanguages->width(), 200);
    EXPECT_FALSE(dialog.cbLanguages->isEditable());
    EXPECT_EQ(dialog.btnOK->pos(), QPoint(250, 55));
    EXPECT_EQ(dialog.btnOK->width(), 70);
    EXPECT_TRUE(dialog.btnOK->isDefault());
    ASSERT_EQ(dialog.cbLanguages->count(), 6);
    EXPECT_EQ(dialog.cbLanguages->itemText(5), "spanish");
    // The given name is matched ignoring case and returned as listed.
    EXPECT_EQ(dialog.Selected(), "german");
}

TEST(LanguageDialogTest, PreselectsTheFirstForAnUnknownName) {
    EXPECT_EQ(TLanguageDialog(kNames, "klingon").Selected(), "chinese");
    EXPECT_EQ(TLanguageDialog(kNames, "").Selected(), "chinese");
    // With no names to match, Selected returns the given name unchanged, here "German".
    EXPECT_EQ(TLanguageDialog({}, "German").Selected(), "German");
}

TEST(LanguageDialogTest, OkTakesTheChosenEntry) {
    TLanguageDialog chosen(kNames, "german");
    // A zero-delay single shot runs only once exec's event loop is going, so entry 5 ("spanish")
    // is picked and OK is clicked while the dialog runs modally.
    QTimer::singleShot(0, &chosen, [&chosen] {
        chosen.cbLanguages->setCurrentIndex(5);
        QTest::mouseClick(chosen.btnOK, Qt::LeftButton);
    });
    ASSERT_EQ(chosen.exec(), QDialog::Accepted);
    EXPECT_EQ(chosen.Selected(), "spanish");
}

TEST(LanguageDialogTest, AutomatedRunsKeepThePreselection) {
    // The answer "ok" keeps the preselected entry, returned as listed.
    EXPECT_EQ(TLanguageDialog::Ask(kNames, "Russian", nullptr), "russian");
    // With an empty list, Ask returns the name unchanged, as the constructor does.
    EXPECT_EQ(TLanguageDialog::Ask({}, "Klingon", nullptr), "Klingon");
}

} // namespace
} // namespace tessaloom::test
