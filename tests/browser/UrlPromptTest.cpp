// The address prompt of Alt+W, on Qt's offscreen platform: Enter confirms
// the typed address as it stands, Esc and Cancel give nothing.

#include "browser/UrlPrompt.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tessaloom {
namespace {

TEST(UrlPromptTest, EnterConfirmsTheAddressAndEscOrCancelRefuse) {
    {
        TUrlPrompt prompt("Enter Website Address", "Please enter a URL:");
        prompt.show();
        auto* edit = prompt.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        EXPECT_TRUE(edit->text().isEmpty());
        // Leading, trailing and inner spaces are typed so that Url can be shown to return the text
        // untrimmed.
        QTest::keyClicks(edit, " example.org/a b ");
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(prompt.result(), QDialog::Accepted);
        EXPECT_EQ(prompt.Url(), " example.org/a b ");
    }
    {
        TUrlPrompt prompt("Enter Website Address", "Please enter a URL:");
        prompt.show();
        QTest::keyClicks(prompt.findChild<QLineEdit*>(), "example.org");
        // Esc rejects even after an address has been typed.
        QTest::keyClick(prompt.findChild<QLineEdit*>(), Qt::Key_Escape);
        EXPECT_EQ(prompt.result(), QDialog::Rejected);
    }
    {
        TUrlPrompt prompt("Enter Website Address", "Please enter a URL:");
        prompt.show();
        // The result is set to Accepted first, so Rejected can only come from clicking Cancel.
        prompt.setResult(QDialog::Accepted);
        for (QPushButton* button : prompt.findChildren<QPushButton*>())
            if (button->text() == "Cancel") button->click();
        EXPECT_EQ(prompt.result(), QDialog::Rejected);
    }
}

} // namespace
} // namespace tessaloom
