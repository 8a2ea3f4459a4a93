// The drop shadow over real widgets on Qt's offscreen platform: it follows its
// target's geometry, parent and visibility, paints what the blur gives, and
// blurs again only when its size or blur changes.

#include "config/ShadowConfig.h"
#include "shell/ShadowBox.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QWidget>

#include <memory>

namespace tessaloom {
namespace {

class ShadowBoxTest : public testing::Test {
protected:
    void SetUp() override {
        FWindow.setGeometry(50, 50, 800, 600);
        FBackground->setGeometry(0, 0, 800, 600);
        FTarget->setGeometry(100, 80, 400, 300);
        FWindow.show();
    }

    // The shadow's rectangle for the target's: offset, then grown by 2 × blur + 4.
    // What the shadow itself paints, without the window background a grab adds.
    static QImage Painted(TShadowBox& shadow) {
        QImage image(shadow.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        shadow.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }

    static QRect Expected(QRect target, int dx, int dy, int blur) {
        const int a = 2 * blur + 4;
        return target.translated(dx, dy).adjusted(-a, -a, a, a);
    }

    QWidget FWindow;
    QLabel* FBackground = new QLabel(&FWindow);
    QWidget* FTarget = new QWidget(&FWindow);
};

TEST_F(ShadowBoxTest, SitsUnderItsTargetAndFollowsItsGeometry) {
    TShadowBox shadow;
    shadow.SetTarget(FTarget);
    EXPECT_EQ(shadow.parentWidget(), &FWindow);
    EXPECT_TRUE(shadow.isVisible());
    EXPECT_EQ(shadow.geometry(), Expected({100, 80, 400, 300}, 10, 10, 5));
    // Between the background picture and the target.
    const QObjectList& children = FWindow.children();
    EXPECT_LT(children.indexOf(FBackground), children.indexOf(&shadow));
    EXPECT_EQ(children.indexOf(&shadow) + 1, children.indexOf(FTarget));

    FTarget->setGeometry(20, 30, 640, 480);
    EXPECT_EQ(shadow.geometry(), Expected({20, 30, 640, 480}, 10, 10, 5));
    FTarget->move(-15, 0);
    EXPECT_EQ(shadow.geometry(), Expected({-15, 0, 640, 480}, 10, 10, 5));

    shadow.SetShadowOffsetX(-3);
    shadow.SetShadowOffsetY(0);
    shadow.SetShadowBlur(12);
    EXPECT_EQ(shadow.geometry(), Expected({-15, 0, 640, 480}, -3, 0, 12));
    // Out-of-range values are held at the ends rather than overflowing.
    shadow.SetShadowBlur(-5);
    EXPECT_EQ(shadow.ShadowBlur(), 0);
    EXPECT_EQ(shadow.geometry(), Expected({-15, 0, 640, 480}, -3, 0, 0));
    shadow.SetShadowBlur(2'000'000'000);
    shadow.SetShadowOffsetX(2'000'000'000);
    EXPECT_EQ(shadow.geometry(),
              Expected({-15, 0, 640, 480}, TShadowBox::kMaxShadowOffset, 0, TShadowBox::kMaxShadowBlur));

    // A new parent of the target becomes the shadow's.
    QWidget panel(&FWindow);
    panel.setGeometry(0, 0, 300, 300);
    panel.show();
    FTarget->setParent(&panel);
    FTarget->show();
    EXPECT_EQ(shadow.parentWidget(), &panel);
    EXPECT_TRUE(shadow.isVisible());
    FTarget->setParent(&FWindow); // before the panel goes
}

TEST_F(ShadowBoxTest, VisibleExactlyWhenTheTargetIsAndTheShadowMayBe) {
    TShadowBox shadow;
    shadow.SetTarget(FTarget);
    FTarget->hide();
    EXPECT_FALSE(shadow.isVisible());
    shadow.SetShadowVisible(false);
    FTarget->show();
    EXPECT_FALSE(shadow.isVisible());
    shadow.SetShadowVisible(true);
    EXPECT_TRUE(shadow.isVisible());

    // Set up before its window is shown, it appears with the window.
    FWindow.hide();
    TShadowBox early;
    early.SetTarget(FTarget);
    EXPECT_FALSE(early.isVisible());
    FWindow.show();
    EXPECT_TRUE(early.isVisible());
}

TEST_F(ShadowBoxTest, LetsGoOfItsTargetWhenToldOrWhenTheTargetGoes) {
    auto shadow = std::make_unique<TShadowBox>();
    shadow->SetTarget(FTarget);
    const QRect placed = shadow->geometry();

    // Another target: the first no longer moves it.
    QWidget* other = new QWidget(&FWindow);
    other->setGeometry(10, 10, 50, 50);
    other->show();
    shadow->SetTarget(other);
    FTarget->move(300, 300);
    EXPECT_EQ(shadow->geometry(), Expected({10, 10, 50, 50}, 10, 10, 5));
    shadow->SetTarget(nullptr);
    other->move(0, 0);
    EXPECT_EQ(shadow->geometry(), Expected({10, 10, 50, 50}, 10, 10, 5));
    EXPECT_NE(placed, shadow->geometry());

    shadow->SetTarget(other);
    delete other;
    EXPECT_EQ(shadow->Target(), nullptr);
    EXPECT_FALSE(shadow->isVisible());

    // The target outlives a shadow that is freed first.
    shadow->SetTarget(FTarget);
    shadow.reset();
    FTarget->move(1, 1);
    FTarget->hide();
}

TEST_F(ShadowBoxTest, PaintsTheTintedBlurAndBlursOnlyForANewSizeOrBlur) {
    TShadowBox shadow;
    shadow.SetTarget(FTarget);
    shadow.SetShadowColor(QColor(0, 0, 255));
    shadow.SetShadowOpacity(255);
    EXPECT_EQ(shadow.BlurCount(), 0);

    const QImage first = Painted(shadow);
    EXPECT_EQ(shadow.BlurCount(), 1);
    // Inside the rounded rectangle the shadow is its colour, at its corners
    // (2 × blur + 4 = 14 pixels in) only partly, and at the edge nothing.
    const QPoint centre = shadow.rect().center();
    EXPECT_EQ(first.pixelColor(centre), QColor(0, 0, 255));
    EXPECT_EQ(first.pixelColor(0, 0).alpha(), 0);
    EXPECT_GT(first.pixelColor(14, 14).alpha(), 0);
    EXPECT_LT(first.pixelColor(14, 14).alpha(), 255);

    // Repaints, a new colour and a new opacity use the kept blur.
    shadow.repaint();
    Painted(shadow);
    shadow.SetShadowColor(QColor(255, 0, 0));
    shadow.SetShadowOpacity(100);
    const QImage recoloured = Painted(shadow);
    EXPECT_EQ(shadow.BlurCount(), 1);
    EXPECT_EQ(recoloured.pixelColor(centre).red(), 255);
    EXPECT_EQ(recoloured.pixelColor(centre).blue(), 0);
    EXPECT_NEAR(recoloured.pixelColor(centre).alpha(), 100, 1);
    // A move does not change the picture either.
    FTarget->move(120, 90);
    Painted(shadow);
    EXPECT_EQ(shadow.BlurCount(), 1);

    // A new size or blur does.
    FTarget->resize(410, 300);
    Painted(shadow);
    EXPECT_EQ(shadow.BlurCount(), 2);
    shadow.SetShadowBlur(6);
    Painted(shadow);
    EXPECT_EQ(shadow.BlurCount(), 3);
    // Setting what is already set changes nothing.
    shadow.SetShadowBlur(6);
    Painted(shadow);
    EXPECT_EQ(shadow.BlurCount(), 3);
}

TEST(ShadowColorTest, NamesNumbersAndHexadecimalDigits) {
    const struct {
        const char* text;
        std::optional<QColor> colour;
    } cases[] = {
        {"clRed", QColor(255, 0, 0)},
        {"navy", QColor(0, 0, 128)},
        {" clGray ", QColor(128, 128, 128)},
        {"$000C0C0C", QColor(12, 12, 12)},
        {"255", QColor(255, 0, 0)},
        {"FF0000", QColor(0, 0, 255)},
        {"cl", std::nullopt},
        {"no colour", std::nullopt},
        {"$FF000000", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ShadowColorFromText(c.text), c.colour) << c.text;
}

TEST(ShadowColorTest, TheConfigurationShowsOrHidesTheShadowWithItsValues) {
    TShadowBox shadow;
    TShadowConfig config{.use = true, .colorText = "no colour", .opacity = 80, .offsetX = 1, .offsetY = 2, .blur = 3};
    ApplyShadowConfig(shadow, config);
    EXPECT_EQ(shadow.ShadowColor(), QColor(128, 128, 128));
    EXPECT_EQ(shadow.ShadowOpacity(), 80);
    EXPECT_EQ(shadow.ShadowOffsetX(), 1);
    EXPECT_EQ(shadow.ShadowOffsetY(), 2);
    EXPECT_EQ(shadow.ShadowBlur(), 3);
    EXPECT_TRUE(shadow.ShadowVisible());
    config.use = false;
    config.colorText = "$000C0C0C";
    ApplyShadowConfig(shadow, config);
    EXPECT_EQ(shadow.ShadowColor(), QColor(12, 12, 12));
    EXPECT_FALSE(shadow.ShadowVisible());
}

} // namespace
} // namespace tessaloom
