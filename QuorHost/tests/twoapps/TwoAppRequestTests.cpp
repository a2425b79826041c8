// A trade request that is never answered strands neither player: the receiver who leaves its menu plays on
// in the very game, walking and saving, and answers it later from the line over the game; her game saves by
// itself and she may leave it while the request stays open; one whose app dies while it is open, or who
// joins on another device, is offered it again; a requester whose app starts again withdraws it, which both
// are told (she that it ended while he was away), as does one whose trade journal was lost; a request
// accepted while its requester's app is gone is told to the one who stayed as it happens and to the requester
// once he is back; a request left alone expires, which both menus say; and a requester whose app dies or
// hangs before his request went out keeps the other player's game waiting only for seconds.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include "QuorHost/tests/worldapp/JournaledStepKill.hpp"

#include "PrylSaveCoordinator/request/TradeRequestError.hpp"

#include <csignal>
#include <filesystem>
#include <string>

namespace quorhost::twoapps {
namespace {

namespace game = veskcore::worldcartridge;

// Whether the fake's ledger traded nothing and holds no open request.
bool settledUntraded(const fakeservice::FakeLedgerState& ledger)
{
    return ledger.trades.empty() && !ledger.requests.empty()
        && std::ranges::none_of(
            ledger.requests, [](const auto& entry) { return entry.second["state"] == "open"; });
}

class TwoPlayersRequestTest : public TwoPlayersTest {
protected:
    // The line over the game that offers the request the player left.
    inline static const QString leftRequestLine = QStringLiteral("left-trade-request");

    TwoPlayersRequestTest() = default;
    explicit TwoPlayersRequestTest(const QStringList& serviceOptions)
        : TwoPlayersTest(serviceOptions)
    {
    }

    // Both players back in their games, no menu over them, each game's save the one the service admitted,
    // with the party each started with, and the ledger settled without a trade.
    void expectBothPlayOnUntraded()
    {
        for (const auto& kept : { Holding { players[0], { game::pikachu.species, game::bulbasaur.species } },
                 Holding { players[1], { game::squirtle.species, game::charmander.species } } }) {
            SCOPED_TRACE(kept.player.login);
            auto& machine = *kept.player.machine;
            EXPECT_TRUE(waitFor([&] { return !machine.locate(QStringLiteral("pryl-menu")).has_value(); }))
                << machine.errors().toStdString();
            EXPECT_TRUE(showsTheGame(machine));
            EXPECT_TRUE(savedAndAdmitted(
                machine, kept.player.id, kept.party, settledUntraded, "no trade and no open request"));
        }
    }

    // Misty leaves Ash's request with EXIT: the menu goes and a line over her game offers the request.
    void leaveTheRequest(PlayerMachine& machine)
    {
        ASSERT_TRUE(machine.chooseInMenu(QStringLiteral("exit")));
        ASSERT_TRUE(waitFor([&] { return !machine.locate(QStringLiteral("pryl-menu")).has_value(); }));
        const auto offered = QString::fromStdString(players[0].username)
            + QStringLiteral(" wants to trade. Click here to answer.");
        if (!waitFor([&] {
                const auto line = machine.drawnTexts(leftRequestLine);
                return line && line->contains(offered);
            })) {
            machine.keepScreenshot(QStringLiteral("no-left-request-line"));
            FAIL() << "the game shows no line offering the request; " << machine.errors().toStdString();
        }
    }

    // She answers the request she left from the line over her game: its menu opens again.
    static void answerFromTheLine(PlayerMachine& machine)
    {
        ASSERT_TRUE(machine.click(leftRequestLine)) << machine.errors().toStdString();
        ASSERT_TRUE(menuTitled(machine, tradeRequestTitle)) << machine.errors().toStdString();
    }

