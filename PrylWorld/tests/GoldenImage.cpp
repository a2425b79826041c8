#include "PrylWorld/tests/GoldenImage.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace prylworld::testing {

QImage imageOf(const WorldOverlay& overlay)
{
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
            const bool covered = overlay.rgba[i + 3] != 0;
            const std::uint8_t* source = covered ? &overlay.rgba[i] : &picture[i];
            scene.setPixel(x, y, qRgb(source[0], source[1], source[2]));
        }
    return scene;
}

bool updatingGolden()
{
    return std::getenv("TELLURIM_UPDATE_GOLDEN") != nullptr;
}

void updateGolden(
    const QImage& drawn, const QImage& scene, const QString& goldenPath, const QString& scenePath)
{
    ASSERT_TRUE(drawn.save(goldenPath)) << goldenPath.toStdString();
    ASSERT_TRUE(scene.scaled(scene.width() * 4, scene.height() * 4).save(scenePath))
        << scenePath.toStdString();
}

void expectMatchesGolden(const QImage& drawn, const QString& goldenPath)
{
    const QImage golden = QImage(goldenPath).convertToFormat(QImage::Format_RGBA8888);
    ASSERT_FALSE(golden.isNull()) << "no golden image at " << goldenPath.toStdString();
    ASSERT_EQ(golden.size(), drawn.size());
    int differing = 0;
    for (int y = 0; y < golden.height(); ++y)
        for (int x = 0; x < golden.width(); ++x)
            if (golden.pixel(x, y) != drawn.pixel(x, y) && differing++ < 10)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): drawn " << std::hex << drawn.pixel(x, y)
                              << ", golden " << golden.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

} // namespace prylworld::testing
