#include "QuorHost/nuzlocke/NuzlockeDeadIdentities.hpp"
#include "QuorHost/nuzlocke/QuorNuzlockeRunOwner.hpp"

#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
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

} // namespace
} // namespace quorhost::nuzlockeownertests
