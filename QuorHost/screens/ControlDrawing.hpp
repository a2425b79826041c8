#pragma once

#include "ControlLayout.hpp"

#include <QColor>

class QPainter;

namespace quorhost {

// Paints the on-screen controls for the pressed set: landscape as flat translucent shapes in the landscape
// colour, portrait as raised keys around a recessed pad well. The caller fades the whole set as one.
void drawLandscapeControls(
    QPainter& painter, const ControlLayout& layout, prylcore::GBAKeys pressed, QColor color);
void drawPortraitControls(QPainter& painter, const ControlLayout& layout, prylcore::GBAKeys pressed);

// The opacity the whole control set is drawn at.
double controlsOpacity(ControlLayoutMode mode, bool enabled);

} // namespace quorhost
