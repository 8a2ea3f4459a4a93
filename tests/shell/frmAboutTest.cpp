// The About box on Qt's offscreen platform: its texts, its pictures, the
// configured pictures that fail, and how it closes.

#include "shell/frmAbout.h"

#include "common/DebugOutput.h"
#include "config/ProjectManager.h"
#include "content/HTMLEncryption.h"
#include "content/MemoryFileStore.h"
#include "shell/Label3D.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <ctime>
#include <fstream>

namespace tessaloom {
namespace {

// No dialog or desktop launch may wait for a person in this program.
[[maybe_unused]] const bool kAutomated = setenv("TESSALOOM_TEST_DIALOGS", "ok", 0) == 0;

// The same id encrypts the fixture files and is given to the store, so the store can read them
// back.
constexpr const char* kContentId = "{0A7B6C5D-4E3F-4A2B-8C1D-9E8F7A6B5C4D}";
constexpr std::int64_t kBuildTime = 1700000000; // 2023-11-14 22:13:20 UTC

// Captions by id, marked so that a test sees which id a text came from.
QString MarkedText(std::string_view id, const QString& english) {
    // Prefixes "[id]" to the English text. For id "0459" and "Compiled " this gives
    // "[0459]Compiled ". The explicit length is needed because a string_view need not end in a
    // NUL.
    return QStringLiteral("[%1]").arg(QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()))) + english;
}

class AboutBoxTest : public testing::Test {
protected:
    void SetUp() override {
        // Stored as "abtbrand-" plus a file name, the name under which the box looks up a
        // configured brand picture.
        std::ofstream(FDir / "abtbrand-red.png.pelom", std::ios::binary)
            << THTMLEncryption::Encrypt(test::SolidPng(8, 8, {255, 0, 0}), kContentId);
        // This file is stored correctly but is not a picture, which exercises the failure path for
        // the background image.
        std::ofstream(FDir / "abtbackimg-notes.txt.pelom", std::ios::binary)
            << THTMLEncryption::Encrypt("not a picture", kContentId);
        FStore.LoadExternalEncryptedFiles(FDir.Path());
        FProject.FAppTitle = "Fixture Title";
        FProject.FVersion = "2.5";
        FProject.FBuilder = "Builder Co";
        FProject.FCopyright = "(c) 2026 Builder Co";
        FProject.FWebsite = "https://builder.example/";
    }

    std::unique_ptr<TfrmAbout> Make() const {
        // Each call builds a new box from the current FProject, so tests change fields and then
        // call Make again.
        return std::make_unique<TfrmAbout>(FProject, &FStore, MarkedText, kBuildTime, nullptr);
    }

    test::TempDir FDir;
    // The callback ignores whatever it is given.
    TMemoryFileStore FStore{kContentId, FDir.Path(), [](const std::string&) {}};
    TProjectItem FProject{"Fixture", "1.0", "{guid}"};
};

// Pixels near `color` inside `area`.
int PixelsNear(const QImage& image, const QRect& area, const QColor& color) {
    // Counts pixels whose red, green and blue differences add up to less than 24. For example
    // (250,5,0) against red gives 5+5+0=10, which counts. Alpha is ignored.
    int count = 0;
    EXPECT_TRUE(image.rect().contains(area));
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - color.red()) + std::abs(pixel.green() - color.green()) +
                    std::abs(pixel.blue() - color.blue()) <
                24)
                ++count;
        }
    return count;
}

