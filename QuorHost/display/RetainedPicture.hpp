#pragma once

#include <QImage>
#include <QRect>

namespace quorhost {

// What the software renderer must draw again once a picture was taken.
struct PictureRepaint {
    // The image was made anew (the first picture, or one of another size): its texture must be made again,
    // which draws the whole picture.
    bool replaced = false;
    // Some pixels changed: the marked area must be drawn again.
    bool changed = false;
    // The canvas area to draw again, in canvas pixels.
    QRect marked;
};

// The game picture as the software renderer keeps it on screen: one image that each new picture overwrites
// in place, only where the two differ, so that the window draws again only that part instead of scaling the
// whole picture onto it every frame. The image owns its pixels and is never detached: a texture made from it
// (a pixmap of the same format wraps the same pixels) shows every picture taken.
//
// The marked area only grows, so that it always holds the one marked before: the software renderer draws
// again both the old and the new place of a mark, and clips the picture to a single rectangle only when the
// two make one. Once it would cover more than a quarter of the canvas the whole canvas is marked, and the
// next change starts a new mark (that frame still draws the whole canvas, which holds the new mark).
class RetainedPicture {
public:
    // Takes `picture` (QImage::Format_RGB32).
    PictureRepaint take(const QImage& picture);
    const QImage& image() const { return m_image; }

private:
    QImage m_image;
    // The image's pixels, written only here.
    uchar* m_pixels = nullptr;
    QRect m_marked;
};

// The smallest rectangle holding every pixel where two images of the same size and 32-bit format differ;
// empty when none does.
QRect changedArea(const QImage& shown, const QImage& next);

} // namespace quorhost
