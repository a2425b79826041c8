// A trade accepted on one device whose app dies before the acceptance reaches the service, and accepted
// again by the same player on another device, where it completes: the first device, started again, ends
// its reservation once and plays, every time, its trade journal no longer growing. And a trade committed, or
// delivered too, on a device that is gone, data folder and all: another device of the player finishes it; a
// trade committed on one device and delivered on another that is gone is finished on the first.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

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

    // Ash's app dies at `step` of his game's second save (its first begins the new game's campaign), before
    // the service got it, his first two Pokémon switched (R) before it when `switchPartners`; the save his
    // first device holds then, which the call hands back.
    std::vector<std::uint8_t> ashSavesAndHisAppDiesAt(const QString& step, bool switchPartners = false)
    {
        auto& ash = players[0];
        ServiceAccounts accounts(*service.profile());
        ash.settings = diesAt(step);
        joinAlone(accounts, ash);
        auto& firstDevice = *ash.machine;
        EXPECT_TRUE(firstDevice.hold(QString::fromLatin1(ash.partnerKey)))
            << firstDevice.errors().toStdString();
        EXPECT_TRUE(saveInTheGame(firstDevice)) << firstDevice.errors().toStdString();
        if (switchPartners)
            switchTheFirstTwo(firstDevice);
        EXPECT_TRUE(answerTheSaveDialog(firstDevice)) << firstDevice.errors().toStdString();
        EXPECT_TRUE(firstDevice.killedBySignal(SIGKILL)) << "Ash's app did not die at " << step.toStdString()
                                                         << "; " << firstDevice.errors().toStdString();
        const auto kept = firstDevice.savedImage();
        EXPECT_TRUE(kept);
        const auto held = service.savedInCustody(ash.id, worldprofile::romSHA1());
        EXPECT_TRUE(held);
        if (held && kept)
            EXPECT_NE(held->image, *kept) << "the service got the save";
        return kept.value_or(std::vector<std::uint8_t> {});
    }

    // The player switches the first two Pokémon of his party (S).
    static void switchTheFirstTwo(PlayerMachine& machine)
    {
        namespace game = veskcore::worldcartridge;
        const auto second = machine.gameMemory(game::party + 100, 4);
        EXPECT_TRUE(machine.hold(QStringLiteral("S"))) << machine.errors().toStdString();
        EXPECT_TRUE(waitFor([&] { return machine.gameMemory(game::party, 4) == second; }))
            << "S switched nothing";
    }

    // Ash switches his first two Pokémon and saves; his app dies as the save replaces its battery file,
    // before the upload of it is journaled. The save his first device holds then.
    std::vector<std::uint8_t> ashSavesAndHisAppDiesAsTheBatteryIsSaved()
    {
        auto kept = ashSavesAndHisAppDiesAt(QStringLiteral("battery saved"), true);
        // Each step a journal writes is told on the app's standard error.
        const QString steps = players[0].machine->errors();
        EXPECT_TRUE(steps.contains(QStringLiteral("Journaling: battery saved"))) << steps.toStdString();
        EXPECT_FALSE(steps.contains(QStringLiteral("Journaling: upload prepared")))
            << "the save was journaled to be uploaded";
        return kept;
    }

    // On a second device Ash joins and saves: the service's save moves on from the one his first device's
    // save was made on. The other device's save, which the service then holds.
    std::vector<std::uint8_t> ashSavesOnASecondDevice()
    {
        auto& ash = players[0];
        auto first = std::move(ash.machine);
        ash.machine = std::make_unique<PlayerMachine>(folder() / "ash-second-device", *service.profile());
        auto& secondDevice = *ash.machine;
        EXPECT_FALSE(secondDevice.window().isEmpty()) << secondDevice.errors().toStdString();
        signIn(secondDevice, ash.login);
        EXPECT_TRUE(secondDevice.click(QStringLiteral("tile-") + QString::fromStdString(ash.id)));
        EXPECT_TRUE(secondDevice.click(QStringLiteral("join-game-profile")))
            << secondDevice.errors().toStdString();
        EXPECT_TRUE(showsTheGame(secondDevice)) << secondDevice.errors().toStdString();
        auto elsewhere = saveTheServiceHolds(secondDevice, ash.id);
        secondDevice.kill();
        ash.machine = std::move(first);
        return elsewhere;
    }

    // Ash's first device, started again, plays online on the other device's save `elsewhere`, and says, over
    // the game, where it kept its own save `kept`: a file in the character's folder holding it.
    void ashIsToldHisSaveWasSetAside(const std::vector<std::uint8_t>& kept,
        const std::vector<std::uint8_t>& elsewhere, const QString& screenshot)
    {
        auto& ash = players[0];
        ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(ash));
        // Looked for from the join on: the word can come and go before the game shows.
        const QString told
            = QStringLiteral("This character was saved on another device first, so your game goes on "
                             "from the server's save. This computer's save is kept as ");
        QString word;
        ASSERT_TRUE(draws(*ash.machine, QStringLiteral("trade-word"), [&](const QString& drawn) {
            word = drawn;
            return drawn.startsWith(told);
        })) << ash.machine->errors().toStdString();
        ash.machine->keepScreenshot(screenshot);
        ASSERT_TRUE(showsTheGame(*ash.machine)) << ash.machine->errors().toStdString();
        const std::filesystem::path file = word.mid(told.size()).chopped(1).toStdString();
        const auto character = ash.machine->characterFolder();
        ASSERT_TRUE(character);
        EXPECT_EQ(file.parent_path(), *character / "Tellurim" / "SetAsideSaves");
        std::ifstream setAside(file, std::ios::binary);
        EXPECT_EQ(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(setAside), {}), kept)
            << "the file keeps another save than the one the first device held";
        // Online on the other device's save, which the game holds: no badge, and the service's save
        // unchanged.
        EXPECT_TRUE(waitFor([&] { return !ash.machine->locate(QStringLiteral("game-connection-status")); }))
            << ash.machine->errors().toStdString();
        EXPECT_EQ(ash.machine->savedImage(), elsewhere);
        EXPECT_EQ(service.savedInCustody(ash.id, worldprofile::romSHA1())->image, elsewhere);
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

