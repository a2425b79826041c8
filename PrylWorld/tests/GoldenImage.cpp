/*
 * Turns overlay and emulator pixel buffers into images that own their pixels, and saves an
 * enlarged copy.
 */
#include "PrylWorld/tests/GoldenImage.hpp"

#include <gtest/gtest.h>

namespace prylworld::testing {

QImage imageOf(const WorldOverlay& overlay)
{
    // QImage only wraps the overlay's buffer here; without the deep copy the result would dangle
    // once the overlay is gone.
    return QImage(overlay.rgba.data(), static_cast<int>(overlay.width), static_cast<int>(overlay.height),
        QImage::Format_RGBA8888)
        .copy();
}

QImage sceneOf(const WorldOverlay& overlay, const std::vector<std::uint8_t>& picture)
{
    QImage scene(240, 160, QImage::Format_RGBA8888);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * 240 + x) * 4;
            // Each pixel comes whole from one source: alpha 0 shows the picture, any other alpha
            // the overlay's colour.
            const bool covered = overlay.rgba[i + 3] != 0;
            const std::uint8_t* source = covered ? &overlay.rgba[i] : &picture[i];
            scene.setPixel(x, y, qRgb(source[0], source[1], source[2]));
        }
    return scene;
}

void saveScene(const QImage& scene, const QString& path)
{
    EXPECT_TRUE(scene.scaled(scene.width() * 4, scene.height() * 4).save(path))
        << "could not write " << path.toStdString();
}

} // namespace prylworld::testing
