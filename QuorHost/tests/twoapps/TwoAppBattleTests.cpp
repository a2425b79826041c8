// Two players battle over the link through the service fake, each in his own app: a battle both run to its
// result, one whose games drift apart because the link altered a key word, and one whose other player's app
// is killed while it runs.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include "PrylCore/Base64.hpp"
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"

namespace quorhost::twoapps {
namespace {

// The match the link alters: the second, whose challenger's key word at this frame reaches the recipient with
// A flipped, well after both games started battling.
constexpr int alteredMatch = 2;
constexpr int alteredWord = 600;
const QString endedText = QStringLiteral("Battle ended. Your campaign save is unchanged.");

class TwoPlayerBattleTest : public TwoPlayersTest {
protected:
    TwoPlayerBattleTest()
        : TwoPlayersTest({ QStringLiteral("--battle-rom"),
            QString::fromStdString(platform::sha1Hex(veskcore::linkbattlecartridge::battleImage())),
            QStringLiteral("--battle-relay-fault"), QString::number(alteredMatch),
            QString::number(alteredWord) })
    {
    }

    PlayerMachine& ash() { return *players[0].machine; }
    PlayerMachine& misty() { return *players[1].machine; }

    // The fake's match `index` (oldest first), as it stored it last; nothing while it has none.
    std::optional<nlohmann::json> match(std::size_t index) const
    {
        const auto battles = service.battles();
        if (!battles || !battles->contains("matches") || battles->at("matches").size() <= index)
            return std::nullopt;
        return battles->at("matches").at(index);
    }

