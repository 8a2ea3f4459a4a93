// Painting the drop shadow of a full-HD browser area, blur 5: once after a
// resize, which draws, blurs and tints the picture anew, and once without,
// which must only draw the kept picture. Each run paints the shadow widget
// into an image the size of the shadow, on Qt's offscreen platform. A third
// run times the blur alone on the same picture.

#include "common/ShadowBlur.h"
#include "shell/ShadowBox.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QWidget>

using namespace tessaloom;

namespace {

constexpr int kBlur = 5;
// The shadow is the target grown by 2 × blur + 4 on every side.
constexpr int kMargin = 2 * kBlur + 4;
const QSize kShadowSize(1920, 1080);

struct TScene {
    QWidget window;
    QWidget* target = new QWidget(&window);
    TShadowBox shadow;
    QImage canvas{kShadowSize + QSize(0, 1), QImage::Format_ARGB32_Premultiplied};

    TScene() {
        window.resize(2000, 1200);
        target->setGeometry(0, 0, kShadowSize.width() - 2 * kMargin, kShadowSize.height() - 2 * kMargin);
        shadow.SetShadowOffsetX(0);
        shadow.SetShadowOffsetY(0);
        shadow.SetShadowBlur(kBlur);
        shadow.SetTarget(target);
        window.show();
    }

    void Paint() {
        canvas.fill(Qt::transparent);
        QPainter painter(&canvas);
        shadow.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
};

void BM_ShadowPaintAfterResize(benchmark::State& state) {
    TScene scene;
    const QSize full = scene.target->size();
    bool taller = false;
    for (auto _ : state) {
        // One pixel taller and back: each paint meets a new size.
        taller = !taller;
        scene.target->resize(full + QSize(0, taller ? 1 : 0));
        scene.Paint();
    }
    state.counters["blurs"] = scene.shadow.BlurCount();
}
BENCHMARK(BM_ShadowPaintAfterResize)->Unit(benchmark::kMillisecond);

void BM_ShadowRepaint(benchmark::State& state) {
    TScene scene;
    scene.Paint();
    const int blurs = scene.shadow.BlurCount();
    for (auto _ : state) scene.Paint();
    if (scene.shadow.BlurCount() != blurs) state.SkipWithError("a repaint blurred the shadow again");
    state.counters["blurs"] = scene.shadow.BlurCount() - blurs;
}
BENCHMARK(BM_ShadowRepaint)->Unit(benchmark::kMillisecond);

void BM_BlurAlone(benchmark::State& state) {
    const TBitmap white = TBitmap::Filled(kShadowSize.width(), kShadowSize.height(), 255);
    for (auto _ : state) {
        TBitmap picture = white;
        GaussianBlur(picture, kBlur);
        benchmark::DoNotOptimize(picture.bytes.data());
    }
}
BENCHMARK(BM_BlurAlone)->Unit(benchmark::kMillisecond);

} // namespace
