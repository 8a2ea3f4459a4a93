// Stored pictures, the window background and the application icon, on Qt's
// offscreen platform with Qt's own picture readers.

#include "shell/Pictures.h"

#include "common/DebugOutput.h"
#include "content/ExeResources.h"
#include "content/HTMLEncryption.h"
#include "content/MemoryFileStore.h"
#include "support/PictureFixtures.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QMovie>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <fstream>
#include <string>

namespace tessaloom {
namespace {

using test::GifDeclaring;
using test::PngDeclaring;
using test::SolidPng;
using test::TwoFrameGif;

// The fixtures are encrypted with this id and the store decrypts them with it.
constexpr const char* kContentId = "{5B0D7C1E-3A2F-4C8B-9E6D-1F4A2B3C5D6E}";

class PicturesTest : public testing::Test {
protected:
    // broken.png is the first 40 bytes of a valid PNG, so it starts like a picture but its data is
    // cut off; huge.png and huge.gif only declare 20000 x 20000.
    void SetUp() override {
        // Stored the way the host stores them: encrypted files beside the program.
        for (const auto& [name, bytes] : std::initializer_list<std::pair<std::string, std::string>>{
                 {"appback-red.png", SolidPng(4, 3, {255, 0, 0})},
                 {"spinner.gif", TwoFrameGif()},
                 {"broken.png", SolidPng(4, 3, {0, 0, 255}).substr(0, 40)},
                 {"notes.txt", "not a picture"},
                 {"huge.png", PngDeclaring(20000, 20000)},
                 {"huge.gif", GifDeclaring(20000, 20000)},
             })
            std::ofstream(FDir / (name + ".pelom"), std::ios::binary) << THTMLEncryption::Encrypt(bytes, kContentId);
        // The store loads the ".pelom" files, and they are then looked up by name without that
        // suffix, as Stream("spinner.gif") does.
        FStore.LoadExternalEncryptedFiles(FDir.Path());
    }

    // The optional is dereferenced without a check, so only names written in SetUp may be passed.
    Bytes Stream(const std::string& name) const { return *FStore.GetMemoryFileStream(name); }

    test::TempDir FDir;
    TMemoryFileStore FStore{kContentId, FDir.Path(), [](const std::string&) {}};
};

QRgb FirstPixel(const QPixmap& picture) { return picture.toImage().pixel(0, 0); }

// Returns on the first pixel that matches exactly; used to find the notice's ground colour
// anywhere in a picture.
bool HasColour(const QImage& picture, QRgb colour) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == colour) return true;
    return false;
}

TEST_F(PicturesTest, LoadImageFromVfsShowsStoredPicturesAndRefusesWhatItCannotShow) {
    QLabel image;
    ScopedDebugSink lines;
    // The name differs in case from the stored appback-red.png and still loads.
    ASSERT_TRUE(LoadImageFromVFS(FStore, "APPBACK-red.png", image));
    EXPECT_TRUE(lines.Contains("LoadImageFromVFS: Successfully loaded APPBACK-red.png"));
    EXPECT_EQ(image.pixmap().size(), QSize(4, 3));
    EXPECT_EQ(FirstPixel(image.pixmap()), qRgb(255, 0, 0));

    const struct {
        const char* name;
        const char* line;
    } failures[] = {
        {"missing.png", "LoadImageFromVFS: Failed to open stream for missing.png"},
        {"notes.txt", "LoadImageFromVFS: Exception loading notes.txt: Unsupported image format"},
        {"huge.png", "LoadImageFromVFS: Exception loading huge.png: Picture too large: 20000 x 20000 pixels"},
        {"huge.gif", "LoadImageFromVFS: Exception loading huge.gif: Picture too large: 20000 x 20000 pixels"},
    };
    // Each failure logs its own reason, and the label keeps the red picture from the first load.
    for (const auto& f : failures) {
        lines.Clear();
        EXPECT_FALSE(LoadImageFromVFS(FStore, f.name, image)) << f.name;
        EXPECT_TRUE(lines.Contains(f.line)) << f.name << ": " << lines.Lines().back();
        // What the label showed stays.
        EXPECT_EQ(FirstPixel(image.pixmap()), qRgb(255, 0, 0)) << f.name;
    }
    lines.Clear();
    // The wording for broken.png comes from the reader's error, so only the prefix of the line is
    // checked.
    EXPECT_FALSE(LoadImageFromVFS(FStore, "broken.png", image));
    ASSERT_FALSE(lines.Lines().empty());
    EXPECT_TRUE(lines.Lines().back().starts_with("LoadImageFromVFS: Exception loading broken.png: "))
        << lines.Lines().back();
}

