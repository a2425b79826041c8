// A trade whose service dies as it is accepted: both games wait for it, trying again by themselves, and once
// the service is back both finish the trade and are back in play, nobody pressing anything. A chat line
// written meanwhile says it was not sent, and goes out by itself as the world comes back, the chat staying
// open; the word of the trade told under it shows once it closes. So too, and each is told the trade once, by
// the menu that saw it finish or over the game, when the service dies just after a later step of either
// player's trade and is started again at once; and when it dies before the accept reached it, both are back
// in play with nothing traded, each told once that the lost connection ended the trade, nobody told of a
// withdrawal, and she is not offered the request again. A player whose game collected the trade as the
// service died is told it while the service is still gone. So too when the service dies having carried out
// a request of the completing trade whose answer never went out, and at a moment drawn at random as the
// trade completes.

#include "QuorHost/tests/twoapps/TwoPlayersFixture.hpp"

#include "QuorHost/tests/worldapp/JournaledStepKill.hpp"

#include <array>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>

namespace quorhost::twoapps {
namespace {

// Misty's app holds still (SIGSTOP) once her journal took the step `step` (by default the trade her accept
// committed), so that the service dies at that very step: before either game finished the trade. Without a
// step the service hangs as she accepts, before her journal takes any.
class ServiceOutageTest : public TwoPlayersTest {
protected:
    explicit ServiceOutageTest(
        const char* step = "committed", std::size_t stalled = 1, const QStringList& serviceOptions = {})
        : TwoPlayersTest(serviceOptions)
        , m_stalled(stalled)
    {
        if (step)
            players[stalled].settings = { { QString::fromLatin1(worldtestbuild::stallAtJournaledStepVariable),
                QString::fromLatin1(step) } };
    }

    // Both join and meet, Ash offers his Pikachu for Misty's Charmander, and she accepts; her app stops at
    // its step, or her accept waits on the hung service.
    void acceptedAndStalled()
    {
        ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
        auto& misty = *players[1].machine;
        auto& stalling = *players[m_stalled].machine;
        const bool appStalls = !players[m_stalled].settings.empty();
        if (!appStalls)
            ASSERT_TRUE(service.stall()) << service.errors().toStdString();
        ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept"))) << misty.errors().toStdString();
        if (appStalls)
            ASSERT_TRUE(waitFor([&] { return stopped(stalling); })) << stalling.errors().toStdString();
        else
            ASSERT_TRUE(menuSays(misty, QStringLiteral("Accepting request…")))
                << misty.errors().toStdString();
    }

    // Kills the service where it stands and lets the stalled app go on from its step.
    void serviceDies()
    {
        service.kill();
        auto& stalling = *players[m_stalled].machine;
        if (stopped(stalling))
            ASSERT_EQ(::kill(static_cast<pid_t>(stalling.processId()), SIGCONT), 0);
    }

    // Whether each of `watched` (indices of the players) is told the trade once it is finished, as after an
    // app that stopped: with whom, what was given and what received, in time.
    ::testing::AssertionResult toldTraded(std::initializer_list<std::size_t> watched = { 0, 1 })
    {
        std::array<QString, 2> words;
        for (const std::size_t index : watched)
            words[index] = tradedWord(index);
        return bothTold(words, QStringLiteral("not-told-traded"));
    }