// Ash's app dies once a save of his game is journaled to be uploaded, before the service got it, and he
// then plays and saves his character on another device. His first device, started again, cannot send that
// save on the service's save: it plays online on the other device's save, and says where it kept its own.
TEST_F(TwoPlayersOtherDeviceTest, AKeptUploadAnotherDeviceOvertookIsSetAsideAndTheCharacterPlaysOnline)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    const auto kept = ashSavesAndHisAppDiesAt(QStringLiteral("upload prepared"));
    ASSERT_FALSE(HasFailure());
    const auto elsewhere = ashSavesOnASecondDevice();
    ASSERT_FALSE(HasFailure());
    ashIsToldHisSaveWasSetAside(kept, elsewhere, QStringLiteral("kept-save-told"));
}

// Ash switches his first two Pokémon and saves; his app dies as the save replaces its battery file, before
// the upload of it is journaled, and he then plays and saves his character on another device. His first
// device, started again, holds a save the service's does not: it sets it aside and says where, and plays
// online on the other device's save.
TEST_F(TwoPlayersOtherDeviceTest,
    ASaveNeverJournaledThatAnotherDeviceOvertookIsSetAsideAndTheCharacterPlaysOnline)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    const auto kept = ashSavesAndHisAppDiesAsTheBatteryIsSaved();
    ASSERT_FALSE(HasFailure());
    const auto elsewhere = ashSavesOnASecondDevice();
    ASSERT_FALSE(HasFailure());
    ASSERT_NE(kept, elsewhere)
        << "the other device's save holds the partners as the first device switched them";
    ashIsToldHisSaveWasSetAside(kept, elsewhere, QStringLiteral("unjournaled-save-told"));
}

// Ash's app dies as his save replaces its battery file, before the upload of it is journaled, and no other
// device saves his character. His first device, started again, holds the player's progress on the service's
// save: it sends it and plays online from it, and sets nothing aside.
TEST_F(TwoPlayersOtherDeviceTest, ASaveNeverJournaledThatNoOtherDeviceOvertookIsSentAndTheCharacterPlaysOnIt)
{
    auto& ash = players[0];
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    const auto kept = ashSavesAndHisAppDiesAsTheBatteryIsSaved();
    ASSERT_FALSE(HasFailure());

    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(ash));
    // Watched from the join on, as a word over the game shows for some seconds only.
    bool toldSetAside = false;
    EXPECT_TRUE(waitFor([&] {
        toldSetAside = toldSetAside
            || std::ranges::any_of(
                ash.machine->drawnTexts(QStringLiteral("trade-word")).value_or(QStringList {}),
                [](const QString& word) { return word.contains(QStringLiteral("save is kept as")); });
        const auto custody = service.savedInCustody(ash.id, worldprofile::romSHA1());
        return custody && custody->image == kept
            && !ash.machine->locate(QStringLiteral("game-connection-status"));
    })) << "the service does not hold the save the first device held, or the game is not online; "
        << ash.machine->errors().toStdString();
    ASSERT_TRUE(showsTheGame(*ash.machine)) << ash.machine->errors().toStdString();
    ash.machine->keepScreenshot(QStringLiteral("unsent-save-played"));
    EXPECT_FALSE(toldSetAside) << "the player was told his progress was set aside";
    EXPECT_EQ(ash.machine->savedImage(), kept);
    const auto character = ash.machine->characterFolder();
    ASSERT_TRUE(character);
    const std::filesystem::path setAside = *character / "Tellurim" / "SetAsideSaves";
    EXPECT_TRUE(!std::filesystem::exists(setAside) || std::filesystem::is_empty(setAside))
        << "a save was set aside";
}

