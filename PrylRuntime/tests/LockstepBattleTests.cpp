/*
 * Runs battles on a small test cartridge, with one player simulated locally and the other's key
 * words supplied through receivePeer. tick advances the battle to a given time in seconds, and
 * outgoing and acknowledge handle the words meant for the peer. Once decided, the battle keeps its
 * final result and no longer ticks. Only one battle can be open at a time, so a test that leaves
 * one open would disturb the next.
 */
#include "PrylRuntime/session/battle/LockstepBattle.hpp"

#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using namespace prylruntime;
namespace cartridge = veskcore::linkbattlecartridge;
using prylcore::GBAKeys;
using BattleKind = LockstepBattle::Status::Kind;

// One frame at the Game Boy Advance's rate of about 59.7275 per second; it converts frame counts
// into the seconds tick expects.
constexpr double battleFrameSeconds = 1 / 59.7275;

// Returns nothing when the start succeeds. A battle created inside the callback is a temporary and
// is gone again before the comparison.
std::optional<LockstepBattleError> startRefusal(const std::function<void()>& start)
{
    try {
        start();
    } catch (const LockstepBattleError& error) {
        return error;
    }
    return std::nullopt;
}

// The 0.0 goes with the tick times used below, which count up from zero.
std::unique_ptr<LockstepBattle> battleOf(int slot, int inputDelay = 1, int reportEvery = 10)
{
    return std::make_unique<LockstepBattle>(cartridge::battleImageFile(), cartridge::battlePacket(0x30, 0x50),
        slot, inputDelay, reportEvery, 0.0);
}

TEST(LockstepBattle, RefusesSettingsOutOfShapeBeforeOpeningAnything)
{
    const auto packet = cartridge::battlePacket(0x30, 0x50);
    const struct {
        const char* name;
        std::size_t packetSize;
        int slot;
        int inputDelay;
        int reportEvery;
    } refusals[] = {
        { "a packet of 1,335 bytes", 1335, 0, 1, 1 },
        { "a packet of 1,337 bytes", 1337, 0, 1, 1 },
        { "slot 2", 1336, 2, 1, 1 },
        { "input delay 0", 1336, 0, 0, 1 },
        { "input delay 121", 1336, 0, 121, 1 },
        { "no report interval", 1336, 0, 1, 0 },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Resizes a copy of a good packet, so each row has exactly one value out of range and the
        // table keeps its valid size of 1,336 bytes.
        auto sized = packet;
        sized.resize(refusal.packetSize);
        EXPECT_EQ(startRefusal([&] {
            LockstepBattle(cartridge::battleImageFile(), sized, refusal.slot, refusal.inputDelay,
                refusal.reportEvery, 0);
        }),
            LockstepBattleError(LockstepBattleError::Case::invalidPacket));
    }
    // Doubles as a leak check: had one of the refused starts left a battle open, this one would be
    // rejected.
    auto battle = battleOf(0);
    EXPECT_EQ(battle->status(), (LockstepBattle::Status { BattleKind::running, 0 })) << "nothing stayed open";
    EXPECT_EQ(startRefusal([] { battleOf(1); }), LockstepBattleError(LockstepBattleError::Case::rejected))
        << "one battle at a time";
    // A closed battle may still be asked: it wants no more frames and refuses to tick, without
    // throwing.
    battle->close();
    EXPECT_EQ(battle->want(), 0);
    EXPECT_FALSE(battle->tick(1.0));
}

// The lines Qt logs while it lives, each with its category in front as the app's log shows them.
class CategorisedLines {
public:
    // Qt has one message handler for the whole process, so the old one is kept here and put back
    // by the destructor. Copying is deleted because a second destructor would restore it again at
    // the wrong moment.
    CategorisedLines() { s_previous = qInstallMessageHandler(&record); }
    ~CategorisedLines() { qInstallMessageHandler(s_previous); }
    CategorisedLines(const CategorisedLines&) = delete;
    CategorisedLines& operator=(const CategorisedLines&) = delete;
    // Static because Qt's handler is a plain function pointer that carries no object. The lines
    // therefore outlive the instance and have to be cleared before a new recording.
    static inline QStringList lines;

private:
    static void record(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        lines.append(QString::fromUtf8(context.category) + QStringLiteral(": ") + message);
    }
    static inline QtMessageHandler s_previous = nullptr;
};

// A cartridge of no battle's size is refused with the loader's words, and its failed check reaches the log
// under the battle's category rather than as a bare line on standard error, followed by what it found.
TEST(LockstepBattle, ACartridgeOfNoBattleSizeIsRefusedAndItsFailedCheckIsLogged)
{
    QTemporaryDir folder;
    const auto path = std::filesystem::path(folder.filePath(QStringLiteral("small.gba")).toStdString());
    {
        // The inner block closes the stream, so all 4,096 bytes are on disk before the loader
        // opens the file.
        std::ofstream small(path, std::ios::binary);
        small << std::string(4096, '\0');
    }
    CategorisedLines::lines.clear();
    {
        // Records only during the refused start; the former handler is back before the captured
        // lines are compared.
        CategorisedLines logged;
        EXPECT_EQ(
            startRefusal([&] { LockstepBattle(path, cartridge::battlePacket(0x30, 0x50), 0, 1, 1, 0); }),
            LockstepBattleError(LockstepBattleError::Case::rejected));
    }
    // The reason is read through a static call, since the constructor threw and left no object to
    // ask.
    EXPECT_NE(LockstepBattle::lastRefusal().find("neither 16 MiB nor 32 MiB"), std::string::npos)
        << LockstepBattle::lastRefusal();
    // The check's own line, then what it found in words, with the size it found.
    EXPECT_EQ(CategorisedLines::lines,
        (QStringList { QStringLiteral("tellurim.battle: quor battle check failed at line 71: 0"),
            QStringLiteral(
                "tellurim.battle: The battle's check at line 71 failed: the cartridge image is neither "
                "16 MiB nor 32 MiB, so it is no game link battles run on (or memory for it could not "
                "be had); found 4096 bytes.") }));
    EXPECT_NO_THROW(battleOf(0)) << "nothing stayed open";
}

