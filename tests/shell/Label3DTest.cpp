// The 3D label: its markup and colour rules as tables, and what it draws,
// rendered offscreen without anti-aliasing so that every pass shows in its
// exact colour.

#include "shell/Label3D.h"

#include "common/DebugOutput.h"

#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>
#include <optional>

namespace tessaloom {
namespace {

// No dialog or desktop launch may wait for a person in this program.
[[maybe_unused]] const bool kAutomated = setenv("TESSALOOM_TEST_DIALOGS", "ok", 0) == 0;

// Each letter of look switches on one style: 'b' bold, 'i' italic, 'u' underline. For example,
// Piece("x", "iu") is italic and underlined with no colour of its own.
TMarkupRun Piece(const char* text, const char* look = "", std::optional<QColor> color = std::nullopt) {
    const QString flags = QString::fromLatin1(look);
    // The fields follow TMarkupRun's order: text, bold, italic, underline, optional colour.
    return {QString::fromUtf8(text), flags.contains('b'), flags.contains('i'), flags.contains('u'), color};
}

// Empty markup gives one empty line, not zero lines. Tags ignore case, and a closing tag with
// nothing open is dropped. A new <c:...> replaces the current colour without a </c>. Closing <b>
// leaves a colour that is still open in force, as "y" stays red.
TEST(Label3DMarkup, TagsBecomeRunsAndAnythingElseStaysText) {
    const QColor red(255, 0, 0), navy(0, 0, 128);
    const struct {
        const char* markup;
        std::vector<TMarkupLine> lines;
    } cases[] = {
        {"", {{}}},
        {"plain", {{Piece("plain")}}},
        {"a<b>b</b>c", {{Piece("a"), Piece("b", "b"), Piece("c")}}},
        {"<I><u>x</U></i>y", {{Piece("x", "iu"), Piece("y")}}},
        {"<c:red>r</c>n", {{Piece("r", "", red), Piece("n")}}},
        {"<c:clNavy>x<c:$0000FF>y", {{Piece("x", "", navy), Piece("y", "", red)}}},
        {"<b><c:red>x</b>y</c>", {{Piece("x", "b", red), Piece("y", "", red)}}},
        {"</c></b>x", {{Piece("x")}}},
        // Unknown tags, colours that do not read and a "<" with no ">" are text.
        {"<x>y", {{Piece("<x>y")}}},
        {"<c:pink>y<c:>", {{Piece("<c:pink>y<c:>")}}},
        {"a<b", {{Piece("a<b")}}},
        {"a < b <b>c", {{Piece("a < b "), Piece("c", "b")}}},
        {"<b\r\n>x", {{Piece("<b")}, {Piece(">x")}}},
        // Lines end at CR LF or LF; what is switched on goes on to the next line.
        {"<b>one\r\ntwo</b>\nthree", {{Piece("one", "b")}, {Piece("two", "b")}, {Piece("three")}}},
        {"end\r\n", {{Piece("end")}, {}}},
    };
    // Each case compares every line and run, flags and colour included.
    for (const auto& c : cases) EXPECT_EQ(ParseMarkup(QString::fromUtf8(c.markup)), c.lines) << c.markup;

    // PlainLines only splits at line ends and keeps the tags as literal text.
    EXPECT_EQ(PlainLines(QStringLiteral("<b>a\r\nb")), (std::vector<TMarkupLine>{{Piece("<b>a")}, {Piece("b")}}));
}

// Names are read with or without "cl", in any case and with surrounding spaces trimmed. After "$",
// the hex digits are read as blue, green, red from the low byte up, so $0000FF is red and $ff0000
// is blue. A short value such as $12 sets only red. A nonzero byte above the colour, or more than
// eight digits, is rejected.
TEST(Label3DMarkup, ColoursByNameOrBlueGreenRedValue) {
    const struct {
        const char* text;
        std::optional<QColor> color;
    } cases[] = {
        {"red", QColor(255, 0, 0)},
        {"clRed", QColor(255, 0, 0)},
        {" CLTEAL ", QColor(0, 128, 128)},
        {"clMoneyGreen", QColor(0xC0, 0xDC, 0xC0)},
        {"$0000FF", QColor(255, 0, 0)},
        {"$ff0000", QColor(0, 0, 255)},
        {"$12", QColor(0x12, 0, 0)},
        {"$00FFFFFF", QColor(255, 255, 255)},
        {"$", std::nullopt},
        {"$1000000", std::nullopt}, // a system colour index, not a colour
        {"$12G", std::nullopt},
        {"$123456789", std::nullopt},
        {"pink", std::nullopt},
        {"cl", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseMarkupColor(QString::fromLatin1(c.text)), c.color) << c.text;
}

// The expected values show recess passes rounding a tenth of the colour, so 255/10 = 25.5 gives
// 26. Raise passes move nine tenths toward white, so 100 + 0.9·155 = 239.5 gives 240, and 0 gives
// 229.5, which becomes 230.
TEST(Label3DMarkup, MarkupColoursInTheEdgePassesAreATenthOfThemselves) {
    EXPECT_EQ(RecessPassColor(QColor(100, 0, 250)), QColor(10, 0, 25));
    EXPECT_EQ(RaisePassColor(QColor(100, 0, 250)), QColor(240, 230, 255));
    EXPECT_EQ(RaisePassColor(Qt::black), QColor(230, 230, 230));
    EXPECT_EQ(RecessPassColor(Qt::white), QColor(26, 26, 26));
}

// Any angle is wrapped into 0–359 by turning in whole turns, so −90 becomes 270 and −720 becomes
// 0.
TEST(Label3DMarkup, EscapementIsNormalisedIntoOneTurn) {
    for (const auto& [in, out] : {std::pair{0, 0}, {90, 90}, {360, 0}, {450, 90}, {-90, 270}, {-720, 0}})
        EXPECT_EQ(NormalizeEscapement(in), out) << in;
}

// room is half the path's width, so the path must be shortened to fit. esNone never shortens, even
// with 10 px of room.
TEST(Label3DMarkup, EllipsesShortenWideLinesOnly) {
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    const QString path = QStringLiteral("/home/someone/projects/very/long/folder/name/file.txt");
    const int room = metrics.horizontalAdvance(path) / 2;
    const auto text = [](const TMarkupLine& line) {
        QString all;
        for (const TMarkupRun& run : line) all += run.text;
        return all;
    };

    EXPECT_EQ(text(ElideLine({Piece("short")}, font, 200, TEllipsesStyle::esEnd)), "short");
    EXPECT_EQ(text(ElideLine({Piece("/a/b/c.txt/long/enough")}, font, 10, TEllipsesStyle::esNone)),
              "/a/b/c.txt/long/enough");

    // The esEnd style keeps the start of the text and ends with U+2026, and the result must fit
    // within room.
    const QString end = text(ElideLine({Piece(path.toUtf8().constData())}, font, room, TEllipsesStyle::esEnd));
    EXPECT_TRUE(end.startsWith(QStringLiteral("/home/")) && end.endsWith(QChar(0x2026))) << end.toStdString();
    EXPECT_LE(metrics.horizontalAdvance(end), room);

    // The esPath style puts the ellipsis inside the text and keeps the file name at the end.
    const QString middle = text(ElideLine({Piece(path.toUtf8().constData())}, font, room, TEllipsesStyle::esPath));
    EXPECT_TRUE(middle.contains(QChar(0x2026)) && middle.endsWith(QStringLiteral("file.txt"))) << middle.toStdString();

    // A marked-up line keeps its first runs whole and drops those past the cut.
    const TMarkupLine cut = ElideLine({Piece("ab"), Piece("cdefghijklmnopqrstuvwxyz", "b"), Piece("tail")}, font,
                                      metrics.horizontalAdvance(QStringLiteral("abcdefg")), TEllipsesStyle::esEnd);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_EQ(cut[0].text, "ab");
    EXPECT_TRUE(cut[1].bold && cut[1].text.endsWith(QChar(0x2026)));
}

// Colours far apart from each other and from the white page.
const QColor kFont(0, 0, 255), kRaise(0, 200, 0), kRecess(255, 0, 0);

class Label3DDrawing : public testing::Test {
protected:
    void SetUp() override {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        font.setBold(true);
        // With anti-aliasing off, glyph pixels are exactly the pass colours, which Extent compares
        // for equality.
        font.setStyleStrategy(QFont::NoAntialias);
        FLabel.setFont(font);
        // Turning style colours off makes the label draw with the colours set just below rather
        // than the palette's, as StyleColoursComeFromThePalette shows when the setting is switched
        // back on.
        FLabel.SetUseStyleColors(false);
        FLabel.SetFontColor(kFont);
        FLabel.SetRaiseColor(kRaise);
        FLabel.SetRecessColor(kRecess);
        // "HIH" has only straight strokes, so each pass's outline is sharp.
        FLabel.SetCaption(QStringLiteral("HIH"));
    }

    // Draws the label over a white page the size of the label, so any pixel not drawn stays white.
    QImage Render() {
        QImage image(FLabel.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        FLabel.render(&image);
        return image;
    }

    // The smallest rectangle holding every pixel of `color`; empty when none.
    static QRect Extent(const QImage& image, const QColor& color) {
        // A default QRect is null, and uniting it with each matching pixel leaves it empty when
        // none match.
        QRect extent;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == color) extent |= QRect(x, y, 1, 1);
        return extent;
    }

    TLabel3D FLabel;
};

// For a positive offset the bottom-right corners are compared, and for a negative offset the
// top-left corners. For example, tsShadow with shift 4 puts the recess colour 4 px below and right
// of the text.
TEST_F(Label3DDrawing, EachTextStyleDrawsItsPassesAtTheirOffsets) {
    // Where an edge colour sticks out beside the text: +n below right, -n above left.
    const struct {
        TTextStyle style;
        int shift;
        std::optional<int> raise;
        std::optional<int> recess;
    } cases[] = {
        {TTextStyle::tsNone, 1, std::nullopt, std::nullopt},
        {TTextStyle::tsRaised, 1, std::nullopt, 1},
        {TTextStyle::tsLightRaised, 1, -1, 1},
        {TTextStyle::tsRecessed, 1, 1, std::nullopt},
        {TTextStyle::tsHeavyRecessed, 1, 1, -1},
        {TTextStyle::tsShadow, 4, std::nullopt, 4},
    };
    for (const auto& c : cases) {
        FLabel.SetTextStyle(c.style);
        FLabel.SetShift(c.shift);
        const QImage image = Render();
        const QRect text = Extent(image, kFont);
        // ASSERT stops this test, since every corner check below needs the text's extent.
        ASSERT_FALSE(text.isEmpty()) << static_cast<int>(c.style);
        // Everything drawn stays inside the label.
        EXPECT_TRUE(image.rect().contains(text)) << static_cast<int>(c.style);
        // Both edge colours are checked for every style, so a pass a style should not draw fails
        // the test too.
        for (const auto& [color, offset] : {std::pair{kRaise, c.raise}, std::pair{kRecess, c.recess}}) {
            const QRect edge = Extent(image, color);
            if (!offset) {
                EXPECT_TRUE(edge.isEmpty()) << static_cast<int>(c.style);
                continue;
            }
            ASSERT_FALSE(edge.isEmpty()) << static_cast<int>(c.style);
            if (*offset > 0)
                EXPECT_EQ(edge.bottomRight(), text.bottomRight() + QPoint(*offset, *offset)) << int(c.style);
            else
                EXPECT_EQ(edge.topLeft(), text.topLeft() + QPoint(*offset, *offset)) << int(c.style);
        }
    }
}

// With coloured markup on, the orange run's edge passes use RecessPassColor and RaisePassColor of
// orange instead of kRecess and kRaise.
TEST_F(Label3DDrawing, MarkupColoursReplaceTheEdgeColoursInTheirPasses) {
    FLabel.SetTextStyle(TTextStyle::tsLightRaised);
    FLabel.SetColored(true);
    // $00C8FF is orange: red 255, green 200, blue 0.
    FLabel.SetCaption(QStringLiteral("<c:$00C8FF>HI</c>H"));
    const QColor orange(255, 200, 0);
    const QImage image = Render();
    EXPECT_FALSE(Extent(image, orange).isEmpty());
    EXPECT_FALSE(Extent(image, RecessPassColor(orange)).isEmpty());
    EXPECT_FALSE(Extent(image, RaisePassColor(orange)).isEmpty());
    // The plain last letter keeps the label's own colours.
    EXPECT_FALSE(Extent(image, kFont).isEmpty());
    EXPECT_FALSE(Extent(image, kRecess).isEmpty());
    // The orange letters lie wholly left of the plain last H.
    EXPECT_LT(Extent(image, orange).right(), Extent(image, kFont).left());
}

TEST_F(Label3DDrawing, LinesFramesAndBorderAreDrawn) {
    FLabel.SetTextStyle(TTextStyle::tsNone);
    // One line's height is taken first, so a second line should exactly double it.
    const int oneLine = FLabel.sizeHint().height();
    FLabel.SetCaption(QStringLiteral("HIH\r\nH"));
    EXPECT_EQ(FLabel.sizeHint().height(), 2 * oneLine);
    EXPECT_EQ(FLabel.size(), FLabel.sizeHint()); // sized to its text

    // A recessed border puts the recess colour at the top-left pixel and the raise colour at the
    // bottom-right pixel. A raised border swaps them.
    FLabel.SetBorderType(TBorderType::btRecessed);
    QImage image = Render();
    const QPoint last(image.width() - 1, image.height() - 1);
    EXPECT_EQ(image.pixelColor(0, 0), kRecess);
    EXPECT_EQ(image.pixelColor(last), kRaise);
    FLabel.SetBorderType(TBorderType::btRaised);
    image = Render();
    EXPECT_EQ(image.pixelColor(0, 0), kRaise);
    EXPECT_EQ(image.pixelColor(last), kRecess);

    FLabel.SetBorderType(TBorderType::btDefault);
    FLabel.SetBorder(true);
    FLabel.SetBorderWidth(2);
    FLabel.SetBorderColor(Qt::magenta);
    // With a border width of 2, the outer two pixels on each side are magenta, including (1, 1)
    // and the point one pixel in from the bottom-right corner.
    image = Render();
    for (const QPoint& p : {QPoint(0, 0), QPoint(1, 1), QPoint(image.width() - 2, image.height() - 2)})
        EXPECT_EQ(image.pixelColor(p), QColor(Qt::magenta)) << p.x() << "," << p.y();
    // The text keeps clear of the border.
    EXPECT_GE(Extent(image, kFont).left(), 2);
}

// At 90 degrees the size hint swaps width and height. At −45 the stored escapement reads 315, and
// the turned text still fits inside the label.
TEST_F(Label3DDrawing, EscapementTurnsTheTextWithinTheControl) {
    FLabel.SetTextStyle(TTextStyle::tsNone);
    const QSize flat = FLabel.sizeHint();
    FLabel.SetEscapement(90);
    EXPECT_EQ(FLabel.sizeHint(), flat.transposed());
    const QRect text = Extent(Render(), kFont);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_GT(text.height(), text.width()); // upright letters side by side became a column
    FLabel.SetEscapement(-45);
    EXPECT_EQ(FLabel.Escapement(), 315);
    const QImage turned = Render();
    const QRect diagonal = Extent(turned, kFont);
    EXPECT_TRUE(turned.rect().contains(diagonal));
}

// The email style makes the label a link. Hovering switches the font colour to the active colour
// and the cursor to a pointing hand, and leaving restores both.
TEST_F(Label3DDrawing, LinksTakeTheActiveColourAndOpenTheirAddress) {
    ScopedDebugSink lines;
    FLabel.SetLabelStyle(TLabelStyle::lsEMailAddress);
    FLabel.SetAddress(QStringLiteral("someone@example.org"));
    FLabel.SetActiveColor(Qt::darkGreen);
    QSignalSpy clicked(&FLabel, &TLabel3D::clicked);

    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(&FLabel, &enter);
    EXPECT_EQ(FLabel.FontColor(), QColor(Qt::darkGreen));
    EXPECT_EQ(FLabel.cursor().shape(), Qt::PointingHandCursor);
    EXPECT_FALSE(Extent(Render(), QColor(Qt::darkGreen)).isEmpty());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&FLabel, &leave);
    EXPECT_EQ(FLabel.FontColor(), kFont);
    EXPECT_EQ(FLabel.cursor().shape(), Qt::ArrowCursor);

    // A click with an address opens "mailto:" plus the address, which appears as an OpenUrl debug
    // line, and emits clicked.
    QTest::mouseClick(&FLabel, Qt::LeftButton);
    EXPECT_TRUE(lines.Contains("OpenUrl: mailto:someone@example.org"));
    EXPECT_EQ(clicked.count(), 1);

    // A plain label, or a link without an address, only clicks.
    lines.Clear();
    FLabel.SetAddress(QString());
    QTest::mouseClick(&FLabel, Qt::LeftButton);
    FLabel.SetLabelStyle(TLabelStyle::lsDefault);
    FLabel.SetAddress(QStringLiteral("https://example.org/"));
    QCoreApplication::sendEvent(&FLabel, &enter);
    EXPECT_EQ(FLabel.FontColor(), kFont);
    QTest::mouseClick(&FLabel, Qt::LeftButton);
    EXPECT_TRUE(lines.Lines().empty());
    // Three clicks were made in all, and clicked counts each of them even though neither of the
    // last two opened an address.
    EXPECT_EQ(clicked.count(), 3);
}

TEST_F(Label3DDrawing, StyleColoursComeFromThePalette) {
    QPalette palette = FLabel.palette();
    palette.setColor(QPalette::WindowText, QColor(10, 20, 30));
    palette.setColor(QPalette::Light, QColor(200, 210, 220));
    palette.setColor(QPalette::Dark, QColor(90, 80, 70));
    FLabel.setPalette(palette);
    // With style colours off, the explicit kFont colour is used whatever the palette says.
    EXPECT_EQ(FLabel.FontColor(), kFont);
    FLabel.SetUseStyleColors(true);
    EXPECT_EQ(FLabel.FontColor(), QColor(10, 20, 30));
    EXPECT_EQ(FLabel.RaiseColor(), QColor(200, 210, 220));
    EXPECT_EQ(FLabel.RecessColor(), QColor(90, 80, 70));
    FLabel.SetTextStyle(TTextStyle::tsLightRaised);
    const QImage image = Render();
    for (const QColor& color : {QColor(10, 20, 30), QColor(200, 210, 220), QColor(90, 80, 70)})
        EXPECT_FALSE(Extent(image, color).isEmpty()) << color.name().toStdString();
}

// Choosing an ellipsis style turns automatic sizing off, so the label keeps its width of 30 even
// after a longer caption is set.
TEST_F(Label3DDrawing, EllipsesTurnAutomaticSizingOff) {
    FLabel.SetEllipsesStyle(TEllipsesStyle::esEnd);
    EXPECT_FALSE(FLabel.AutoSize());
    FLabel.resize(30, FLabel.height());
    FLabel.SetCaption(QStringLiteral("HIHIHIHIHIHIHIHI"));
    EXPECT_EQ(FLabel.width(), 30);
}

} // namespace
} // namespace tessaloom
