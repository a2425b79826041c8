// The player model hands a new game begun over the world cartridge's save to the save hub once it stands in
// the overworld, and acts on the hub's answer: a game the hub does not replace plays on as it is, a
// replacement no longer vouches for the previous game's saved identity, and a new game the hub cannot
// prepare is stopped with the earlier save kept.

#include "QuorHost/tests/PlayerWorldCartridgeFixture.hpp"

#include <algorithm>

namespace quorhost::testing {
namespace {

enum class HubAnswer { playsOn, replaces, refuses };

class PlayerNewCampaignObservation : public PlayerAutosaveOnWorldCartridge,
                                     public ::testing::WithParamInterface<HubAnswer> {
protected:
    bool pressKey(Qt::Key key, prylcore::GBAKeys pad)
    {
        return pressWorldKey(*player, key, pad, [&](const auto& holds) { return tickUntil(holds); });
    }
    bool askedHub() const { return std::ranges::count(*log, "saveHub.observeNewCampaign") > 0; }
};

TEST_P(PlayerNewCampaignObservation, TheHubsAnswerDecidesWhatBecomesOfTheNewGame)
{
    clockAdvances = false;
    hub->startsNewCampaign = GetParam() == HubAnswer::replaces;
    if (GetParam() == HubAnswer::refuses)
        hub->newCampaignRefusal = "The new campaign could not be recorded.";
    play();
    EXPECT_FALSE(askedHub()) << "asked for the game begun on an empty cartridge";
    const auto provenBefore = recorded->provenLineages.size();
    ASSERT_TRUE(softResetWorld(*player, [&](const auto& holds) { return tickUntil(holds); }));

    // A key ends the introduction; it is held until the hub was asked, as a stopped game sees no release.
    player->keyboardKey(Qt::Key_X, true);
    ASSERT_TRUE(tickUntil([&] { return askedHub(); }));
    player->keyboardKey(Qt::Key_X, false);

    const std::vector<std::string> proven(
        recorded->provenLineages.begin() + static_cast<std::ptrdiff_t>(provenBefore),
        recorded->provenLineages.end());
    if (GetParam() == HubAnswer::refuses) {
        EXPECT_EQ(player->message().toStdString(),
            "Could not prepare the new game save. Return to the game to retry.");
        EXPECT_EQ(player->saveStatus().toStdString(), "Your previous save is safe");
        EXPECT_TRUE(player->paused());
        EXPECT_TRUE(proven.empty());
        const auto running = testsupport::runTask(player->session().cartridgeIdentity());
        EXPECT_TRUE(tickUntil([&] {
            return testsupport::runTask(
                player->session().cartridgeSaveBoundary(running.generation, running.romSHA1))
                .isPaused;
        })) << "the emulator runs on";
        return;
    }
    EXPECT_TRUE(player->message().isEmpty()) << player->message().toStdString();
    EXPECT_FALSE(player->paused());
    EXPECT_EQ(proven,
        GetParam() == HubAnswer::replaces ? std::vector<std::string> { "none" }
                                          : std::vector<std::string> {});
    // The new game plays on.
    ASSERT_TRUE(pressKey(Qt::Key_Up, prylcore::GBAKeys::up));
    ASSERT_TRUE(pressKey(Qt::Key_Up, prylcore::GBAKeys::up));
    const std::pair<std::int64_t, std::int64_t> stepped { game::startX, game::startY - 1 };
    EXPECT_EQ(worldTile(*player), stepped);
}

INSTANTIATE_TEST_SUITE_P(Answers, PlayerNewCampaignObservation,
    ::testing::Values(HubAnswer::playsOn, HubAnswer::replaces, HubAnswer::refuses));

} // namespace
} // namespace quorhost::testing
