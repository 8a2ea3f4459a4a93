/*
 * Turns captions into lines of runs, with tags through ParseMarkup or without through PlainLines,
 * chooses the offset drawing passes of each text style, shortens lines, and paints them in
 * TLabel3D. Setters that can change the size go through Changed, which resizes to sizeHint while
 * auto size is on; setters of colours only repaint. sizeHint and paintEvent both use Inset and
 * TextExtent, so the room for the frame, the border and the passes' offsets is the same in
 * measuring and drawing. The mouse handlers make a link label take the active colour under the
 * pointer and open its address through TDialogs::OpenExternal on a click.
 */
#include "shell/Label3D.h"

#include "shell/Dialogs.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <array>
#include <cmath>

namespace tessaloom {

namespace {

// A palette entry: the lower-case name without the "cl" prefix and its RGB value.
struct TNamedColor {
    const char* name;
    QRgb rgb;
};

// The sixteen basic colours and the four extra ones of the classic
// twenty-colour palette, by the names the system's colour values use.
constexpr std::array<TNamedColor, 22> kNamedColors{{
    {"black", 0x000000},   {"maroon", 0x800000}, {"green", 0x008000},  {"olive", 0x808000},   {"navy", 0x000080},
    {"purple", 0x800080},  {"teal", 0x008080},   {"gray", 0x808080},   {"silver", 0xC0C0C0},  {"red", 0xFF0000},
    {"lime", 0x00FF00},    {"yellow", 0xFFFF00}, {"blue", 0x0000FF},   {"fuchsia", 0xFF00FF}, {"aqua", 0x00FFFF},
    {"white", 0xFFFFFF},   {"ltgray", 0xC0C0C0}, {"dkgray", 0x808080}, {"medgray", 0xA0A0A4}, {"moneygreen", 0xC0DCC0},
    {"skyblue", 0xA6CAF0}, {"cream", 0xFFFBF0},
}};

// A tenth of `part` and nine tenths of `white`, rounded.
int Mix(int part, int white) { return (part + 9 * white + 5) / 10; }

// The state the tags switch; a run is a stretch of text with one state.
struct TMarkupState {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<QColor> color;
    // Compares all four fields, colour included; Append merges text into the last run only when
    // this holds.
    bool operator==(const TMarkupState&) const = default;
};

class TMarkupBuilder {
public:
    // Merging keeps one run per stretch of equal state: "a<b></b>c" becomes the single run "ac",
    // since the empty text between the tags is skipped and the state is plain again at "c".
    void Append(const QString& text) {
        if (text.isEmpty()) return;
        // FLines starts with one empty line, so back() has a line to append to.
        TMarkupLine& line = FLines.back();
        if (!line.empty() && StateOf(line.back()) == FState) {
            line.back().text += text;
            return;
        }
        line.push_back({text, FState.bold, FState.italic, FState.underline, FState.color});
    }
    void NewLine() { FLines.emplace_back(); }
    // False when `name` is no tag; the caller then keeps it as text.
    bool Apply(const QString& name) {
        // Case is ignored, so "<B>" works; a closing tag only switches off, so "</b>" without
        // "<b>" is still taken as a tag.
        const QString tag = name.toLower();
        if (tag == u"b" || tag == u"/b") return Set(FState.bold, tag == u"b");
        if (tag == u"i" || tag == u"/i") return Set(FState.italic, tag == u"i");
        if (tag == u"u" || tag == u"/u") return Set(FState.underline, tag == u"u");
        if (tag == u"/c") {
            FState.color.reset();
            return true;
        }
        if (tag.startsWith(u"c:")) {
            const std::optional<QColor> color = ParseMarkupColor(name.mid(2));
            // An unreadable colour makes the whole "<c:...>" stay in the text.
            if (!color) return false;
            FState.color = color;
            return true;
        }
        return false;
    }
    std::vector<TMarkupLine> Take() { return std::move(FLines); }

private:
    static TMarkupState StateOf(const TMarkupRun& run) { return {run.bold, run.italic, run.underline, run.color}; }
    static bool Set(bool& flag, bool on) {
        flag = on;
        return true;
    }

