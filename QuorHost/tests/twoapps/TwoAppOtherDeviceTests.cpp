// A trade accepted on one device whose app dies before the acceptance reaches the service, and accepted
// again by the same player on another device, where it completes: the first device, started again, ends
// its reservation once and plays, every time, its trade journal no longer growing. And a trade committed, or
// delivered too, on a device that is gone, data folder and all: another device of the player finishes it; a
// trade committed on one device and delivered on another that is gone is finished on the first.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include <csignal>
#include <filesystem>

namespace quorhost::twoapps {
namespace {

// A suite of its own, so that the test shards deal these long tests apart from the other two-player ones.
class TwoPlayersOtherDeviceTest : public TwoPlayersTest {
protected:
    // Both join, Ash offers his Pikachu for Misty's Charmander, and Misty's app dies, once she accepted, at
    // the journaled step `step`.
    void mistyAcceptsAndHerAppDiesAt(const QString& step)
    {
        auto& misty = players[1];
        misty.settings = diesAt(step);
        ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
        ASSERT_TRUE(misty.machine->chooseInMenu(QStringLiteral("accept")));
        ASSERT_TRUE(misty.machine->killedBySignal(SIGKILL))
            << "Misty's app did not die at " << step.toStdString() << "; "
            << misty.machine->errors().toStdString();
    }

    // Misty joins her character on a second device whose app runs with `settings`, her first device lost
    // with its data folder when `firstDeviceLost`; the first device, which the call hands back.
    std::unique_ptr<PlayerMachine> mistyJoinsOnASecondDevice(
        bool firstDeviceLost = false, const PlayerMachine::Settings& settings = {})
    {
        auto& misty = players[1];
        auto firstDevice = std::move(misty.machine);
        if (firstDeviceLost)
            std::filesystem::remove_all(firstDevice->dataFolder());
        misty.settings = settings;
        misty.machine = std::make_unique<PlayerMachine>(
            folder() / "misty-second-device", *service.profile(), misty.settings);
        startAgainAndJoin(misty, misty.settings);
        return firstDevice;
    }

    // The service holds the one trade, Misty's side delivered and not yet collected.
    void expectMistysSideDeliveredUncollected()
    {
        const auto ledger = service.ledger();
        ASSERT_TRUE(ledger);
        ASSERT_EQ(ledger->trades.size(), 1u);
        const auto& owed = ledger->trades.begin()->second["to"];
        ASSERT_EQ(owed["stage"], "delivered") << "the service holds the delivered trade";
        ASSERT_FALSE(owed.value("collected", false));
    }
};

// How many files the trade journal of the player's character holds.
std::size_t journalFiles(const PlayerMachine& player)
{
    const auto character = player.characterFolder();
    if (!character)
        return 0;
    std::size_t files = 0;
    std::error_code failed;
    for (const auto& entry :
        std::filesystem::recursive_directory_iterator(*character / "Tellurim" / "Trades", failed))
        files += entry.is_regular_file() ? 1 : 0;
    return files;
}

TEST_F(TwoPlayersOtherDeviceTest, AnAcceptanceAnsweredOnAnotherDeviceLeavesTheFirstDevicePlaying)
{
    auto& misty = players[1];
    ASSERT_NO_FATAL_FAILURE(mistyAcceptsAndHerAppDiesAt(QStringLiteral("actionPrepared accept")));

    // She joins her character on a second device, is offered the same request there and accepts it.
    auto firstDevice = mistyJoinsOnASecondDevice();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(menuTitled(*misty.machine, tradeRequestTitle)) << misty.machine->errors().toStdString();
    ASSERT_TRUE(misty.machine->chooseInMenu(QStringLiteral("accept")));
    ASSERT_NO_FATAL_FAILURE(expectPikachuAndCharmanderTraded());
    ASSERT_TRUE(waitFor([&] { return journalSettled(*misty.machine); }))
        << "the second device's trade journal keeps an open trade";
    misty.machine->kill();

    // The first device, started again three times, plays each time: the first start ends its reservation,
    // and no later one adds to its journal.
    misty.machine = std::move(firstDevice);
    std::optional<std::size_t> settledFiles;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE(start);
        ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(misty));
        ASSERT_TRUE(showsTheGame(*misty.machine)) << misty.machine->errors().toStdString();
        EXPECT_TRUE(waitFor([&] { return journalSettled(*misty.machine); }))
            << "the first device's trade journal keeps an open trade";
        const std::size_t files = journalFiles(*misty.machine);
        if (settledFiles)
            EXPECT_EQ(files, *settledFiles) << "the trade journal grew at a start";
        settledFiles = files;
    }
    // It plays the traded game the service holds, and the ledger holds the one trade, collected.
    namespace game = veskcore::worldcartridge;
    EXPECT_TRUE(savedAndAdmitted(*misty.machine, misty.id, { game::squirtle.species, game::pikachu.species },
        oneTradeCollected, "one trade collected"));
    const auto ledger = service.ledger();
    ASSERT_TRUE(ledger);
    ASSERT_EQ(ledger->requests.size(), 1u);
    EXPECT_EQ(ledger->requests.begin()->second["state"], "accepted");
}