    // A request's menu that offers DECLINE with ACCEPT TRADE greyed.
    static bool offersTheDeclineAlone(const PlayerMachine::Menu& menu)
    {
        const auto row = [&](const char* id) {
            return std::ranges::find(menu.rows, QString::fromLatin1(id), &PlayerMachine::Menu::Row::id);
        };
        return row("accept") != menu.rows.end() && !row("accept")->enabled
            && row("decline") != menu.rows.end() && row("decline")->enabled;
    }

    // She chooses Menu → Select Character, which leads to the lobby and her character's tile.
    static QString characterTile(const Player& player)
    {
        return QStringLiteral("tile-") + QString::fromStdString(player.id);
    }
    static void selectCharacter(Player& player)
    {
        auto& machine = *player.machine;
        ASSERT_TRUE(machine.click(QStringLiteral("game-menu"))) << machine.errors().toStdString();
        ASSERT_TRUE(machine.click(QStringLiteral("menu-leave-game"))) << machine.errors().toStdString();
        if (!waitFor([&] { return machine.locate(characterTile(player)).has_value(); })) {
            machine.keepScreenshot(QStringLiteral("not-left"));
            FAIL() << "Select Character did not lead to the lobby; " << machine.errors().toStdString();
        }
    }

    // Misty saves in her game past the save the request was made on; the game's save counter moves on (the
    // trading screen may have saved the game too, to read her party) and the service admits the save, the
    // request still open and nothing traded.
    void saveAndHaveItAdmitted(Player& misty)
    {
        auto& machine = *misty.machine;
        const auto counter = machine.gameMemory(game::saveCounter, 4);
        ASSERT_TRUE(counter);
        ASSERT_TRUE(saveInTheGame(machine)) << machine.errors().toStdString();
        ASSERT_TRUE(waitFor([&] { return machine.gameMemory(game::saveCounter, 4) > *counter; }));
        ASSERT_TRUE(savedAndAdmitted(
            machine, misty.id, { game::squirtle.species, game::charmander.species },
            [](const auto& ledger) { return ledger.trades.empty(); }, "no trade"));
    }
};

TEST_F(TwoPlayersRequestTest, AnUnansweredRequestIsOfferedAgainUntilTheRequesterWithoutItsJournalWithdrawsIt)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    auto& ash = players[0];
    auto& misty = players[1];

    // Misty leaves the request with EXIT and answers it again from the line over her game.
    ASSERT_NO_FATAL_FAILURE(leaveTheRequest(*misty.machine));
    ASSERT_NO_FATAL_FAILURE(answerFromTheLine(*misty.machine));

    // Her app dies while the request is open; started again, it joins and offers the request again. The
    // menu is drawn in the running game, over its dimmed picture, and may come before the picture is seen
    // bare: it is what shows that the game started.
    misty.machine->kill();
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(misty));
    ASSERT_TRUE(menuTitled(*misty.machine, tradeRequestTitle)) << misty.machine->errors().toStdString();

    // She joins her character on a second device while the request is still open: it is offered there too.
    misty.machine = std::make_unique<PlayerMachine>(
        folder() / "misty-second-device", *service.profile(), misty.settings);
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(misty));
    ASSERT_TRUE(menuTitled(*misty.machine, tradeRequestTitle)) << misty.machine->errors().toStdString();

    // Ash's app dies and his trade journal is lost: started again, it withdraws the request it holds no
    // history of, and Misty's menu goes with it.
    const auto character = ash.machine->characterFolder();
    ASSERT_TRUE(character);
    ash.machine->kill();
    std::filesystem::remove_all(*character / "Tellurim" / "Trades");
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(ash));
    expectBothPlayOnUntraded();
}