    std::vector<TMarkupLine> FLines{TMarkupLine{}};
    TMarkupState FState;
};

// Where the line that starts at `from` ends, and where the next one starts.
std::pair<qsizetype, qsizetype> LineEnd(const QString& text, qsizetype from) {
    // For "ab\r\ncd" from 0: feed is 3, end 2, next 4. Without a line feed both are the text's
    // size, and next == end is how the callers know the last line is done; with one, next is
    // always past end.
    const qsizetype feed = text.indexOf(u'\n', from);
    if (feed < 0) return {text.size(), text.size()};
    // The feed > from test keeps a line that is empty from taking a "\r" that belongs to the line
    // before.
    const qsizetype end = (feed > from && text[feed - 1] == u'\r') ? feed - 1 : feed;
    return {end, feed + 1};
}

// Only switches styles on; what the base font already has stays.
QFont RunFont(QFont font, const TMarkupRun& run) {
    if (run.bold) font.setBold(true);
    if (run.italic) font.setItalic(true);
    if (run.underline) font.setUnderline(true);
    return font;
}

} // namespace

std::vector<TMarkupLine> ParseMarkup(const QString& text) {
    TMarkupBuilder builder;
    for (qsizetype at = 0;;) {
        const auto [end, next] = LineEnd(text, at);
        while (at < end) {
            const qsizetype open = text.indexOf(u'<', at);
            // A "<" counts only within the current line, and its ">" must be within it as well.
            const qsizetype close = open < 0 || open >= end ? -1 : text.indexOf(u'>', open + 1);
            if (close < 0 || close >= end) {
                builder.Append(text.mid(at, end - at));
                break;
            }
            // In "a < b <i>" only the last "<" before the ">" opens a tag.
            const qsizetype tag = text.lastIndexOf(u'<', close);
            builder.Append(text.mid(at, tag - at));
            // A rejected tag goes into the text as written, brackets included.
            if (!builder.Apply(text.mid(tag + 1, close - tag - 1))) builder.Append(text.mid(tag, close - tag + 1));
            at = close + 1;
        }
        // "a\n" gives two lines, the second empty: after the feed LineEnd returns the size twice,
        // the loop body is skipped and the check ends it.
        if (next == end) break; // no line feed: that was the last line
        builder.NewLine();
        at = next;
    }
    return builder.Take();
}

// Empty text gives one empty line; an empty line holds no run.
std::vector<TMarkupLine> PlainLines(const QString& text) {
    std::vector<TMarkupLine> lines;
    for (qsizetype at = 0;;) {
        const auto [end, next] = LineEnd(text, at);
        TMarkupLine line;
        if (end > at) {
            TMarkupRun run;
            run.text = text.mid(at, end - at);
            line.push_back(std::move(run));
        }
        lines.push_back(std::move(line));
        if (next == end) break;
        at = next;
    }
    return lines;
}

std::optional<QColor> ParseMarkupColor(const QString& text) {
    const QString value = text.trimmed().toLower();
    // "$0000FF" reads as 0xFF in the low byte, which is red, so the colour is (255, 0, 0).
    if (value.startsWith(u'$')) {
        const QString digits = value.mid(1);
        // Up to eight digits are read, so values beyond 0xFFFFFF reach the range check below and
        // are refused there.
        if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
        bool ok = false;
        const uint bgr = digits.toUInt(&ok, 16);
        // Larger values are the system's own colour indexes, not colours.
        if (!ok || bgr > 0xFFFFFF) return std::nullopt;
        return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                      static_cast<int>((bgr >> 16) & 0xFF));
    }
    // The prefix is stripped after lower-casing, so "clNavy" and "navy" both match.
    const QString name = value.startsWith(u"cl") ? value.mid(2) : value;
    for (const TNamedColor& named : kNamedColors)
        if (name == QLatin1String(named.name)) return QColor::fromRgb(named.rgb);
    return std::nullopt;
}

// Mix(c, 0) is (c + 5) / 10, e.g. 255 becomes 26.
QColor RecessPassColor(const QColor& color) {
    return QColor(Mix(color.red(), 0), Mix(color.green(), 0), Mix(color.blue(), 0));
}

