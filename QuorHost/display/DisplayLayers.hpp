#pragma once

#include "PrylCore/ExtendedViewSides.hpp"
#include "PrylCore/PresentationPacket.hpp"

#include <QImage>
#include <QRect>

#include <optional>

namespace quorhost {

// The overlay of other players as drawn over the picture: which part of the overlay image lands where on the
// view's canvas (in canvas pixels). The image wraps the packet's bytes until it is changed: it must not
// outlive the packet unchanged.
struct OverlayLayer {
    QImage image;
    QRect source;
    QRect target;
};

// What the display draws for one packet: the picture on a canvas of the view's sides (QImage::Format_RGB32,
// the format the screen takes), and the overlay blended over it by its straight alpha.
struct DisplayLayers {
    QImage picture;
    std::optional<OverlayLayer> overlay;
};

// A canvas-sized overlay covers the extended bands too; a picture-sized one only the core 240 x 160 picture;
// an overlay of another size is not drawn. `dimmed`: both layers come darkened over the core as
// `dimCore` darkens it, so that blending them gives the dimmed picture. `canvas`, an image of a picture
// composed before that nobody else holds any more, of the canvas's size and format, is written over
// instead of a new one.
DisplayLayers composeDisplayLayers(const prylcore::PresentationPacket& packet,
    prylcore::ExtendedViewSides sides, bool dimmed, QImage canvas = {});

// Blends the overlay into the picture by its straight alpha and drops it, so that the picture alone is drawn
// and scaled onto the window once.
void blendOverlay(DisplayLayers& layers);

// Darkens the colour of the image's pixels inside `core` as 10 % black painted over them would; the alpha
// byte is kept. The image must be RGBX8888, RGBA8888 or RGB32 (all three keep that byte last on this
// little-endian platform).
void dimCore(QImage& image, const QRect& core);

// Where the 240 x 160 core lies on a canvas of `sides`.
QRect coreOnCanvas(prylcore::ExtendedViewSides sides);

// Wraps RGBX bytes without copying them; the bytes must outlive the image.
QImage rgbxImage(const std::vector<std::uint8_t>& bytes, int width, int height);

} // namespace quorhost
