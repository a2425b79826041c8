/*
 * Follows emulator frames through a WorldPresenceController to the positions it publishes. A test
 * loads a cartridge, proves its save, makes the service available and resumes; each observed frame
 * then leads to an asynchronous read by the prepared reader, whose sample is published through a
 * scripted presence session. Promises can hold back a preparation or a read, so that tests can
 * change things while one is under way. Because that work finishes through the event loop, tests
 * wait for conditions instead of checking at once. Positions go out only while the save is proven
 * and the running game carries the same lineage.
 */
#include "QuorHost/world/WorldPresenceController.hpp"

#include "PrylRuntime/session/EmulatorError.hpp"
#include "PrylRuntime/tests/SaveFixtures.hpp"
#include "PrylServices/tests/PresenceDoubles.hpp"
#include "tests/support/RunTask.hpp"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QPromise>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
using prylservices::PresencePosition;
using quorhost::ProvenSavedWorldIdentity;
using quorhost::WorldPresenceController;
using Sample = WorldPresenceController::Sample;

const std::string romID(40, 'a');
// Save generation 7 is what later identities are measured against: 8 replaces it, 7 with another
// lineage conflicts with it.
const ProvenSavedWorldIdentity saved { romID, "0a0b0c0d", std::string(64, 'd'), 7 };

prylworld::PrylPresence standing(std::int64_t x)
{
    prylworld::PrylPresence presence;
    presence.mapGroup = 3;
    presence.mapNum = 1;
    presence.x = x;
    presence.y = 12;
    presence.facing = 1;
    presence.inOverworld = true;
    presence.trainerName = "ASH";
    return presence;
}