TEST_F(AboutBoxTest, ShowsTheConfiguredTextsOverItsOwnPictures) {
    // The packaging time in a fixed zone and locale, so that its text is known.
    setenv("TZ", "UTC", 1);
    // tzset makes the new TZ take effect, so the build time is shown in UTC.
    tzset();
    // Saves the default locale so it can be restored at the end. The British locale gives the
    // day/month/year form checked below.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    // Collects debug output so the test can check that no "Dialog:" message was written.
    ScopedDebugSink lines;
    const auto about = Make();

    EXPECT_EQ(about->size(), QSize(472, 240));
    EXPECT_TRUE(about->isModal());
    EXPECT_EQ(about->windowTitle(), "Fixture Title 2.5");
    EXPECT_EQ(about->Title().Caption(), "Fixture Title");
    EXPECT_EQ(about->Title().geometry(), QRect(84, 22, 351, 29));
    EXPECT_EQ(about->Version().Caption(), "2.5");
    EXPECT_EQ(about->DateLine().Caption(), "[0459]Compiled 14/11/2023 22:13");
    EXPECT_EQ(about->Credit().Caption(), "[0460]Created with Tessaloom v1.0 Builder Co - Core: 2026.03.26.0317 ");
    EXPECT_EQ(about->Copyright().Caption(), "(c) 2026 Builder Co");
    EXPECT_TRUE(about->WebAddress().text().contains("https://builder.example/"));
    EXPECT_EQ(about->ContinueButton().text(), "[0433]Continue");
    EXPECT_EQ(about->ContinueButton().geometry(), QRect(345, 152, 100, 30));
    for (const TLabel3D* label : {&about->Title(), &about->Version(), &about->DateLine(), &about->Credit()})
        EXPECT_EQ(label->TextStyle(), TTextStyle::tsLightRaised);

    // The built-in pictures, and no message about them.
    EXPECT_EQ(about->BackImage().pixmap().size(), QSize(472, 240));
    EXPECT_EQ(about->BrandImage().pixmap().size(), QSize(64, 64));
    for (const std::string& line : lines.Lines()) EXPECT_FALSE(line.starts_with("Dialog:")) << line;

    const QImage shot = about->grab().toImage();
    const QColor ink = about->Title().FontColor();
    // More than 30 pixels in the title's ink show that the text was drawn.
    EXPECT_GT(PixelsNear(shot, about->Title().geometry(), ink), 30);
    // The picture shows in the margin left of the labels.
    EXPECT_EQ(PixelsNear(shot, QRect(0, 120, 80, 110), ink), 0);

    EXPECT_FALSE(about->Title().UseStyleColors());

    // A configured compile time replaces the formatted build time word for word. "TRUE" switches
    // the labels to style colours.
    FProject.FAppCompileTime = "2026-03-01 09:30";
    FProject.FUseStyleFontColor = "TRUE";
    const auto configured = Make();
    EXPECT_EQ(configured->DateLine().Caption(), "[0459]Compiled 2026-03-01 09:30");
    EXPECT_TRUE(configured->Title().UseStyleColors() && configured->Credit().UseStyleColors());
    // Only the locale is restored here. TZ stays UTC.
    QLocale::setDefault(previous);
}

TEST_F(AboutBoxTest, NoBrandingHidesTheCreditLine) {
    const struct {
        const char* noBranding;
        bool shown;
    } cases[] = {{"True", false}, {"TRUE", false}, {"true", false}, {"False", true}, {"yes", true}, {"", true}};
    for (const auto& c : cases) {
        FProject.FNoBranding = c.noBranding;
        const auto about = Make();
        // isVisibleTo is used because the box is never shown.
        EXPECT_EQ(about->Credit().isVisibleTo(about.get()), c.shown) << c.noBranding;
        const QImage shot = about->grab().toImage();
        EXPECT_EQ(PixelsNear(shot, about->Credit().geometry(), about->Credit().FontColor()) > 10, c.shown)
            << c.noBranding;
    }
}