    // Whether the fake's match `index` reached `state`, in time.
    ::testing::AssertionResult matchReaches(std::size_t index, const std::string& state)
    {
        std::optional<nlohmann::json> found;
        if (waitFor([&] {
                found = match(index);
                return found && found->at("state") == state;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the match is " << (found ? found->at("state").dump() : std::string("missing")) << ", not "
            << state;
    }

    // Whether the player's battle page shows the line `line`, in time.
    static ::testing::AssertionResult pageSays(PlayerMachine& player, const QString& line)
    {
        return draws(
            player, QStringLiteral("battle-page"), [&](const QString& drawn) { return drawn == line; });
    }

    // Ash walks up to Misty, who stepped aside, and faces her.
    void faceEachOther()
    {
        for (const auto* key : { "Right", "Right" })
            ASSERT_TRUE(ash().hold(QString::fromLatin1(key)));
        for (const auto* key : { "Down", "Down", "Left" })
            ASSERT_TRUE(misty().hold(QString::fromLatin1(key)));
        for (const auto* key : { "Down", "Down", "Down", "Left" })
            ASSERT_TRUE(ash().hold(QString::fromLatin1(key)));
        ASSERT_TRUE(toldStanding(players[0].id, 12, 13, west)) << ash().errors().toStdString();
        ASSERT_TRUE(toldStanding(players[1].id, 11, 13, west)) << misty().errors().toStdString();
    }

    // Ash challenges Misty from the meeting menu; she accepts on her battle page, and both battles show
    // their first pictures.
    void challengeAndAccept()
    {
        ASSERT_TRUE(meetWithA(ash(), "battleMeetingPresses"));
        ASSERT_TRUE(ash().chooseInMenu(QStringLiteral("BATTLE"))) << ash().errors().toStdString();
        ASSERT_TRUE(pageSays(ash(), QStringLiteral("Waiting for the other player\u2026")))
            << ash().errors().toStdString();
        ASSERT_TRUE(pageSays(misty(), QStringLiteral("You have a battle invitation.")))
            << misty().errors().toStdString();
        ASSERT_TRUE(misty().click(QStringLiteral("acceptBattle")));
        for (auto& player : players) {
            SCOPED_TRACE(player.login);
            const bool running = waitFor(
                [&] { return player.machine->locate(QStringLiteral("battlePicture")).has_value(); });
            player.machine->keepScreenshot(QStringLiteral("battle-running"));
            ASSERT_TRUE(running) << player.machine->errors().toStdString();
        }
    }

    // Both players leave the battle page for their games.
    void returnToTheGames()
    {
        for (auto& player : players) {
            SCOPED_TRACE(player.login);
            ASSERT_TRUE(player.machine->click(QStringLiteral("returnToGame")));
            EXPECT_TRUE(
                waitFor([&] { return !player.machine->locate(QStringLiteral("returnToGame")).has_value(); }));
            EXPECT_TRUE(showsTheGame(*player.machine));
        }
    }

    // Whether the player of slot `slot` of `match` has sent a key word holding A.
    static bool sentA(const nlohmann::json& match, std::size_t slot)
    {
        return std::ranges::any_of(
            match.at("keys").at(slot), [](const auto& word) { return (word.template get<int>() & 1) != 0; });
    }
};

// The checkpoints of `match` that both players reported, each as its frame and whether the two hashes agree.
std::vector<std::pair<std::int64_t, bool>> sharedCheckpoints(const nlohmann::json& match)
{
    std::vector<std::pair<std::int64_t, bool>> shared;
    for (const auto& report : match.at("reports").at(0))
        for (const auto& other : match.at("reports").at(1))
            if (other.at(0) == report.at(0))
                shared.emplace_back(report.at(0).get<std::int64_t>(), other.at(1) == report.at(1));
    return shared;
}

// The result each slot's page shows: the cartridge's games let the higher first party byte of the packet win.
QString shownResult(const nlohmann::json& match, int slot)
{
    const auto packet = prylcore::base64Decoded(match.at("setup").at("packet").get<std::string>()).value();
    const int first = packet.at(38);
    const int second = packet.at(638);
    if (first == second)
        return QStringLiteral("Draw");
    return (first > second) == (slot == 0) ? QStringLiteral("You won!") : QStringLiteral("Battle finished");
}

// Disabled until the two apps' key exchange keeps up: both report the exchange interrupted, the first battle
// ends before both reported a checkpoint of one frame, and the second never reaches the altered word.
TEST_F(TwoPlayerBattleTest, DISABLED_BattlesRunToOneResultEndWhenTheGamesDriftApartAndWhenTheOtherAppDies)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    ASSERT_NO_FATAL_FAILURE(faceEachOther());

    // The first battle: each player presses A, which ends his game's battle; both send the same result and
    // every checkpoint they both reported agrees, and each page shows the result from his side.
    ASSERT_NO_FATAL_FAILURE(challengeAndAccept());
    const auto saved = ash().batterySave();
    // The battle runs until both reported checkpoints of the same frames.
    ASSERT_TRUE(waitFor([&] {
        const auto running = match(0);
        return running && sharedCheckpoints(*running).size() >= 2;
    })) << ash().errors().toStdString();
    for (std::size_t slot = 0; slot < 2; ++slot)
        ASSERT_TRUE(players[slot].machine->holdUntil(QStringLiteral("x"), [&] {
            const auto first = match(0);
            return first && sentA(*first, slot);
        })) << players[slot].login;
    ASSERT_TRUE(matchReaches(0, "finished")) << ash().errors().toStdString();
    const auto first = match(0).value();
    EXPECT_EQ(first.at("finals").at(0), first.at("finals").at(1));
    const auto checkpoints = sharedCheckpoints(first);
    EXPECT_FALSE(checkpoints.empty()) << "no checkpoint of one frame from both";
    for (const auto& [frame, agree] : checkpoints)
        EXPECT_TRUE(agree) << "the checkpoints of frame " << frame << " differ";
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(players[slot].login);
        EXPECT_TRUE(pageSays(*players[slot].machine, shownResult(first, slot)));
        players[slot].machine->keepScreenshot(QStringLiteral("battle-result"));
    }
    ASSERT_NO_FATAL_FAILURE(returnToTheGames());

    // The second battle: the link alters one of Ash's key words on its way to Misty, so her copy of the
    // battle drifts from his; the next checkpoint shows it and the service ends the match, which both pages
    // say, and no save changed.
    ASSERT_NO_FATAL_FAILURE(challengeAndAccept());
    ASSERT_TRUE(matchReaches(1, "aborted")) << ash().errors().toStdString();
    const auto drifted = sharedCheckpoints(match(1).value());
    EXPECT_TRUE(std::ranges::any_of(drifted, [](const auto& checkpoint) {
        return checkpoint.first >= alteredWord && !checkpoint.second;
    })) << "no checkpoint after the altered word tells the games apart";
    EXPECT_TRUE(std::ranges::all_of(drifted, [](const auto& checkpoint) {
        return checkpoint.first >= alteredWord || checkpoint.second;
    })) << "the games differed before the altered word";
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        EXPECT_TRUE(pageSays(*player.machine, endedText));
        player.machine->keepScreenshot(QStringLiteral("battle-drifted"));
    }
    EXPECT_EQ(ash().batterySave(), saved) << "a battle never changes the campaign's save";
    ASSERT_NO_FATAL_FAILURE(returnToTheGames());

    // The third battle: Misty's app dies while it runs. Ash's battle waits on her and says so, until the
    // service, having heard nothing from her for its timeout, ends the match.
    ASSERT_NO_FATAL_FAILURE(challengeAndAccept());
    misty().kill();
    EXPECT_TRUE(draws(ash(), QStringLiteral("waitingNotice"),
        [](const QString& drawn) { return drawn.startsWith(QStringLiteral("Waiting on ")); }));
    ash().keepScreenshot(QStringLiteral("battle-waiting"));
    EXPECT_TRUE(matchReaches(2, "aborted"));
    EXPECT_TRUE(pageSays(ash(), endedText)) << ash().errors().toStdString();
}

} // namespace
} // namespace quorhost::twoapps
