// Leaving the world cartridge makes the game save itself through its own menu first, or tells the player why
// it cannot, and never loses what the game wrote.

#include "QuorHost/tests/PlayerWorldCartridgeFixture.hpp"

namespace quorhost::testing {
namespace {

using testsupport::runTask;

class PlayerLeavingOnWorldCartridge : public PlayerAutosaveOnWorldCartridge {
protected:
    void SetUp() override
    {
        PlayerAutosaveOnWorldCartridge::SetUp();
        // No automatic save falls due while the player plays: only leaving asks for one.
        clockAdvances = false;
    }

    // The game was put away once its own first save was stored and admitted.
    void expectParkedWithTheGamesFirstSave()
    {
        EXPECT_FALSE(player->loaded()) << player->message().toStdString();
        ASSERT_EQ(hub->admitted.size(), 1u) << "the save status says: " << player->saveStatus().toStdString();
        const auto stored = storedBattery();
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->image, hub->admitted.front().image);
        EXPECT_EQ(worldprofile::saveProfile().validate(stored->image.bytes()).generation, 1u)
            << "the game's own first save";
    }
};

TEST_F(PlayerLeavingOnWorldCartridge, ReturningToTheLibrarySavesThroughTheGamesMenuAndTheSaveIsAdmitted)
{
    std::vector<bool> shown;
    QObject::connect(
        player.get(), &PlayerModel::autosavingChanged, [&] { shown.push_back(player->autosaving()); });
    play();
    ASSERT_TRUE(hub->admitted.empty());

    runTask(player->returnToLibrary(), autosaveDeadline);

    EXPECT_TRUE(player->showingLibrary()) << player->message().toStdString();
    ASSERT_EQ(hub->admitted.size(), 1u) << "the save status says: " << player->saveStatus().toStdString();
    const auto image = worldprofile::saveProfile().validate(hub->admitted.front().image.bytes());
    EXPECT_EQ(image.generation, 1u) << "the game's own first save";
    const auto stored = storedBattery();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->image, hub->admitted.front().image);
    EXPECT_FALSE(player->saveExitNotice());
    EXPECT_EQ(shown, (std::vector<bool> { true, false }));
    EXPECT_FALSE(player->session().pendingBatterySave());
}

TEST_F(PlayerLeavingOnWorldCartridge, AHubThatRefusesTheSaveKeepsTheGameOpenAndSaysWhy)
{
    struct Case {
        const char* name;
        bool firstReplacementSaveMissing;
        QString message;
        bool statusSaysTheSame;
    };
    const QString reminder = QStringLiteral("Save your new game using the game’s SAVE menu before leaving.");
    play();
    for (const Case& test : {
             Case { "another save is unfinished", false,
                 "Return to the current game and let saving finish before switching games.", false },
             Case { "a replacement campaign has no save yet", true, reminder, true },
         }) {
        SCOPED_TRACE(test.name);
        hub->autosaveAllowed = false;
        hub->firstReplacementSaveMissing = test.firstReplacementSaveMissing;
        const QString statusBefore = player->saveStatus();

        runTask(player->returnToLibrary(), autosaveDeadline);

        EXPECT_FALSE(player->showingLibrary());
        EXPECT_TRUE(player->loaded());
        EXPECT_EQ(player->message(), test.message);
        EXPECT_EQ(player->saveStatus(), test.statusSaysTheSame ? test.message : statusBefore);
        EXPECT_FALSE(player->autosaving());
        EXPECT_TRUE(hub->admitted.empty());
    }
}

// Another save is still being written as the game is parked for another character or a journey (the hub lets
// no save before leaving start until it is): the park asks again once it is written, and leaves with the
// game's own save, stored and admitted.
TEST_F(PlayerLeavingOnWorldCartridge, ParkingWaitsForASaveStillBeingWrittenThenLeavesWithTheGamesSave)
{
    const QString unfinished
        = QStringLiteral("Return to the current game and let saving finish before switching games.");
    play();
    hub->autosaveAllowed = false;
    int refused = 0;
    const auto written = QObject::connect(player.get(), &PlayerModel::messageChanged, [&] {
        if (player->message() == unfinished && ++refused == 1)
            hub->autosaveAllowed = true;
    });

    runTask(player->parkForProfileSwitch(), autosaveDeadline);
    QObject::disconnect(written);

    EXPECT_EQ(refused, 1) << "the save before leaving was never held back";
    ASSERT_NO_FATAL_FAILURE(expectParkedWithTheGamesFirstSave());
}

