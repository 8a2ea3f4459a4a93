/*
 * Implements the drop shadow. SetTarget makes the box a sibling of its target and installs an
 * event filter, so the target's moves, resizes, reparenting and showing or hiding drive
 * UpdatePlacement, FollowParent and UpdateVisibility. The setters clamp their input and act only
 * on a change: offsets re-place the box, blur re-places and repaints, and colour and opacity only
 * repaint. paintEvent takes its image from Picture, which keeps two caches: the blurred grey
 * bitmap, keyed by size and radius, and the tinted image, keyed by colour. A new colour therefore
 * never blurs again.
 */
#include "shell/ShadowBox.h"

#include "common/DebugOutput.h"
#include "common/HostError.h"
#include "config/ShadowConfig.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <span>

namespace tessaloom {
namespace {

// How far the shadow reaches past its target on every side: enough for the
// blur to fade out completely before the widget's edge.
int Margin(int blur) { return 2 * blur + 4; }

constexpr qreal kCornerRadius = 10;

// White, with the black rounded rectangle the blur turns into the shadow.
TBitmap ShadowShape(QSize size, int margin) {
    // BGR888 holds three bytes per pixel, the same layout as the 24-bit bitmap built below, so
    // rows copy without conversion.
    QImage shape(size, QImage::Format_BGR888);
    shape.fill(Qt::white);
    {
        QPainter painter(&shape);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const QRect inner(margin, margin, size.width() - 2 * margin, size.height() - 2 * margin);
        // A box smaller than twice the margin yields an invalid rectangle; the picture then stays
        // white.
        if (inner.isValid()) painter.drawRoundedRect(inner, kCornerRadius, kCornerRadius);
    }
    TBitmap bitmap;
    bitmap.width = size.width();
    bitmap.height = size.height();
    bitmap.bitsPerPixel = 24;
    // Example: width 101 gives 303 packed bytes per row, where the QImage row takes 304.
    const std::size_t rowBytes = static_cast<std::size_t>(size.width()) * 3;
    bitmap.bytes.resize(rowBytes * size.height());
    // QImage pads rows to four bytes; the bitmap keeps them packed.
    for (int y = 0; y < size.height(); ++y) {
        std::memcpy(bitmap.bytes.data() + rowBytes * y, shape.constScanLine(y), rowBytes);
    }
    return bitmap;
}

// Alpha is dropped; only the three colour channels reach the blur tinting.
TRgb RgbOf(const QColor& color) {
    return {.red = static_cast<std::uint8_t>(color.red()),
            .green = static_cast<std::uint8_t>(color.green()),
            .blue = static_cast<std::uint8_t>(color.blue())};
}

} // namespace

TShadowBox::TShadowBox(QWidget* parent) : QWidget(parent) {
    // The shadow only decorates; the pointer goes to whatever lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
}

TShadowBox::~TShadowBox() { Detach(); }

// Removes this box's filter and its destroyed handler from the current target, so the old target
// no longer drives the box.
void TShadowBox::Detach() {
    if (FTarget) {
        FTarget->removeEventFilter(this);
        disconnect(FTarget, &QObject::destroyed, this, nullptr);
    }
    FTarget = nullptr;
}

void TShadowBox::SetTarget(QWidget* target) {
    // Setting the same target again returns early, so the filter and the connection are never
    // installed twice.
    if (target == FTarget) return;
    Detach();
    if (!target || target == this) return;
    FTarget = target;
    FTarget->installEventFilter(this);
    // A shadow of nothing would hang in the air.
    connect(FTarget, &QObject::destroyed, this, [this] {
        FTarget = nullptr;
        hide();
    });
    // Reparents the box, stacks it, places it and sets its visibility in one step.
    FollowParent();
}

void TShadowBox::SetShadowOffsetX(int offset) {
    offset = std::clamp(offset, -kMaxShadowOffset, kMaxShadowOffset);
    if (offset == FOffsetX) return;
    FOffsetX = offset;
    UpdatePlacement();
}

void TShadowBox::SetShadowOffsetY(int offset) {
    offset = std::clamp(offset, -kMaxShadowOffset, kMaxShadowOffset);
    if (offset == FOffsetY) return;
    FOffsetY = offset;
    UpdatePlacement();
}

void TShadowBox::SetShadowColor(const QColor& color) {
    // Rebuilding from the three channels makes colours that differ only in alpha compare equal, so
    // they cause no repaint.
    const QColor rgb(color.red(), color.green(), color.blue());
    if (rgb == FColor) return;
    FColor = rgb;
    update();
}

void TShadowBox::SetShadowOpacity(int opacity) {
    opacity = std::clamp(opacity, 0, 255);
    if (opacity == FOpacity) return;
    FOpacity = opacity;
    update();
}

// Blur changes the margin, and so the geometry. Picture sees the new radius and blurs again on the
// next paint.
void TShadowBox::SetShadowBlur(int blur) {
    blur = std::clamp(blur, 0, kMaxShadowBlur);
    if (blur == FBlur) return;
    FBlur = blur;
    UpdatePlacement();
    update();
}

void TShadowBox::SetShadowVisible(bool visible) {
    if (visible == FShadowVisible) return;
    FShadowVisible = visible;
    UpdateVisibility();
}

bool TShadowBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == FTarget) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
                UpdatePlacement();
                break;
            case QEvent::ParentChange:
                FollowParent();
                break;
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ShowToParent:
            case QEvent::HideToParent:
                UpdateVisibility();
                break;
            default:
                break;
        }
    }
    // The base filter's result is returned, so the target still receives every event it watches.
    return QWidget::eventFilter(watched, event);
}

