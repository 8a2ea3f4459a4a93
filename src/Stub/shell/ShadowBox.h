#pragma once
// A soft drop shadow behind another widget: a sibling stacked just under its
// target, a little larger and offset, painting a blurred, coloured,
// semi-transparent rounded rectangle. It follows the target's geometry, parent
// and visibility by watching the target's events.
//
// Blurring is by far the dearest step (tens of milliseconds for a window-sized
// shadow), so the blurred picture is kept and made again only when the size or
// the blur changes; a new colour only re-tints the kept blur. Paints in
// between just draw the kept picture.

#include "common/ShadowBlur.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <optional>

namespace tessaloom {

struct TShadowConfig;

class TShadowBox : public QWidget {
    Q_OBJECT

public:
    // Largest blur honoured: the kernel is no wider than 100 pixels either side
    // anyway, and the shadow grows by twice the blur on every side.
    static constexpr int kMaxShadowBlur = 100;
    // Offsets stay well inside the widget coordinate range.
    static constexpr int kMaxShadowOffset = 32767;

    explicit TShadowBox(QWidget* parent = nullptr);
    ~TShadowBox() override;
    TShadowBox(const TShadowBox&) = delete;
    TShadowBox& operator=(const TShadowBox&) = delete;

    // Takes the target's parent as its own and follows the target from now on;
    // nullptr detaches. Forgets a target that is destroyed.
    void SetTarget(QWidget* target);
    QWidget* Target() const { return FTarget; }

    int ShadowOffsetX() const { return FOffsetX; }
    int ShadowOffsetY() const { return FOffsetY; }
    QColor ShadowColor() const { return FColor; }
    int ShadowOpacity() const { return FOpacity; }
    int ShadowBlur() const { return FBlur; }
    bool ShadowVisible() const { return FShadowVisible; }

    void SetShadowOffsetX(int offset);
    void SetShadowOffsetY(int offset);
    // Only the colour counts; its alpha is ignored.
    void SetShadowColor(const QColor& color);
    // 0 to 255; values outside are held at the nearer end.
    void SetShadowOpacity(int opacity);
    // 0 (no blur) to kMaxShadowBlur; values outside are held at the nearer end.
    void SetShadowBlur(int blur);
    void SetShadowVisible(bool visible);

    // How often the picture has been blurred, for tests and benchmarks that
    // check a repaint does not blur again.
    int BlurCount() const { return FBlurCount; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Detach();
    void UpdatePlacement();
    void UpdateVisibility();
    void FollowParent();
    const QImage& Picture();

    QPointer<QWidget> FTarget;
    int FOffsetX = 10;
    int FOffsetY = 10;
    QColor FColor{128, 128, 128};
    int FOpacity = 200;
    int FBlur = 5;
    bool FShadowVisible = true;

    // The blurred grey picture and what it was made for.
    TBitmap FBlurred;
    QSize FBlurredSize;
    int FBlurredRadius = -1;
    // The tinted picture drawn on paint, and the colour it was tinted with.
    QImage FPicture;
    QColor FPictureColor;
    bool FPictureValid = false;
    int FBlurCount = 0;
};

// The configuration's shadow colour: a colour name (with or without a "cl"
// prefix, as the toolkit knows them) or a number, then a decimal number, then
// hexadecimal digits without their "$". Nothing when none of these reads.
std::optional<QColor> ShadowColorFromText(const QString& text);

// Creates nothing: gives an existing shadow the configuration's values and
// shows it when the configuration asks for one, hides it otherwise.
void ApplyShadowConfig(TShadowBox& shadow, const TShadowConfig& config);

} // namespace tessaloom