    // Once the service is back after the trade Misty accepted (`accepted`: her accept had reached it): the
    // trade finishes and each is told it once, as `tellings` watched from before the service died; or, when
    // her accept never reached it, both play on with nothing traded, each told once that the lost connection
    // ended the trade, nobody told of a withdrawal, she is not offered the request again, and her log names
    // the lost connection as what cut her accept off. Both play on, and one more start of each tells nothing.
    void toldAsItWent(bool accepted, TradeTellings& tellings)
    {
        if (accepted) {
            EXPECT_TRUE(tellings.eachOnce());
        } else {
            auto& misty = *players[1].machine;
            const auto ash = QString::fromStdString(players[0].username);
            const auto mistyName = QString::fromStdString(players[1].username);
            const std::array<QString, 2> words {
                QStringLiteral(
                    "Your trade request to %1 ended as the connection to the server was lost, so nothing "
                    "was traded.")
                    .arg(mistyName),
                QStringLiteral(
                    "Your acceptance of %1\u2019s trade request did not go through before the connection "
                    "to the server was lost, so nothing was traded.")
                    .arg(ash),
            };
            // Watched from the restart until both are told, then as long as the untrue withdrawal took to
            // come: each is told once, nobody that anybody withdrew, and she is not offered the request
            // again.
            WordAppearances ashWords(*players[0].machine);
            WordAppearances mistyWords(misty);
            const std::vector<WordAppearances*> watched { &ashWords, &mistyWords };
            bool offered = false;
            const auto watching = [&] {
                offered = offered || offersARequest(misty);
                return false;
            };
            EXPECT_TRUE(watchWords(
                watched,
                [&] {
                    return watching() || (ashWords.count(words[0]) > 0 && mistyWords.count(words[1]) > 0);
                },
                deadline))
                << "Ash: " << ashWords.all().toStdString() << "; Misty: " << mistyWords.all().toStdString();
            watchWords(watched, watching, std::chrono::seconds(20));
            EXPECT_FALSE(offered) << "Misty was offered the request she accepted again";
            EXPECT_EQ(ashWords.count(words[0]), 1) << ashWords.all().toStdString();
            EXPECT_EQ(mistyWords.count(words[1]), 1) << mistyWords.all().toStdString();
            EXPECT_LE(mistyWords.count(meetingLostWord(players[0].username)), 1)
                << mistyWords.all().toStdString();
            for (const auto* told : watched)
                EXPECT_FALSE(std::ranges::any_of(told->appeared(), toldWithdrawn))
                    << told->all().toStdString();
            const auto written = misty.errors();
            EXPECT_TRUE(written.contains(
                QStringLiteral("A trade step failed as the connection to the server was lost:")))
                << written.toStdString();
            EXPECT_FALSE(written.contains(QStringLiteral("A trade step failed: "))) << written.toStdString();
        }
        for (auto& player : players) {
            SCOPED_TRACE(player.login);
            EXPECT_TRUE(backInTheGame(*player.machine)) << player.machine->errors().toStdString();
        }
        if (accepted)
            expectPikachuAndCharmanderTraded();
        else
            expectNothingTraded();
        expectNothingToldAtOneMoreStart({ &players[0], &players[1] });
    }

    // Whether Ash is told `words[0]` and Misty `words[1]` over their games (an empty word is not watched
    // for), in time, and neither is told that anybody withdrew. A word shows for some seconds, so all are
    // watched together.
    ::testing::AssertionResult bothTold(const std::array<QString, 2>& words, const QString& picture)
    {
        std::array<bool, 2> told { words[0].isEmpty(), words[1].isEmpty() };
        QStringList withdrawn;
        if (waitFor([&] {
                for (std::size_t index = 0; index < 2; ++index) {
                    const auto drawn = players[index]
                                           .machine->drawnTexts(QStringLiteral("trade-word"))
                                           .value_or(QStringList {});
                    told[index] = told[index] || drawn.contains(words[index]);
                    for (const auto& text : drawn)
                        if (text.contains(QStringLiteral("withdr")) && !withdrawn.contains(text))
                            withdrawn.append(text);
                }
                return told[0] && told[1];
            })
            && withdrawn.isEmpty())
            return ::testing::AssertionSuccess();
        for (auto& player : players)
            player.machine->keepScreenshot(picture);
        return ::testing::AssertionFailure()
            << "told Ash " << told[0] << ", told Misty " << told[1] << "; told "
            << withdrawn.join(QStringLiteral(" | ")).toStdString();
    }

