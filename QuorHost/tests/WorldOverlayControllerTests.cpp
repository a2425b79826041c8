/*
 * Feeds scripted room players into a controller and checks which render input comes out at the far
 * end. A test loads a cartridge, proves its save and resumes a generation; the controller then
 * places what it may draw in a shared WorldOverlayState, and pushing a frame through that state
 * calls the render lambda. The lambda paints nothing but stores its input, and the controller's
 * retirements, preparations and invalidations are recorded as well, so a quiet roster swap can be
 * told from a retired one. Presence and the controller each get a generation number, and players
 * are drawn when both agree with the frame.
 */
#include "QuorHost/world/WorldOverlayController.hpp"

#include "PrylServices/tests/PresenceDoubles.hpp"

#include <gtest/gtest.h>

namespace {

using prylservices::PresencePeer;
using prylservices::PresenceStatus;
using quorhost::ProvenSavedWorldIdentity;
using quorhost::WorldOverlayController;
using quorhost::WorldOverlayPixels;
using quorhost::WorldOverlayRenderInput;
using quorhost::WorldOverlayState;
using Retirement = WorldOverlayController::PresentationRetirement;

// The account's game list, the peers, the proven save and the render session all carry this id; a
// test makes a mismatch by changing one of them.
const std::string overlayROM(40, 'b');
// Save generation 7 is the baseline of the identity tests: 8 counts as a newer save, while 7 with
// another lineage is a contradiction.
const ProvenSavedWorldIdentity provenSave { overlayROM, "0a0b0c0d", std::string(64, 'd'), 7 };

// Peers share one map and row, so a test tells them apart by id and sees a move as a change of x.
PresencePeer peerAt(std::string id, std::int64_t x)
{
    PresencePeer peer { std::move(id), "MISTY", overlayROM, {}, false, std::nullopt };
    peer.position.inOverworld = true;
    peer.position.facing = 1;
    peer.position.mapGroup = 3;
    peer.position.mapNum = 1;
    peer.position.x = x;
    peer.position.y = 12;
    return peer;
}

// A controller over a scripted presence connection and render sessions that record what they draw.
class WorldOverlayControllerTest : public ::testing::Test {
protected:
    WorldOverlayControllerTest()
    {
        // The factory below returns this same object on each call, so a test that edits
        // `session->peers` edits what presence reads next.
        session = std::make_shared<prylservices::doubles::ScriptedPresenceSession>();
        presence = prylservices::ServicePresenceController::create(
            std::make_shared<prylservices::doubles::InMemoryAccount>(), { overlayROM },
            [this] { return session; });
        // The callbacks read fixture members when they run, not when they are bound, so a test may
        // change `preparedROM` or `localName` after construction. The preparation coroutine has no
        // suspension point and finishes inside the call that starts it, which is why no test here
        // runs an event loop.
        controller = std::make_unique<WorldOverlayController>(
            state, presence, [this](Retirement retirement) { retirements.push_back(retirement); },
            [this](prylcore::CartridgeImage,
                std::uint64_t) -> QCoro::Task<std::optional<WorldOverlayController::Prepared>> {
                ++preparations;
                co_return WorldOverlayController::Prepared {
                    .romID = preparedROM,
                    .render = [this](const prylcore::FrameSnapshot&,
                                  const WorldOverlayRenderInput& input) -> std::optional<WorldOverlayPixels> {
                        drawn.push_back(input);
                        // One whole picture of zero bytes: WorldOverlayState drops an overlay of
                        // another size.
                        return WorldOverlayPixels { quorhost::Bytes(prylcore::FrameSnapshot::byteCount), {} };
                    },
                    .invalidate = [this] { ++invalidations; },
                    .followerTalkSpot = nullptr,
                };
            });
        // Of the local player's three sources just the name is supplied; it is empty until a test
        // sets `localName`, so by default there are no local extras to draw.
        controller->setLocalPlayer({ {}, [this] { return localName; }, {} });
    }

    // Connects presence for generation 1 with `peers` in the room.
    void connect(std::vector<PresencePeer> peers, std::uint64_t generation = 1)
    {
        // The peers are in place before the report, and the context is read after setGame, so the
        // service answers for the game and generation just set.
        session->peers = std::move(peers);
        presence->setActive(true);
        presence->setGame(overlayROM, generation);
        session->report(PresenceStatus::connected, session->context);
    }