// Where the player stands in the game, as the game keeps it (tiles, offset by 7), read from its memory.
struct Standing {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool operator==(const Standing&) const = default;
};
std::optional<Standing> standingInTheGame(PlayerMachine& player)
{
    const auto object = player.gameMemory(game::playerAvatar + 5, 1);
    if (!object)
        return std::nullopt;
    const std::uint32_t record = game::objectEvents + 36 * *object;
    const auto x = player.gameMemory(record + 16, 2);
    const auto y = player.gameMemory(record + 18, 2);
    if (!x || !y)
        return std::nullopt;
    return Standing { static_cast<std::int16_t>(*x), static_cast<std::int16_t>(*y) };
}

// Whether the player's menu over the game closes by itself, in time; what it shows when it stays.
::testing::AssertionResult menuCloses(PlayerMachine& player)
{
    if (waitFor([&] { return !player.locate(QStringLiteral("pryl-menu")).has_value(); }))
        return ::testing::AssertionSuccess();
    const auto menu = player.menu();
    return ::testing::AssertionFailure()
        << "the menu stays: "
        << (menu ? menu->title + QStringLiteral(": ") + menu->info.join(QStringLiteral(" / ")) : QString())
               .toStdString()
        << "; " << player.errors().toStdString();
}

// The game's own frame counter, which a game started anew counts from zero again.
std::optional<std::uint32_t> gameFrames(PlayerMachine& player)
{
    return player.gameMemory(game::main + 0x24, 4);
}

TEST_F(TwoPlayersRequestTest, ARequestLeftWithExitLeavesTheGamePlayingOnAndIsDeclinedAfterAnInGameSave)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    auto& misty = players[1];
    auto& machine = *misty.machine;
    const auto framesAtTheRequest = gameFrames(machine);
    ASSERT_TRUE(framesAtTheRequest);
    // The game session goes on: its frame counter only ever grows.
    std::uint32_t framesSeen = *framesAtTheRequest;
    const auto stillTheSameGame = [&] {
        const auto frames = gameFrames(machine);
        if (!frames || *frames < framesSeen)
            return false;
        framesSeen = *frames;
        return true;
    };

    ASSERT_NO_FATAL_FAILURE(leaveTheRequest(machine));

    // She walks north; the game keeps every step.
    const auto start = standingInTheGame(machine);
    ASSERT_TRUE(start);
    for (const auto* key : { "Up", "Up", "Up" })
        ASSERT_TRUE(machine.hold(QString::fromLatin1(key))) << machine.errors().toStdString();
    ASSERT_TRUE(waitFor([&] {
        const auto now = standingInTheGame(machine);
        return now && now->x == start->x && now->y < start->y;
    })) << "she did not walk";
    const auto walked = standingInTheGame(machine);
    ASSERT_TRUE(walked);
    ASSERT_TRUE(stillTheSameGame());

    // She saves in the game: the save completes, and the service admits it.
    const auto counter = machine.gameMemory(game::saveCounter, 4);
    ASSERT_TRUE(counter);
    ASSERT_NO_FATAL_FAILURE(saveAndHaveItAdmitted(misty));
    EXPECT_EQ(machine.gameMemory(game::saveCounter, 4), *counter + 1);

    // The request was never pushed on her again, her game never started anew, and she stands where she
    // walked; the world was told so.
    EXPECT_FALSE(machine.locate(QStringLiteral("pryl-menu")).has_value());
    EXPECT_TRUE(stillTheSameGame());
    EXPECT_EQ(standingInTheGame(machine), walked);
    EXPECT_TRUE(toldStanding(misty.id, static_cast<int>(walked->x), static_cast<int>(walked->y), north));

    // The line still offers the request; she declines it, past the save it was made on.
    ASSERT_NO_FATAL_FAILURE(answerFromTheLine(machine));
    ASSERT_TRUE(machine.chooseInMenu(QStringLiteral("decline"))) << machine.errors().toStdString();
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        EXPECT_TRUE(menuCloses(*player.machine));
    }
    EXPECT_TRUE(stillTheSameGame());
    EXPECT_EQ(standingInTheGame(machine), walked);
    EXPECT_EQ(machine.gameMemory(game::saveCounter, 4), *counter + 1);

    // Ash's request screen closes with it; both play on, the ledger settled without a trade.
    expectBothPlayOnUntraded();
    EXPECT_FALSE(machine.locate(leftRequestLine).has_value()) << "the ended request leaves no line";
}