    // The player whose app stalls at the step: Misty, who accepts, or Ash.
    const std::size_t m_stalled;
};

TEST_F(ServiceOutageTest, AServiceThatDiesAsTheTradeIsAcceptedAndComesBackLeavesBothGamesTradedAndPlaying)
{
    ASSERT_NO_FATAL_FAILURE(acceptedAndStalled());
    auto& misty = *players[1].machine;

    ASSERT_NO_FATAL_FAILURE(serviceDies());
    const auto committed = service.ledger();
    ASSERT_TRUE(committed && committed->trades.size() == 1) << "the accept committed the trade";
    EXPECT_TRUE(std::ranges::none_of(committed->trades, [](const auto& trade) {
        return trade.second["from"]["collected"] == true || trade.second["to"]["collected"] == true;
    })) << "neither game had finished the trade";
    // Her game waits for the service, saying so, then leaves the menu by itself, saying why, and tries again,
    // as a game under no menu does, while the service is still gone: each try that cannot reach it is logged,
    // naming the step it failed at. The word shows for some seconds, so it is watched for throughout.
    ASSERT_TRUE(menuSays(misty,
        QStringLiteral("Your game is paused while its save is checked. Retry to reconcile saved progress "
                       "with the server before trading.")))
        << misty.errors().toStdString();
    misty.keepScreenshot(QStringLiteral("service-gone"));
    QString written;
    const auto closed = meetingLostWord(players[0].username);
    bool toldClosed = false;
    ASSERT_TRUE(waitFor([&] {
        written += misty.errors();
        toldClosed = toldClosed
            || misty.drawnTexts(QStringLiteral("trade-word")).value_or(QStringList {}).contains(closed);
        return written.count(QStringLiteral(
                   "The save preparation failed at checking for an exchange left unfinished: "))
            >= 2
            && written.count(QStringLiteral(" could not be reached; check the connection")) >= 2
            && !misty.locate(QStringLiteral("pryl-menu"));
    })) << written.toStdString();
    EXPECT_TRUE(toldClosed) << "Misty was not told why her menu closed";
    misty.keepScreenshot(QStringLiteral("service-still-gone"));
    // A line Ash writes meanwhile cannot be sent: his chat says so, and keeps it, open, for the world to come
    // back.
    auto& ash = *players[0].machine;
    const auto line = QStringLiteral("Are you there?");
    ASSERT_TRUE(ash.click(QStringLiteral("game-chat")));
    ASSERT_NO_FATAL_FAILURE(writeOffline(ash, line));

    const auto relayedBefore = service.chatLines().size();
    service.restart();
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    // Misty, whom nothing covers, is told the trade. Back in the world, Ash's chat, still open, sends his
    // line by itself; the word of his trade waits under the chat until he closes it.
    EXPECT_TRUE(toldTraded({ 1 }));
    const auto relayed = relayedChat(players[0].id, relayedBefore);
    EXPECT_TRUE(relayed) << "the fake relayed no line of Ash's";
    const auto field = ash.drawnTexts(QStringLiteral("chat-message-input"));
    EXPECT_TRUE(field && !field->contains(line)) << "the line sent stayed in the field";
    EXPECT_TRUE(ash.locate(QStringLiteral("game-chat-panel"))) << "the chat closed as the world came back";
    ash.keepScreenshot(QStringLiteral("chat-back"));
    ASSERT_NO_FATAL_FAILURE(closeChat(ash));
    EXPECT_TRUE(toldTraded({ 0 }));
    for (auto& player : players) {
        SCOPED_TRACE(player.login);
        EXPECT_TRUE(backInTheGame(*player.machine)) << player.machine->errors().toStdString();
    }
    expectPikachuAndCharmanderTraded();
}

// A step of Misty's trade journal at her accept (none: the service hung as she accepted, before any),
// whether the accept had reached the service by then (so that the trade goes through), and whether every
// run takes it (the others run only when TELLURIM_TWO_APP_ALL_KILL_POINTS is 1).
struct RestartPoint {
    const char* step;
    bool accepted;
    bool everyRun;
    // Ash's journal takes the step instead of hers.
    bool requester = false;
};

std::string restartPointName(const RestartPoint& point)
{
    return point.step ? stepTestName(point.step) + (point.requester ? "Requester" : "")
                      : "serviceHungAtTheAccept";
}

void PrintTo(const RestartPoint& point, std::ostream* out)
{
    *out << restartPointName(point);
}

const RestartPoint restartPoints[] = {
    { nullptr, false, true },
    { "accept pressed", false, true },
    { "actionPrepared accept", false, false },
    { "actionCompleted accept", true, true },
    { "delivered", true, false },
    { "actionCompleted deliver", true, false },
    { "actionPrepared collect", true, true },
    { "collected", true, true },
    { "actionPrepared collect", true, true, true },
    { "collected", true, true, true },
};

// The service dies just after the step of the point's trade journal.
class OutageAtStepTest : public ServiceOutageTest, public ::testing::WithParamInterface<RestartPoint> {
protected:
    OutageAtStepTest()
        : ServiceOutageTest(GetParam().step, GetParam().requester ? 0 : 1)
    {
    }
};

// The service dies just after a step of Misty's trade and is started again at once: the trade finishes,
// and both are told it, nobody pressing anything; or, when her accept never reached it, both play on with
// nothing traded, each told that the lost connection ended the trade, and her log names the lost
// connection as what cut her accept off.
class ServiceRestartTest : public OutageAtStepTest { };

TEST_P(ServiceRestartTest, ATradeAcrossTheRestartIsToldToBothAsItWent)
{
    const RestartPoint& point = GetParam();
    if (!point.everyRun && !allTwoAppKillPoints())
        GTEST_SKIP() << "restarted at this step only with TELLURIM_TWO_APP_ALL_KILL_POINTS=1";
    ASSERT_NO_FATAL_FAILURE(acceptedAndStalled());
    // A menu that saw the trade finish before the service died tells it.
    TradeTellings tellings(*this);
    tellings.look();
    ASSERT_NO_FATAL_FAILURE(serviceDies());
    tellings.look();
    service.restart();
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    toldAsItWent(point.accepted, tellings);
}

INSTANTIATE_TEST_SUITE_P(TradeSteps, ServiceRestartTest, ::testing::ValuesIn(restartPoints),
    [](const ::testing::TestParamInfo<RestartPoint>& info) { return restartPointName(info.param); });

// The service dies just after a player's game received the trade (its delivered save stored by the service,
// or collected too), and stays gone a while: that player, whose game holds the other's Pokémon for good, is
// told the trade while it is gone, by the menu that saw it finish or over the game; once it is back, each is
// told once (toldAsItWent).
class ServiceGoneTest : public OutageAtStepTest { };

TEST_P(ServiceGoneTest, APlayerWhoseGameReceivedTheTradeIsToldWhileTheServiceIsGone)
{
    const RestartPoint& point = GetParam();
    if (!point.everyRun && !allTwoAppKillPoints())
        GTEST_SKIP() << "killed at this step only with TELLURIM_TWO_APP_ALL_KILL_POINTS=1";
    const std::size_t receiving = point.requester ? 0 : 1;
    ASSERT_NO_FATAL_FAILURE(acceptedAndStalled());
    TradeTellings tellings(*this);
    tellings.look();
    ASSERT_NO_FATAL_FAILURE(serviceDies());
    EXPECT_TRUE(waitFor([&] { return tellings.look(), tellings.told(receiving) > 0; }, 2 * deadline))
        << players[receiving].login << " was not told the trade their game received while the service was "
        << "gone: " << tellings.words(receiving).toStdString() << "; "
        << players[receiving].machine->errors().toStdString();
    service.restart();
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    toldAsItWent(true, tellings);
}

const RestartPoint receivedPoints[] = {
    { "actionCompleted deliver", true, true },
    { "collected", true, true },
    { "actionCompleted deliver", true, false, true },
    { "collected", true, true, true },
};

INSTANTIATE_TEST_SUITE_P(ReceivedSteps, ServiceGoneTest, ::testing::ValuesIn(receivedPoints),
    [](const ::testing::TestParamInfo<RestartPoint>& info) { return restartPointName(info.param); });

// A request of the completing trade that the service carried out and whose answer it held (so that it dies
// after the step and before either app heard of it): its action, whose it is (0 Ash, 1 Misty), and whether
// every run takes it.
struct HeldReplyPoint {
    const char* action;
    std::size_t player;
    bool everyRun;
};

std::string heldReplyName(const HeldReplyPoint& point)
{
    return (point.player == 0 ? std::string("requester") : std::string("accepter"))
        + static_cast<char>(std::toupper(point.action[0])) + (point.action + 1);
}

void PrintTo(const HeldReplyPoint& point, std::ostream* out)
{
    *out << heldReplyName(point);
}

const HeldReplyPoint heldReplyPoints[] = {
    { "accept", 1, false },
    { "deliver", 1, false },
    { "collect", 1, true },
    { "deliver", 0, false },
    { "collect", 0, true },
};

// The characters' names are those the fixture gives Ash and Misty.
constexpr const char* traderNames[] { "ash_trainer", "misty_trainer" };

// The service carries out a request of the trade Misty accepted and dies before its answer goes out, and is
// started again: the trade finishes, each player told it once, by the menu that saw it finish or over the
// game (toldAsItWent).
class HeldTradeReplyTest : public ServiceOutageTest, public ::testing::WithParamInterface<HeldReplyPoint> {
protected:
    HeldTradeReplyTest()
        : ServiceOutageTest(nullptr, 1,
            { QStringLiteral("--hold-trade-reply"), QString::fromLatin1(GetParam().action),
                QString::fromLatin1(traderNames[GetParam().player]) })
    {
        EXPECT_EQ(players[GetParam().player].username, traderNames[GetParam().player]);
    }
};

TEST_P(HeldTradeReplyTest, ATradeWhoseAnswerTheServiceDiedWithIsToldToBothOnce)
{
    const HeldReplyPoint& point = GetParam();
    if (!point.everyRun && !allTwoAppKillPoints())
        GTEST_SKIP() << "held at this request only with TELLURIM_TWO_APP_ALL_KILL_POINTS=1";
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    TradeTellings tellings(*this);
    auto& misty = *players[1].machine;
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept"))) << misty.errors().toStdString();
    const QString held
        = QStringLiteral("Held: the trade ledger's %1 of %2 ")
              .arg(QString::fromLatin1(point.action), QString::fromLatin1(traderNames[point.player]));
    ASSERT_TRUE(waitFor([&] {
        tellings.look();
        return service.output().contains(held);
    })) << service.output().toStdString();
    service.kill();
    tellings.look();
    service.restart({});
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    toldAsItWent(true, tellings);
}

INSTANTIATE_TEST_SUITE_P(HeldReplies, HeldTradeReplyTest, ::testing::ValuesIn(heldReplyPoints),
    [](const ::testing::TestParamInfo<HeldReplyPoint>& info) { return heldReplyName(info.param); });

// The service killed at a moment drawn at random as the trade completes, and started again: whatever step
// each game stood at, each is told once what became of the trade (toldAsItWent). The moment is counted from
// when the service stored Misty's delivery, up to 0.6 s later, which spans her collect, her menu saying the
// trade is complete, and Ash's delivery and collect: the window where the trade completes on any build,
// where a fixed time after the accept lands before it on a slower one. TELLURIM_TWO_APP_KILL_SEED gives the
// seed to run a moment again; each run prints its own.
class RandomMomentOutageTest : public ServiceOutageTest {
protected:
    RandomMomentOutageTest()
        : ServiceOutageTest(nullptr)
    {
    }