void TShadowBox::FollowParent() {
    if (!FTarget) return;
    // setParent is called only on a real change because it hides the widget; UpdateVisibility
    // below shows it again.
    if (parentWidget() != FTarget->parentWidget()) setParent(FTarget->parentWidget());
    // Just under the target: above a background picture, below the target.
    if (FTarget->parentWidget()) stackUnder(FTarget);
    UpdatePlacement();
    UpdateVisibility();
}

void TShadowBox::UpdatePlacement() {
    if (!FTarget) return;
    const int margin = Margin(FBlur);
    // Example: target at (20,30) sized 200×100, offset 10,10, blur 5 (margin 14) gives (16,26)
    // sized 228×128.
    setGeometry(FTarget->geometry().translated(FOffsetX, FOffsetY).adjusted(-margin, -margin, margin, margin));
}

void TShadowBox::UpdateVisibility() {
    // The target's own shown/hidden state, not whether its window is on the
    // screen yet: the shadow then appears and disappears with the window.
    setVisible(FTarget && !FTarget->isHidden() && FShadowVisible);
}

const QImage& TShadowBox::Picture() {
    // FBlurredRadius starts at -1, and is reset to -1 after a failed paint, so the first paint or
    // the next one after a failure always builds the blur.
    if (FBlurredSize != size() || FBlurredRadius != FBlur) {
        FBlurred = ShadowShape(size(), Margin(FBlur));
        GaussianBlur(FBlurred, FBlur);
        FBlurredSize = size();
        FBlurredRadius = FBlur;
        // A fresh blur makes the tinted picture stale, whatever the colour.
        FPictureValid = false;
        ++FBlurCount;
    }
    if (!FPictureValid || FPictureColor != FColor) {
        FPicture = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        // 32-bit rows are never padded, so the picture is one run of pixels.
        const std::span<std::uint32_t> pixels(reinterpret_cast<std::uint32_t*>(FPicture.bits()),
                                              static_cast<std::size_t>(FPicture.width()) * FPicture.height());
        // ShadowAlpha fills the width × height words of the picture from the grey bitmap and the
        // shadow colour.
        ShadowAlpha(FBlurred, RgbOf(FColor), pixels);
        FPictureColor = FColor;
        FPictureValid = true;
    }
    return FPicture;
}

void TShadowBox::paintEvent(QPaintEvent* event) {
    // With zero opacity or an empty box nothing is painted, and neither cache is built.
    if (FOpacity == 0 || size().isEmpty()) return;
    try {
        const QImage& picture = Picture();
        QPainter painter(this);
        // Example: the default opacity of 200 paints at 200/255, about 0.78.
        painter.setOpacity(FOpacity / 255.0);
        // Only the damaged rectangle is copied from the kept picture.
        painter.drawImage(event->rect(), picture, event->rect());
    } catch (...) {
        // A shadow that cannot be drawn is left out; the window stays usable.
        FBlurredRadius = -1;
        DebugOutput::Write("Drop shadow not drawn: " + CurrentErrorText());
    }
}

std::optional<QColor> ShadowColorFromText(const QString& text) {
    const QString name = text.trimmed();
    // Tries the name without its "cl" prefix first, then the whole name; with no prefix the first
    // candidate is empty and is skipped. Example: "clRed" is read as "Red".
    for (const QString& candidate : {name.startsWith("cl", Qt::CaseInsensitive) ? name.mid(2) : QString(), name}) {
        if (candidate.isEmpty()) continue;
        const QColor color = QColor::fromString(candidate);
        if (color.isValid()) return QColor(color.red(), color.green(), color.blue());
    }
    // Only when no colour name reads does the numeric form get a chance.
    if (const auto rgb = ColorFromNumberText(name.toStdString())) return QColor(rgb->red, rgb->green, rgb->blue);
    return std::nullopt;
}

void ApplyShadowConfig(TShadowBox& shadow, const TShadowConfig& config) {
    // Unreadable colour text leaves the shadow's current colour. Visibility is set last, after
    // every other value is in place.
    if (const auto color = ShadowColorFromText(QString::fromStdString(config.colorText))) shadow.SetShadowColor(*color);
    shadow.SetShadowOpacity(config.opacity);
    shadow.SetShadowOffsetX(config.offsetX);
    shadow.SetShadowOffsetY(config.offsetY);
    shadow.SetShadowBlur(config.blur);
    shadow.SetShadowVisible(config.use);
}

} // namespace tessaloom
