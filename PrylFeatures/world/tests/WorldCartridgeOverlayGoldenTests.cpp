// Two remote players drawn over the running world cartridge through the whole path: the render session
// prepared from the cartridge image, the frame's memory capture and the one before it, the proof of the
// saved game against that memory, the renderer and its compositor. Compared with
// golden/world-cartridge-overlay.png; TELLURIM_UPDATE_GOLDEN=1 rewrites it and writes
// world-cartridge-overlay-scene.png (the overlay over the game's picture) to the working directory.

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"
#include "PrylFeatures/world/GameWorldRenderSession.hpp"
#include "PrylFeatures/world/tests/RunningWorldCartridge.hpp"
#include "PrylWorld/tests/GoldenImage.hpp"
#include "tests/support/GoldenImage.hpp"

#include "VeskCore/tests/cartridge/WorldCartridge.hpp"
#include "VeskCore/tests/cartridge/WorldTables.hpp"
#include "tests/support/RunTask.hpp"

#include <gtest/gtest.h>

namespace worldcartridgetest {
namespace {

namespace game = veskcore::worldcartridge;
using prylcore::GBAKeys;
using prylfeatures::GameWorldRenderSession;

const QString goldenPath
    = QStringLiteral(PRYL_FEATURES_WORLD_GOLDEN_DIRECTORY "/world-cartridge-overlay.png");

// The player walks to tile (5, 5) and faces east.
constexpr std::int64_t localX = 5;
constexpr std::int64_t localY = 5;

prylworld::RemotePlayer standing(const std::string& id, const std::string& name, std::int64_t tileX,
    std::int64_t tileY, std::int64_t facing, std::int64_t gender)
{
    prylworld::PrylPresence presence;
    presence.mapGroup = game::mapGroup;
    presence.mapNum = game::mapNum;
    presence.x = tileX + game::objectCoordinateOffset;
    presence.y = tileY + game::objectCoordinateOffset;
    presence.facing = facing;
    presence.inOverworld = true;
    presence.trainerName = name;
    presence.gender = gender;
    presence.avatar
        = gender == 0 ? veskcore::testcartridge::world::boyId : veskcore::testcartridge::world::girlId;
    return prylworld::RemotePlayer(id, name, presence, false, std::nullopt);
}

GameWorldRenderSession::RenderRequest twoPlayers(std::optional<std::string> lineage)
{
    GameWorldRenderSession::RenderRequest request;
    // Two tiles east of the player, facing it; one tile west and two south, facing north.
    request.players = { standing("may", "MAY", localX + 2, localY, game::west, 1),
        standing("ben", "BEN", localX - 1, localY + 2, game::north, 0) };
    request.savedGameLineage = std::move(lineage);
    request.at = 10.0;
    request.renderScope = 1;
    return request;
}

class WorldCartridgeOverlay : public ::testing::Test {
protected:
    WorldCartridgeOverlay()
    {
        for (const auto key : { GBAKeys::down, GBAKeys::right, GBAKeys::right })
            settled = cartridge.press(key);
    }

    std::shared_ptr<GameWorldRenderSession> prepared()
    {
        return testsupport::runTask(GameWorldRenderSession::prepare(worldprofile::cartridgeROM(), 0x5EED));
    }

    RunningWorldCartridge cartridge;
    std::optional<prylcore::FrameSnapshot> settled;
};

TEST_F(WorldCartridgeOverlay, TwoRemotePlayersOverTheRunningCartridgeMatchTheImage)
{
    const auto session = prepared();
    ASSERT_TRUE(session) << "no render session for the world cartridge";
    ASSERT_TRUE(settled);
    ASSERT_EQ(settled->memory().read16(game::saveBlock1), localX);
    ASSERT_EQ(settled->memory().read16(game::saveBlock1 + 2), localY);

    const auto picture = session->render(*settled, twoPlayers(std::string(game::lineage)));
    ASSERT_TRUE(picture) << "the frame was not drawn";
    const auto& overlay = picture->overlay;
    ASSERT_EQ(overlay.width, 240);
    ASSERT_EQ(overlay.height, 160);
    EXPECT_EQ(picture->snapshot.playerX, localX);
    EXPECT_EQ(picture->snapshot.playerFacing, game::east);

    // Each player's anchor stands over its tile, counted from the local player's at the picture's centre.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> anchors;
    for (const auto& anchor : overlay.chatAnchors)
        anchors[anchor.playerID.value_or("local")] = { anchor.x, anchor.y };
    ASSERT_EQ(anchors.size(), 3u);
    const auto [x, y] = anchors.at("local");
    EXPECT_EQ(anchors.at("may"), std::pair(x + 2 * 16, y));
    EXPECT_EQ(anchors.at("ben"), std::pair(x - 16, y + 2 * 16));

    const QImage drawn = prylworld::testing::imageOf(overlay);
    if (testsupport::compareWithGolden(drawn, goldenPath) == testsupport::GoldenOutcome::regenerated) {
        prylworld::testing::saveScene(
            prylworld::testing::sceneOf(overlay, settled->rgbx()), "world-cartridge-overlay-scene.png");
        GTEST_SKIP() << "regenerated " << goldenPath.toStdString();
    }
}

TEST_F(WorldCartridgeOverlay, NothingIsDrawnUnlessTheFrameHoldsTheProvenSavedGame)
{
    const auto session = prepared();
    ASSERT_TRUE(session && settled);
    EXPECT_FALSE(session->render(*settled, twoPlayers("ffffffff")));
    EXPECT_FALSE(session->render(*settled, twoPlayers(std::nullopt)));
    const auto next = cartridge.frameWhere(
        [&](const prylcore::FrameSnapshot& frame) { return frame.sequence() > settled->sequence(); });
    ASSERT_TRUE(next);
    EXPECT_TRUE(session->render(*next, twoPlayers(std::string(game::lineage))));
}

} // namespace
} // namespace worldcartridgetest