// A request its requester withdraws after the receiver saved past it ends on her screen, which shows it.
TEST_F(TwoPlayersRequestTest, ARequestWithdrawnAfterTheReceiverSavedInTheGameEndsOnHerScreen)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    auto& ash = *players[0].machine;
    auto& misty = *players[1].machine;
    ASSERT_NO_FATAL_FAILURE(leaveTheRequest(misty));
    ASSERT_NO_FATAL_FAILURE(saveAndHaveItAdmitted(players[1]));
    ASSERT_NO_FATAL_FAILURE(answerFromTheLine(misty));

    ASSERT_TRUE(ash.chooseInMenu(QStringLiteral("cancel"))) << ash.errors().toStdString();
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        EXPECT_TRUE(menuCloses(*player.machine));
    }
    expectBothPlayOnUntraded();
    EXPECT_FALSE(misty.locate(leftRequestLine).has_value()) << "the ended request leaves no line";
}

// Whether the fake's ledger traded nothing and still holds one open request.
bool openUntraded(const fakeservice::FakeLedgerState& ledger)
{
    return ledger.trades.empty() && std::ranges::count_if(ledger.requests, [](const auto& entry) {
        return entry.second["state"] == "open";
    }) == 1;
}

// A request left with EXIT holds nothing of the receiver's game: she leaves it with Select Character, and the
// game saves itself on the way out, through its own menu, the request still open. Joining again, she is
// offered it once more, now only to decline: her save moved past the one it was made on.
TEST_F(TwoPlayersRequestTest, ARequestLeftWithExitLetsTheGameSaveByItselfAndThePlayerLeave)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    auto& misty = players[1];
    auto& machine = *misty.machine;
    ASSERT_NO_FATAL_FAILURE(leaveTheRequest(machine));
    const auto counter = machine.gameMemory(game::saveCounter, 4);
    ASSERT_TRUE(counter);
    const auto before = machine.batterySave();

    ASSERT_NO_FATAL_FAILURE(selectCharacter(misty));
    const auto tile = characterTile(misty);
    EXPECT_NE(machine.batterySave(), before) << "the game saved before it was left";
    EXPECT_TRUE(savedAndAdmitted(machine, misty.id, { game::squirtle.species, game::charmander.species },
        openUntraded, "the request still open"));
    // Ash's request card says whether his game saw her gone, then back: only a decline made after he saw her
    // back can be told from the one a game that was away makes as it starts, so she declines only then.
    auto& ash = *players[0].machine;
    const QString waitsForHer = QStringLiteral(
        "%1 left. Your request waits for %1 to return until it expires, or until you cancel it.")
                                    .arg(QString::fromStdString(misty.username));
    const auto cardSaysSheLeft = [&](bool left) {
        return menuShows(
            ash, [&](const PlayerMachine::Menu& menu) { return menu.info.contains(waitsForHer) == left; },
            left ? "that she left" : "that she is back");
    };
    ASSERT_TRUE(cardSaysSheLeft(true));

    ASSERT_TRUE(machine.click(tile)) << machine.errors().toStdString();
    ASSERT_TRUE(machine.click(QStringLiteral("join-game-profile"))) << machine.errors().toStdString();
    ASSERT_TRUE(menuTitled(machine, tradeRequestTitle)) << machine.errors().toStdString();
    ASSERT_TRUE(menuShows(machine, offersTheDeclineAlone, "the decline alone"));
    ASSERT_TRUE(cardSaysSheLeft(false));
    ASSERT_TRUE(machine.chooseInMenu(QStringLiteral("decline"))) << machine.errors().toStdString();
    ASSERT_TRUE(draws(*players[0].machine, QStringLiteral("trade-word"), [&](const QString& text) {
        return text
            == QString::fromStdString(misty.username) + QStringLiteral(" declined the trade request.");
    }));
    expectBothPlayOnUntraded();
    EXPECT_GT(machine.gameMemory(game::saveCounter, 4), counter);
}

