#pragma once
// A label that draws its text raised, recessed or with a shadow, optionally
// rotated, framed and coloured with a small markup, and that can act as a
// web or e-mail link.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace tessaloom {

enum class TTextStyle { tsNone, tsRaised, tsLightRaised, tsRecessed, tsHeavyRecessed, tsShadow };
enum class TLabelStyle { lsDefault, lsWWWAddress, lsEMailAddress };
enum class TEllipsesStyle { esNone, esEnd, esPath };
enum class TBorderType { btDefault, btRecessed, btRaised };

// A stretch of text with one look. No colour means the label's font colour.
struct TMarkupRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<QColor> color;
    friend bool operator==(const TMarkupRun&, const TMarkupRun&) = default;
};
using TMarkupLine = std::vector<TMarkupRun>;

// The lines of a marked-up text (CR LF, or a lone LF, ends a line) as runs.
// Tags: <b> </b>, <i> </i>, <u> </u>, <c:colour> </c>. What is switched on
// stays on across lines until switched off; </c> goes back to the font
// colour. Anything between "<" and ">" that is not one of these tags, a
// colour that does not read, and a "<" with no ">" after it stay in the
// text as written, so that an author sees the mistake instead of losing text.
std::vector<TMarkupLine> ParseMarkup(const QString& text);
// The same text without markup: one run per line.
std::vector<TMarkupLine> PlainLines(const QString& text);

// A markup colour: a colour name with or without the "cl" prefix ("red",
// "clNavy"), or "$" and up to six hexadecimal digits in blue-green-red order
// ("$0000FF" is red), as the system writes colour values. Case is ignored.
std::optional<QColor> ParseMarkupColor(const QString& text);

// A markup colour in the 3D passes: in the recess colour's pass 10 % of it,
// in the raise colour's pass 10 % of it plus 90 % of white.
QColor RecessPassColor(const QColor& color);
QColor RaisePassColor(const QColor& color);

// One drawing pass of a text style: where, and with which edge colour (none:
// the font colour).
enum class TPassColor { Font, Raise, Recess };
struct TTextPass {
    int dx = 0;
    int dy = 0;
    TPassColor color = TPassColor::Font;
    friend bool operator==(const TTextPass&, const TTextPass&) = default;
};
// The passes in drawing order, the font colour's last.
std::vector<TTextPass> TextStylePasses(TTextStyle style, int shift);

// A line too wide for `width` pixels: with esEnd it loses its end to an
// ellipsis; with esPath a line of one run loses its middle, so that a path
// keeps its file name (a marked-up line loses its end).
TMarkupLine ElideLine(TMarkupLine line, const QFont& font, int width, TEllipsesStyle style);

// Degrees into 0 .. 359.
int NormalizeEscapement(int degrees);

class TLabel3D : public QWidget {
    Q_OBJECT
public:
    explicit TLabel3D(QWidget* parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString& caption);
    TTextStyle TextStyle() const { return FTextStyle; }
    void SetTextStyle(TTextStyle style);
    int Shift() const { return FShift; }
    void SetShift(int shift);
    void SetRaiseColor(const QColor& color);
    void SetRecessColor(const QColor& color);
    void SetFontColor(const QColor& color);
    // The colour the text is drawn in now (the active colour while the
    // pointer is over a link).
    QColor FontColor() const;
    QColor RaiseColor() const;
    QColor RecessColor() const;
    // When on, the edge, font and background colours come from the widget's
    // palette, which the active visual style sets.
    bool UseStyleColors() const { return FUseStyleColors; }
    void SetUseStyleColors(bool on);
    int Escapement() const { return FEscapement; }
    void SetEscapement(int degrees);
    TLabelStyle LabelStyle() const { return FLabelStyle; }
    void SetLabelStyle(TLabelStyle style);
    void SetAddress(const QString& address) { FAddress = address; }
    QString Address() const { return FAddress; }
    void SetActiveColor(const QColor& color) { FActiveColor = color; }
    TEllipsesStyle EllipsesStyle() const { return FEllipsesStyle; }
    void SetEllipsesStyle(TEllipsesStyle style);
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool on);
    void SetBorder(bool on);
    void SetBorderColor(const QColor& color);
    void SetBorderWidth(int width);
    void SetBorderPenStyle(Qt::PenStyle style);
    void SetBorderType(TBorderType type);
    bool Colored() const { return FColored; }
    void SetColored(bool on);

    QSize sizeHint() const override;

signals:
    // The ordinary click, after a link has been opened.
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool IsLink() const { return FLabelStyle != TLabelStyle::lsDefault; }
    std::vector<TMarkupLine> Lines() const;
    // Space kept free at each side for the frame, the border and the passes'
    // offsets.
    int Inset() const;
    QSize TextExtent() const;
    void DrawText(QPainter& painter, const QSize& area) const;
    void Changed();

    QString FCaption;
    TTextStyle FTextStyle = TTextStyle::tsRaised;
    int FShift = 1;
    QColor FRaiseColor;
    QColor FRecessColor;
    QColor FFontColor;
    std::optional<QColor> FHoverColor; // the active colour while the pointer is over a link
    bool FUseStyleColors = true;
    int FEscapement = 0;
    TLabelStyle FLabelStyle = TLabelStyle::lsDefault;
    QString FAddress;
    QColor FActiveColor = Qt::red;
    TEllipsesStyle FEllipsesStyle = TEllipsesStyle::esNone;
    bool FAutoSize = true;
    bool FBorder = false;
    QColor FBorderColor = Qt::red;
    int FBorderWidth = 1;
    Qt::PenStyle FBorderPenStyle = Qt::SolidLine;
    TBorderType FBorderType = TBorderType::btDefault;
    bool FColored = false;
    bool FPressed = false;
};

} // namespace tessaloom