// Mix(c, 255) is (c + 2300) / 10, e.g. 0 becomes 230 and 255 stays 255.
QColor RaisePassColor(const QColor& color) {
    return QColor(Mix(color.red(), 255), Mix(color.green(), 255), Mix(color.blue(), 255));
}

// Raised lays a recess-coloured copy one pixel down and right under the font pass; LightRaised
// adds a raise-coloured copy up and left. Shadow offsets its copy by shift on both axes; tsNone
// gives the font pass alone.
std::vector<TTextPass> TextStylePasses(TTextStyle style, int shift) {
    using enum TPassColor;
    switch (style) {
        case TTextStyle::tsRaised:
            return {{1, 1, Recess}, {0, 0, Font}};
        case TTextStyle::tsLightRaised:
            return {{1, 1, Recess}, {-1, -1, Raise}, {0, 0, Font}};
        case TTextStyle::tsRecessed:
            return {{1, 1, Raise}, {0, 0, Font}};
        case TTextStyle::tsHeavyRecessed:
            return {{1, 1, Raise}, {-1, -1, Recess}, {0, 0, Font}};
        case TTextStyle::tsShadow:
            return {{shift, shift, Recess}, {0, 0, Font}};
        case TTextStyle::tsNone:
            break;
    }
    return {{0, 0, Font}};
}

TMarkupLine ElideLine(TMarkupLine line, const QFont& font, int width, TEllipsesStyle style) {
    if (style == TEllipsesStyle::esNone) return line;
    // A path of several runs falls through to the end shortening below.
    if (style == TEllipsesStyle::esPath && line.size() == 1) {
        line[0].text = QFontMetrics(RunFont(font, line[0])).elidedText(line[0].text, Qt::ElideMiddle, width);
        return line;
    }
    // Runs are fitted left to right; the first that overflows is shortened into the room left and
    // all later runs are dropped. With width 100 and runs of 60 and 70, the second is shortened to
    // 40 and ends the line.
    int room = width;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const QFontMetrics metrics(RunFont(font, line[i]));
        const int runWidth = metrics.horizontalAdvance(line[i].text);
        if (runWidth <= room) {
            room -= runWidth;
            continue;
        }
        line[i].text = metrics.elidedText(line[i].text, Qt::ElideRight, std::max(0, room));
        line.resize(i + 1);
        break;
    }
    return line;
}

// -90 becomes 270 and 450 becomes 90; the added 360 undoes the negative remainder of %.
int NormalizeEscapement(int degrees) { return ((degrees % 360) + 360) % 360; }

// The palette's colours become the own colours used once style colours are off; the font changes
// family to Arial and keeps its point size.
TLabel3D::TLabel3D(QWidget* parent) : QWidget(parent) {
    FRaiseColor = palette().color(QPalette::Light);
    FRecessColor = palette().color(QPalette::Dark);
    FFontColor = palette().color(QPalette::WindowText);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(font().pointSizeF());
    setFont(arial);
}

void TLabel3D::SetCaption(const QString& caption) {
    FCaption = caption;
    Changed();
}
void TLabel3D::SetTextStyle(TTextStyle style) {
    FTextStyle = style;
    Changed();
}
void TLabel3D::SetShift(int shift) {
    FShift = shift;
    Changed();
}
void TLabel3D::SetRaiseColor(const QColor& color) {
    FRaiseColor = color;
    update();
}
void TLabel3D::SetRecessColor(const QColor& color) {
    FRecessColor = color;
    update();
}
void TLabel3D::SetFontColor(const QColor& color) {
    FFontColor = color;
    update();
}
void TLabel3D::SetUseStyleColors(bool on) {
    FUseStyleColors = on;
    update();
}
void TLabel3D::SetEscapement(int degrees) {
    FEscapement = NormalizeEscapement(degrees);
    Changed();
}
void TLabel3D::SetLabelStyle(TLabelStyle style) {
    FLabelStyle = style;
    // Leaving link style while the pointer is over the label drops the hover colour and the
    // pointing cursor at once.
    if (!IsLink() && FHoverColor) {
        FHoverColor.reset();
        unsetCursor();
    }
    update();
}
void TLabel3D::SetEllipsesStyle(TEllipsesStyle style) {
    FEllipsesStyle = style;
    // A shortened text only makes sense in a size of its own.
    if (style != TEllipsesStyle::esNone) FAutoSize = false;
    Changed();
}
void TLabel3D::SetAutoSize(bool on) {
    FAutoSize = on;
    Changed();
}
void TLabel3D::SetBorder(bool on) {
    FBorder = on;
    Changed();
}
void TLabel3D::SetBorderColor(const QColor& color) {
    FBorderColor = color;
    update();
}
void TLabel3D::SetBorderWidth(int width) {
    // Negative widths become 0, for which paintEvent draws no border.
    FBorderWidth = std::max(0, width);
    Changed();
}
void TLabel3D::SetBorderPenStyle(Qt::PenStyle style) {
    FBorderPenStyle = style;
    update();
}
void TLabel3D::SetBorderType(TBorderType type) {
    FBorderType = type;
    Changed();
}
void TLabel3D::SetColored(bool on) {
    FColored = on;
    Changed();
}