    // Loads the cartridge, proves its save and plays generation 1.
    WorldOverlayController::Cartridge play(std::optional<ProvenSavedWorldIdentity> identity = provenSave)
    {
        // A rising number makes each call a separate load, even when a test plays the same ROM
        // several times.
        const WorldOverlayController::Cartridge cartridge { overlayROM, ++loads };
        controller->loadCartridge(quorhost::Bytes { 1, 2, 3 }, cartridge);
        // The proof names generation 1, the same one resumed next; a proof for another game life
        // would not release the players.
        controller->setProvenSavedIdentity(identity, cartridge, 1);
        controller->resume(1);
        return cartridge;
    }

    // What the presentation processor draws a frame of `generation` with; nothing when it draws nothing.
    std::optional<WorldOverlayRenderInput> drawFrame(std::uint64_t generation = 1)
    {
        // Shared by all frames because the recording renderer does not look at memory; the sizes
        // are the 256 KB and 32 KB work RAM of a Game Boy Advance.
        static const prylcore::MemorySnapshot memory(
            quorhost::Bytes(0x40000), quorhost::Bytes(0x8000), nullptr, {});
        // The growth of `drawn` is the measure, not the result of process(): without it, a frame
        // that draws nothing would hand back the previous frame's input.
        const auto before = drawn.size();
        ++sequence;
        state->process(prylcore::FrameSnapshot(generation, sequence, static_cast<std::uint32_t>(sequence),
            quorhost::Bytes(prylcore::FrameSnapshot::byteCount), memory, std::nullopt, std::nullopt,
            std::nullopt));
        return drawn.size() > before ? std::optional(drawn.back()) : std::nullopt;
    }

    std::shared_ptr<prylservices::doubles::ScriptedPresenceSession> session;
    std::shared_ptr<prylservices::ServicePresenceController> presence;
    // The meeting point of both sides: the controller replaces its content, drawFrame() processes
    // frames against it.
    std::shared_ptr<WorldOverlayState> state = std::make_shared<WorldOverlayState>();
    std::unique_ptr<WorldOverlayController> controller;
    std::vector<Retirement> retirements;
    std::vector<WorldOverlayRenderInput> drawn;
    // The ROM the render session claims to be for, which the controller compares with the loaded
    // cartridge.
    std::string preparedROM = overlayROM;
    std::optional<std::string> localName;
    int preparations = 0;
    int invalidations = 0;
    std::uint64_t loads = 0;
    // Rises with each drawn frame across all generations, so no two frames of a test share a
    // sequence.
    std::uint64_t sequence = 0;
};

TEST_F(WorldOverlayControllerTest, DrawsThePresencePlayersForTheProvenGame)
{
    connect({ peerAt("p1", 10), peerAt("p2", 14) });
    play();
    ASSERT_TRUE(controller->roster());
    const auto input = drawFrame();
    ASSERT_TRUE(input);
    ASSERT_EQ(input->players.size(), 2u);
    EXPECT_EQ(input->players[0].id(), "p1");
    EXPECT_EQ(input->lineage, "0a0b0c0d");
    EXPECT_EQ(input->scope, controller->scope());
    EXPECT_EQ(controller->interactionScope(1), controller->scope());
    // Interaction is tied to the playing generation: 1 yields the current scope, 2 yields none.
    EXPECT_FALSE(controller->interactionScope(2));
}

TEST_F(WorldOverlayControllerTest, WithoutAProvenGameDrawsOnlyTheLocalExtras)
{
    connect({ peerAt("p1", 10) });
    play(std::nullopt);
    EXPECT_FALSE(controller->roster());
    EXPECT_FALSE(drawFrame());

    localName = "RED";
    // A changed name sends no signal, so the refresh is what makes the controller read it. There
    // is then something to draw, but still no players and no lineage, because nothing was proven.
    controller->refreshRoster();
    const auto input = drawFrame();
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->players.empty());
    EXPECT_EQ(input->lineage, std::nullopt);
    EXPECT_EQ(input->localCharacterName, "RED");
}

TEST_F(WorldOverlayControllerTest, ARenderSessionOfAnotherCartridgeIsClosedUnused)
{
    preparedROM = std::string(40, 'c');
    connect({ peerAt("p1", 10) });
    play();
    EXPECT_FALSE(controller->isPrepared());
    // The rejected session must be closed exactly once, or what it holds would outlive its use.
    EXPECT_EQ(invalidations, 1);
    EXPECT_FALSE(drawFrame());
}