// Waits for `condition`, letting the event loop and the thread pool run, for at most ten seconds.
bool waitFor(const std::function<bool()>& condition)
{
    QDeadlineTimer deadline(10'000);
    // The condition is tested before the deadline in each round, so one that already holds returns
    // at once, and one that comes true during the last wait still counts.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A controller over a scripted presence session and a world reader whose samples the test writes. Each
// read waits until the test lets it finish when `holdReads` is set.
class WorldPresenceControllerTest : public ::testing::Test {
protected:
    WorldPresenceControllerTest()
    {
        session = std::make_shared<prylservices::doubles::ScriptedPresenceSession>();
        presence = prylservices::ServicePresenceController::create(
            std::make_shared<prylservices::doubles::InMemoryAccount>(), { romID },
            [this] { return session; });
        presence->setActive(true);
        controller = std::make_unique<WorldPresenceController>(
            presence, [this](bool active) { playback.push_back(active); },
            [this](
                prylcore::CartridgeImage) -> QCoro::Task<std::optional<WorldPresenceController::Prepared>> {
                // Counted before the gate, so a test sees a preparation that has begun but is
                // still held.
                ++preparations;
                if (holdPreparation) {
                    auto future = preparationGate->future();
                    co_await future;
                }
                // These members are read after the gate opens, so a test may still change them
                // during a held preparation.
                co_return WorldPresenceController::Prepared { preparedROM, supportsSession,
                    [this](prylcore::FrameSnapshot frame,
                        std::optional<std::string> lineage) -> QCoro::Task<std::optional<Sample>> {
                        // Noted when the read starts. A sequence in `sampled` therefore does not
                        // mean that its read has finished.
                        sampled.push_back(frame.sequence());
                        if (holdReads) {
                            auto future = readGate->future();
                            co_await future;
                        }
                        // Copied after the gate, so the sample shows the world as the test has it
                        // when the read ends, stamped with the frame it was asked for.
                        Sample result = next;
                        result.generation = frame.generation();
                        result.sequence = frame.sequence();
                        // Stands in for the check of the running game: it passes when the lineage
                        // the controller asks for is the one the game has.
                        result.savedGameGatePassed = lineage == runningLineage;
                        co_return result;
                    } };
            });
        next.freshPresence = standing(17);
        next.busy = false;
        next.party = { "25:12" };
        next.followerLead = prylworld::FollowerAppearance::make(25, 0, false, false);
    }

    prylcore::FrameSnapshot frame(std::uint64_t sequence, std::uint64_t generation = 1)
    {
        return prylcore::FrameSnapshot(generation, sequence, static_cast<std::uint32_t>(sequence),
            std::vector<std::uint8_t>(prylcore::FrameSnapshot::byteCount), memory, std::nullopt, std::nullopt,
            std::nullopt);
    }

    // Loads the cartridge with the proven identity and lets sampling run.
    WorldPresenceController::Cartridge start(std::optional<ProvenSavedWorldIdentity> identity = saved)
    {
        const auto cartridge = controller->loadCartridge(Bytes { 1, 2, 3 }, romID);
        controller->setProvenSavedIdentity(identity, cartridge, std::nullopt, false);
        controller->setServiceAvailable(true);
        controller->resume();
        // The reader is prepared asynchronously. EXPECT is used because an ASSERT cannot return
        // from a function that has a result.
        EXPECT_TRUE(waitFor([&] { return controller->hasReader(); }));
        // Connecting needs a proven save and a reader that supports sessions; without either, the
        // helper stops at a loaded and resumed cartridge.
        if (identity && supportsSession) {
            testsupport::runTask(controller->connectSavedCartridge(cartridge, 1));
            reportConnected();
        }
        return cartridge;
    }

    // The service accepts the connection presence was bound with.
    void reportConnected() { session->report(prylservices::PresenceStatus::connected, session->context); }

    // Shows a frame and waits until its read finished.
    void show(std::uint64_t sequence, std::uint64_t generation = 1)
    {
        // The count taken beforehand is needed because isReading() is also false before the read
        // begins; only a new entry together with an idle reader means this frame is done. A failed
        // ASSERT leaves just this helper, not the calling test.
        const auto reads = sampled.size();
        controller->observe(frame(sequence, generation));
        ASSERT_TRUE(waitFor([&] { return sampled.size() > reads && !controller->isReading(); }));
    }

    // One entry for each publication in order; an empty entry means that a position was withdrawn.
    std::vector<std::optional<PresencePosition>>& published() { return session->published; }

    const prylcore::MemorySnapshot memory { std::vector<std::uint8_t>(0x40000),
        std::vector<std::uint8_t>(0x8000), nullptr, {} };
    std::shared_ptr<prylservices::doubles::ScriptedPresenceSession> session;
    std::shared_ptr<prylservices::ServicePresenceController> presence;
    std::vector<bool> playback;
    int preparations = 0;
    std::string preparedROM = romID;
    bool supportsSession = true;
    bool holdPreparation = false;
    // A finished promise stays finished, so once a test opens this gate later preparations pass
    // through it, even with `holdPreparation` still set.
    std::shared_ptr<QPromise<void>> preparationGate = std::make_shared<QPromise<void>>();
    bool holdReads = false;
    std::shared_ptr<QPromise<void>> readGate = std::make_shared<QPromise<void>>();
    std::vector<std::uint64_t> sampled;
    std::optional<std::string> runningLineage = saved.lineage;
    Sample next;
    // Declared last and so destroyed first, while the members its callbacks use still exist.
    std::unique_ptr<WorldPresenceController> controller;
};

TEST_F(WorldPresenceControllerTest, PublishesThePositionOfTheProvenSavedGame)
{
    start();
    show(1);
    ASSERT_EQ(published().size(), 1u);
    ASSERT_TRUE(published()[0]);
    EXPECT_EQ(published()[0]->x, 17);
    EXPECT_EQ(published()[0]->party, std::vector<std::string> { "25:12" });
    EXPECT_FALSE(published()[0]->follower) << "the follower is sent only when enabled";
    EXPECT_EQ(presence->context()->romID, romID);
    EXPECT_EQ(presence->context()->emulationGeneration, 1u);
    // One entry: playback is reported when it changes, not with each frame.
    EXPECT_EQ(playback, std::vector<bool> { true });
}

TEST_F(WorldPresenceControllerTest, PublishesNothingWithoutAProvenSave)
{
    start(std::nullopt);
    show(1);
    EXPECT_TRUE(published().empty());
    EXPECT_FALSE(presence->context()) << "presence stays unbound";
}

TEST_F(WorldPresenceControllerTest, AnotherLineageInTheRunningGamePublishesNoPosition)
{
    start();
    // Changed after the connection is made, so presence is bound while the game turns out to hold
    // another save. The publication is an explicit empty position, which takes the player off the
    // map instead of leaving an old one there.
    runningLineage = "ffffffff";
    show(1);
    ASSERT_EQ(published().size(), 1u);
    EXPECT_FALSE(published()[0]);
    EXPECT_FALSE(controller->heldPresence());
    EXPECT_FALSE(controller->lastPublished());
}

TEST_F(WorldPresenceControllerTest, ACartridgeWithoutSessionsOnlyKeepsItsOverworld)
{
    // Must be set before start(), since the reader's abilities are fixed when it is prepared.
    supportsSession = false;
    next.currentWorld = prylworld::WorldFrameSnapshot();
    next.currentWorld->playerX = 4;
    start();
    show(3);
    EXPECT_TRUE(published().empty());
    EXPECT_EQ(controller->candidateSequence(), 3u);
    EXPECT_EQ(controller->currentWorldCandidate()->playerX, 4);
}

TEST_F(WorldPresenceControllerTest, IgnoresFramesUntilLoadedResumedAndEligible)
{
    // Each of the first three frames lacks one more condition: no cartridge, then not resumed,
    // then no service. A refused frame leaves no sequence behind, so it cannot make a later one
    // look old.
    controller->observe(frame(1));
    EXPECT_FALSE(controller->lastSequence());
    const auto cartridge = controller->loadCartridge(Bytes { 1 }, romID);
    controller->setProvenSavedIdentity(saved, cartridge, std::nullopt, false);
    controller->observe(frame(2));
    controller->resume();
    controller->observe(frame(3));
    EXPECT_FALSE(controller->lastSequence());
    controller->setServiceAvailable(true);
    controller->observe(frame(4));
    // No waiting is needed here: the sequence is taken when the frame is observed, before its read
    // ends.
    EXPECT_EQ(controller->lastSequence(), 4u);
}

TEST_F(WorldPresenceControllerTest, TakesOnlyNewerFramesAndFollowsALaterGameLifeOnceProven)
{
    start();
    show(10);
    // An equal and a lower sequence are both dropped; `sampled` shows that neither was read.
    controller->observe(frame(10));
    controller->observe(frame(9));
    EXPECT_EQ(controller->lastSequence(), 10u);
    EXPECT_EQ(sampled, std::vector<std::uint64_t> { 10 });

    // A later game life of the load (its battery restored) is read with a reader prepared for it, and
    // publishes nothing until its saved game is proven; an earlier life's frame is stale.
    const auto publications = published().size();
    // Generation 2 keeps the cartridge but drops the proof and the presence binding, since both
    // spoke for generation 1.
    controller->observe(frame(11, 2));
    EXPECT_TRUE(controller->cartridge());
    EXPECT_FALSE(controller->provenIdentity());
    EXPECT_FALSE(presence->context());
    ASSERT_TRUE(
        waitFor([&] { return preparations == 2 && controller->hasReader() && !controller->isReading(); }));
    show(12, 2);
    // Its sequence is higher than 12, yet its generation is past: the generation decides before
    // the sequence does.
    controller->observe(frame(13, 1));
    EXPECT_EQ(controller->lastSequence(), 12u);
    EXPECT_EQ(published().size(), publications) << "an unproven game life published";
    controller->setProvenSavedIdentity(saved, *controller->cartridge(), 2, false);
    // Three steps are needed after the proof: this read binds presence, the service accepts the
    // binding, and the next read can publish.
    show(14, 2);
    reportConnected();
    show(15, 2);
    ASSERT_TRUE(controller->lastPublished());
    ASSERT_TRUE(presence->context());
    EXPECT_EQ(presence->context()->emulationGeneration, 2u);
}

TEST_F(WorldPresenceControllerTest, FramesArrivingDuringAReadLeadToOneReadOfTheNewest)
{
    start();
    holdReads = true;
    controller->observe(frame(1));
    ASSERT_TRUE(waitFor([&] { return sampled.size() == 1; }));
    // Ten frames arrive during one read, but only the newest is kept, so 2 to 10 are skipped and
    // the reader cannot fall behind.
    for (std::uint64_t sequence = 2; sequence <= 11; ++sequence)
        controller->observe(frame(sequence));
    holdReads = false;
    readGate->start();
    readGate->finish();
    ASSERT_TRUE(waitFor([&] { return sampled.size() == 2 && !controller->isReading(); }));
    EXPECT_EQ(sampled, (std::vector<std::uint64_t> { 1, 11 }));
}

TEST_F(WorldPresenceControllerTest, ABusyGameRepublishesTheHeldPresenceWithTheCurrentParty)
{
    start();
    show(1);
    // A busy game offers no fresh position. The held one, x 17, goes out again with the new party,
    // so the player does not vanish during a battle or menu.
    next.freshPresence.reset();
    next.busy = true;
    next.party = { "25:13" };
    show(2);
    ASSERT_EQ(published().size(), 2u);
    ASSERT_TRUE(published()[1]);
    EXPECT_EQ(published()[1]->x, 17);
    EXPECT_EQ(published()[1]->party, std::vector<std::string> { "25:13" });

    // Still no fresh position but no longer busy: there is no excuse for holding the old one, so
    // it is withdrawn.
    next.busy = false;
    show(3);
    ASSERT_EQ(published().size(), 3u);
    EXPECT_FALSE(published()[2]);
    EXPECT_FALSE(controller->heldPresence());
}

TEST_F(WorldPresenceControllerTest, ProvenIdentities)
{
    const auto cartridge = start();
    show(1);
    ASSERT_TRUE(controller->lastPublished());

    controller->setProvenSavedIdentity(saved, cartridge, std::nullopt, false);
    EXPECT_TRUE(controller->lastPublished()) << "the identity in force changes nothing";
    EXPECT_TRUE(presence->context());

    // Keeps save generation 7 but changes trainer and image, so it cannot be a later save of the
    // same game.
    auto conflicting = saved;
    conflicting.lineage = "99999999";
    conflicting.imageDigest = std::string(64, 'e');
    controller->setProvenSavedIdentity(conflicting, cartridge, std::nullopt, true);
    EXPECT_EQ(controller->provenIdentity(), saved)
        << "another trainer under the same save counter is refused";
    // The old identity stays in force, but the contradiction puts it in doubt, so publication and
    // binding are both dropped.
    EXPECT_FALSE(controller->lastPublished());
    EXPECT_FALSE(presence->context());

    auto later = saved;
    later.saveGeneration = 8;
    later.imageDigest = std::string(64, 'f');
    // A right identity for a wrong load: the revision is one above that of the loaded cartridge.
    controller->setProvenSavedIdentity(later, { romID, cartridge.revision + 1 }, std::nullopt, false);
    EXPECT_EQ(controller->provenIdentity(), saved) << "an identity for another load is ignored";
    auto otherROM = later;
    otherROM.romID = std::string(40, 'b');
    controller->setProvenSavedIdentity(otherROM, cartridge, std::nullopt, false);
    EXPECT_EQ(controller->provenIdentity(), saved);
    // Generation 0 lies before the running generation 1; the same identity is accepted below when
    // given for 1.
    controller->setProvenSavedIdentity(later, cartridge, 0, false);
    EXPECT_EQ(controller->provenIdentity(), saved) << "an identity for an earlier generation is ignored";

    controller->setProvenSavedIdentity(later, cartridge, 1, false);
    EXPECT_EQ(controller->provenIdentity(), later);
    EXPECT_FALSE(presence->context());
    show(2);
    reportConnected();
    EXPECT_TRUE(presence->context()) << "the next read binds presence again";
    show(3);
    ASSERT_TRUE(controller->lastPublished());
    EXPECT_TRUE(published().back());

    controller->setProvenSavedIdentity(std::nullopt, cartridge, std::nullopt, false);
    EXPECT_FALSE(controller->provenIdentity());
    const auto count = published().size();
    // The read itself still completes; what the missing proof stops is the publication.
    show(4);
    EXPECT_EQ(published().size(), count);
}

TEST_F(WorldPresenceControllerTest, SwitchingTheFollowerRepublishesAtOnceAlsoWhileHeld)
{
    start();
    show(1);
    // Sampling is on hold, so the second publication cannot come from a new read: it is built from
    // the last sample when the switch is turned.
    controller->holdSampling();
    controller->setFollowerEnabled(true);
    ASSERT_EQ(published().size(), 2u);
    ASSERT_TRUE(published()[1]->follower);
    EXPECT_EQ(published()[1]->follower->species, 25);
    // Setting the same value again is no change and sends nothing.
    controller->setFollowerEnabled(true);
    EXPECT_EQ(published().size(), 2u);
}

TEST_F(WorldPresenceControllerTest, AFollowerOutsideTheWireRangeIsNotSent)
{
    controller->setFollowerEnabled(true);
    // Species 494 is outside the range that is sent, while 25 is sent in the test above. Only the
    // follower is left out; the position still goes out.
    next.followerLead = prylworld::FollowerAppearance { 494, 0, false, false };
    start();
    show(1);
    ASSERT_TRUE(published()[0]);
    EXPECT_FALSE(published()[0]->follower);
}

TEST_F(WorldPresenceControllerTest, StopWithdrawsThePublicationAndHoldKeepsIt)
{
    start();
    show(1);
    // Starting may already have stopped the session, so the tests compare with this count rather
    // than with zero.
    const auto stops = session->stops;
    controller->holdSampling();
    EXPECT_TRUE(controller->lastPublished());
    EXPECT_EQ(playback, std::vector<bool> { true });
    EXPECT_EQ(session->stops, stops);
    controller->stop();
    EXPECT_FALSE(controller->lastPublished());
    EXPECT_EQ(playback, (std::vector<bool> { true, false }));
    EXPECT_GT(session->stops, stops);
}

TEST_F(WorldPresenceControllerTest, ALoadDuringAPreparationIsPreparedAfterIt)
{
    holdPreparation = true;
    controller->loadCartridge(Bytes { 1 }, romID);
    controller->loadCartridge(Bytes { 2 }, romID);
    // The second load does not start a preparation beside the first. It waits, and the reader that
    // remains is prepared for the newer load, which makes two in all.
    EXPECT_EQ(preparations, 1);
    holdPreparation = false;
    preparationGate->start();
    preparationGate->finish();
    ASSERT_TRUE(waitFor([&] { return controller->hasReader(); }));
    EXPECT_EQ(preparations, 2);
}

TEST_F(WorldPresenceControllerTest, ConnectingWaitsForTheReaderThenBinds)
{
    holdPreparation = true;
    const auto cartridge = controller->loadCartridge(Bytes { 1 }, romID);
    controller->setProvenSavedIdentity(saved, cartridge, std::nullopt, true);
    controller->setServiceAvailable(true);
    bool connected = false;
    auto connecting = [&]() -> QCoro::Task<> {
        co_await controller->connectSavedCartridge(cartridge, 5);
        connected = true;
    };
    // A QCoro task runs at once up to its first suspension, so the connection is already waiting
    // for the held reader when the next line checks it.
    auto task = connecting();
    EXPECT_FALSE(connected);
    preparationGate->start();
    preparationGate->finish();
    ASSERT_TRUE(waitFor([&] { return connected; }));
    reportConnected();
    ASSERT_TRUE(presence->context());
    // Presence is bound to the generation passed to connectSavedCartridge, before any frame has
    // been observed.
    EXPECT_EQ(presence->context()->emulationGeneration, 5u);
}

TEST_F(WorldPresenceControllerTest, ConnectingFailsWhenTheWorkChangesMeanwhile)
{
    holdPreparation = true;
    const auto cartridge = controller->loadCartridge(Bytes { 1 }, romID);
    controller->setProvenSavedIdentity(saved, cartridge, std::nullopt, true);
    std::optional<prylruntime::EmulatorError::Case> failure;
    auto connecting = [&]() -> QCoro::Task<> {
        try {
            co_await controller->connectSavedCartridge(cartridge, 5);
        } catch (const prylruntime::EmulatorError& error) {
            failure = error.errorCase();
        }
    };
    auto task = connecting();
    // The service becomes available while the connection waits. That changes the conditions it
    // began under, so it ends with notLoaded even though the reader is still held.
    controller->setServiceAvailable(true);
    ASSERT_TRUE(waitFor([&] { return failure.has_value(); }));
    EXPECT_EQ(failure, prylruntime::EmulatorError::Case::notLoaded);
    // Lets the held preparation finish, so that the next load can be prepared.
    preparationGate->start();
    preparationGate->finish();

    supportsSession = false;
    failure.reset();
    // Loads again with a reader that supports no sessions; start() then skips its own connection,
    // which leaves the refusal to the call below.
    const auto unsupported = start();
    auto refused = [&]() -> QCoro::Task<> {
        try {
            co_await controller->connectSavedCartridge(unsupported, 5);
        } catch (const prylruntime::EmulatorError& error) {
            failure = error.errorCase();
        }
    };
    auto second = refused();
    ASSERT_TRUE(waitFor([&] { return failure.has_value(); }));
    EXPECT_FALSE(presence->context());
}

TEST(ProvenSavedWorldIdentity, ProvesOnlyAValidSaveOfItsROM)
{
    const auto& profile = savefixtures::fireRed;
    const auto bytes = savefixtures::gameSave(profile, 5, 0x0D0C0B0A);
    const auto identity = testsupport::runTask(ProvenSavedWorldIdentity::validate(profile.romSHA1(), bytes));
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->romID, profile.romSHA1());
    // The trainer id 0x0D0C0B0A is written in the byte order of the save, lowest byte first: 0a,
    // 0b, 0c, 0d.
    EXPECT_EQ(identity->lineage, "0a0b0c0d");
    EXPECT_EQ(identity->saveGeneration, 5u);
    EXPECT_EQ(identity->imageDigest.size(), 64u);
    EXPECT_EQ(testsupport::runTask(ProvenSavedWorldIdentity::validate(profile.romSHA1(), bytes)), identity);

    auto changed = bytes;
    // Flipping one bit of the last byte leaves the save valid with the same lineage, but the image
    // digest covers that byte, so the identities differ.
    changed.back() ^= 0x01;
    const auto other = testsupport::runTask(ProvenSavedWorldIdentity::validate(profile.romSHA1(), changed));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->lineage, identity->lineage);
    EXPECT_NE(other, identity);

    EXPECT_FALSE(testsupport::runTask(ProvenSavedWorldIdentity::validate(profile.romSHA1(), std::nullopt)));
    EXPECT_FALSE(
        testsupport::runTask(ProvenSavedWorldIdentity::validate(profile.romSHA1(), quorhost::Bytes())));
    EXPECT_FALSE(testsupport::runTask(ProvenSavedWorldIdentity::validate(std::string(40, 'c'), bytes)));
    // 128 KB of zeros has the length of a save but holds no game, so length alone proves nothing.
    EXPECT_FALSE(testsupport::runTask(
        ProvenSavedWorldIdentity::validate(profile.romSHA1(), quorhost::Bytes(131'072))));
}

} // namespace