QColor TLabel3D::FontColor() const {
    // The hover colour wins even over the style colours.
    if (FHoverColor) return *FHoverColor;
    return FUseStyleColors ? palette().color(QPalette::WindowText) : FFontColor;
}
QColor TLabel3D::RaiseColor() const { return FUseStyleColors ? palette().color(QPalette::Light) : FRaiseColor; }
QColor TLabel3D::RecessColor() const { return FUseStyleColors ? palette().color(QPalette::Dark) : FRecessColor; }

// The caption is parsed again on every call.
std::vector<TMarkupLine> TLabel3D::Lines() const { return FColored ? ParseMarkup(FCaption) : PlainLines(FCaption); }

// E.g. tsShadow with shift 3, a raised frame and a border of width 2 give 1 + 2 + 3 = 6; a
// negative shift counts by its size.
int TLabel3D::Inset() const {
    int offset = 0;
    for (const TTextPass& pass : TextStylePasses(FTextStyle, FShift))
        offset = std::max({offset, std::abs(pass.dx), std::abs(pass.dy)});
    const int frame = FBorderType == TBorderType::btDefault ? 0 : 1;
    return frame + (FBorder ? FBorderWidth : 0) + offset;
}

// The width is the widest line's; the height is the base font's line height times the line count,
// whatever the runs' styles.
QSize TLabel3D::TextExtent() const {
    const QFontMetrics base(font());
    int width = 0;
    const std::vector<TMarkupLine> lines = Lines();
    for (const TMarkupLine& line : lines) {
        int x = 0;
        for (const TMarkupRun& run : line) x += QFontMetrics(RunFont(font(), run)).horizontalAdvance(run.text);
        width = std::max(width, x);
    }
    return {width, base.height() * static_cast<int>(lines.size())};
}

QSize TLabel3D::sizeHint() const {
    const QSize extent = TextExtent();
    QSize size = extent;
    if (FEscapement != 0)
        size = QTransform().rotate(-FEscapement).mapRect(QRectF(QPointF(0, 0), extent)).size().toSize();
    return size + QSize(2 * Inset(), 2 * Inset());
}

void TLabel3D::Changed() {
    // Layouts are told the hint changed whether or not auto size resized the label.
    if (FAutoSize) resize(sizeHint());
    updateGeometry();
    update();
}

