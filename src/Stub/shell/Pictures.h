#pragma once
// Pictures on the window: stored pictures shown in image labels, the window
// background behind the browser panel (animated for GIF files), and the icon
// of the window and the tray.

#include "common/Bytes.h"

#include <QLabel>

#include <optional>
#include <string_view>

class QIcon;
class QImage;
class QMovie;

namespace tessaloom {

class IResourceSource;
class TMemoryFileStore;

// The picture in the bytes, its format recognised from the data (the first
// frame of an animation). Throws THostError with the reader's message, and
// refuses a picture whose declared size is too large before decoding it.
QImage DecodePicture(const Bytes& bytes);

// Shows the stored picture `name` in `image`. False, with a debug line, when
// the name is not in the store or the picture cannot be read; the label then
// keeps what it showed.
bool LoadImageFromVFS(const TMemoryFileStore& store, std::string_view name, QLabel& image);

// A picture stretched over its owner's client area, below a given panel; it
// follows the owner's size and lets the pointer through to the owner.
class TBackgroundImage : public QLabel {
    Q_OBJECT
public:
    TBackgroundImage(QWidget& owner, QWidget* panel);
    // The running animation, or null for a still picture.
    QMovie* Animation() const { return movie(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillOwner();
    QWidget& FOwner;
};

// The window background, owned by `owner`. A GIF (by `extension`, ignoring
// case) is animated at normal speed; anything else shows as a still picture.
// Without a stream, or when the picture cannot be read, the background shows
// a small picture saying so instead.
TBackgroundImage* CreateBackgroundImage(const std::optional<Bytes>& stream, QWidget& owner, QWidget* panel,
                                        std::string_view extension);

// The packaged application's icon when the packaging tool stored a readable
// one, the host's own icon otherwise.
QIcon ApplicationIcon(const IResourceSource& resources);
QIcon HostIcon();

} // namespace tessaloom
