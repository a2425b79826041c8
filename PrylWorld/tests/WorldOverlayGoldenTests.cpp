#include "PrylWorld/tests/GoldenImage.hpp"
#include "PrylWorld/tests/GoldenScene.hpp"
#include "tests/support/GoldenImage.hpp"

#include <gtest/gtest.h>

// The overlay of a fixed scene on the test cartridge, compared with the image kept beside this test.
// After a deliberate change to how the world is drawn, look at the new picture and regenerate it:
//   TELLURIM_UPDATE_GOLDEN=1 build/PrylWorld/tests/PrylWorldTests --gtest_filter='WorldOverlayGolden.*'
// which rewrites golden/world-overlay.png and writes the overlay mixed over the game's picture to
// world-overlay-scene.png in the working directory for viewing.
namespace prylworld {
namespace {

const QString goldenPath = QStringLiteral(PRYL_WORLD_GOLDEN_DIRECTORY "/world-overlay.png");

TEST(WorldOverlayGolden, theSceneOnTheTestCartridgeMatchesItsImage)
{
    testing::GoldenScene scene;
    const auto overlay = scene.draw();
    ASSERT_TRUE(overlay);
    ASSERT_EQ(overlay->width, 240);
    ASSERT_EQ(overlay->height, 160);
    const QImage drawn = testing::imageOf(*overlay);
    if (testsupport::compareWithGolden(drawn, goldenPath) == testsupport::GoldenOutcome::regenerated) {
        testing::saveScene(testing::sceneOf(*overlay, scene.picture), "world-overlay-scene.png");
        GTEST_SKIP() << "regenerated " << goldenPath.toStdString();
    }
    // The anchors of the players on the local map who show, top to bottom (the one behind the
    // background shows its feet), then the local player's; the player on the route has none.
    std::vector<std::string> anchored;
    for (const auto& anchor : overlay->chatAnchors)
        anchored.push_back(anchor.playerID.value_or("local"));
    EXPECT_EQ(anchored, (std::vector<std::string> { "dee", "ada", "cy", "bea", "local" }));
}

} // namespace
} // namespace prylworld