// Misty's first device dies once her acceptance is journaled, before it reaches the service. On a second
// device she declines the request, and Ash asks her again there. The first device, started again, plays at
// once and offers her the new request.
TEST_F(TwoPlayersOtherDeviceTest, AnAcceptanceLostWithItsRequestLeavesTheNextRequestOfferedOnTheFirstDevice)
{
    auto& ash = players[0];
    auto& misty = players[1];
    ASSERT_NO_FATAL_FAILURE(mistyAcceptsAndHerAppDiesAt(QStringLiteral("actionPrepared accept")));

    auto firstDevice = mistyJoinsOnASecondDevice();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(menuTitled(*misty.machine, tradeRequestTitle)) << misty.machine->errors().toStdString();
    ASSERT_TRUE(misty.machine->chooseInMenu(QStringLiteral("decline")));
    EXPECT_TRUE(waitFor([&] { return !ash.machine->locate(QStringLiteral("pryl-menu")).has_value(); }))
        << "Ash's request screen stayed; " << ash.machine->errors().toStdString();

    // Her game there starts from the save her game made for the trade, where she stood facing south: she
    // turns west to face Ash again, and he asks her again.
    ASSERT_TRUE(toldStanding(misty.id, 11, 13, south)) << misty.machine->errors().toStdString();
    ASSERT_TRUE(misty.machine->hold(QStringLiteral("Left")));
    ASSERT_TRUE(toldStanding(misty.id, 11, 13, west)) << misty.machine->errors().toStdString();
    ASSERT_TRUE(meetWithA(*ash.machine, "meetingPresses"));
    ASSERT_NO_FATAL_FAILURE(offerPikachuForCharmander());
    misty.machine->kill();

    misty.machine = std::move(firstDevice);
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(misty));
    // The menu is drawn over the running game: it shows that the game started.
    ASSERT_TRUE(menuTitled(*misty.machine, tradeRequestTitle)) << misty.machine->errors().toStdString();
    EXPECT_TRUE(journalSettled(*misty.machine)) << "the lost acceptance's reservation stays open";
    const auto ledger = service.ledger();
    ASSERT_TRUE(ledger);
    EXPECT_TRUE(ledger->trades.empty());
    EXPECT_EQ(std::ranges::count_if(
                  ledger->requests, [](const auto& entry) { return entry.second["state"] == "open"; }),
        1);
}

// Misty accepts on her first device, which commits the trade and dies before delivering it; that device's
// data folder is lost with it. She joins her character on a second device, which never heard of the trade:
// it plays the traded game there, the trade delivered and collected once, as Ash's side is.
TEST_F(TwoPlayersOtherDeviceTest, ATradeCommittedOnADeviceThatIsGoneIsFinishedOnAnother)
{
    auto& misty = players[1];
    ASSERT_NO_FATAL_FAILURE(mistyAcceptsAndHerAppDiesAt(QStringLiteral("committed")));
    const auto ledger = service.ledger();
    ASSERT_TRUE(ledger);
    ASSERT_EQ(ledger->trades.size(), 1u) << "the service holds the committed trade";

    mistyJoinsOnASecondDevice(true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(showsTheGame(*misty.machine)) << misty.machine->errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectPikachuAndCharmanderTraded());
    EXPECT_TRUE(waitFor([&] { return journalSettled(*misty.machine); }))
        << "the second device's trade journal keeps an open trade";
}

// Misty accepts on her first device, which delivers the trade and dies before it confirms the delivery;
// that device's data folder is lost with it. Her second device, which never heard of the trade and gets
// only the delivered save from the service, plays the traded game, the trade collected once, as Ash's is.
TEST_F(TwoPlayersOtherDeviceTest, ATradeDeliveredOnADeviceThatIsGoneIsCollectedOnAnother)
{
    auto& misty = players[1];
    ASSERT_NO_FATAL_FAILURE(mistyAcceptsAndHerAppDiesAt(QStringLiteral("actionPrepared collect")));
    ASSERT_NO_FATAL_FAILURE(expectMistysSideDeliveredUncollected());

    mistyJoinsOnASecondDevice(true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(showsTheGame(*misty.machine)) << misty.machine->errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectPikachuAndCharmanderTraded());
    EXPECT_TRUE(waitFor([&] { return journalSettled(*misty.machine); }))
        << "the second device's trade journal keeps an open trade";
}

// Misty accepts on her first device, which commits the trade and dies before delivering it, its data folder
// kept. She joins her character on a second device, which delivers the trade and dies before it collects.
// The first device, started again, finishes the trade the second one delivered: it plays the traded game, the
// trade collected once, as Ash's side is, and its trade journal keeps no open trade.
TEST_F(TwoPlayersOtherDeviceTest, ATradeCommittedOnOneDeviceAndDeliveredOnAnotherIsFinishedOnTheFirst)
{
    auto& misty = players[1];
    ASSERT_NO_FATAL_FAILURE(mistyAcceptsAndHerAppDiesAt(QStringLiteral("committed")));

    auto firstDevice = mistyJoinsOnASecondDevice(false, diesAt(QStringLiteral("actionPrepared collect")));
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(misty.machine->killedBySignal(SIGKILL))
        << "Misty's second device did not die once it delivered the trade; "
        << misty.machine->errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectMistysSideDeliveredUncollected());

    misty.machine = std::move(firstDevice);
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(misty));
    ASSERT_TRUE(showsTheGame(*misty.machine)) << misty.machine->errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectPikachuAndCharmanderTraded());
    EXPECT_TRUE(waitFor([&] { return journalSettled(*misty.machine); }))
        << "the first device's trade journal keeps an open trade";
}

} // namespace
} // namespace quorhost::twoapps