// Just after the leaving save's run opened the game's start menu, saving is taken back, or the game is paused
// beneath the run (a page rising over it), which takes the run's reservation: the run gives the game back
// with the menu closed and the field free, so the park's next ask finds the game idle and leaves with the
// game's own save.
class PlayerLeavingInterrupted : public PlayerLeavingOnWorldCartridge,
                                 public ::testing::WithParamInterface<bool> { };

TEST_P(PlayerLeavingInterrupted, ASaveThatGaveUpInTheStartMenuClosesItAndTheParkLeavesWithTheGamesSave)
{
    play();
    // The run's first check after its first keys, Start: the menu is open.
    hub->interruptsAtCheck = 2;
    hub->interruptionPauses = GetParam();

    runTask(player->parkForProfileSwitch(), autosaveDeadline);

    EXPECT_FALSE(hub->interruptsAtCheck) << "the run was never interrupted";
    ASSERT_NO_FATAL_FAILURE(expectParkedWithTheGamesFirstSave());
}

INSTANTIATE_TEST_SUITE_P(SavingTakenBackOrGamePaused, PlayerLeavingInterrupted, ::testing::Bool());

// Saving was taken back while the leaving save prepared the game (the world session lapsed meanwhile): the
// game stays open saying the save did not finish, and once it is idle and may save again the notice goes.
TEST_F(PlayerLeavingOnWorldCartridge, ANoticeThatTheSaveDidNotFinishGoesOnceTheGameMaySaveAgain)
{
    const QString unfinished = QStringLiteral(
        "The save did not finish. Return to the game and try again before changing characters.");
    play();
    // Taken back as the leaving save begins, before its first check: taken back once it waits for the game
    // instead, it would say the game was not ready to save.
    const auto takeBack = QObject::connect(player.get(), &PlayerModel::autosavingChanged, [&] {
        if (player->autosaving())
            hub->autosaveAllowed = false;
    });
    runTask(player->returnToLibrary(), autosaveDeadline);
    QObject::disconnect(takeBack);
    ASSERT_FALSE(player->showingLibrary());
    ASSERT_EQ(player->message(), unfinished);
    ASSERT_EQ(player->saveExitNotice(), unfinished);

    hub->autosaveAllowed = true;
    runTask(player->setMenuPresented(false));
    player->resumeFromMenuAction();
    EXPECT_TRUE(tickUntil([&] { return player->message().isEmpty() && !player->saveExitNotice(); }))
        << player->message().toStdString();
    EXPECT_NE(player->saveStatus(), QStringLiteral("Your current progress is still open"));
}

// A committed trade the game refused to take holds it at the trade's save, which nothing may be saved over:
// the player leaves without a save, and the battery keeps that save.
TEST_F(PlayerLeavingOnWorldCartridge, AGameHeldByATradeItCouldNotTakeIsLeftWithoutASave)
{
    play();
    const auto before = storedBattery();
    ASSERT_TRUE(before);
    hub->autosaveAllowed = false;
    hub->undeliverableTrade = true;

    runTask(player->returnToLibrary(), autosaveDeadline);

    EXPECT_TRUE(player->showingLibrary()) << player->message().toStdString();
    EXPECT_TRUE(hub->admitted.empty());
    EXPECT_FALSE(player->session().pendingBatterySave());
    const auto after = storedBattery();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->image, before->image);
}

TEST_F(PlayerLeavingOnWorldCartridge, QuittingWhenTheGameCannotSaveSaysWhyAndStillQuitsWithTheBatteryKept)
{
    play();
    const auto before = storedBattery();
    ASSERT_TRUE(before);
    hub->autosaveAllowed = false;

    runTask(player->prepareToQuit(), autosaveDeadline);

    EXPECT_TRUE(player->readyToQuit());
    EXPECT_EQ(player->message(),
        QStringLiteral("Return to the current game and let saving finish before switching games."));
    const auto after = storedBattery();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->image, before->image);
}

} // namespace
} // namespace quorhost::testing
