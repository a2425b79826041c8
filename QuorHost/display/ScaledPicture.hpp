#pragma once

#include <QImage>

namespace quorhost {

// Scales an RGBX8888 picture over the whole of `target`, a Format_RGB32 image of the size it is shown at,
// by nearest filtering: each target pixel is the source pixel under its centre. Rows that repeat one source
// row are copied whole. The software renderer then draws the target without scaling or converting it, which
// costs about a third of what its own scaling of the small picture costs per window pixel.
void scalePicture(const QImage& source, QImage& target);

} // namespace quorhost
