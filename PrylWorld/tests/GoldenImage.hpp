#pragma once

// Overlays as pictures, for the golden images kept beside their tests. After a deliberate change to how
// the world is drawn, run the test with TELLURIM_UPDATE_GOLDEN=1: it rewrites its image, writes the
// overlay mixed over the game's picture to a file in the working directory for viewing, and skips.

#include "PrylWorld/overlay/WorldOverlay.hpp"

#include <QImage>
#include <QString>

#include <cstdint>
#include <vector>

namespace prylworld::testing {

QImage imageOf(const WorldOverlay& overlay);
// The overlay mixed by its alpha over the emulator's 240 x 160 RGBX picture, as the display shows it.
QImage sceneOf(const WorldOverlay& overlay, const std::vector<std::uint8_t>& picture);

// Writes the scene, four times enlarged, for a person to look at after regenerating a golden image.
void saveScene(const QImage& scene, const QString& path);

} // namespace prylworld::testing