TEST_F(AboutBoxTest, ConfiguredPicturesReplaceTheDefaultsOrSayWhyNot) {
    // Two separate boxes supply the default pictures.
    const QImage defaultBack = Make()->BackImage().pixmap().toImage();
    const QImage defaultBrand = Make()->BrandImage().pixmap().toImage();

    // Only the file-name part of the configured path counts.
    FProject.FAboutBrandImage = "C:\\pictures\\red.png";
    ScopedDebugSink lines;
    auto about = Make();
    // The 8×8 red picture is shown at 64×64.
    EXPECT_EQ(about->BrandImage().pixmap().toImage().pixelColor(10, 10), QColor(255, 0, 0));
    EXPECT_EQ(about->BrandImage().pixmap().size(), QSize(64, 64));
    EXPECT_EQ(about->BackImage().pixmap().toImage(), defaultBack);

    // Missing, and stored but no picture: the message, and the default stays.
    FProject.FAboutBrandImage = "/home/me/missing.png";
    // One name is not stored and one is stored but is not a picture. The messages below name them
    // with their prefixes.
    FProject.FAboutBackImg = "notes.txt";
    lines.Clear();
    about = Make();
    EXPECT_EQ(about->BrandImage().pixmap().toImage(), defaultBrand);
    EXPECT_EQ(about->BackImage().pixmap().toImage(), defaultBack);
    const auto said = [&](const std::string& name) {
        const std::string text = "Failed to load image from VFS. Check if " + name + " exists in the zip archive.";
        return std::any_of(lines.Lines().begin(), lines.Lines().end(), [&](const std::string& line) {
            // Only the "Dialog: " start and the ending are checked. The middle of the line may be
            // anything.
            return line.starts_with("Dialog: ") && line.ends_with(": " + text);
        });
    };
    EXPECT_TRUE(said("abtbrand-missing.png"));
    EXPECT_TRUE(said("abtbackimg-notes.txt"));

    // Without a store every configured picture fails the same way.
    lines.Clear();
    // A box with no store reports the configured brand picture as it would a missing one.
    TfrmAbout without(FProject, nullptr, MarkedText, kBuildTime, nullptr);
    EXPECT_TRUE(said("abtbrand-missing.png"));
}

TEST_F(AboutBoxTest, LinksOpenThroughTheDesktopAndEscapeCloses) {
    ScopedDebugSink lines;
    const auto about = Make();
    about->show();
    // The window must be exposed before the simulated mouse clicks can reach it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about.get()));

    // The accessors return const references, so they are cast to take the clicks.
    QTest::mouseClick(const_cast<TLabel3D*>(&about->Credit()), Qt::LeftButton);
    // In this program a desktop launch shows up as an "OpenUrl:" debug line.
    EXPECT_TRUE(lines.Contains("OpenUrl: https://tessaloom.example/"));
    auto& web = const_cast<QLabel&>(about->WebAddress());
    // Clicks near the left edge at mid-height, where the link text starts.
    QTest::mouseClick(&web, Qt::LeftButton, {}, QPoint(5, web.height() / 2));
    EXPECT_TRUE(lines.Contains("OpenUrl: https://builder.example/"));

    QTest::keyClick(about.get(), Qt::Key_Escape);
    EXPECT_FALSE(about->isVisible());
    // Escape rejects the dialog.
    EXPECT_EQ(about->result(), QDialog::Rejected);
}

TEST_F(AboutBoxTest, AutomatedRunsSayWhatTheBoxShowsAndCloseIt) {
    FProject.FNoBranding = "true";
    FProject.FAppCompileTime = "today";
    ScopedDebugSink lines;
    const auto about = Make();
    // Because of the environment variable set at the top, ShowModal writes each text and closes
    // without waiting.
    about->ShowModal();
    EXPECT_FALSE(about->isVisible());
    const std::vector<std::string> expected{"About: caption: Fixture Title 2.5",
                                            "About: title: Fixture Title",
                                            "About: version: 2.5",
                                            "About: date: [0459]Compiled today",
                                            "About: credit: (hidden)",
                                            "About: copyright: (c) 2026 Builder Co",
                                            "About: website: https://builder.example/",
                                            "About: closed"};
    // Exactly these lines, in this order, with nothing else written.
    EXPECT_EQ(lines.Lines(), expected);
}

} // namespace
} // namespace tessaloom
