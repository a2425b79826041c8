#pragma once

#include "ControlLayout.hpp"

#include <QColor>
#include <QImage>
#include <QRect>

#include <vector>

class QPainter;

namespace quorhost {

// Paints the on-screen controls for the pressed set: landscape as flat translucent shapes in the landscape
// colour, portrait as raised keys around a recessed pad well. The caller fades the whole set as one.
void drawLandscapeControls(
    QPainter& painter, const ControlLayout& layout, prylcore::GBAKeys pressed, QColor color);
void drawPortraitControls(QPainter& painter, const ControlLayout& layout, prylcore::GBAKeys pressed);

// The whole control set for the pressed set at full strength, on a transparent image of the layout's size at
// the pixel ratio.
QImage drawControls(const ControlLayout& layout, ControlLayoutMode mode, prylcore::GBAKeys pressed,
    QColor landscapeColor, qreal pixelRatio);

// Where the combined A+B key is drawn: the pocket of its frame below A and right of B, clear of both circles'
// squares, so that the three keys read apart. Its touch area stays the frame's, less the circles.
QRectF combinedKeyBody(const ControlLayout::Button& button);

// Where the controls can put paint, in the layout's coordinates: the pad and every button with room for their
// rims, shadows and pressed offsets, overlapping areas joined, so that no two overlap. Nothing is drawn
// elsewhere, so only these areas need to reach the screen.
std::vector<QRect> controlsArtworkAreas(const ControlLayout& layout);

// The opacity the whole control set is drawn at.
double controlsOpacity(ControlLayoutMode mode, bool enabled);

} // namespace quorhost