TEST_F(PicturesTest, BackgroundFillsTheClientAreaBelowThePanelAndFollowsItsSize) {
    QMainWindow window;
    window.setMenuBar(new QMenuBar);
    window.menuBar()->addMenu("File");
    auto* panel = new QWidget;
    window.setCentralWidget(panel);
    window.resize(400, 300);
    window.show();

    // The extension is passed apart from the bytes and picks how they are read; ".png" gives a
    // still picture with no animation.
    TBackgroundImage* background = CreateBackgroundImage(Stream("appback-red.png"), window, panel, ".png");
    EXPECT_EQ(background->parentWidget(), &window);
    EXPECT_TRUE(background->isVisible());
    EXPECT_TRUE(background->hasScaledContents());
    EXPECT_EQ(background->Animation(), nullptr);
    EXPECT_EQ(FirstPixel(background->pixmap()), qRgb(255, 0, 0));
    // bottom() is the last row inside the menu bar, so +1 is the first row below it; the picture
    // takes the rest of the window's height.
    const int menuBottom = window.menuBar()->geometry().bottom() + 1;
    EXPECT_EQ(background->geometry(), QRect(0, menuBottom, 400, 300 - menuBottom));
    // Under the panel, so the panel (and the browser in it) stays on top.
    const QObjectList& children = window.children();
    // A sibling earlier in the child list is stacked lower, so the panel is painted over the
    // background.
    EXPECT_LT(children.indexOf(background), children.indexOf(panel));
    EXPECT_TRUE(background->testAttribute(Qt::WA_TransparentForMouseEvents));

    // After a resize to 640 x 480, only the width and height change; the top stays at menuBottom.
    window.resize(640, 480);
    EXPECT_EQ(background->geometry(), QRect(0, menuBottom, 640, 480 - menuBottom));
}

TEST_F(PicturesTest, AGifBackgroundIsAnimated) {
    QWidget window;
    // The extension is matched regardless of case, so ".GIF" still gives an animation; no panel is
    // passed here.
    TBackgroundImage* background = CreateBackgroundImage(Stream("spinner.gif"), window, nullptr, ".GIF");
    QMovie* movie = background->Animation();
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->state(), QMovie::Running);
    EXPECT_EQ(movie->speed(), 100);
    EXPECT_EQ(movie->frameCount(), 2);
    // The fixture's first frame is red and its second is blue.
    EXPECT_EQ(movie->currentImage().pixel(0, 0), qRgb(255, 0, 0));
    // The next frame arrives from the movie's own timer.
    QEventLoop wait;
    // Fails the test after 10 s if the second frame never arrives, so the loop cannot hang.
    QTimer::singleShot(10000, &wait, [&] {
        ADD_FAILURE() << "the second frame never came";
        wait.quit();
    });
    QObject::connect(movie, &QMovie::frameChanged, &wait, [&](int frame) {
        // Frame numbers start at 0, so 1 is the second frame.
        if (frame == 1) wait.quit();
    });
    wait.exec();
    EXPECT_EQ(movie->currentImage().pixel(0, 0), qRgb(0, 0, 255));
}

TEST_F(PicturesTest, ABackgroundThatCannotBeShownSaysWhy) {
    QWidget window;
    // No stream at all gives a 100 x 100 notice on red; a stream that cannot be shown, whatever
    // the cause or extension, gives 200 x 100 on yellow.
    const struct {
        std::optional<Bytes> stream;
        const char* extension;
        QSize size;
        QRgb textBackground;
    } cases[] = {
        {std::nullopt, ".png", {100, 100}, qRgb(255, 0, 0)},
        {Stream("broken.png"), ".png", {200, 100}, qRgb(255, 255, 0)},
        {Stream("notes.txt"), ".gif", {200, 100}, qRgb(255, 255, 0)},
        {Stream("huge.png"), ".png", {200, 100}, qRgb(255, 255, 0)},
        {Stream("huge.gif"), ".gif", {200, 100}, qRgb(255, 255, 0)},
    };
    for (const auto& c : cases) {
        TBackgroundImage* background = CreateBackgroundImage(c.stream, window, nullptr, c.extension);
        EXPECT_EQ(background->Animation(), nullptr);
        const QImage picture = background->pixmap().toImage();
        EXPECT_EQ(picture.size(), c.size);
        // The notice's text stands on its coloured ground from (10, 10) on.
        EXPECT_TRUE(HasColour(picture, c.textBackground)) << c.extension;
        // The top 10 rows never hold the ground colour, which shows the notice begins at y = 10.
        EXPECT_FALSE(HasColour(picture.copy(0, 0, picture.width(), 10), c.textBackground)) << c.extension;
        delete background;
    }
}

TEST(ApplicationIconTest, TheStoredIconWinsAndAnythingElseGivesTheHostsOwn) {
    // An RCDATA resource named APPICON holding a PNG becomes the icon as stored, here a 32 x 32
    // green square.
    const QIcon stored = ApplicationIcon(ResourceList({{"RCDATA", "APPICON", test::SolidPng(32, 32, {0, 128, 0})}}));
    EXPECT_EQ(stored.pixmap(32, 32).toImage().pixel(16, 16), qRgb(0, 128, 0));

    // The host's own icon drawn at 256 x 256 is the reference that each fallback below is compared
    // against.
    const QImage own = HostIcon().pixmap(256, 256).toImage();
    ASSERT_EQ(own.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(own.pixel(2, 2)), 0); // a rounded tile on a clear ground
    EXPECT_EQ(qAlpha(own.pixel(128, 128)), 255);
    // No resources, bytes that are not a PNG, or a PNG declaring 20000 x 20000 all give the host's
    // own icon.
    for (const ResourceList& resources : {ResourceList(), ResourceList({{"RCDATA", "APPICON", "GIF89a not a png"}}),
                                          ResourceList({{"RCDATA", "APPICON", test::PngDeclaring(20000, 20000)}})}) {
        ScopedDebugSink lines;
        const QIcon icon = ApplicationIcon(resources);
        EXPECT_EQ(icon.pixmap(256, 256).toImage(), own);
        // A debug line is written only when an APPICON was present but refused; an empty list logs
        // nothing.
        EXPECT_EQ(lines.Lines().empty(), resources.Items().empty());
    }
}

} // namespace
} // namespace tessaloom