// Misty leaves Ash's request with EXIT and plays on: R switches her first two Pokémon, unsaved. She answers
// from the line over her game and accepts: the check before the accept finds her game changed since the
// request's save, so nothing is committed that could not land, and the request is drawn again saying why,
// ACCEPT greyed; she declines, both menus go, her game keeps what she played, and Select Character leaves
// with the game saving it.
TEST_F(TwoPlayersRequestTest, ARequestWhoseReceiverPlayedOnIsRefusedWithWordsAndHerPlayStays)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    auto& misty = players[1];
    auto& machine = *misty.machine;
    ASSERT_NO_FATAL_FAILURE(leaveTheRequest(machine));
    const auto first = machine.gameMemory(game::party, 4);
    const auto second = machine.gameMemory(game::party + 100, 4);
    ASSERT_TRUE(first && second && *first != *second);
    ASSERT_TRUE(machine.hold(QStringLiteral("S"))) << machine.errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return machine.gameMemory(game::party, 4) == second; }))
        << "R switched nothing";

    ASSERT_NO_FATAL_FAILURE(answerFromTheLine(machine));
    ASSERT_TRUE(machine.chooseInMenu(QStringLiteral("accept"))) << machine.errors().toStdString();
    const QString why = QString::fromUtf8(prylsavecoordinator::TradeRequestError::text(
        prylsavecoordinator::TradeRequestError::Case::playedOnSinceSave));
    const auto shown = menuShows(
        machine,
        [&](const PlayerMachine::Menu& menu) {
            return menu.info.join(QStringLiteral("\n")).contains(why) && offersTheDeclineAlone(menu);
        },
        "why ACCEPT cannot go on, with the decline");
    machine.keepScreenshot(QStringLiteral("played-on-request"));
    ASSERT_TRUE(shown) << machine.errors().toStdString();
    ASSERT_TRUE(machine.chooseInMenu(QStringLiteral("decline"))) << machine.errors().toStdString();
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        EXPECT_TRUE(menuCloses(*player.machine));
    }
    const auto ledger = service.ledger();
    ASSERT_TRUE(ledger);
    EXPECT_TRUE(ledger->trades.empty()) << "nothing was committed";
    EXPECT_EQ(machine.gameMemory(game::party, 4), second) << "what she played stays";

    ASSERT_NO_FATAL_FAILURE(selectCharacter(misty));
    EXPECT_TRUE(savedAndAdmitted(machine, misty.id, { game::charmander.species, game::squirtle.species },
        settledUntraded, "no trade and no open request"));
}