// Ash's app stands still once his game's second save is journaled to be uploaded, and the service ends his
// world session meanwhile, so that the upload, sent once his app goes on, never reaches his saves. He plays
// on offline, switches his first two Pokémon and saves, and chooses Reconnect Server in the game menu: the
// offline save is sent and played on, nothing set aside, nothing told of another device.
TEST_F(TwoPlayersOtherDeviceTest, AnOfflineSaveAfterAnUploadCutOffIsSentAndPlayedOnOnReconnecting)
{
    auto& ash = players[0];
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ash.settings = { { QString::fromLatin1(worldtestbuild::stallAtJournaledStepVariable),
        QStringLiteral("upload prepared") } };
    ASSERT_NO_FATAL_FAILURE(joinAlone(accounts, ash));
    auto& machine = *ash.machine;
    ASSERT_TRUE(machine.hold(QString::fromLatin1(ash.partnerKey))) << machine.errors().toStdString();
    ASSERT_TRUE(saveInTheGame(machine)) << machine.errors().toStdString();
    ASSERT_TRUE(answerTheSaveDialog(machine)) << machine.errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return stopped(machine); }))
        << "the app did not stand still at its upload; " << machine.errors().toStdString();
    const auto before = service.savedInCustody(ash.id, worldprofile::romSHA1());
    ASSERT_TRUE(before);
    ASSERT_TRUE(service.endJoinCredentials()) << service.errors().toStdString();
    ASSERT_EQ(::kill(static_cast<pid_t>(machine.processId()), SIGCONT), 0);
    ASSERT_TRUE(waitFor([&] { return machine.locate(QStringLiteral("game-connection-status")).has_value(); }))
        << "the game did not go offline; " << machine.errors().toStdString();

    // The game holds for its save to be synchronized; the player plays on from the game menu.
    ASSERT_TRUE(machine.click(QStringLiteral("game-menu")));
    ASSERT_TRUE(machine.click(QStringLiteral("menu-return-to-game"))) << machine.errors().toStdString();
    ASSERT_NO_FATAL_FAILURE(switchTheFirstTwo(machine));
    ASSERT_TRUE(saveInTheGame(machine)) << machine.errors().toStdString();
    const auto offline = machine.savedImage();
    ASSERT_TRUE(offline);
    EXPECT_EQ(service.savedInCustody(ash.id, worldprofile::romSHA1())->image, before->image)
        << "the service got a save while the game was offline";

    ASSERT_TRUE(machine.click(QStringLiteral("game-menu")));
    ASSERT_TRUE(machine.click(QStringLiteral("menu-reconnect"))) << machine.errors().toStdString();
    // Watched from the reconnection on, as a word over the game shows for some seconds only.
    bool toldSetAside = false;
    EXPECT_TRUE(waitFor([&] {
        toldSetAside = toldSetAside
            || std::ranges::any_of(machine.drawnTexts(QStringLiteral("trade-word")).value_or(QStringList {}),
                [](const QString& word) { return word.contains(QStringLiteral("kept as")); });
        const auto custody = service.savedInCustody(ash.id, worldprofile::romSHA1());
        return custody && custody->image == *offline
            && !machine.locate(QStringLiteral("game-connection-status"));
    })) << "the service does not hold the offline save, or the game is not online; "
        << machine.errors().toStdString();
    machine.keepScreenshot(QStringLiteral("offline-save-sent"));
    EXPECT_FALSE(toldSetAside) << "the player was told a save was set aside";
    EXPECT_EQ(machine.savedImage(), offline) << "the game plays on another save";
    const auto character = machine.characterFolder();
    ASSERT_TRUE(character);
    const std::filesystem::path setAside = *character / "Tellurim" / "SetAsideSaves";
    EXPECT_TRUE(!std::filesystem::exists(setAside) || std::filesystem::is_empty(setAside))
        << "a save was set aside";
}

} // namespace
} // namespace quorhost::twoapps