TEST_F(WorldOverlayControllerTest, RetiresTheRosterAsFarAsTheNewIdentityReaches)
{
    struct Case {
        const char* name;
        std::optional<ProvenSavedWorldIdentity> next;
        std::optional<Retirement> retirement;
        bool drawsPlayers;
    };
    // Same lineage with generation 8 after 7: the trainer stays the owner, so a cosmetic
    // retirement is enough and the players remain.
    auto newerImage = provenSave;
    newerImage.imageDigest = std::string(64, 'e');
    newerImage.saveGeneration = 8;
    auto otherTrainer = provenSave;
    otherTrainer.lineage = "01020304";
    otherTrainer.saveGeneration = 8;
    // Generation 7 again but another lineage: both proofs cannot hold, so the roster goes and,
    // unlike for the other trainer at generation 8, nothing replaces it.
    auto conflicting = provenSave;
    conflicting.lineage = "01020304";
    const Case cases[] = {
        { "a newer save of the same trainer", newerImage, Retirement::cosmetic, true },
        { "another trainer", otherTrainer, Retirement::ownership, true },
        { "withdrawn", std::nullopt, Retirement::ownership, false },
        { "the same save generation, another trainer", conflicting, Retirement::ownership, false },
        { "the same identity again", provenSave, std::nullopt, true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        retirements.clear();
        connect({ peerAt("p1", 10) });
        const auto cartridge = play();
        ASSERT_TRUE(controller->roster());
        // Loading and playing the next case may itself retire what the previous case left, so the
        // record is emptied again just before the identity changes.
        retirements.clear();
        const auto motion = controller->motionOwnershipScope();
        controller->setProvenSavedIdentity(c.next, cartridge, 1);
        if (c.retirement) {
            EXPECT_EQ(retirements, std::vector { *c.retirement });
            // Compares two truths: the motion scope must change on an ownership retirement and
            // must stay the same on a cosmetic one.
            EXPECT_EQ(controller->motionOwnershipScope() != motion, c.retirement == Retirement::ownership);
        } else {
            EXPECT_TRUE(retirements.empty());
        }
        EXPECT_EQ(controller->roster().has_value(), c.drawsPlayers);
    }
}

TEST_F(WorldOverlayControllerTest, SwapsInARosterOfMovedPlayersWithoutRetiring)
{
    connect({ peerAt("p1", 10), peerAt("p2", 14) });
    play();
    const auto scope = controller->scope();
    retirements.clear();

    // One player moves from 10 to 11 and a third joins, while nobody leaves; that keeps the scope,
    // so the renderer can carry on with the figures it has.
    session->peers = { peerAt("p1", 11), peerAt("p2", 14), peerAt("p3", 2) };
    controller->refreshRoster();
    EXPECT_TRUE(retirements.empty());
    EXPECT_EQ(controller->scope(), scope);
    ASSERT_TRUE(drawFrame());
    EXPECT_EQ(drawn.back().players.size(), 3u);

    // Two players leave. A departure costs one cosmetic retirement and raises the scope by exactly
    // one.
    session->peers = { peerAt("p1", 11) };
    controller->refreshRoster();
    EXPECT_EQ(retirements, std::vector { Retirement::cosmetic });
    ASSERT_TRUE(drawFrame());
    EXPECT_EQ(drawn.back().players.size(), 1u);
    EXPECT_EQ(drawn.back().scope, scope + 1);

    // With the last player gone and no local name set, no reason to draw is left, so the frame
    // stays bare.
    session->peers = {};
    controller->refreshRoster();
    EXPECT_EQ(retirements, (std::vector { Retirement::cosmetic, Retirement::cosmetic }));
    EXPECT_FALSE(controller->roster());
    EXPECT_FALSE(drawFrame());
}

TEST_F(WorldOverlayControllerTest, DrawsAPlayerWhoseMoveArrivesWhileTheMoneyIsReadWhereItArrived)
{
    // As in the app: every presence change refreshes the roster, and the local money is read from the
    // presence connection, which may take in the service's latest report while it is read.
    presence->onChange
        = [this](const prylservices::ServicePresenceSnapshot&) { controller->refreshRoster(); };
    std::optional<std::int64_t> arriving;
    // The report arrives once, in the middle of a refresh that began with x at 11. Taking the
    // snapshot can set off onChange and so a second refresh inside the first; the outer one must
    // not then put its older roster back. std::exchange empties `arriving`, so later reads change
    // nothing.
    controller->setLocalPlayer({ {}, {}, [this, &arriving] {
                                    if (arriving)
                                        session->peers
                                            = { peerAt("p1", *std::exchange(arriving, std::nullopt)) };
                                    return presence->snapshot().money;
                                } });
    connect({ peerAt("p1", 10) });
    play();

    session->peers = { peerAt("p1", 11) };
    arriving = 12;
    controller->refreshRoster();
    // Proves that the refresh did read the money; otherwise the check on x would not test the
    // overlap.
    ASSERT_FALSE(arriving);
    const auto input = drawFrame();
    ASSERT_TRUE(input);
    ASSERT_EQ(input->players.size(), 1u);
    EXPECT_EQ(input->players[0].presence().x, 12);
}

TEST_F(WorldOverlayControllerTest, ExpiresTheRosterWhenTheConnectionStopsVouchingForIt)
{
    connect({ peerAt("p1", 10) });
    play();
    retirements.clear();
    controller->expireRosterBeforePresentation();
    EXPECT_TRUE(retirements.empty());

    // Gives the overlay something to draw besides players, so the last frame can show that the
    // roster alone expired and the render session lives on.
    localName = "RED";
    presence->setActive(false);
    controller->expireRosterBeforePresentation();
    EXPECT_EQ(retirements, std::vector { Retirement::cosmetic });
    EXPECT_FALSE(controller->roster());
    const auto input = drawFrame();
    ASSERT_TRUE(input);
    EXPECT_TRUE(input->players.empty());
}

TEST_F(WorldOverlayControllerTest, APresenceOfAnotherGenerationRetiresTheCartridge)
{
    connect({ peerAt("p1", 10) }, 2);
    const WorldOverlayController::Cartridge cartridge { overlayROM, 1 };
    controller->loadCartridge(quorhost::Bytes { 1, 2, 3 }, cartridge);
    // An identity for a generation the presence contradicts is ignored.
    controller->setProvenSavedIdentity(provenSave, cartridge, 1);
    // Resuming without a generation makes no claim that could contradict presence, which is bound
    // to 2, so the prepared session survives.
    controller->resume(std::nullopt);
    EXPECT_FALSE(controller->roster());
    EXPECT_TRUE(controller->isPrepared());

    controller->setProvenSavedIdentity(provenSave, cartridge, std::nullopt);
    // Now the controller is told generation 1 while presence says 2. The cartridge itself is
    // retired, and its session is closed with it.
    controller->resume(1);
    EXPECT_FALSE(controller->roster());
    EXPECT_FALSE(controller->isPrepared());
    EXPECT_EQ(invalidations, 1);
    EXPECT_FALSE(drawFrame());
}

// Its battery restored, the load plays on in a later game life: the overlay draws nothing of it until its
// save is proven, then draws the room again; the earlier life's proof is stale.
TEST_F(WorldOverlayControllerTest, ALaterGameLifeOfTheLoadDrawsAgainOnceItsSaveIsProven)
{
    connect({ peerAt("p1", 10) });
    const auto cartridge = play();
    ASSERT_TRUE(drawFrame());
    retirements.clear();
    // Generation 5 follows 1 without a new loadCartridge. Ownership is retired, the old session is
    // closed and a second one is prepared from the cartridge already loaded.
    controller->resume(5);
    EXPECT_EQ(retirements, std::vector { Retirement::ownership });
    EXPECT_EQ(invalidations, 1) << "the session of the earlier life was kept";
    EXPECT_EQ(preparations, 2);
    EXPECT_TRUE(controller->isPrepared());
    connect({ peerAt("p1", 10) }, 5);
    EXPECT_FALSE(drawFrame(5)) << "drawn before the new life's save was proven";
    // This proof belongs to generation 1 and is ignored; the same identity given for generation 5
    // below is what brings the room back.
    controller->setProvenSavedIdentity(provenSave, cartridge, 1);
    EXPECT_FALSE(drawFrame(5));

    controller->setProvenSavedIdentity(provenSave, cartridge, 5);
    const auto input = drawFrame(5);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->players.size(), 1u);
}

TEST_F(WorldOverlayControllerTest, StoppingRetiresCosmeticallyAndResumingDrawsAgain)
{
    connect({ peerAt("p1", 10) });
    play();
    retirements.clear();
    controller->stop();
    EXPECT_EQ(retirements, std::vector { Retirement::cosmetic });
    EXPECT_FALSE(drawFrame());
    // No generation is named, so the one before the stop goes on and its proof still holds: the
    // room is drawn without proving the save again.
    controller->resume(std::nullopt);
    ASSERT_TRUE(drawFrame());
    EXPECT_EQ(drawn.back().players.size(), 1u);
}

} // namespace