// Ash's app dies once his choice was checked and reserved, before his request went out: Misty's game, saved
// for the trade and waiting for his request, is given back within seconds, and she reads why.
TEST_F(TwoPlayersRequestTest, ARequesterKilledBeforeHisRequestWentOutKeepsTheOtherGameOnlyForSeconds)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    auto& ash = players[0];
    auto& misty = players[1];
    ash.settings = { { QString::fromLatin1(worldtestbuild::killAtJournaledStepVariable),
        QStringLiteral("reserved") } };
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    ASSERT_NO_FATAL_FAILURE(offerTrade(QStringLiteral("PIKACHU"), QStringLiteral("CHARMANDER")));
    ASSERT_TRUE(ash.machine->killedBySignal(SIGKILL)) << ash.machine->errors().toStdString();

    // The receiver's game held for the trade is hers again within seconds, long before the two minutes after
    // which the preparation would lapse.
    auto& machine = *misty.machine;
    ASSERT_TRUE(waitFor(
        [&] { return !machine.locate(QStringLiteral("pryl-menu")).has_value(); }, std::chrono::seconds(30)))
        << "her menu stays: "
        << machine.menu().value_or(PlayerMachine::Menu {}).info.join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(draws(machine, QStringLiteral("trade-word"), [&](const QString& text) {
        return text
            == QString::fromStdString(ash.username) + QStringLiteral(" left before the trade could start.");
    }));
    // She turns north and walks: the game keeps her step.
    const auto start = standingInTheGame(machine);
    ASSERT_TRUE(start);
    const auto walked = [&] {
        const auto now = standingInTheGame(machine);
        return now && now->y < start->y;
    };
    for (int press = 0; press < 3 && !walked(); ++press)
        ASSERT_TRUE(machine.hold(QStringLiteral("Up"))) << machine.errors().toStdString();
    EXPECT_TRUE(waitFor(walked)) << "she does not play on";
    const auto ledger = service.ledger();
    ASSERT_TRUE(ledger);
    EXPECT_TRUE(ledger->requests.empty()) << "no request went out";
    EXPECT_TRUE(std::ranges::none_of(ledger->preparations, [](const auto& entry) {
        return entry.second["state"] == "preparing" || entry.second["state"] == "ready";
    })) << "the preparation is over";
}

// Ash's app dies while Misty has left his request open, and starts again: its start withdraws the request it
// finds open, which he is told; she is told over her game that his request ended while he was away, not that
// he withdrew it, for he did nothing; each once, and her line goes with it.
TEST_F(TwoPlayersRequestTest, ARequestWithdrawnAsTheRequesterStartsAgainIsToldToBoth)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    auto& ash = players[0];
    auto& misty = players[1];
    ASSERT_NO_FATAL_FAILURE(leaveTheRequest(*misty.machine));

    const auto ashName = QString::fromStdString(ash.username);
    const QString ashWord = QStringLiteral("Your trade request to ") + QString::fromStdString(misty.username)
        + QStringLiteral(" was withdrawn as your game started again.");
    const QString mistyWord = ashName + QStringLiteral("\u2019s trade request ended while ") + ashName
        + QStringLiteral(" was away, so nothing was traded.");
    WordAppearances ashWords(*ash.machine);
    WordAppearances mistyWords(*misty.machine);
    ash.machine->kill();
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(ash));
    // Each told once, and nobody of a withdrawal.
    expectEachToldOnce(ashWords, ashWord, mistyWords, mistyWord, toldWithdrawn);
    EXPECT_FALSE(misty.machine->locate(leftRequestLine).has_value()) << "the ended request leaves no line";
    expectBothPlayOnUntraded();
}

// Ash's app dies while Misty's menu shows his request: her menu says at once that he left and that the trade
// reaches him when he returns, and she accepts it. Started again, his game holds her Charmander and he reads
// what was traded while he was away; started once more, he is not told again.
TEST_F(TwoPlayersRequestTest, ARequestAcceptedWhileTheRequesterIsGoneIsToldToBothAndToHimOnce)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    auto& ash = players[0];
    auto& misty = *players[1].machine;
    const auto ashName = QString::fromStdString(ash.username);
    const auto toldAway = toldWhileAway(players[1].username, "PIKACHU", "CHARMANDER");

    ash.machine->kill();
    ASSERT_TRUE(menuSays(misty,
        ashName + QStringLiteral(" left. If you accept, the trade reaches ") + ashName
            + QStringLiteral(" when they return.")))
        << misty.errors().toStdString();
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept"))) << misty.errors().toStdString();
    ASSERT_TRUE(menuSays(misty, QStringLiteral("Trade complete."))) << misty.errors().toStdString();
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("exit")));

    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(ash));
    EXPECT_TRUE(draws(*ash.machine, QStringLiteral("trade-word"), toldAway));
    EXPECT_TRUE(readOverTheGame(*ash.machine, toldAway)) << ash.machine->errors().toStdString();
    expectPikachuAndCharmanderTraded();
    ASSERT_TRUE(journalSettled(*ash.machine)) << "nothing is left to deliver";

    // Started once more, nothing is left to deliver and his game tells nothing. (That the word is told once
    // only, however many rounds of the trade monitor follow, the meeting tests show.)
    expectNothingToldAtOneMoreStart({ &ash });
    EXPECT_TRUE(journalSettled(*ash.machine));
}