    // Whether the service stored Misty's delivery of the one trade it committed.
    bool mistyDelivered() const
    {
        const auto ledger = service.ledger();
        return ledger && ledger->trades.size() == 1
            && ledger->trades.begin()->second["to"]["stage"] == "delivered";
    }
};

TEST_F(RandomMomentOutageTest, ATradeWhoseServiceDiesAsItCompletesIsToldToBothAsItWent)
{
    const QByteArray given = qgetenv("TELLURIM_TWO_APP_KILL_SEED");
    const std::uint32_t seed = given.isEmpty() ? std::random_device()() : given.toUInt();
    std::mt19937 random(seed);
    const std::chrono::milliseconds moment(std::uniform_int_distribution(0, 600)(random));
    std::printf("TELLURIM_TWO_APP_KILL_SEED=%u: the service dies %lld ms after it stored Misty's delivery\n",
        seed, static_cast<long long>(moment.count()));
    std::fflush(stdout);
    SCOPED_TRACE("TELLURIM_TWO_APP_KILL_SEED=" + std::to_string(seed));
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    TradeTellings tellings(*this);
    auto& misty = *players[1].machine;
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept"))) << misty.errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return tellings.look(), mistyDelivered(); })) << misty.errors().toStdString();
    // The moment is the test's choice, not a wait for work: the apps go on meanwhile, watched.
    const auto killAt = std::chrono::steady_clock::now() + moment;
    waitFor([&] { return tellings.look(), std::chrono::steady_clock::now() >= killAt; }, moment + deadline);
    service.kill();
    tellings.look();
    const auto committed = service.ledger();
    ASSERT_TRUE(committed) << "the service's ledger could not be read";
    // Where the kill landed, for a failure's reader.
    for (const auto& trade : committed->trades)
        for (const char* side : { "from", "to" })
            std::printf("At the kill the %s side stood %s, collected: %s\n", side,
                trade.second[side]["stage"].dump().c_str(), trade.second[side]["collected"].dump().c_str());
    std::fflush(stdout);
    service.restart();
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    toldAsItWent(committed->trades.size() == 1, tellings);
}

} // namespace
} // namespace quorhost::twoapps

