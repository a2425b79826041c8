// Two players battle over the link through the service fake, each in his own app: a battle both run to its
// result, one whose games drift apart because the link altered a key word, and one whose other player's app
// is killed while it runs and comes back.

#include "QuorHost/tests/twoapps/BattleKeys.hpp"
#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include "QuorHost/battle/BattleTexts.hpp"

#include "PrylCore/Base64.hpp"

#include <QElapsedTimer>

#include <csignal>

namespace quorhost::twoapps {
namespace {

// The match the link alters: the second, whose challenger's key word at this frame reaches the recipient with
// A flipped, well after both games started battling.
constexpr int alteredMatch = 2;
constexpr std::int64_t alteredWord = 600;
const QString endedText = QStringLiteral("Battle ended. Your campaign save is unchanged.");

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

// Whether the picture holds a white pixel, or one all but white (text is smoothed).
bool showsWhite(const QImage& picture)
{
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (std::min({ qRed(pixel), qGreen(pixel), qBlue(pixel) }) >= 230)
                return true;
        }
    return false;
}

class TwoPlayerBattleTest : public TwoPlayersTest {
protected:
    TwoPlayerBattleTest()
        : TwoPlayerBattleTest({ QStringLiteral("--battle-rom"),
            QString::fromStdString(veskcore::linkbattlecartridge::battleImageSHA1Hex()),
            QStringLiteral("--battle-relay-fault"), QString::number(alteredMatch),
            QString::number(alteredWord) })
    {
    }
    explicit TwoPlayerBattleTest(const QStringList& serviceOptions)
        : TwoPlayersTest(serviceOptions)
    {
    }

    PlayerMachine& ash() { return *players[0].machine; }
    PlayerMachine& misty() { return *players[1].machine; }

    // The fake's match `index` (oldest first), as it stored it last; nothing while it has none. The store is
    // read again at most twice a second: a read holds off the fake's next write, and the battle's key words
    // pass through those writes.
    std::optional<nlohmann::json> storedMatch(std::size_t index)
    {
        if (!m_read.isValid() || m_read.elapsed() >= 500) {
            m_read.start();
            if (const auto battles = service.battles())
                m_battles = *battles;
        }
        const auto matches = m_battles.find("matches");
        if (matches == m_battles.end() || matches->size() <= index)
            return std::nullopt;
        return matches->at(index);
    }

