// A nuzlocke run played in a replacement region's game ends once the service accepted its final save: the
// hub's hook finishes the run in a task of its own, which closes the run and puts the game away into the
// library, and leaves a run that was replaced meanwhile alone.

#include "QuorHost/tests/PlayerSaveHubFixture.hpp"
#include "QuorHost/tests/ScriptedNuzlockeOwner.hpp"

#include <QCoro/QCoroTimer>

namespace quorhost::testing {
namespace {

constexpr const char* runEnded = "This Nuzlocke run has ended. Its final progress is synchronized.";

class PlayerRunFinishTest : public PlayerSaveHubTest {
protected:
    void SetUp() override
    {
        PlayerSaveHubTest::SetUp();
        playNuzlockeRun(owner);
    }

    bool finished() const
    {
        return player->message() == runEnded && player->libraryMessage() == runEnded
            && !player->nuzlockeOwner();
    }

    std::shared_ptr<ScriptedNuzlockeOwner> owner = std::make_shared<ScriptedNuzlockeOwner>();
};

TEST_F(PlayerRunFinishTest, AReplacedRunIsLeftAloneAndTheCurrentOneEndsInTheLibraryEvenWhenItsCloseFails)
{
    storeOnDevice(gameSave(5));
    makePlayer();
    openGame();
    ASSERT_EQ(player->nuzlockeOwner(), owner);

    const auto replaced = std::make_shared<ScriptedNuzlockeOwner>();
    testsupport::runTask(player->finishReplacementNuzlockeRun(replaced));
    EXPECT_TRUE(replaced->calls.empty());
    EXPECT_EQ(player->nuzlockeOwner(), owner);
    EXPECT_TRUE(player->loaded());
    EXPECT_FALSE(player->showingLibrary());
    EXPECT_NE(player->message(), runEnded);

    owner->closeFails = true;
    testsupport::runTask(player->finishReplacementNuzlockeRun(owner));
    EXPECT_EQ(owner->calls.back(), "close");
    EXPECT_TRUE(finished());
    EXPECT_TRUE(player->showingLibrary());
    EXPECT_FALSE(player->wantsPlayback());
    EXPECT_FALSE(player->loaded());
    EXPECT_FALSE(hub().admission()) << "the hub was retired";
    const auto running = testsupport::runTask(player->session().cartridgeIdentity());
    EXPECT_TRUE(
        testsupport::runTask(player->session().cartridgeSaveBoundary(running.generation, running.romSHA1))
            .isPaused)
        << "the game runs on behind the library";
}

TEST_F(PlayerRunFinishTest, OnlyAnAcceptedSaveOfAnEndedReplacementRunFinishesIt)
{
    struct Case {
        const char* name;
        bool ended;
        bool replacement;
    };
    for (const Case& test :
        { Case { "a run going on", false, true }, Case { "an ended run of a region's own game", true, false },
            Case { "an ended replacement run", true, true } }) {
        SCOPED_TRACE(test.name);
        owner = std::make_shared<ScriptedNuzlockeOwner>();
        owner->runEnded = test.ended;
        owner->inReplacementRegion = test.replacement;
        makePlayer();
        testsupport::runTask(hub().afterNuzlockeSaveCommit({}));
        EXPECT_EQ(owner->calls, std::vector<std::string> { "acceptedSave" })
            << "the hook waited for the finish";
        if (test.ended && test.replacement) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return finished(); }, deadline));
            EXPECT_EQ(owner->calls.back(), "close");
        } else {
            // A finish would have been posted before this wait's own timer.
            testsupport::runTask(QCoro::sleepFor(std::chrono::milliseconds(0)));
            EXPECT_EQ(player->nuzlockeOwner(), owner);
            EXPECT_EQ(owner->calls.size(), 1u);
        }
        player.reset();
    }
}

} // namespace
} // namespace quorhost::testing