namespace quorhost::twoapps {
namespace {

// The service dies a few frames after Misty's menu drew the finished trade, too soon for her to read it.
class OutageAsTheMenuToldTest : public ServiceOutageTest {
protected:
    OutageAsTheMenuToldTest()
        : ServiceOutageTest(nullptr)
    {
    }
};

// The lost connection closes Misty's menu a moment after it drew "Trade complete.": that is no telling, so
// once it has said why her menu closed, the word over her game tells her the trade, while the service is
// still gone. Once it is back, each is told once, readably (by a menu that stayed, or over the game), and one
// more start of both tells nothing.
TEST_F(OutageAsTheMenuToldTest, AMenuTheLostConnectionClosedAsItDrewTheTradeLeavesItToTheWordOverTheGame)
{
    ASSERT_NO_FATAL_FAILURE(joinMeetAndRequest());
    TradeTellings tellings(*this);
    auto& misty = *players[1].machine;
    ASSERT_TRUE(misty.chooseInMenu(QStringLiteral("accept"))) << misty.errors().toStdString();
    ASSERT_TRUE(waitFor([&] { return tellings.look(), tellings.seen(1).menuCount() > 0; }, 2 * deadline))
        << misty.errors().toStdString();
    service.kill();
    const QString lost = meetingLostWord(players[0].username);
    EXPECT_TRUE(waitFor(
        [&] {
            tellings.look();
            return tellings.seen(1).count(lost) > 0 && tellings.seen(1).count(tradedWord(1)) > 0;
        },
        2 * deadline))
        << "Misty was not told why her menu closed and what was traded: " << tellings.words(1).toStdString()
        << "; " << misty.errors().toStdString();
    const QStringList& seen = tellings.seen(1).appeared();
    EXPECT_LT(seen.indexOf(lost), seen.indexOf(tradedWord(1))) << tellings.words(1).toStdString();
    EXPECT_EQ(misty.tellings().filter(QStringLiteral("Told by a menu: ")), QStringList())
        << "her menu, closed at once, counted as read";
    service.restart();
    ASSERT_TRUE(service.profile()) << service.errors().toStdString();
    toldAsItWent(true, tellings);
}

} // namespace
} // namespace quorhost::twoapps