    // Whether the fake's match `index` is one that `holds` (`what` says what it looks for), in time.
    ::testing::AssertionResult matchHolds(
        std::size_t index, const std::function<bool(const nlohmann::json&)>& holds, const std::string& what)
    {
        std::optional<nlohmann::json> found;
        if (waitFor([&] {
                found = storedMatch(index);
                return found && holds(*found);
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the match is " << (found ? found->at("state").dump() : std::string("missing")) << " with "
            << (found ? sharedCheckpoints(*found).size() : 0) << " checkpoints from both, not " << what;
    }

    ::testing::AssertionResult matchReaches(std::size_t index, const std::string& state)
    {
        return matchHolds(
            index, [&](const nlohmann::json& match) { return match.at("state") == state; }, state);
    }

    // Whether the player's battle page shows the line `line`, in time.
    static ::testing::AssertionResult pageSays(PlayerMachine& player, const QString& line)
    {
        return draws(
            player, QStringLiteral("battle-page"), [&](const QString& drawn) { return drawn == line; });
    }

    // Whether the player's app shows the running battle's picture, in time; keeps a picture of it as `what`.
    static ::testing::AssertionResult showsTheBattle(PlayerMachine& player, const QString& what)
    {
        const bool shown
            = waitFor([&] { return player.locate(QStringLiteral("battlePicture")).has_value(); });
        player.keepScreenshot(what);
        if (shown)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no battle picture; " << player.errors().toStdString();
    }

    // Ash challenges Misty from the meeting menu to match `index`; Tab walks his waiting page's button and
    // her invitation's buttons, she accepts on her battle page, and both battles show their first pictures.
    void challengeAndAccept(std::size_t index, const QString& what)
    {
        ASSERT_TRUE(meetWithA(ash(), "battleMeetingPresses"));
        ASSERT_TRUE(ash().chooseInMenu(QStringLiteral("BATTLE"))) << ash().errors().toStdString();
        ASSERT_TRUE(pageSays(ash(), QStringLiteral("Waiting for the other player\u2026")))
            << ash().errors().toStdString();
        EXPECT_TRUE(tabWalks(ash(), { QStringLiteral("returnToGame") }));
        ASSERT_TRUE(pageSays(misty(), QStringLiteral("You have a battle invitation.")))
            << misty().errors().toStdString();
        EXPECT_TRUE(tabWalks(misty(), { QStringLiteral("acceptBattle"), QStringLiteral("returnToGame") }));
        misty().keepScreenshot(QStringLiteral("battle-invitation"));
        ASSERT_TRUE(mistyAccepts(index));
        for (auto& player : players) {
            SCOPED_TRACE(player.login);
            ASSERT_TRUE(showsTheBattle(*player.machine, what));
        }
    }

    // Each player presses A until the fake holds a key word of his with A in match `index`, which ends his
    // game's battle.
    void pressA(std::size_t index, std::initializer_list<std::size_t> sides)
    {
        for (const std::size_t slot : sides)
            EXPECT_TRUE(players[slot].machine->holdUntil(QStringLiteral("x"), [&] {
                const auto match = storedMatch(index);
                return match && sentA(*match, slot);
            })) << players[slot].login;
    }

    // Match `index` finished with one final from both sides, every checkpoint both reported agrees, and
    // each page shows the result from its player's side, its way back marked and Tab kept on it.
    void expectFinishedAlike(std::size_t index)
    {
        ASSERT_TRUE(matchReaches(index, "finished")) << ash().errors().toStdString();
        const auto finished = storedMatch(index).value();
        EXPECT_EQ(finished.at("finals").at(0), finished.at("finals").at(1));
        const auto checkpoints = sharedCheckpoints(finished);
        EXPECT_FALSE(checkpoints.empty()) << "no checkpoint of one frame from both";
        for (const auto& [frame, agree] : checkpoints)
            EXPECT_TRUE(agree) << "the checkpoints of frame " << frame << " differ";
        for (int slot = 0; slot < 2; ++slot) {
            SCOPED_TRACE(players[slot].login);
            EXPECT_TRUE(pageSays(*players[slot].machine, shownResult(finished, slot)));
            EXPECT_TRUE(tabWalks(*players[slot].machine, { QStringLiteral("returnToGame") }));
            players[slot].machine->keepScreenshot(QStringLiteral("battle-result"));
        }
    }

    // Clicks the player's button `name`, made again until the page took the press, then waits until `done`
    // holds, in time.
    static bool tapUntil(PlayerMachine& player, const QString& name, const std::function<bool()>& done)
    {
        return player.click(name) && waitFor(done);
    }

    // Misty accepts the invitation of match `index`.
    ::testing::AssertionResult mistyAccepts(std::size_t index)
    {
        if (tapUntil(misty(), QStringLiteral("acceptBattle"), [&] {
                const auto match = storedMatch(index);
                return match && match->at("state") != "offered";
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "the service never heard Misty accept: " << misty().errors().toStdString();
    }

    // Both players leave the battle page for their games.
    void returnToTheGames()
    {
        for (auto& player : players) {
            SCOPED_TRACE(player.login);
            ASSERT_TRUE(tapUntil(*player.machine, QStringLiteral("returnToGame"),
                [&] { return !player.machine->locate(QStringLiteral("returnToGame")); }));
            EXPECT_TRUE(showsTheGame(*player.machine));
        }
    }

private:
    QElapsedTimer m_read;
    nlohmann::json m_battles = nlohmann::json::object();
};

TEST_F(TwoPlayerBattleTest, BattlesRunToOneResultEndWhenTheGamesDriftApartAndGoOnWhenAKilledAppComesBack)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    ASSERT_NO_FATAL_FAILURE(walkSideBySide());

    // The first two battles play in the app's small windows, each player in the other's size the second
    // time: the invitation, its answer, the result and the way back reach both there.
    ASSERT_TRUE(ash().resize({ 620, 400 }));
    ASSERT_TRUE(misty().resize({ 502, 310 }));

    // The first battle: it runs until both reported checkpoints of the same frames, then each player presses
    // A, which ends his game's battle; both send the same result and every checkpoint agrees.
    ASSERT_NO_FATAL_FAILURE(challengeAndAccept(0, QStringLiteral("battle-running")));
    // Tab in the running battle reaches Leave alone, marked; the keys play the battle on.
    ASSERT_TRUE(ash().press(QStringLiteral("Tab")));
    EXPECT_TRUE(tabWalks(ash(), { QStringLiteral("leaveBattle") }));
    ash().keepScreenshot(QStringLiteral("battle-leave-focused"));
    ASSERT_TRUE(matchHolds(
        0, [](const auto& match) { return sharedCheckpoints(match).size() >= 2; },
        "two checkpoints from both"))
        << ash().errors().toStdString();
    pressA(0, { 0, 1 });
    ASSERT_NO_FATAL_FAILURE(expectFinishedAlike(0));
    ASSERT_NO_FATAL_FAILURE(returnToTheGames());

    // The second battle: the link alters one of Ash's key words on its way to Misty, so her copy of the
    // battle drifts from his; the next checkpoint shows it and the service ends the match, which both pages
    // say. The battle left the save alone that holding his game for it made.
    ASSERT_TRUE(ash().resize({ 502, 310 }));
    ASSERT_TRUE(misty().resize({ 620, 400 }));
    ASSERT_NO_FATAL_FAILURE(challengeAndAccept(1, QStringLiteral("battle-drifting")));
    const auto saved = ash().batterySave();
    ASSERT_TRUE(matchReaches(1, "aborted")) << ash().errors().toStdString();
    const auto drifted = sharedCheckpoints(storedMatch(1).value());
    EXPECT_TRUE(std::ranges::any_of(drifted, [](const auto& checkpoint) {
        return checkpoint.first > alteredWord && !checkpoint.second;
    })) << "no checkpoint after the altered word tells the games apart";
    EXPECT_TRUE(std::ranges::all_of(drifted, [](const auto& checkpoint) {
        return checkpoint.first > alteredWord || checkpoint.second;
    })) << "the games differed before the altered word";
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        EXPECT_TRUE(pageSays(*player.machine, endedText));
        player.machine->keepScreenshot(QStringLiteral("battle-drifted"));
    }
    EXPECT_EQ(ash().batterySave(), saved) << "a battle never changes the campaign's save";
    ASSERT_NO_FATAL_FAILURE(returnToTheGames());

    // The third battle: Misty's app dies while it runs. Ash's battle waits on her and says so; once she
    // started it again and joined, her battle goes on from the key words she had sent, and the match
    // finishes as the first did.
    ASSERT_NO_FATAL_FAILURE(challengeAndAccept(2, QStringLiteral("battle-before-kill")));
    ASSERT_TRUE(matchHolds(
        2, [](const auto& match) { return !match.at("reports").at(1).empty(); }, "a checkpoint from Misty"));
    const auto held = service.savedInCustody(players[1].id, worldprofile::romSHA1());
    ASSERT_TRUE(held);
    misty().kill();
    EXPECT_TRUE(draws(ash(), QStringLiteral("waitingNotice"), [&](const QString& drawn) {
        return drawn
            == QStringLiteral("Waiting on ") + QString::fromStdString(players[1].username) + "\u2026";
    }));
    // The notice shows on his screen too: white text over the battle's picture.
    QImage waiting;
    EXPECT_TRUE(waitFor([&] {
        const auto notice = ash().locate(QStringLiteral("waitingNotice"));
        waiting = ash().screenshot();
        return notice && showsWhite(waiting.copy(notice->box));
    })) << "no notice over Ash's battle";
    ash().keepPicture(waiting, QStringLiteral("battle-waiting"));
    ASSERT_NO_FATAL_FAILURE(startAgainAndJoin(players[1]));
    ASSERT_TRUE(showsTheBattle(misty(), QStringLiteral("battle-back")));
    EXPECT_TRUE(waitFor([&] { return !ash().locate(QStringLiteral("waitingNotice")).has_value(); }))
        << "Ash's battle still waits on Misty";
    pressA(2, { 0, 1 });
    ASSERT_NO_FATAL_FAILURE(expectFinishedAlike(2));
    // Come back, her app held her game for the battle again, which saved it once more, as the README says:
    // its next save, of the same game and party, which the service holds as her next one.
    const auto back = service.savedInCustody(players[1].id, worldprofile::romSHA1());
    ASSERT_TRUE(back);
    const auto stored = misty().savedImage(worldprofile::romSHA1());
    ASSERT_TRUE(stored);
    EXPECT_EQ(back->image, *stored);
    const auto& profile = worldprofile::saveProfile();
    EXPECT_EQ(profile.validate(*stored).generation, profile.validate(held->image).generation + 1);
    EXPECT_EQ(back->revision, held->revision + 1);
    EXPECT_EQ(savedParty(*stored), savedParty(held->image));
}

// A fake not told which cartridge link battles run on sets them up on the players' own game, the world
// cartridge, which is no battle cartridge: neither app can start the battle.
class UnstartableBattleTest : public TwoPlayerBattleTest {
protected:
    UnstartableBattleTest()
        : TwoPlayerBattleTest(QStringList {})
    {
    }
};

// Before that, Misty leaves Ash's first invitation: his page says she declined it, its way back marked and
// Tab kept on it, and his log says so too.
// Then each page says why the battle could not start, with no Retry, and each log says so under its category,
// also where one app's game never got to start it.
TEST_F(UnstartableBattleTest, ABattleNeitherGameCanStartEndsOnBothSidesSaysWhyOnceAndGivesTheGamesBack)
{
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    ServiceAccounts accounts(*service.profile());
    ASSERT_NO_FATAL_FAILURE(joinWithPartners(accounts));
    ASSERT_NO_FATAL_FAILURE(walkSideBySide());
    const auto challenge = [&] {
        ASSERT_TRUE(meetWithA(ash(), "battleMeetingPresses"));
        ASSERT_TRUE(ash().chooseInMenu(QStringLiteral("BATTLE"))) << ash().errors().toStdString();
        ASSERT_TRUE(pageSays(misty(), QStringLiteral("You have a battle invitation.")))
            << misty().errors().toStdString();
    };
    ASSERT_NO_FATAL_FAILURE(challenge());
    ASSERT_TRUE(tapUntil(misty(), QStringLiteral("returnToGame"), [&] {
        const auto match = storedMatch(0);
        return match && match->at("state") == "declined";
    })) << misty().errors().toStdString();
    const auto declined = QString::fromStdString(players[1].username)
        + QStringLiteral(" declined the battle. Your campaign save is unchanged.");
    EXPECT_TRUE(pageSays(ash(), declined)) << ash().errors().toStdString();
    EXPECT_TRUE(tabWalks(ash(), { QStringLiteral("returnToGame") }));
    ash().keepScreenshot(QStringLiteral("battle-declined"));
    QString ashLog;
    EXPECT_TRUE(waitFor([&] {
        ashLog += ash().errors();
        return ashLog.contains(QStringLiteral("tellurim.battle: ") + declined + QStringLiteral(" (battle "));
    })) << ashLog.toStdString();
    ASSERT_TRUE(tapUntil(ash(), QStringLiteral("returnToGame"),
        [&] { return !ash().locate(QStringLiteral("returnToGame")); }));
    EXPECT_TRUE(showsTheGame(ash()));

    ASSERT_NO_FATAL_FAILURE(challenge());
    ASSERT_TRUE(mistyAccepts(1));

    ASSERT_TRUE(matchReaches(1, "aborted")) << ash().errors().toStdString();
    // The app that tried first says why; the other says so too: its own start failed alike, or the match
    // ended before it could start there. Neither offers a Retry that could not mend it.
    const auto ownCopy
        = QStringLiteral("This battle needs your own copy of this game. Leave and check Manage Game Files.");
    std::array<QString, 2> logs;
    for (std::size_t side = 0; side < std::size(players); ++side) {
        SCOPED_TRACE(players[side].login);
        auto& app = *players[side].machine;
        const auto leftFirst
            = QString::fromStdString(battletexts::endedBeforeStart(players[1 - side].username));
        QStringList page;
        EXPECT_TRUE(waitFor([&] {
            page = app.drawnTexts(QStringLiteral("battle-page")).value_or(QStringList {});
            return page.contains(ownCopy) || page.contains(leftFirst);
        })) << "the page does not say why: "
            << page.join(QStringLiteral(" | ")).toStdString();
        EXPECT_LE(page.count(ownCopy), 1) << page.join(QStringLiteral(" | ")).toStdString();
        EXPECT_FALSE(app.locate(QStringLiteral("battleStarting"))) << "the battle still starts";
        EXPECT_FALSE(app.locate(QStringLiteral("retryBattle"))) << "a Retry that cannot help";
        app.keepScreenshot(QStringLiteral("battle-unstartable"));
        // Its log says why under the battle's category: the world cartridge is no game link battles run on
        // (the battle pair's own line carries the category too), or the other game left first.
        const bool triedHere = page.contains(ownCopy);
        EXPECT_TRUE(waitFor([&] {
            logs[side] += app.errors();
            return triedHere ? logs[side].contains(QStringLiteral("tellurim.battle: Shown ") + ownCopy
                                   + QStringLiteral(" for: The battle refused the cartridge "))
                    && logs[side].contains(QStringLiteral("the cartridge image is neither 16 MiB nor 32 MiB"))
                    && logs[side].contains(
                        QStringLiteral("tellurim.battle: quor battle check failed at line 71: 0"))
                    && logs[side].contains(QStringLiteral("tellurim.battle: The battle's check at line 71 "
                                                          "failed: the cartridge image is neither 16 MiB nor "
                                                          "32 MiB"))
                             : logs[side].contains(QStringLiteral("tellurim.battle: ") + leftFirst
                                 + QStringLiteral(" (battle "));
        })) << logs[side].toStdString();
    }
    EXPECT_TRUE(std::ranges::any_of(logs, [](const QString& log) {
        return log.contains(QStringLiteral("The battle refused the cartridge "));
    })) << "neither app tried";
    for (const auto& log : logs)
        for (const auto& line : log.split(QLatin1Char('\n')))
            EXPECT_FALSE(line.startsWith(QStringLiteral("quor battle"))) << "a line without its category";
    ASSERT_NO_FATAL_FAILURE(returnToTheGames());

    // Once more, Ash's app held still (SIGSTOP) from before Misty accepts until her game has left the match
    // it could not start: his game never got to start it, and his page and log say her game left it first.
    ASSERT_NO_FATAL_FAILURE(challenge());
    const auto ashProcess = static_cast<pid_t>(ash().processId());
    ASSERT_EQ(kill(ashProcess, SIGSTOP), 0);
    const bool aborted = mistyAccepts(2) && matchReaches(2, "aborted");
    ASSERT_EQ(kill(ashProcess, SIGCONT), 0);
    ASSERT_TRUE(aborted) << misty().errors().toStdString();
    const auto leftFirst = QString::fromStdString(battletexts::endedBeforeStart(players[1].username));
    EXPECT_TRUE(pageSays(ash(), leftFirst)) << ash().errors().toStdString();
    EXPECT_FALSE(ash().locate(QStringLiteral("retryBattle"))) << "a Retry that cannot help";
    ash().keepScreenshot(QStringLiteral("battle-left-first"));
    QString ashLeftLog;
    EXPECT_TRUE(waitFor([&] {
        ashLeftLog += ash().errors();
        return ashLeftLog.contains(
            QStringLiteral("tellurim.battle: ") + leftFirst + QStringLiteral(" (battle "));
    })) << ashLeftLog.toStdString();
    EXPECT_FALSE(ashLeftLog.contains(QStringLiteral("The battle refused the cartridge ")))
        << "his game tried";
    EXPECT_TRUE(waitFor([&] {
        return misty().drawnTexts(QStringLiteral("battle-page")).value_or(QStringList {}).contains(ownCopy);
    })) << "her page does not say why";
    ASSERT_NO_FATAL_FAILURE(returnToTheGames());
}

} // namespace
} // namespace quorhost::twoapps