void TLabel3D::DrawText(QPainter& painter, const QSize& area) const {
    const QFontMetrics base(font());
    // Passes are the outer loop, so the edge copies of all lines lie under the font pass.
    std::vector<TMarkupLine> lines = Lines();
    // Rotated text is never shortened.
    if (FEscapement == 0)
        for (TMarkupLine& line : lines) line = ElideLine(std::move(line), font(), area.width(), FEllipsesStyle);
    for (const TTextPass& pass : TextStylePasses(FTextStyle, FShift)) {
        // The first baseline is at the base font's ascent; lines step by its height.
        int y = base.ascent();
        for (const TMarkupLine& line : lines) {
            int x = 0;
            for (const TMarkupRun& run : line) {
                const QFont runFont = RunFont(font(), run);
                QColor color;
                switch (pass.color) {
                    case TPassColor::Font:
                        // A run's own colour replaces the font colour here and is darkened or
                        // lightened in the edge passes.
                        color = run.color.value_or(FontColor());
                        break;
                    case TPassColor::Raise:
                        color = run.color ? RaisePassColor(*run.color) : RaiseColor();
                        break;
                    case TPassColor::Recess:
                        color = run.color ? RecessPassColor(*run.color) : RecessColor();
                        break;
                }
                painter.setFont(runFont);
                painter.setPen(color);
                painter.drawText(QPoint(x + pass.dx, y + pass.dy), run.text);
                // Each run advances by its own font's width, so bold text does not overlap what
                // follows.
                x += QFontMetrics(runFont).horizontalAdvance(run.text);
            }
            y += base.height();
        }
    }
}

void TLabel3D::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QRect edge = rect();
    // A one-pixel frame: recessed has the recess colour at top and left and the raise colour at
    // bottom and right, raised the reverse; the edge then shrinks by the pixel Inset reserves.
    if (FBorderType != TBorderType::btDefault) {
        const bool recessed = FBorderType == TBorderType::btRecessed;
        const QColor topLeft = recessed ? RecessColor() : RaiseColor();
        const QColor bottomRight = recessed ? RaiseColor() : RecessColor();
        painter.setPen(topLeft);
        painter.drawLine(edge.topLeft(), edge.topRight());
        painter.drawLine(edge.topLeft(), edge.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(edge.bottomLeft(), edge.bottomRight());
        painter.drawLine(edge.topRight(), edge.bottomRight());
        edge.adjust(1, 1, -1, -1);
    }
    if (FBorder && FBorderWidth > 0) {
        QPen pen(FBorderColor, FBorderWidth, FBorderPenStyle);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its line: half of it goes inside the edge.
        const qreal half = FBorderWidth / 2.0;
        // Inset by half the pen width, the whole stroke lies inside the edge: a 4-pixel pen is
        // drawn 2 pixels in.
        painter.drawRect(QRectF(edge).adjusted(half, half, -half, -half));
    }

    const int inset = Inset();
    // The room left for text, which DrawText uses for shortening.
    const QSize area = size() - QSize(2 * inset, 2 * inset);
    painter.translate(inset, inset);
    if (FEscapement != 0) {
        // Turned about its corner, then moved back so that all of it stays
        // within the control.
        const QRectF turned = QTransform().rotate(-FEscapement).mapRect(QRectF(QPointF(0, 0), TextExtent()));
        // After turning, the box can start at negative coordinates; moving by its top-left first
        // puts the turned text back at the inset corner.
        painter.translate(-turned.left(), -turned.top());
        painter.rotate(-FEscapement);
    }
    DrawText(painter, area);
}

void TLabel3D::enterEvent(QEnterEvent* event) {
    if (IsLink()) {
        FHoverColor = FActiveColor;
        setCursor(Qt::PointingHandCursor);
        update();
    }
    QWidget::enterEvent(event);
}

void TLabel3D::leaveEvent(QEvent* event) {
    if (FHoverColor) {
        FHoverColor.reset();
        unsetCursor();
        update();
    }
    QWidget::leaveEvent(event);
}

void TLabel3D::mousePressEvent(QMouseEvent* event) {
    // Only a left press arms a click.
    FPressed = event->button() == Qt::LeftButton;
    QWidget::mousePressEvent(event);
}

void TLabel3D::mouseReleaseEvent(QMouseEvent* event) {
    // Both press and release must be left and the release inside the label, so dragging out of it
    // cancels the click.
    const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    if (!click) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // An e-mail address gets "mailto:" in front; an empty address opens nothing.
    if (IsLink() && !FAddress.isEmpty())
        TDialogs::OpenExternal(FLabelStyle == TLabelStyle::lsEMailAddress ? QStringLiteral("mailto:") + FAddress
                                                                          : FAddress);
    // Emitted for every label style, and after the address has been opened.
    emit clicked();
}

} // namespace tessaloom