TEST(LockstepBattle, OnlyTheBattleKeysAreSentAndATapLastsTwoFrames)
{
    auto battle = battleOf(0);
    // Twenty idle words from frame 0 on, so the battle has the peer's input for the frames ticked
    // here.
    battle->receivePeer(0, std::vector<int>(20, 0));
    // Pressed and released with no tick in between, yet the tap must not be lost. Of the three
    // keys only A is sent; Start and L are dropped.
    battle->setHeld(GBAKeys::a | GBAKeys::start | GBAKeys::l);
    battle->setHeld(GBAKeys {}); // released before the tick
    // The half frames keep each time well away from a frame boundary, where rounding could shift
    // the count by one.
    EXPECT_TRUE(battle->tick(1.5 * battleFrameSeconds));
    EXPECT_TRUE(battle->tick(2.5 * battleFrameSeconds));
    EXPECT_TRUE(battle->tick(3.5 * battleFrameSeconds));
    const auto sent = battle->outgoing(120);
    EXPECT_EQ(sent.from, 0);
    ASSERT_GE(sent.keys.size(), 4u);
    EXPECT_EQ(sent.keys[0], int(GBAKeys::a.rawValue));
    EXPECT_EQ(sent.keys[1], int(GBAKeys::a.rawValue));
    EXPECT_EQ(sent.keys.back(), 0) << "the tap is over";
    // Acknowledging 2 retires words 0 and 1, so the next batch begins at 2.
    battle->acknowledge(2);
    EXPECT_EQ(battle->outgoing(120).from, 2);
}

// Plays this device as player 0 against peer words that press A from `peerPress` on, until decided.
LockstepBattle::Status playAgainstPeer(LockstepBattle& battle, int peerPress)
{
    // All the peer's words are delivered up front, so the loop never has to wait for input.
    // peerPress must lie between 0 and 400, as it offsets the start iterator.
    std::vector<int> peerWords(400, 0);
    std::fill(peerWords.begin() + peerPress, peerWords.end(), int(GBAKeys::a.rawValue));
    battle.receivePeer(0, peerWords);
    battle.setHeld(GBAKeys::a);
    // Moves on eight frames per tick and gives up after 199 ticks, so a battle that is never
    // decided fails the test instead of hanging it.
    for (int tick = 1; tick < 200 && battle.status().kind == BattleKind::running; ++tick)
        battle.tick(tick * 8 * battleFrameSeconds);
    return battle.status();
}

TEST(LockstepBattle, ADecidedBattleReportsItsResultFrameAndHashAndStopsTicking)
{
    auto battle = battleOf(0);
    EXPECT_FALSE(battle->final()) << "still running";
    const auto status = playAgainstPeer(*battle, 30);
    // The number names the winning player, not this device: the peer, player 1, wins by pressing
    // at 30 although A was held here from the start.
    EXPECT_EQ(status, (LockstepBattle::Status { BattleKind::won, 1 }));
    EXPECT_EQ(status.result(), "1");
    const auto final = battle->final();
    ASSERT_TRUE(final);
    EXPECT_EQ(final->result, "1");
    EXPECT_EQ(final->hash.size(), 16u);
    EXPECT_EQ(final->hash.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Even a time far ahead no longer moves a decided battle, which keeps the result and hash the
    // same on later calls.
    EXPECT_FALSE(battle->tick(1000.0));
    EXPECT_EQ(battle->final(), final) << "the battle stays as it was decided";

    const auto report = battle->takeReport();
    ASSERT_TRUE(report);
    // battleOf asks for a report at intervals of 10 frames, so the reported frame must be a
    // multiple of 10. Taking a report removes it, and a second call finds none.
    EXPECT_EQ(report->frame % 10, 0);
    EXPECT_FALSE(battle->takeReport());

    // Reading the audio empties the queue, so the same sound is not handed out twice.
    EXPECT_EQ(battle->audioChunks().size(), 1u);
    EXPECT_TRUE(battle->audioChunks().empty());
    const auto picture = battle->image();
    ASSERT_TRUE(picture);
    // The picture has four bytes per pixel.
    EXPECT_EQ(picture->rgbx->size(), std::size_t { LockstepBattle::width } * LockstepBattle::height * 4);
}

TEST(LockstepBattle, StatusResultsNameTheWinnerOrADraw)
{
    EXPECT_EQ((LockstepBattle::Status { BattleKind::won, 0 }).result(), "0");
    EXPECT_EQ((LockstepBattle::Status { BattleKind::draw, 0 }).result(), "draw");
    // An aborted or failed battle has no result text at all, so callers must handle an empty value
    // apart from "draw".
    EXPECT_FALSE((LockstepBattle::Status { BattleKind::aborted, 0 }).result());
    EXPECT_FALSE((LockstepBattle::Status { BattleKind::error, 0 }).result());
}

} // namespace
