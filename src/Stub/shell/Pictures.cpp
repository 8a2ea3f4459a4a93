/*
 * Decodes pictures from byte buffers with Qt, refusing oversized or unreadable ones before full
 * decoding, and uses them for labels, window backgrounds and icons. `RequireReadable` guards every
 * decode: PNG headers first, then the reader's own declared size. `TBackgroundImage` is a label
 * kept under a given panel, sized to its owner's client area through an event filter.
 * `CreateBackgroundImage` fills it with a still picture, an animated GIF, or a notice picture
 * giving the failure. `ApplicationIcon` prefers a stored PNG and otherwise draws the host's woven
 * icon at several sizes.
 */
#include "shell/Pictures.h"

#include "common/DebugOutput.h"
#include "common/HostError.h"
#include "common/Text.h"
#include "content/ExeResources.h"
#include "content/MemoryFileStore.h"
#include "content/PictureFiles.h"

#include <QBuffer>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QMainWindow>
#include <QMovie>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>
#include <memory>
#include <string>

namespace tessaloom {

namespace {

// No copy is made: the QByteArray points into the Bytes buffer.
QByteArray Borrowed(const Bytes& bytes) {
    // The caller's buffer outlives every reader made over it here.
    return QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// Negative sides, as in an invalid QSize of -1x-1, become 0.
TPictureSize SizeOf(QSize size) {
    return {static_cast<std::uint32_t>(std::max(0, size.width())),
            static_cast<std::uint32_t>(std::max(0, size.height()))};
}

// The declared size is checked first, so a small file that claims a huge
// picture is refused before anything is allocated for it. PNG headers are
// read here as well: Qt reports no size for a file it cannot read further.
void RequireReadable(QImageReader& reader, const Bytes& bytes) {
    if (const std::optional<TPictureSize> png = PngPictureSize(bytes.view()); png && !PictureSizeAllowed(*png))
        throw THostError(PictureTooLargeText(*png));
    if (!reader.canRead()) throw THostError(reader.errorString().toStdString());
    const QSize declared = reader.size();
    // A reader that declares no size skips this check, and the picture is decoded unchecked.
    if (declared.isValid() && !PictureSizeAllowed(SizeOf(declared)))
        throw THostError(PictureTooLargeText(SizeOf(declared)));
}

// A picture in place of one that could not be shown, with the reason on it.
QPixmap NoticePicture(QSize size, const QString& text, const QColor& textBackground) {
    QPixmap picture(size);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(textBackground);
    painter.setPen(Qt::black);
    const QFontMetrics metrics = painter.fontMetrics();
    // The text baseline sits one ascent below (10, 10), so the first line starts 10 pixels in from
    // the corner.
    painter.drawText(QPoint(10, 10 + metrics.ascent()), text);
    return picture;
}

// Frames are decoded from the movie's own copy of the bytes.
QMovie* StartAnimation(const Bytes& bytes, QObject* parent) {
    // This probe reads the caller's buffer only to validate it; the movie below gets its own data.
    QByteArray data = Borrowed(bytes);
    QBuffer probe(&data);
    probe.open(QIODevice::ReadOnly);
    QImageReader reader(&probe, "gif");
    RequireReadable(reader, bytes);
    // The first frame decodes, or the movie would show nothing.
    if (reader.read().isNull()) throw THostError(reader.errorString().toStdString());

    auto movie = std::make_unique<QMovie>();
    auto* buffer = new QBuffer(movie.get());
    // QBuffer::setData copies the bytes, so the movie does not depend on the caller's buffer.
    buffer->setData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    buffer->open(QIODevice::ReadOnly);
    movie->setDevice(buffer);
    movie->setFormat("gif");
    // No frame cache; each frame is decoded again when shown.
    movie->setCacheMode(QMovie::CacheNone);
    if (!movie->isValid()) throw THostError(movie->lastErrorString().toStdString());
    movie->setSpeed(100);
    // The parent is set last: until then the unique_ptr deletes the movie, and its buffer with it,
    // if a check throws.
    movie->setParent(parent);
    return movie.release();
}

void PaintHostIcon(QPainter& painter, int side) {
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in a 256-unit square; for a 16-pixel icon the scale is 0.0625.
    painter.scale(side / 256.0, side / 256.0);
    QLinearGradient tile(0, 0, 256, 256);
    tile.setColorAt(0, QColor(0x2B, 0x86, 0x96));
    tile.setColorAt(1, QColor(0x16, 0x3E, 0x5C));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // Three warp threads and three weft threads, woven over and under.
    constexpr std::array<qreal, 3> kLines{72, 128, 184};
    constexpr qreal kThread = 30;
    const QColor warp(0xF4, 0xF1, 0xE8);
    const QColor weft(0xF2, 0xA5, 0x3A);
    const auto weftBand = [&](qreal y, qreal from, qreal to) {
        painter.setBrush(weft);
        painter.drawRoundedRect(QRectF(from, y - kThread / 2, to - from, kThread), 8, 8);
    };
    // Weft goes first and warp over it; the loop below lays short weft patches back over the warp
    // where row plus column is odd. For row 0 and column 1, the patch spans x 111 to 145 at y 72,
    // covering the warp at x 128.
    for (qreal y : kLines) weftBand(y, 40, 216);
    painter.setBrush(warp);
    for (qreal x : kLines) painter.drawRoundedRect(QRectF(x - kThread / 2, 40, kThread, 176), 8, 8);
    for (std::size_t row = 0; row < kLines.size(); ++row)
        for (std::size_t column = 0; column < kLines.size(); ++column)
            if ((row + column) % 2 == 1)
                weftBand(kLines[row], kLines[column] - kThread / 2 - 2, kLines[column] + kThread / 2 + 2);
}

} // namespace

QImage DecodePicture(const Bytes& bytes) {
    QByteArray data = Borrowed(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    RequireReadable(reader, bytes);
    QImage picture = reader.read();
    // A reader that passed the checks can still fail on the image data itself.
    if (picture.isNull()) throw THostError(reader.errorString().toStdString());
    return picture;
}

bool LoadImageFromVFS(const TMemoryFileStore& store, std::string_view name, QLabel& image) {
    const std::string shown(name);
    try {
        // An absent stream is reported as failure without throwing.
        const std::optional<Bytes> stream = store.GetMemoryFileStream(name);
        if (!stream) {
            DebugOutput::Write("LoadImageFromVFS: Failed to open stream for " + shown);
            return false;
        }
        image.setPixmap(QPixmap::fromImage(DecodePicture(*stream)));
        DebugOutput::Write("LoadImageFromVFS: Successfully loaded " + shown);
        return true;
    } catch (...) {
        DebugOutput::Write("LoadImageFromVFS: Exception loading " + shown + ": " + CurrentErrorText());
        return false;
    }
}

TBackgroundImage::TBackgroundImage(QWidget& owner, QWidget* panel) : QLabel(&owner), FOwner(owner) {
    setScaledContents(true);
    setMargin(0);
    setContentsMargins(0, 0, 0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Below the panel: the panel, or the child of the owner that holds it.
    QWidget* above = panel;
    while (above != nullptr && above->parentWidget() != &owner) above = above->parentWidget();
    if (above != nullptr)
        stackUnder(above);
    else
        lower();
    FillOwner();
    // The owner's resizes reach `eventFilter`, which keeps the label covering it.
    owner.installEventFilter(this);
}

bool TBackgroundImage::eventFilter(QObject* watched, QEvent* event) {
    // The base result is returned, so the owner still receives the event.
    if (watched == &FOwner && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) FillOwner();
    return QLabel::eventFilter(watched, event);
}

void TBackgroundImage::FillOwner() {
    // A main window's client area begins below its menu bar.
    QRect area = FOwner.rect();
    if (const auto* window = qobject_cast<const QMainWindow*>(&FOwner))
        if (const QWidget* menu = window->menuWidget(); menu != nullptr && menu->isVisible())
            area.setTop(menu->geometry().bottom() + 1);
    setGeometry(area);
}

TBackgroundImage* CreateBackgroundImage(const std::optional<Bytes>& stream, QWidget& owner, QWidget* panel,
                                        std::string_view extension) {
    // Made before decoding, so a failure still leaves a visible label with the notice.
    auto* image = new TBackgroundImage(owner, panel);
    if (!stream) {
        image->setPixmap(NoticePicture({100, 100}, QStringLiteral("No data stream provided"), Qt::red));
    } else {
        try {
            // Compared with the dot and ignoring case, so ".GIF" also animates.
            if (SameText(extension, ".gif")) {
                // The label becomes the movie's parent and deletes it.
                QMovie* movie = StartAnimation(*stream, image);
                image->setMovie(movie);
                movie->start();
            } else {
                image->setPixmap(QPixmap::fromImage(DecodePicture(*stream)));
            }
        } catch (...) {
            image->setPixmap(
                NoticePicture({200, 100}, QString::fromStdString("Error: " + CurrentErrorText()), Qt::yellow));
        }
    }
    image->show();
    return image;
}

QIcon HostIcon() {
    QIcon icon;
    // Each size is painted at its own resolution rather than scaled from one picture.
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        QPixmap picture(side, side);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        PaintHostIcon(painter, side);
        painter.end();
        icon.addPixmap(picture);
    }
    return icon;
}

QIcon ApplicationIcon(const IResourceSource& resources) {
    const std::optional<std::string> stored = resources.Find(kAppIconResourceType, kAppIconResourceName);
    // Without a stored icon resource, the drawn host icon is used.
    if (!stored) return HostIcon();
    const std::optional<TPictureSize> size = PngPictureSize(*stored);
    QPixmap picture;
    // The PNG header's size is checked before any decoding; non-PNG data and oversized pictures
    // fall back to the host icon.
    if (size && PictureSizeAllowed(*size) &&
        picture.loadFromData(reinterpret_cast<const uchar*>(stored->data()), static_cast<uint>(stored->size()), "PNG"))
        return QIcon(picture);
    DebugOutput::Write("ApplicationIcon: the stored icon is no readable PNG picture; the host's icon is used");
    return HostIcon();
}

} // namespace tessaloom
