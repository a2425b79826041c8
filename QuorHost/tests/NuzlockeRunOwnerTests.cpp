#include "QuorHost/nuzlocke/NuzlockeDeadIdentities.hpp"
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeCartridgeStandIn.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeRecoveryTestValues.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylRuntime/tests/NuzlockeSessionFixture.hpp"
#include "PrylServices/ServiceNuzlockeSaveIntent.hpp"
#include "VeskCore/tests/RecoveryCartridge.hpp"
#include "tests/service/tests/DeviceClientFixture.hpp"
#include "tests/support/RunTask.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace quorhost::nuzlockeownertests {
namespace {

using prylfeatures::NuzlockePokemonID;
using prylservices::ServiceGameProfile;
using Case = QuorNuzlockeOwnerFailure::Case;

// The failure case an awaited operation of the owner ends with; none when it succeeds.
template <typename T> std::optional<Case> failureOf(QCoro::Task<T> task)
{
    try {
        testsupport::runTask(std::move(task));
    } catch (const QuorNuzlockeOwnerFailure& failure) {
        return failure.errorCase();
    }
    return std::nullopt;
}

struct DeadIdentitiesCase {
    const char* name;
    std::set<NuzlockePokemonID> dead;
    std::vector<std::uint8_t> bytes;
};

class NuzlockeDeadIdentitiesTest : public ::testing::TestWithParam<DeadIdentitiesCase> { };

TEST_P(NuzlockeDeadIdentitiesTest, ListsEachDeadPokemonInNineBytesInTrainerThenPersonalityOrder)
{
    EXPECT_EQ(nuzlockeDeadIdentityBytes(GetParam().dead), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Runs, NuzlockeDeadIdentitiesTest,
    ::testing::Values(DeadIdentitiesCase { "none", {}, {} },
        DeadIdentitiesCase { "one", { { 258, 3, false } }, { 2, 1, 0, 0, 3, 0, 0, 0, 0 } },
        DeadIdentitiesCase { "shedinjaLast", { { 7, 3, true }, { 7, 3, false } },
            { 7, 0, 0, 0, 3, 0, 0, 0, 0, 7, 0, 0, 0, 3, 0, 0, 0, 1 } },
        // The trainer id orders before the personality, both as unsigned numbers.
        DeadIdentitiesCase { "trainerFirst", { { 1, 0x80000000, false }, { 0xFFFFFFFF, 2, false } },
            { 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x80, 0 } }),
    [](const auto& info) { return std::string(info.param.name); });

// A nuzlocke character "red" joined on this device, over the service fake, with the character's folder.
class NuzlockeRunOwnerTest : public fakeservice::DeviceClientEndToEndTest {
protected:
    void SetUp() override
    {
        profiles = signedIn("ash_k");
        red = create(*profiles, "red");
        account = join(red);
        // The owner reads only these of the profile; the service's rule runs take any character.
        red.nuzlockeFlag = true;
        red.seedVersion = 1;
        red.rulesVersion = 1;
    }

    std::shared_ptr<QuorNuzlockeRunOwner> makeOwner(
        const ServiceGameProfile& profile, bool recoveryOnly = false)
    {
        return QuorNuzlockeRunOwner::create(
            profile, account, folder.path(), [this] { return joined; }, recoveryOnly);
    }

    bool joined = true;
    testsupport::TemporaryFolder folder;
};

struct ConstructionCase {
    const char* name;
    bool nuzlocke;
    bool runEnded;
    bool recoveryOnly;
    bool made;
};

class NuzlockeRunOwnerConstructionTest : public NuzlockeRunOwnerTest,
                                         public ::testing::WithParamInterface<ConstructionCase> { };

TEST_P(NuzlockeRunOwnerConstructionTest, IsMadeOnlyForARunThatGoesOnOrForItsRecovery)
{
    const ConstructionCase& given = GetParam();
    ServiceGameProfile profile = red;
    if (!given.nuzlocke)
        profile.rulesVersion = 2;
    profile.runEndedFlag = given.runEnded;
    std::optional<Case> failure;
    try {
        makeOwner(profile, given.recoveryOnly);
    } catch (const QuorNuzlockeOwnerFailure& refused) {
        failure = refused.errorCase();
    }
    EXPECT_EQ(failure, given.made ? std::nullopt : std::optional(Case::unsupported));
    // A refused owner leaves nothing locked.
    EXPECT_NO_THROW(makeOwner(red));
}

INSTANTIATE_TEST_SUITE_P(Profiles, NuzlockeRunOwnerConstructionTest,
    ::testing::Values(ConstructionCase { "running", true, false, false, true },
        ConstructionCase { "endedPlay", true, true, false, false },
        ConstructionCase { "endedRecovery", true, true, true, true },
        ConstructionCase { "otherRules", false, false, false, false },
        ConstructionCase { "otherRulesRecovery", false, false, true, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NuzlockeRunOwnerTest, ASecondOwnerOfTheFolderFailsUntilTheFirstIsGone)
{
    auto first = makeOwner(red);
    EXPECT_ANY_THROW(makeOwner(red));
    first.reset();
    EXPECT_NO_THROW(makeOwner(red));
}

TEST_F(NuzlockeRunOwnerTest, OpensTheRunOnceAndGivesTheSeedOfItsBinding)
{
    auto owner = makeOwner(red);
    const auto seed = testsupport::runTask(owner->seedBeforeLoad(red.rom));
    EXPECT_TRUE(owner->opened());
    const auto snapshot = testsupport::runTask(owner->areaTracker());
    ASSERT_TRUE(snapshot.session);
    EXPECT_EQ(seed, prylfeatures::NuzlockeBinding::make(red.id, *snapshot.session, 1).seed(red.rom));

    // Open already: the same session and seed.
    EXPECT_EQ(testsupport::runTask(owner->seedBeforeLoad(red.rom)), seed);
    EXPECT_EQ(testsupport::runTask(owner->areaTracker()).session, snapshot.session);
}

TEST_F(NuzlockeRunOwnerTest, RefusesToSeedAnotherCartridgeBeforeAskingTheService)
{
    auto owner = makeOwner(red);
    const std::string other
        = prylservices::ServiceGameRegion(prylservices::ServiceGameRegion::johto).romSHA1();
    ASSERT_NE(other, red.rom);
    EXPECT_EQ(failureOf(owner->seedBeforeLoad(other)), Case::unsupported);
    EXPECT_FALSE(owner->opened());
    EXPECT_FALSE(testsupport::runTask(owner->areaTracker()).session);
}

TEST_F(NuzlockeRunOwnerTest, AReplyForACharacterNoLongerInPlayIsDropped)
{
    auto client = std::make_shared<prylservices::ServiceNuzlockeClient>(account, http, clock);
    const std::string body = R"({"action":"state","v":1})";
    auto reply
        = QuorNuzlockeRunOwner::request(client, { body.begin(), body.end() }, red, [this] { return joined; });
    // The request is on its way; the character is left before its reply arrives.
    joined = false;
    EXPECT_EQ(failureOf(std::move(reply)), Case::retired);
    // A character left before the request is never sent for.
    EXPECT_EQ(failureOf(QuorNuzlockeRunOwner::request(
                  client, { body.begin(), body.end() }, red, [this] { return joined; })),
        Case::retired);
}

TEST_F(NuzlockeRunOwnerTest, AnUnboundOwnerNeitherPollsNorPassesTheSaveGates)
{
    auto owner = makeOwner(red);
    testsupport::runTask(owner->seedBeforeLoad(red.rom));
    owner->startPolling();
    EXPECT_FALSE(owner->polling());
    EXPECT_EQ(failureOf(owner->beforeSaveCommit()), Case::unsupported);
    EXPECT_EQ(failureOf(owner->beforeLocalSaveCommit()), Case::unsupported);
    EXPECT_EQ(failureOf(owner->prepareSave(nullptr)), Case::unsupported);
}

// The receipt of a save of red's cartridge the service accepted at `revision`.
pryltrade::ServiceSaveReceipt receiptOf(const ServiceGameProfile& profile, std::int64_t revision)
{
    pryltrade::ServiceSaveReceipt receipt;
    receipt.scope.playerID = profile.id;
    receipt.scope.romSHA1 = profile.rom;
    receipt.revision = revision;
    receipt.digest = std::string(64, 'a');
    receipt.transactionID = std::string(32, 'b');
    return receipt;
}

TEST_F(NuzlockeRunOwnerTest, AnAcceptedSaveMovesTheRunToItsRevision)
{
    auto owner = makeOwner(red);
    testsupport::runTask(owner->seedBeforeLoad(red.rom));
    fake.devices().nuzlocke.rules().acceptSave(red.id, 4, {});
    testsupport::runTask(owner->acceptedSave(receiptOf(red, 4)));
    EXPECT_EQ(owner->lastSaveRevision(), 4);
    EXPECT_FALSE(owner->saveRequested());
    EXPECT_FALSE(owner->coldReconciliationSavePending());
}

TEST_F(NuzlockeRunOwnerTest, ASaveReceiptOfAnotherCharacterOrCartridgeChangesNothing)
{
    auto owner = makeOwner(red);
    testsupport::runTask(owner->seedBeforeLoad(red.rom));
    fake.devices().nuzlocke.rules().acceptSave(red.id, 4, {});
    auto otherPlayer = receiptOf(red, 4);
    otherPlayer.scope.playerID = std::string(32, 'c');
    auto otherRom = receiptOf(red, 4);
    otherRom.scope.romSHA1 = std::string(40, 'd');
    for (const auto& receipt : { otherPlayer, otherRom }) {
        EXPECT_EQ(failureOf(owner->acceptedSave(receipt)), Case::retired);
        EXPECT_EQ(owner->lastSaveRevision(), 0);
    }
}

TEST_F(NuzlockeRunOwnerTest, AnOperationOfALeftCharacterIsRetired)
{
    auto owner = makeOwner(red);
    joined = false;
    EXPECT_EQ(failureOf(owner->seedBeforeLoad(red.rom)), Case::retired);
    EXPECT_EQ(failureOf(owner->areaTracker()), Case::retired);
    EXPECT_FALSE(owner->opened());
}

TEST_F(NuzlockeRunOwnerTest, TheClosingOperationsOfAnOwnerWithoutAGameDrainNothingAndChangeNothing)
{
    auto owner = makeOwner(red);
    testsupport::runTask(owner->seedBeforeLoad(red.rom));
    EXPECT_EQ(failureOf(owner->close()), Case::unsupported);
    EXPECT_EQ(failureOf(owner->closeForFerry()), Case::unsupported);
    EXPECT_EQ(failureOf(owner->pauseForCredentialRenewal()), Case::unsupported);
    EXPECT_TRUE(owner->opened());
    EXPECT_FALSE(owner->ferryClosing());
    EXPECT_FALSE(owner->polling());
    // Nothing was closed for a ferry, so there is nothing to reopen.
    EXPECT_EQ(failureOf(owner->resumeAfterUnsentFerry()), std::nullopt);
    EXPECT_TRUE(owner->opened());
    EXPECT_EQ(testsupport::runTask(owner->areaTracker()).session,
        testsupport::runTask(owner->areaTracker()).session);
}

TEST_F(NuzlockeRunOwnerTest, ReauthorizingNeedsAnOpenRunThatTheServiceCarriedOn)
{
    auto owner = makeOwner(red);
    EXPECT_EQ(failureOf(owner->reauthorize()), Case::terminalRecoveryRequired);
    testsupport::runTask(owner->seedBeforeLoad(red.rom));
    fake.devices().nuzlocke.rules().acceptSave(red.id, 4, {});
    testsupport::runTask(owner->acceptedSave(receiptOf(red, 4)));
    EXPECT_EQ(failureOf(owner->reauthorize()), std::nullopt);
    EXPECT_TRUE(owner->opened());
}

// A native checkpoint of red's run left in the recovery store by an interrupted session.
class NuzlockeRunOwnerRecoveryTest : public NuzlockeRunOwnerTest {
protected:
    using Action = pryltrade::ServiceSaveAction;
    using Reply = pryltrade::ServiceSaveReply;

    // The binding of red's rules session, opened on the service by an owner that is then gone.
    prylfeatures::NuzlockeBinding openedBinding()
    {
        auto owner = makeOwner(red);
        testsupport::runTask(owner->seedBeforeLoad(red.rom));
        const auto session = testsupport::runTask(owner->areaTracker()).session;
        return prylfeatures::NuzlockeBinding::make(red.id, session.value(), 1);
    }

    // Leaves a pending record of a checkpoint built on `saveRevision`, its save rebuilt and sealed with the
    // upload `account` would send.
    void leaveSealedRecord(
        const prylfeatures::NuzlockeBinding& binding, std::int64_t saveRevision, const std::string& account)
    {
        prylfeatures::NuzlockeRecoveryStore store(folder.path(), red.id);
        const auto event = nuzlocketest::nativeEvent(17, red.rom);
        checkpoint = nuzlocketest::nativeCheckpoint(event, binding);
        const auto record = store.prepare(
            binding, nuzlocketest::ownerToken, event, checkpoint, saveRevision, 0, std::nullopt);
        store.markRulesRecorded(record.checkpointSHA256, 0);
        const auto rebuilt = nuzlocketest::rebuiltSave(event, checkpoint);
        std::optional<pryltrade::ServiceSaveReceipt> head;
        if (saveRevision != 0) {
            head = pryltrade::ServiceSaveReceipt { .scope
                = { account, red.id, red.rom, nuzlocketest::identifier('d'), std::string(8, 'e') },
                .revision = saveRevision,
                .digest = checkpoint.baselineSHA256,
                .counter = rebuilt.saveCounter - 1,
                .transactionID = nuzlocketest::identifier('f'),
                .purpose = pryltrade::ServiceSavePurpose::onlineCheckpoint,
                .baseRevision = saveRevision - 1,
                .baseDigest = std::string(64, 'b') };
        }
        counter = rebuilt.saveCounter;
        intent.emplace(account, red.id, red.rom, nuzlocketest::identifier('9'), counter, rebuilt.image, head);
        store.seal(record.checkpointSHA256, rebuilt, intent->operation(), intent->persistenceData());
    }

    // The receipt of the service accepting the sealed upload.
    pryltrade::ServiceSaveReceipt acceptance() const
    {
        const auto& head = intent->base();
        return { .scope = head ? head->scope
                               : pryltrade::ServiceSaveScope { intent->account(), red.id, red.rom,
                                   nuzlocketest::identifier('d'), std::string(8, 'e') },
            .revision = head ? head->revision + 1 : 1,
            .digest = intent->digest(),
            .counter = counter,
            .transactionID = intent->operation(),
            .purpose = head ? pryltrade::ServiceSavePurpose::onlineCheckpoint
                            : pryltrade::ServiceSavePurpose::enrollment,
            .baseRevision = head ? head->revision : 0,
            .baseDigest = head ? std::optional(head->digest) : std::nullopt };
    }

    // The save service as the recovery reaches it: every action is kept, and answered as the service that
    // knows the sealed upload (`known`) or not would.
    QuorNuzlockeRunOwner::SaveTransport saveService(bool known)
    {
        return [this, known](Action action) -> QCoro::Task<Reply> {
            sent.push_back(action);
            co_return Reply { red.id, 0, answer(action, known) };
        };
    }

    Reply::State answer(const Action& action, bool known) const
    {
        if (std::holds_alternative<Action::Receipt>(action.value)) {
            if (!known)
                throw pryltrade::ServiceSaveError::httpStatus(404);
            return Reply::Receipt { acceptance() };
        }
        if (const auto* begin = std::get_if<Action::Begin>(&action.value))
            return Reply::Session { begin->head, nuzlocketest::identifier('5') };
        if (std::holds_alternative<Action::Upload>(action.value))
            return Reply::Accepted { acceptance(), nuzlocketest::identifier('5') };
        if (std::holds_alternative<Action::Enroll>(action.value))
            return Reply::Enrolled { acceptance() };
        throw pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::invalidRequest);
    }

    std::vector<std::size_t> sentKinds() const
    {
        std::vector<std::size_t> kinds;
        for (const auto& action : sent)
            kinds.push_back(action.value.index());
        return kinds;
    }

    prylcore::NuzlockeNativeCheckpoint checkpoint;
    std::uint32_t counter = 0;
    std::optional<prylservices::ServiceNuzlockeSaveIntent> intent;
    std::vector<Action> sent;
    // A game with no cartridge: settling the accepted save in it fails, so the record stays sealed.
    std::shared_ptr<prylruntime::EmulatorSession> emptyGame = std::make_shared<prylruntime::EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
};

TEST_F(NuzlockeRunOwnerRecoveryTest, OffersThePendingCheckpointOfANativeRunOnly)
{
    auto owner = makeOwner(red);
    EXPECT_EQ(testsupport::runTask(owner->pendingRecoveryCheckpoint()), std::nullopt);
    EXPECT_EQ(
        failureOf(owner->recoverPending(emptyGame, "ash", saveService(false), {})), Case::cleanupRequired);
    owner.reset();

    leaveSealedRecord(prylfeatures::NuzlockeBinding::make(red.id, nuzlocketest::session, 1), 0, "ash");
    EXPECT_EQ(testsupport::runTask(makeOwner(red)->pendingRecoveryCheckpoint()), checkpoint);
    // The replacement cartridges keep no checkpoints.
    ServiceGameProfile replacement = red;
    replacement.rom = *prylfeatures::NuzlockeBinding::replacementRoms().begin();
    EXPECT_EQ(testsupport::runTask(makeOwner(replacement)->pendingRecoveryCheckpoint()), std::nullopt);
    EXPECT_TRUE(sent.empty());
}

TEST_F(NuzlockeRunOwnerRecoveryTest, ARetainedCloseNeedsTheServiceToHaveEndedTheRunAndNoRecordPending)
{
    const auto binding = openedBinding();
    // The run goes on on the service.
    EXPECT_EQ(failureOf(makeOwner(red, true)->finishRetainedClose()), Case::cleanupRequired);
    leaveSealedRecord(binding, 0, "ash");
    auto owner = makeOwner(red, true);
    EXPECT_EQ(failureOf(owner->finishRetainedClose()), Case::cleanupRequired);
    EXPECT_FALSE(owner->ended());
    EXPECT_FALSE(owner->opened());
}

TEST_F(NuzlockeRunOwnerRecoveryTest, AnUploadSealedForAnotherAccountIsNotSent)
{
    leaveSealedRecord(openedBinding(), 5, "misty");
    auto owner = makeOwner(red);
    EXPECT_EQ(failureOf(owner->recoverPending(emptyGame, "ash", saveService(false), {})), Case::retired);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(testsupport::runTask(owner->pendingRecoveryCheckpoint()), checkpoint);
}

struct DeliveryCase {
    const char* name;
    std::int64_t saveRevision;
    bool known;
    std::vector<std::size_t> sent;
};

class NuzlockeRunOwnerDeliveryTest : public NuzlockeRunOwnerRecoveryTest,
                                     public ::testing::WithParamInterface<DeliveryCase> { };

TEST_P(NuzlockeRunOwnerDeliveryTest, ASealedUploadIsSentAgainUnderItsOwnOperationOnlyWhenTheServiceLacksIt)
{
    const DeliveryCase& given = GetParam();
    leaveSealedRecord(openedBinding(), given.saveRevision, "ash");
    fake.devices().nuzlocke.rules().acceptSave(red.id, given.saveRevision + 1, {});
    auto owner = makeOwner(red);
    // The service took the save, and the rules session was reconciled with it; only the game, which holds
    // no cartridge, could not settle it.
    EXPECT_THROW(testsupport::runTask(owner->recoverPending(emptyGame, "ash", saveService(given.known), {})),
        prylruntime::EmulatorError);
    EXPECT_EQ(sentKinds(), given.sent);
    for (const auto& action : sent) {
        if (const auto* upload = std::get_if<Action::Upload>(&action.value)) {
            EXPECT_EQ(upload->operationID, intent->operation());
            EXPECT_EQ(upload->base, *intent->base());
            EXPECT_EQ(upload->image, intent->image());
        }
        if (const auto* enroll = std::get_if<Action::Enroll>(&action.value))
            EXPECT_EQ(enroll->operationID, intent->operation());
    }
    // The sealed record waits for the next try.
    EXPECT_EQ(testsupport::runTask(owner->pendingRecoveryCheckpoint()), checkpoint);
    EXPECT_TRUE(owner->opened());
}

constexpr std::size_t enrollKind = 1, beginKind = 4, uploadKind = 6, receiptKind = 7;

INSTANTIATE_TEST_SUITE_P(Uploads, NuzlockeRunOwnerDeliveryTest,
    ::testing::Values(DeliveryCase { "unknownUpload", 5, false, { receiptKind, beginKind, uploadKind } },
        DeliveryCase { "acceptedUpload", 5, true, { receiptKind } },
        DeliveryCase { "enrolment", 0, true, { enrollKind } }),
    [](const auto& info) { return std::string(info.param.name); });

// Red's run on the recovery cartridge (the test cartridge with the save routines that rebuild a checkpoint's
// save) standing in for a natively played one, in a game of its own: the cartridge's run-rules sites raise
// the rule events a test asks for over a battle staged in its RAM.
class NuzlockeRunOwnerOnGameTest : public NuzlockeRunOwnerTest {
protected:
    using Kind = prylcore::NuzlockeNativeEvent::Kind;

    void SetUp() override
    {
        NuzlockeRunOwnerTest::SetUp();
        red.rom = platform::sha1Hex(runROM());
        // The run stands at an accepted save whose party the run counts, so that a wild battle's held save
        // adds no line that would first have to reach the save service.
        red.saveRevision = 1;
        fake.devices().nuzlocke.rules().acceptSave(red.id, 1, { 25 });
        // The test cartridge's species n is national number n, and three lines of three evolve.
        prylfeatures::standInNuzlockeCartridge(red.rom,
            { .national = sessiontest::runrules::speciesToNationalOffset,
                .evolutions = sessiontest::runrules::evolutionsOffset,
                .families = 386 - 6 });
    }

    void TearDown() override { prylfeatures::withdrawNuzlockeCartridgeStandIn(red.rom); }

    // Known to the run rules and the randomizer.
    static const std::vector<std::uint8_t>& runROM()
    {
        static const auto& rom = []() -> const std::vector<std::uint8_t>& {
            const auto& image = veskcore::testing::recoveryRom();
            veskcore::addRandomizerProfile(sessiontest::runrules::randomProfileOf(platform::sha1(image)));
            return image;
        }();
        return rom;
    }

    // The owner of red's run, telling the test what it answered and when it asked for a save.
    std::shared_ptr<QuorNuzlockeRunOwner> makeRunOwner()
    {
        auto owner = makeOwner(red);
        owner->onNativeAcknowledged
            = [this](prylcore::NuzlockeNativeEvent event) { answered.push_back(event.kind); };
        owner->onSaveNeeded = [this](bool runEnded) {
            EXPECT_FALSE(runEnded);
            savesAskedAfter.push_back(answered.size());
        };
        return owner;
    }

    // Loads the run's cartridge with `seed`, binds `owner` to it and lets the game play in a wild battle.
    void playBound(QuorNuzlockeRunOwner& owner, const std::vector<std::uint8_t>& seed)
    {
        const auto& rom = runROM();
        testsupport::runTask(
            game->load(rom, prylruntime::Bytes(sessiontest::cartridge::saveSize, 0xFF), std::nullopt, seed));
        const auto identity = testsupport::runTask(game->cartridgeIdentity());
        testsupport::runTask(owner.prepareNative(game, identity, prylcore::CartridgeImage(rom)));
        testsupport::runTask(game->resume());
        sessiontest::stageWildBattleRAM(*game);
        owner.startPolling();
    }

    // Asks the cartridge to run hook sites in its next frame; whether the owner answered `count` events in
    // all.
    bool raise(std::uint8_t sites, std::size_t count)
    {
        sessiontest::putRAM<std::uint8_t>(*game, sessiontest::runrules::runRulesRequests, sites);
        return testsupport::waitUntil([&] { return answered.size() >= count; });
    }

    std::shared_ptr<prylruntime::EmulatorSession> game = std::make_shared<prylruntime::EmulatorSession>(
        false, prylruntime::FrameDeliveryPolicy::latest, prylruntime::EmulationCadence::hardware);
    std::vector<Kind> answered;
    // How many events were answered when the run asked for a save.
    std::vector<std::size_t> savesAskedAfter;
};

TEST_F(NuzlockeRunOwnerOnGameTest, TheGamesEventsBecomeTheRunsAndReachTheServiceBeforeASave)
{
    namespace ram = sessiontest::fireredram;
    namespace runrules = sessiontest::runrules;
    auto owner = makeRunOwner();
    const auto seed = testsupport::runTask(owner->seedBeforeLoad(red.rom));
    ASSERT_TRUE(seed);
    const auto session = testsupport::runTask(owner->areaTracker()).session;
    ASSERT_TRUE(session);
    EXPECT_EQ(*seed, prylfeatures::NuzlockeBinding::make(red.id, *session, 1).seed(red.rom));
    playBound(*owner, *seed);

    ASSERT_TRUE(raise(runrules::requestBattleStart, 1));
    // The first encounter of the area may be caught.
    ASSERT_TRUE(raise(runrules::requestBallThrow | runrules::requestCatch, 2));
    sessiontest::putPokemonRAM(*game, ram::party + 200, sessiontest::nuzlockeWildSpec);
    sessiontest::putRAM<std::uint8_t>(*game, ram::partyCount, 3);
    sessiontest::putRAM<std::uint8_t>(*game, runrules::runRulesDeliveryDestination, 0);
    ASSERT_TRUE(raise(runrules::requestAftermath, 3));
    EXPECT_EQ(answered, (std::vector { Kind::wildStart, Kind::caught, Kind::captureDelivered }));
    EXPECT_EQ(fake.devices().nuzlocke.rules().applied(red.id), 0u) << "sent before a save";

    testsupport::runTask(owner->beforeSaveCommit());
    EXPECT_EQ(fake.devices().nuzlocke.rules().applied(red.id), 3u);
    EXPECT_EQ(savesAskedAfter, std::vector<std::size_t> { 2 }) << "the delivered catch must be saved";
    EXPECT_TRUE(owner->saveRequested());
}

TEST_F(NuzlockeRunOwnerOnGameTest, AFaintedPokemonIsQuarantinedBeforeTheSaveThatSendsItsDeath)
{
    namespace ram = sessiontest::fireredram;
    namespace runrules = sessiontest::runrules;
    auto owner = makeRunOwner();
    std::vector<std::set<NuzlockePokemonID>> quarantined;
    owner->quarantine = [&](std::set<NuzlockePokemonID> dead, prylruntime::Reservation) -> QCoro::Task<> {
        quarantined.push_back(std::move(dead));
        EXPECT_EQ(fake.devices().nuzlocke.rules().deaths(red.id), 0) << "the death reached the service first";
        co_return;
    };
    playBound(*owner, testsupport::runTask(owner->seedBeforeLoad(red.rom)).value());
    // A third Pokémon lives on, so that the first one's faint is no wipe.
    sessiontest::putPokemonRAM(*game, ram::party + 200, { .personality = 3, .hp = 20 });
    sessiontest::putRAM<std::uint8_t>(*game, ram::partyCount, 3);
    ASSERT_TRUE(raise(runrules::requestBattleStart, 1));

    sessiontest::putRAM<std::uint16_t>(*game, runrules::runRulesHPValue, 0);
    sessiontest::putRAM<std::uint32_t>(*game, runrules::runRulesHPAddress, ram::party + 86);
    ASSERT_TRUE(raise(runrules::requestHPStore, 2));
    EXPECT_EQ(answered, (std::vector { Kind::wildStart, Kind::death }));
    EXPECT_EQ(savesAskedAfter, std::vector<std::size_t> { 1 }) << "a death must be saved";

    const auto identity = testsupport::runTask(game->cartridgeIdentity());
    testsupport::runTask(
        owner->prepareSave(testsupport::runTask(game->reserveInput(identity.generation, identity.romSHA1))));
    const veskcore::testing::PokemonSpec first { .personality = 1 };
    EXPECT_EQ(quarantined, (std::vector { std::set { NuzlockePokemonID { 1, first.trainer, false } } }));
    EXPECT_EQ(fake.devices().nuzlocke.rules().deaths(red.id), 1);
    EXPECT_EQ(fake.devices().nuzlocke.rules().applied(red.id), 2u);
}

} // namespace
} // namespace quorhost::nuzlockeownertests