// Ash's app hangs once his choice was checked and reserved, before his request went out, and stays in the
// world: Misty's game, saved for the trade and waiting for his request, is hers again within seconds, and
// she reads what happened and what she can do.
TEST_F(TwoPlayersRequestTest, ARequesterWhoseAppHangsBeforeHisRequestWentOutKeepsTheOtherGameOnlyForSeconds)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    auto& ash = players[0];
    auto& misty = players[1];
    ash.settings = { { QString::fromLatin1(worldtestbuild::stallAtJournaledStepVariable),
        QStringLiteral("reserved") } };
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    ASSERT_NO_FATAL_FAILURE(walkUpAndMeet());
    ASSERT_NO_FATAL_FAILURE(offerTrade(QStringLiteral("PIKACHU"), QStringLiteral("CHARMANDER")));
    ASSERT_TRUE(waitFor([&] { return stopped(*ash.machine); })) << ash.machine->errors().toStdString();

    // Long before the two minutes after which the preparation would lapse.
    auto& machine = *misty.machine;
    ASSERT_TRUE(waitFor(
        [&] { return !machine.locate(QStringLiteral("pryl-menu")).has_value(); }, std::chrono::seconds(60)))
        << "her menu stays: "
        << machine.menu().value_or(PlayerMachine::Menu {}).info.join(QStringLiteral(" / ")).toStdString();
    const auto name = QString::fromStdString(ash.username);
    EXPECT_TRUE(draws(machine, QStringLiteral("trade-word"), [&](const QString& text) {
        return text
            == name + QStringLiteral("\u2019s trade request did not come in time. Ask ") + name
            + QStringLiteral(" to try again.");
    }));
    EXPECT_TRUE(stopped(*ash.machine)) << "his app still hangs, in the world";
    const auto start = standingInTheGame(machine);
    ASSERT_TRUE(start);
    const auto walked = [&] {
        const auto now = standingInTheGame(machine);
        return now && now->y < start->y;
    };
    for (int press = 0; press < 3 && !walked(); ++press)
        ASSERT_TRUE(machine.hold(QStringLiteral("Up"))) << machine.errors().toStdString();
    EXPECT_TRUE(waitFor(walked)) << "she does not play on";
    const auto ledger = service.ledger();
    ASSERT_TRUE(ledger);
    EXPECT_TRUE(ledger->requests.empty()) << "no request went out";
    EXPECT_TRUE(std::ranges::none_of(ledger->preparations, [](const auto& entry) {
        return entry.second["state"] == "preparing" || entry.second["state"] == "ready";
    })) << "the preparation is over";
    ash.machine->kill();
}

// A request stays open for a short while here, so that it expires while both menus show it.
class TwoPlayersExpiringRequestTest : public TwoPlayersRequestTest {
protected:
    TwoPlayersExpiringRequestTest()
        : TwoPlayersRequestTest({ QStringLiteral("--request-seconds"), QStringLiteral("30") })
    {
    }
};

TEST_F(TwoPlayersExpiringRequestTest, ARequestLeftAloneExpiresAndBothMenusSaySo)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        ASSERT_TRUE(menuSays(*player.machine, QStringLiteral("The trade request expired.")))
            << player.machine->errors().toStdString();
        ASSERT_TRUE(player.machine->chooseInMenu(QStringLiteral("exit")));
    }
    expectBothPlayOnUntraded();
}

} // namespace
} // namespace quorhost::twoapps
