/*
 * Checks the rules that tie a regional battle policy to one load of one cartridge, first on bare
 * policy and permit objects, then through a session running the test cartridge. A policy is
 * wrapped in a permit, applied under an input reservation and later retired; after that, frames
 * advance only through a recovery permit that plans them. The fixtures write a trainer and a
 * battle into game memory, and the tests ask the game to load a byte to see whether the policy
 * acts. Reloading starts a new generation, so policies, reservations and staged memory must be
 * made again afterwards.
 */
#include "ControlSessionFixture.hpp"

#include "SaveFixtures.hpp"

#include "VeskCore/tests/cartridge/LiquidCrystalWarpSites.hpp"
#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include "Platform/Digest.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>

// Named, so that the unity build keeps these names apart from other test files'.
namespace regionalsessiontest {
namespace {

using namespace prylruntime;
using namespace sessiontest;
using savefixtures::littleEndian;
using Binding = RegionalBattlePolicyError::Case;
using Phase = RegionalBattlePolicyStatus::Phase;
using GeographyPhase = LiquidCrystalGeographyStatus::Phase;
using GeographyContinue = LiquidCrystalGeographyStatus::ContinuePhase;

namespace sites = veskcore::testcartridge;

// Policies are bound to this name and number, and the same values are written into the game's save
// block. Change them only together with both uses.
const Bytes regionalName { 0xC8, 0xBF, 0xC6, 0xC6, 0xC9, 0xFF, 0xFF, 0xFF };
constexpr std::uint32_t regionalTrainer = 0x12213039;

CanonicalTrainerIdentity regionalTrainerIdentity()
{
    // The number goes in as memory bytes, lowest first: 0x12213039 becomes 39 30 21 12.
    return CanonicalTrainerIdentity(regionalName, 0, littleEndian(regionalTrainer));
}

// The defaults form a valid policy for generation 3, so a test can change one field and put a
// refusal down to that change. Session tests overwrite the generation and the cartridge with those
// of the current load.
struct PolicyFields {
    std::uint64_t generation = 3;
    std::string romID = std::string(RegionalBattlePolicy::hoennCartridge);
    Bytes scope = Bytes(32, 0xA5);
    Bytes provenance = Bytes(32, 0x5C);
    std::uint64_t revision = 1;
    // Holds whole 48-byte records one after another; empty is valid and means none.
    Bytes instances;
    bool rival = false;
    bool restrictKanto = false;
    bool allowMtSilver = false;

    RegionalBattlePolicy make() const
    {
        return RegionalBattlePolicy(generation, romID, scope, provenance, revision, regionalTrainerIdentity(),
            instances, rival, restrictKanto, allowMtSilver);
    }
};

// Each row starts from valid fields and makes its change before the policy is constructed, because
// the constructor does the checking. All refusals share one error, so only the row's name tells
// which rule was hit.
TEST(RegionalBattlePolicies, acceptOnlyWellBoundManifests)
{
    const std::string liquidCrystal(RegionalBattlePolicy::liquidCrystalCartridge);
    const std::string kanto(RegionalBattlePolicy::kantoCartridge);
    struct Case {
        const char* name;
        std::function<void(PolicyFields&)> change;
        bool valid;
    };
    // The size limit is 426 records of 48 bytes: 426 * 48 = 20448 passes and 427 * 48 = 20496 does
    // not. 47 bytes is far below the limit but is no whole record.
    const Case cases[] = {
        { "as given", [](PolicyFields&) {}, true },
        { "426 records", [](PolicyFields& fields) { fields.instances = Bytes(20'448, 1); }, true },
        { "427 records", [](PolicyFields& fields) { fields.instances = Bytes(20'496, 1); }, false },
        { "47 bytes", [](PolicyFields& fields) { fields.instances = Bytes(47, 1); }, false },
        { "generation 0", [](PolicyFields& fields) { fields.generation = 0; }, false },
        { "revision 0", [](PolicyFields& fields) { fields.revision = 0; }, false },
        { "another cartridge", [](PolicyFields& fields) { fields.romID = std::string(40, 'f'); }, false },
        { "a zero scope", [](PolicyFields& fields) { fields.scope = Bytes(32, 0); }, false },
        { "a 31-byte scope", [](PolicyFields& fields) { fields.scope.resize(31); }, false },
        { "a zero provenance", [](PolicyFields& fields) { fields.provenance = Bytes(32, 0); }, false },
        { "the rival on kanto",
            [&](PolicyFields& fields) {
                fields.romID = kanto;
                fields.rival = true;
            },
            false },
        { "Kanto closed on hoenn", [](PolicyFields& fields) { fields.restrictKanto = true; }, false },
        { "Mt. Silver alone on hoenn", [](PolicyFields& fields) { fields.allowMtSilver = true; }, false },
        { "Mt. Silver alone on Liquid Crystal",
            [&](PolicyFields& fields) {
                // Allowing Mt. Silver is an exception to a closed Kanto, so it is refused without
                // that restriction even on the cartridge that supports both.
                fields.romID = liquidCrystal;
                fields.allowMtSilver = true;
            },
            false },
        { "every Liquid Crystal rule",
            [&](PolicyFields& fields) {
                fields.romID = liquidCrystal;
                fields.rival = fields.restrictKanto = fields.allowMtSilver = true;
            },
            true },
    };
    for (const auto& policy : cases) {
        SCOPED_TRACE(policy.name);
        PolicyFields fields;
        policy.change(fields);
        // An empty result means that nothing was thrown, which is what a valid row expects.
        const auto refusal = errorOf<RegionalBattlePolicyError>([&] { fields.make(); });
        EXPECT_EQ(refusal,
            policy.valid ? std::nullopt : std::optional(RegionalBattlePolicyError(Binding::invalidBinding)));
    }
}

// Memory is zeroed but of full size. The permit tests that use this snapshot depend on its
// generation, cartridge and frame, not on what the memory holds.
ReservedEmulatorSnapshot snapshotAt(std::uint64_t generation, std::string romID, std::uint64_t frameSequence)
{
    return { generation, std::move(romID), frameSequence, 0,
        prylcore::MemorySnapshot(Bytes(VESK_EWRAM_SIZE), Bytes(VESK_IWRAM_SIZE), nullptr, {}) };
}

// A guard that holds only while the test cartridge's marker word is in memory, so a batch carrying
// it is refused if the game is not in the expected state.
prylcore::RAMExpectation cartridgeRunning()
{
    return prylcore::RAMExpectation(sites::magicAddress, littleEndian(sites::magic));
}

// Presses nothing for the given number of frames. The batch names the frame it starts from, so it
// fits only the snapshot it was planned on.
GuardedInputBatch idleBatch(std::uint64_t from, std::uint32_t frames)
{
    return GuardedInputBatch(from, { cartridgeRunning() },
        prylcore::KeyScript(
            { prylcore::KeyScriptStep(prylcore::GBAKeys(), frames) }, GuardedInputBatch::maximumFrames));
}

// A recovery permit of a retired policy, planned by `plan`, from frame 100.
struct RecoveryParts {
    // A recovery permit needs a policy that is already retired, so the permit is revoked before
    // use. Its policy has generation 3 and the hoenn cartridge by default, and the reservation
    // below has to name the same pair.
    std::shared_ptr<RegionalBattlePolicyPermit> policy = [] {
        auto permit = std::make_shared<RegionalBattlePolicyPermit>(PolicyFields().make());
        permit->revoke();
        return permit;
    }();
    std::shared_ptr<EmulatorInputReservation> reservation
        = std::make_shared<EmulatorInputReservation>(3, std::string(RegionalBattlePolicy::hoennCartridge));
    std::uint64_t firstFrame = 100;
    bool authorised = true;
    std::function<GuardedInputBatch(const ReservedEmulatorSnapshot&)> plan
        = [](const ReservedEmulatorSnapshot& at) { return idleBatch(at.frameSequence, 1); };

    std::shared_ptr<RegionalSaveRecoveryPermit> make()
    {
        // Both callbacks read this object through its address, so it must outlive the permit and
        // must not be moved. In return, a test can change the authorisation after construction and
        // the permit sees it.
        return std::make_shared<RegionalSaveRecoveryPermit>(
            policy, reservation, firstFrame, [this] { return authorised; },
            [this](const auto& at) { return plan(at); });
    }
    ReservedEmulatorSnapshot at(std::uint64_t frame) const
    {
        // Taking generation and cartridge from the reservation makes the snapshot belong to the
        // permit, which leaves only the frame number to decide the outcome.
        return snapshotAt(reservation->generation(), reservation->romID(), frame);
    }
};

// The checks happen at construction, so a permit that could not be used is never handed out. Each
// row breaks one condition and leaves the others met.
TEST(RegionalSaveRecoveryPermits, belongOnlyToARetiredPolicyAndALiveReservation)
{
    struct Case {
        const char* name;
        std::function<void(RecoveryParts&)> change;
    };
    const Case cases[] = {
        { "the policy still in force",
            [](RecoveryParts& parts) {
                parts.policy = std::make_shared<RegionalBattlePolicyPermit>(PolicyFields().make());
            } },
        { "a cancelled reservation", [](RecoveryParts& parts) { parts.reservation->cancel(); } },
        { "first frame 0", [](RecoveryParts& parts) { parts.firstFrame = 0; } },
        { "another load's reservation",
            [](RecoveryParts& parts) {
                // The policy stays at generation 3 while the reservation moves to 4; the matching
                // cartridge does not make up for that.
                parts.reservation = std::make_shared<EmulatorInputReservation>(4, parts.reservation->romID());
            } },
        { "an authorisation no longer current", [](RecoveryParts& parts) { parts.authorised = false; } },
    };
    for (const auto& refused : cases) {
        SCOPED_TRACE(refused.name);
        RecoveryParts parts;
        refused.change(parts);
        EXPECT_EQ(errorOf<RegionalBattlePolicyError>([&] { parts.make(); }),
            RegionalBattlePolicyError(Binding::ownerChanged));
    }
}

// The window is 3600 frames, from 100 up to but not including 3700, and the whole planned batch
// must fit in it. From 3699, one frame ends at 3700 and passes; two would end at 3701 and are
// refused. A bad plan ends the permit, while a snapshot outside the window is refused and leaves
// it active.
TEST(RegionalSaveRecoveryPermits, planWithinTheirFrameWindowOnly)
{
    const auto budget = InputReservationError(InputReservationError::Case::invalidFrameBudget);
    const auto revoked = RegionalBattlePolicyError(Binding::revoked);
    struct Case {
        const char* name;
        std::uint64_t frame;
        std::uint32_t planned;
        bool sameSequence;
        std::optional<InputReservationError> budgetError;
        std::optional<RegionalBattlePolicyError> policyError;
        bool validAfter;
    };
    const Case cases[] = {
        { "the first frame", 100, 30, true, std::nullopt, std::nullopt, true },
        { "the last frame, one frame planned", 3699, 1, true, std::nullopt, std::nullopt, true },
        { "the last frame, two frames planned", 3699, 2, true, budget, std::nullopt, false },
        { "past the window", 3700, 1, true, std::nullopt, revoked, true },
        { "before the window", 99, 1, true, std::nullopt, revoked, true },
        { "a batch from another frame", 200, 1, false, budget, std::nullopt, false },
    };
    for (const auto& step : cases) {
        SCOPED_TRACE(step.name);
        RecoveryParts parts;
        // The last row plans from frame 201 for a snapshot at frame 200. Such a batch is refused
        // as a budget error although its length would fit.
        parts.plan = [&](const ReservedEmulatorSnapshot& at) {
            return idleBatch(at.frameSequence + (step.sameSequence ? 0 : 1), step.planned);
        };
        const auto permit = parts.make();
        std::optional<InputReservationError> budgetError;
        // Two error types are possible, so the calls are nested. The inner one catches a budget
        // error; a policy error passes through it to the outer one and leaves the budget result
        // empty.
        const auto policyError = errorOf<RegionalBattlePolicyError>([&] {
            budgetError = errorOf<InputReservationError>([&] { permit->next(parts.at(step.frame)); });
        });
        EXPECT_EQ(budgetError, step.budgetError);
        EXPECT_EQ(policyError, step.policyError);
        EXPECT_EQ(permit->isActive(), step.validAfter);
    }
}

// The planner throws whenever it runs, which shows the order of the checks. A snapshot of
// generation 9 gets the owner error, so ownership is settled before planning and the permit
// survives. The planner's own error comes through unchanged but ends the permit, and the next call
// reports it as revoked without planning again.
TEST(RegionalSaveRecoveryPermits, endWithAFailedPlanButNotWithAForeignSnapshot)
{
    RecoveryParts parts;
    parts.plan = [](const ReservedEmulatorSnapshot&) -> GuardedInputBatch {
        throw InputReservationError(InputReservationError::Case::invalidGuards);
    };
    const auto permit = parts.make();
    EXPECT_EQ(errorOf<RegionalBattlePolicyError>(
                  [&] { permit->next(snapshotAt(9, parts.reservation->romID(), 100)); }),
        RegionalBattlePolicyError(Binding::ownerChanged));
    EXPECT_TRUE(permit->isActive());
    EXPECT_EQ(errorOf<InputReservationError>([&] { permit->next(parts.at(100)); }),
        InputReservationError(InputReservationError::Case::invalidGuards));
    EXPECT_FALSE(permit->isActive());
    EXPECT_EQ(errorOf<RegionalBattlePolicyError>([&] { permit->next(parts.at(100)); }),
        RegionalBattlePolicyError(Binding::revoked));
}

TEST(RegionalSaveRecoveryPermits, lapseWithTheirAuthorisationOrReservation)
{
    // Both conditions are looked at again on each use, not just at construction: the permit first
    // runs a callback and passes on its result, then stops when either one lapses, although nobody
    // revoked the permit itself.
    for (const bool reservationEnds : { false, true }) {
        RecoveryParts parts;
        const auto permit = parts.make();
        EXPECT_TRUE(permit->whileActive(100, [] { return true; }));
        if (reservationEnds)
            parts.reservation->cancel();
        else
            parts.authorised = false;
        EXPECT_FALSE(permit->isActive());
        EXPECT_EQ(errorOf<RegionalBattlePolicyError>([&] { permit->whileActive(100, [] {}); }),
            RegionalBattlePolicyError(Binding::revoked));
    }
}

// The regional sites of the test cartridge and where its game keeps the trainer and the battle.
constexpr std::uint32_t saveBlock1 = 0x02025000;
// Comes to 0x02024590. The game reaches this block through a pointer, so the staged pointer and
// the fields written behind it have to use this same address.
constexpr std::uint32_t saveBlock2 = 0x02024588 + 8;
constexpr std::uint32_t party = 0x02024284;
constexpr std::uint32_t battleMons = 0x02023BE4;
// The personality modulo 24 picks the order of the four 12-byte substructures. 0x12 is 18 and 0x13
// is 19, and both orders put the miscellaneous part first and the species part second, which is
// why one data layout serves both records.
constexpr std::uint32_t importedPersonality = 0x12;
constexpr std::uint32_t nativePersonality = 0x13;

// A party record whose miscellaneous substructure comes first (true of both personalities above).
std::array<std::uint8_t, 80> partyRecord(std::uint32_t personality)
{
    // Two records from this function share trainer, name and plain data, so the personality and
    // the encryption that follows from it are all that tell an imported Pokémon from a native one.
    std::array<std::uint8_t, 80> record {};
    const auto put32 = [&](std::size_t offset, std::uint32_t value) {
        for (int byte = 0; byte < 4; ++byte)
            record[offset + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
    };
    put32(0, personality);
    put32(4, regionalTrainer);
    record[18] = 2; // language
    record[19] = 0x02; // has species
    for (std::size_t i = 0; i < 7; ++i)
        record[20 + i] = static_cast<std::uint8_t>(0xBB + i);
    // These are the plain 48 bytes. They have to be complete before the checksum is taken, and
    // they go into the record only in encrypted form.
    std::array<std::uint8_t, 48> data {};
    data[1] = 0x58; // met location
    data[2] = 0x51; // origin
    data[3] = 0x2A;
    data[4] = 0x57; // IVs
    data[5] = 0x13;
    data[6] = 0xCE;
    data[7] = 0x0A;
    data[12] = 25; // the species, in the next substructure
    std::uint16_t sum = 0;
    // The checksum adds the plain data as 16-bit little-endian words and wraps at 65536. Here
    // 0x5800 + 0x2A51 + 0x1357 + 0x0ACE + 0x0019 = 0xA08F, stored as 8F then A0. Summing the
    // encrypted bytes instead would give a record whose checksum does not match.
    for (std::size_t i = 0; i < 48; i += 2)
        sum = static_cast<std::uint16_t>(sum + (data[i] | data[i + 1] << 8));
    record[28] = static_cast<std::uint8_t>(sum);
    record[29] = static_cast<std::uint8_t>(sum >> 8);
    // Personality and trainer number together form the key: 0x12 ^ 0x12213039 = 0x1221302B.
    // Applying its bytes in turn, lowest first, equals a 32-bit XOR on each little-endian word, so
    // a plain zero at data[0] is stored as 0x2B.
    const std::uint32_t key = personality ^ regionalTrainer;
    for (std::size_t i = 0; i < 48; ++i)
        record[32 + i] = static_cast<std::uint8_t>(data[i] ^ (key >> (8 * (i % 4))));
    return record;
}

// The 48-byte imported instance record of a party record.
Bytes importedInstance(const std::array<std::uint8_t, 80>& record)
{
    // The key is computed by the native layer from the record itself, so the policy's entry and
    // the Pokémon in the game match by construction. It goes into the second half of the 48 bytes.
    const auto key = veskcore::regional_mon_key(record);
    EXPECT_TRUE(key);
    Bytes instance(48);
    instance[0] = 1;
    instance[16] = 7;
    std::copy(key->begin(), key->end(), instance.begin() + 24);
    return instance;
}

// The test cartridge as a regional cartridge, held under a reservation, its game carrying the identity in
// a battle where party Pokémon 0 (imported) attacks beside party Pokémon 1 (native).
class SessionRegionalPolicy : public ControlSessionTest {
protected:
    SessionRegionalPolicy()
    {
        // The test framework builds a new fixture for each test, but the tables filled here
        // outlast a fixture, so a static initialiser adds the rows once. Both registrations are
        // needed: one for the native layer, one for the session's own rules.
        static const bool registered = [] {
            veskcore::addRegionalRow(sites::regionalRowOf(testROM(), false));
            addRegionalCartridge(platform::sha1Hex(testROM()));
            return true;
        }();
        (void)registered;
        stageBattle();
    }

    void stageBattle()
    {
        // The battle copy must agree with the party record in name, personality and trainer
        // number, because these are what identify the attacker as the imported Pokémon. The rest
        // of the 88 bytes can stay zero.
        const auto imported = partyRecord(importedPersonality);
        Bytes battle(88);
        std::copy_n(imported.begin() + 20, 7, battle.begin() + 60);
        std::copy_n(imported.begin(), 4, battle.begin() + 72);
        std::copy_n(imported.begin() + 4, 4, battle.begin() + 84);
        const auto native = partyRecord(nativePersonality);
        // The two pointers come with the blocks they lead to, so code following them finds the
        // staged trainer. Party records lie 100 bytes apart, and only the first 80 bytes of each
        // are written. The trainer is the same one the policies name.
        write({ { 0x0300500C, littleEndian(saveBlock2) }, { saveBlock2, regionalName },
            { saveBlock2 + 8, Bytes { 0 } }, { saveBlock2 + 10, littleEndian(regionalTrainer) },
            { 0x03005008, littleEndian(saveBlock1) }, { 0x02024029, Bytes { 2 } },
            { party, Bytes(imported.begin(), imported.end()) },
            { party + 100, Bytes(native.begin(), native.end()) }, { battleMons, battle },
            { 0x02023D6B, Bytes { 0 } }, { 0x02023BCE, Bytes { 0, 0 } } });
    }

    // The byte the battle's own-trainer test loads for the attacker in the next frame.
    std::uint8_t ownTrainerByte()
    {
        // The request word asks the game to run the test once with these register values, so a
        // frame has to advance before the result can be read. Each call therefore moves the game
        // on, and it needs a live reservation and a policy that still lets frames run.
        write({ { sites::ownTrainerR0, littleEndian(regionalTrainer) },
            { sites::ownTrainerR3, littleEndian(saveBlock2) },
            { sites::ownTrainerR5, littleEndian(battleMons + 60) },
            { sites::policyRequests, littleEndian(sites::requestOwnTrainerTest) } });
        advance();
        return reservedMemory().read8(sites::ownTrainerLoaded);
    }

    PolicyFields policyFields(std::uint64_t revision = 1)
    {
        // Generation and cartridge are read from the current load at the time of the call. Fields
        // made before a reload describe the old load and are refused afterwards.
        PolicyFields fields;
        fields.generation = identity.generation;
        fields.romID = identity.romSHA1;
        fields.revision = revision;
        fields.instances = importedInstance(partyRecord(importedPersonality));
        return fields;
    }
    RegionalBattlePolicy policy(std::uint64_t revision = 1) { return policyFields(revision).make(); }
    // Each call gives a distinct permit, even for equal policies. The session tells them apart
    // when retiring, so a test must keep the one it applied.
    std::shared_ptr<RegionalBattlePolicyPermit> permitFor(RegionalBattlePolicy value)
    {
        return std::make_shared<RegionalBattlePolicyPermit>(std::move(value));
    }
    RegionalBattlePolicyStatus status() { return run(session->regionalPolicyStatus()); }

    // The low byte of the trainer number, 0x39. For an imported Pokémon the active policy flips
    // its lowest bit, so the game loads 0x38 and takes the trainer for somebody else.
    static constexpr std::uint8_t ownByte = regionalTrainer & 0xFF;
};

TEST_F(SessionRegionalPolicy, importedPokemonLookLikeAnotherTrainersUntilThePolicyIsRetired)
{
    EXPECT_EQ(ownTrainerByte(), ownByte) << "before the policy";
    const auto permit = permitFor(policy());
    // The last argument ties the installation to the frame just captured; if the game had moved on
    // since, it would be refused as stale.
    run(session->applyRegionalPolicy(
        permit, reservation, run(session->captureReservedMemory(reservation)).frameSequence));
    EXPECT_EQ(ownTrainerByte(), ownByte ^ 1);
    EXPECT_EQ(status(),
        (RegionalBattlePolicyStatus { identity.generation, identity.romSHA1, 1, Phase::active, 1, 0 }));

    run(session->retireRegionalPolicy(permit));
    EXPECT_FALSE(permit->isActive());
    EXPECT_EQ(status().phase, Phase::retired);
    EXPECT_EQ(errorOf<InputReservationError>([&] { reservedMemory(); }),
        InputReservationError(InputReservationError::Case::notCurrent))
        << "retiring paused the game and ended the reservation";
    // A new reservation for the same generation is still granted after retiring, since a recovery
    // needs one. It does not bring back ordinary advancing, as the next check shows.
    reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    EXPECT_EQ(
        errorOf<RegionalBattlePolicyError>([&] { advance(); }), RegionalBattlePolicyError(Binding::revoked))
        << "ordinary frames stop with the policy";
}

TEST_F(SessionRegionalPolicy, refusalsLeaveTheGameAsItWas)
{
    const auto revoked = permitFor(policy());
    revoked->revoke();
    PolicyFields staleFields;
    staleFields.generation = identity.generation + 1;
    staleFields.romID = identity.romSHA1;
    const auto stale = permitFor(staleFields.make());
    // Has the same generation and cartridge as the real reservation but was not given out by the
    // session. The refusal shows that the reservation object itself counts, not its values.
    const auto otherHolder
        = std::make_shared<EmulatorInputReservation>(identity.generation, identity.romSHA1);
    const auto apply = [&](std::shared_ptr<RegionalBattlePolicyPermit> permit, Reservation holder,
                           std::optional<std::uint64_t> expected = std::nullopt) {
        // The returned function runs after this call has ended, so permit, holder and frame are
        // copied into it. Leaving the expected frame empty means that no frame is checked.
        return [=, this] { run(session->applyRegionalPolicy(permit, holder, expected)); };
    };
    const std::pair<const char*, std::function<bool()>> refusals[] = {
        { "a revoked permit",
            [&] {
                return errorOf<RegionalBattlePolicyError>(apply(revoked, reservation))
                    == RegionalBattlePolicyError(Binding::revoked);
            } },
        { "a policy of another load",
            [&] {
                return errorOf<RegionalBattlePolicyError>(apply(stale, reservation))
                    == RegionalBattlePolicyError(Binding::ownerChanged);
            } },
        { "a session reserved by another holder",
            [&] {
                return errorOf<InputReservationError>(apply(permitFor(policy()), otherHolder))
                    == InputReservationError(InputReservationError::Case::notCurrent);
            } },
        { "expected frame 0",
            [&] {
                const auto error = errorOf<EmulatorError>(apply(permitFor(policy()), reservation, 0));
                return error && error->errorCase() == EmulatorError::Case::noFrame;
            } },
        { "a stale frame",
            [&] {
                // The frame is read when the row runs, because the byte check after each earlier
                // row advances the game. One less than the current frame is then stale by exactly
                // one.
                const auto frame = run(session->captureReservedMemory(reservation)).frameSequence;
                return errorOf<InputReservationError>(apply(permitFor(policy()), reservation, frame - 1))
                    == InputReservationError::staleBoundary(frame - 1, frame);
            } },
    };
    for (const auto& [name, refusedAsExpected] : refusals) {
        SCOPED_TRACE(name);
        // The byte is checked in the game as well as in the status, since a refusal that came too
        // late could report the policy as off and still leave the game changed.
        EXPECT_TRUE(refusedAsExpected());
        EXPECT_EQ(status().phase, Phase::off);
        EXPECT_EQ(ownTrainerByte(), ownByte);
    }
}

// Installation waits until the written save has been acknowledged. The refusal uses up neither
// permit nor reservation, so the same two succeed afterwards.
TEST_F(SessionRegionalPolicy, aSaveWaitingForAcknowledgementHoldsTheInstallation)
{
    writeBatterySave();
    const auto permit = permitFor(policy());
    const auto before = status();
    const auto refused
        = errorOf<EmulatorError>([&] { run(session->applyRegionalPolicy(permit, reservation)); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), EmulatorError::Case::pendingSave);
    EXPECT_EQ(status(), before);
    acknowledgeBatterySave();
    run(session->applyRegionalPolicy(permit, reservation));
    EXPECT_EQ(status().phase, Phase::active);
}

// Replacing moves ownership to the second permit. Retiring through the first is refused and must
// not disturb the newer policy, which is why both status and game byte are checked before the
// second one retires.
TEST_F(SessionRegionalPolicy, aNewerPolicyReplacesTheInstalledOneWhichThenCannotRetire)
{
    const auto first = permitFor(policy(1));
    run(session->applyRegionalPolicy(first, reservation));
    const auto second = permitFor(policy(2));
    run(session->applyRegionalPolicy(second, reservation));
    EXPECT_EQ(status().revision, 2u);
    EXPECT_EQ(errorOf<RegionalBattlePolicyError>([&] { run(session->retireRegionalPolicy(first)); }),
        RegionalBattlePolicyError(Binding::ownerChanged));
    EXPECT_EQ(status().phase, Phase::active);
    EXPECT_EQ(ownTrainerByte(), ownByte ^ 1);
    run(session->retireRegionalPolicy(second));
    EXPECT_EQ(status().phase, Phase::retired);
}

TEST_F(SessionRegionalPolicy, anUnknownCartridgeIsRefusedByTheNativeLayer)
{
    loadProfiled();
    reserveAfterPlay();
    // Without this entry the request would not show which layer refuses. With it the session lets
    // the policy through, and the native error proves that the refusal comes from below.
    addRegionalCartridge(identity.romSHA1); // known to the session's rules, not to the native layer's rows
    PolicyFields fields;
    fields.generation = identity.generation;
    fields.romID = identity.romSHA1;
    const auto refused = errorOf<EmulatorError>(
        [&] { run(session->applyRegionalPolicy(permitFor(fields.make()), reservation)); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), EmulatorError::Case::native);
    EXPECT_EQ(status().phase, Phase::off);
}

// The recovery's planner presses Start only while the game has neither saved since the retirement nor
// begun to; otherwise it lets 30 frames pass.
TEST_F(SessionRegionalPolicy, aSaveRecoveryDrivesTheRetiredGameOnlyWhileItsSaveNeedsIt)
{
    const auto permit = permitFor(policy());
    run(session->applyRegionalPolicy(permit, reservation));
    run(session->retireRegionalPolicy(permit));
    reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    const auto start = run(session->captureReservedMemory(reservation));
    // The count of written saves is taken before anything is pressed, so the planner can tell a
    // save made since the retirement from older ones.
    const auto savedBefore = word(start.memory, sites::savesWrittenAddress);
    const auto saveNeeded = [savedBefore](const prylcore::MemorySnapshot& memory) {
        return word(memory, sites::savesWrittenAddress) == savedBefore
            && word(memory, sites::savingAddress) == 0;
    };
    const auto recovery = std::make_shared<RegionalSaveRecoveryPermit>(
        permit, reservation, start.frameSequence, [] { return true; },
        [saveNeeded](const ReservedEmulatorSnapshot& at) {
            // The decision is made from each round's own snapshot. Start is held for one frame
            // only, so the next round can already see whether the save has begun; while it runs,
            // and once it is done, idle stretches of 30 frames are enough.
            const bool press = saveNeeded(at.memory);
            return GuardedInputBatch(at.frameSequence, { cartridgeRunning() },
                prylcore::KeyScript(
                    { prylcore::KeyScriptStep(
                        press ? prylcore::GBAKeys::start : prylcore::GBAKeys(), press ? 1 : 30) },
                    GuardedInputBatch::maximumFrames));
        });

    // The first round presses Start, which is why it advances exactly one frame.
    auto after = run(session->advanceRegionalSaveRecovery(recovery));
    EXPECT_EQ(after.frameSequence, start.frameSequence + 1);
    EXPECT_EQ(word(after.memory, sites::savingAddress), 1u) << "the game began its save";
    // Rounds until the written save waits for acknowledgement; the round it lands in stops there.
    std::optional<EmulatorError> stoppedBySave;
    // At most 100 rounds of 30 frames follow the first frame: 1 + 3000 = 3001, inside the permit's
    // window of 3600. The bound turns a save that does not arrive into a failure instead of an
    // endless loop.
    for (int round = 0; round < 100 && !stoppedBySave; ++round)
        stoppedBySave
            = errorOf<EmulatorError>([&] { after = run(session->advanceRegionalSaveRecovery(recovery)); });
    ASSERT_TRUE(stoppedBySave);
    EXPECT_EQ(stoppedBySave->errorCase(), EmulatorError::Case::pendingSave);
    const auto save = session->pendingBatterySave();
    ASSERT_TRUE(save);
    // The acknowledgement names the image by its digest and the load by its generation. Until it
    // is given, the recovery cannot run another round.
    run(session->acknowledgeBatterySave(save->image.digest(), identity.generation));
    EXPECT_TRUE(recovery->isActive()) << "a waiting save does not end the recovery";

    after = run(session->advanceRegionalSaveRecovery(recovery));
    EXPECT_EQ(word(after.memory, sites::savesWrittenAddress), savedBefore + 1) << "saved once";
    EXPECT_EQ(word(after.memory, sites::savingAddress), 0u) << "nothing more to save: no Start";

    recovery->revoke();
    EXPECT_EQ(
        errorOf<RegionalBattlePolicyError>([&] { run(session->advanceRegionalSaveRecovery(recovery)); }),
        RegionalBattlePolicyError(Binding::revoked));
    // The revoked call must fail before the game moves, so the frame is still the one the last
    // successful round reached.
    EXPECT_EQ(run(session->captureReservedMemory(reservation)).frameSequence, after.frameSequence);
}

TEST_F(SessionRegionalPolicy, anUnmetExpectationEndsTheRecoveryBeforeAnyFrame)
{
    const auto permit = permitFor(policy());
    run(session->applyRegionalPolicy(permit, reservation));
    run(session->retireRegionalPolicy(permit));
    reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
    const auto frame = run(session->captureReservedMemory(reservation)).frameSequence;
    const auto recovery = std::make_shared<RegionalSaveRecoveryPermit>(
        permit, reservation, frame, [] { return true; },
        [](const ReservedEmulatorSnapshot& at) {
            // The inverted marker differs from the real one in every bit, so this guard cannot
            // hold. The planner would press Start, and the unchanged frame number at the end shows
            // that it was not delivered.
            return GuardedInputBatch(at.frameSequence,
                { prylcore::RAMExpectation(sites::magicAddress, littleEndian(~sites::magic)) },
                prylcore::KeyScript({ prylcore::KeyScriptStep(prylcore::GBAKeys::start, 1) },
                    GuardedInputBatch::maximumFrames));
        });
    EXPECT_EQ(errorOf<RAMTransactionError>([&] { run(session->advanceRegionalSaveRecovery(recovery)); }),
        RAMTransactionError::preimageMismatch(sites::magicAddress));
    EXPECT_FALSE(recovery->isActive());
    EXPECT_EQ(run(session->captureReservedMemory(reservation)).frameSequence, frame);
}

TEST_F(SessionRegionalPolicy, aSaveRecoveryBelongsToTheRetiredInstalledPolicy)
{
    const auto installed = permitFor(policy());
    run(session->applyRegionalPolicy(installed, reservation));
    const auto elsewhere = permitFor(policy(2));
    // A recovery permit cannot be made for a policy in force, and that refusal carries the same
    // owner error. Revoking first gets past the constructor, so the error checked below comes from
    // the session.
    elsewhere->revoke();
    const auto frame = run(session->captureReservedMemory(reservation)).frameSequence;
    const auto plan = [](const ReservedEmulatorSnapshot& at) { return idleBatch(at.frameSequence, 1); };
    const auto recoveryOf = [&](std::shared_ptr<RegionalBattlePolicyPermit> policyPermit) {
        return std::make_shared<RegionalSaveRecoveryPermit>(
            policyPermit, reservation, frame, [] { return true; }, plan);
    };
    EXPECT_EQ(errorOf<RegionalBattlePolicyError>(
                  [&] { run(session->advanceRegionalSaveRecovery(recoveryOf(elsewhere))); }),
        RegionalBattlePolicyError(Binding::ownerChanged))
        << "a policy that is not the installed one";
    EXPECT_EQ(run(session->captureReservedMemory(reservation)).frameSequence, frame);
    EXPECT_EQ(ownTrainerByte(), ownByte ^ 1) << "the installed policy is untouched";
}

TEST_F(SessionRegionalPolicy, theStatusWithoutACartridgeIsTheNativeRefusal)
{
    EXPECT_EQ(status(),
        (RegionalBattlePolicyStatus { identity.generation, identity.romSHA1, 0, Phase::off, 0, 0 }));
    // With a cartridge but no policy, the status is a plain off state at revision 0. Without a
    // cartridge there is nothing to report on, and the call fails instead of returning that state.
    run(session->unload());
    const auto refused = errorOf<EmulatorError>([&] { status(); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), EmulatorError::Case::native);
}

// The permit was issued for the old generation. Revoking it on reload keeps a holder from taking
// it as still valid for the new game, which starts with no policy.
TEST_F(SessionRegionalPolicy, aReloadRevokesTheInstalledPermit)
{
    const auto permit = permitFor(policy());
    run(session->applyRegionalPolicy(permit, reservation));
    reload();
    EXPECT_FALSE(permit->isActive());
    EXPECT_EQ(status().phase, Phase::off);
}

// The regional policy's game on a cartridge that also takes the Liquid Crystal rules, its Mt. Silver flag
// byte holding 0x05 (the flag, bit 7, clear).
class SessionLiquidCrystalGeography : public SessionRegionalPolicy {
protected:
    SessionLiquidCrystalGeography()
    {
        // The base constructor has already registered the regional rows and staged the battle.
        // This adds the second pair of registrations, again once for all tests using the fixture.
        static const bool registered = [] {
            veskcore::addLcWarpRow(sites::lcWarpRowOf(testROM()));
            addLiquidCrystalCartridge(platform::sha1Hex(testROM()));
            return true;
        }();
        (void)registered;
        clearMtSilverFlag();
    }

    void clearMtSilverFlag() { write({ { mtSilverFlagByte, Bytes { flagClear } } }); }
    // A new load of the game above, played and reserved.
    void newGame()
    {
        // A reload drops the staged memory, so the battle and the flag have to be written again,
        // and only after the reload has provided a new reservation.
        reload();
        stageBattle();
        clearMtSilverFlag();
    }

    RegionalBattlePolicy geographyPolicy(std::uint64_t revision, bool restrictKanto, bool allowMtSilver)
    {
        auto fields = policyFields(revision);
        fields.restrictKanto = restrictKanto;
        fields.allowMtSilver = allowMtSilver;
        return fields.make();
    }
    void apply(const std::shared_ptr<RegionalBattlePolicyPermit>& permit)
    {
        // Gives no expected frame, so a policy can be applied after any number of staged writes
        // and advances.
        run(session->applyRegionalPolicy(permit, reservation));
    }

    // The Mt. Silver flag byte as the game loads it in the next frame.
    std::uint8_t mtSilverFlagRead()
    {
        // Works like the own-trainer check: the request is served in the next frame, and what is
        // read back is the value the game loaded. With Mt. Silver allowed it is 0x05 | 0x80 =
        // 0x85, otherwise it stays 0x05.
        write({ { sites::lcRequests, littleEndian(sites::requestMtSilverFlagRead) } });
        advance();
        return reservedMemory().read8(sites::lcFlagLoaded);
    }

    LiquidCrystalGeographyStatus geography() { return run(session->liquidCrystalGeographyStatus()); }
    // The status of a policy installed at `revision` that has not acted yet.
    LiquidCrystalGeographyStatus installedGeography(
        std::uint64_t revision, bool allowMtSilver, GeographyContinue continuePhase = GeographyContinue::none)
    {
        // Fields not set here keep their defaults, so comparing the whole status also shows that
        // no lookup was blocked and no transition recorded.
        LiquidCrystalGeographyStatus status { identity.generation, identity.romSHA1, revision };
        status.phase = GeographyPhase::active;
        status.continuePhase = continuePhase;
        status.allowMtSilver = allowMtSilver;
        return status;
    }

    static constexpr std::uint32_t mtSilverFlagByte = 0x0203D2B0;
    static constexpr std::uint8_t flagClear = 0x05;
    static constexpr std::uint8_t flagSet = 0x85;
};

TEST_F(SessionLiquidCrystalGeography, closingKantoInstallsBothPoliciesAndRetiringRemovesBoth)
{
    for (const bool allowMtSilver : { false, true }) {
        SCOPED_TRACE(allowMtSilver ? "Mt. Silver allowed" : "Mt. Silver closed");
        // A fresh load is needed for each round, because the retired policy of the round before
        // stops ordinary frames.
        newGame();
        EXPECT_EQ(geography(), (LiquidCrystalGeographyStatus { identity.generation, identity.romSHA1 }));
        const auto permit = permitFor(geographyPolicy(1, true, allowMtSilver));
        apply(permit);
        EXPECT_EQ(geography(), installedGeography(1, allowMtSilver));
        EXPECT_EQ(status().phase, Phase::active);
        EXPECT_EQ(mtSilverFlagRead(), allowMtSilver ? flagSet : flagClear);
        EXPECT_EQ(ownTrainerByte(), ownByte ^ 1) << "the regional hook works beside the warp policy";

        // One call retires both policies. Only statuses are read after it, since loading a byte
        // would need another frame.
        run(session->retireRegionalPolicy(permit));
        EXPECT_EQ(status().phase, Phase::retired);
        const auto retired = geography();
        EXPECT_EQ(retired.phase, GeographyPhase::retired);
        EXPECT_EQ(retired.revision, 1u);
    }
}

// A Kanto restriction stays for the rest of the load, but the Mt. Silver exception can be
// withdrawn: the last row goes from 0x85 to 0x05 without a refusal. In the refused row both
// statuses must stay exactly as they were, so neither half of the new policy has been applied.
TEST_F(SessionLiquidCrystalGeography, aReplacementNeverLiftsTheKantoRestriction)
{
    struct Closure {
        bool restrictKanto;
        bool allowMtSilver;
    };
    struct Case {
        const char* name;
        Closure first;
        Closure second;
        bool refused;
        std::uint8_t flagAfter;
    };
    const Case cases[] = {
        { "closed, then open", { true, true }, { false, false }, true, flagSet },
        { "open, then closed", { false, false }, { true, true }, false, flagSet },
        { "closed, then closed without Mt. Silver", { true, true }, { true, false }, false, flagClear },
    };
    for (const auto& replacement : cases) {
        SCOPED_TRACE(replacement.name);
        newGame();
        const auto first
            = permitFor(geographyPolicy(1, replacement.first.restrictKanto, replacement.first.allowMtSilver));
        apply(first);
        // Both states are saved before the second policy is tried, because a refusal is judged by
        // comparing them whole.
        const auto regionalBefore = status();
        const auto geographyBefore = geography();
        const auto second = permitFor(
            geographyPolicy(2, replacement.second.restrictKanto, replacement.second.allowMtSilver));
        const auto refusal = errorOf<RegionalBattlePolicyError>([&] { apply(second); });
        if (replacement.refused) {
            EXPECT_EQ(refusal, RegionalBattlePolicyError(Binding::invalidBinding));
            EXPECT_EQ(status(), regionalBefore);
            EXPECT_EQ(geography(), geographyBefore);
        } else {
            EXPECT_EQ(refusal, std::nullopt);
            EXPECT_EQ(status().revision, 2u);
            EXPECT_EQ(geography(), installedGeography(2, replacement.second.allowMtSilver));
        }
        EXPECT_EQ(mtSilverFlagRead(), replacement.flagAfter);
        EXPECT_EQ(ownTrainerByte(), ownByte ^ 1);
        // Only the installed permit retires.
        EXPECT_EQ(errorOf<RegionalBattlePolicyError>([&] { run(session->retireRegionalPolicy(first)); }),
            replacement.refused ? std::nullopt
                                : std::optional(RegionalBattlePolicyError(Binding::ownerChanged)));
    }
}

// A game loaded with a save and armed before its first frame.
class SessionLiquidCrystalContinue : public SessionLiquidCrystalGeography {
protected:
    // Loads without playing or reserving, since arming is possible only before the first frame.
    // The identity is replaced too, so policies made afterwards name the new load.
    void loadWithSave() { identity = load(Bytes(sites::saveSize, 0xFF)); }
    void arm(RegionalBattlePolicy continued) { run(session->armLiquidCrystalContinue(std::move(continued))); }
};

// Arming already reports the warp policy as active, with the continue step still to come. A saved
// place in Johto is left alone; one in Kanto, group 3 number 76, is moved to group 1 number 31,
// and the status records where from and where to.
TEST_F(SessionLiquidCrystalContinue, theContinueStepIsArmedBeforeTheFirstFrameAndReported)
{
    struct Case {
        const char* name;
        std::uint8_t group;
        std::uint8_t number;
        GeographyContinue phase;
        std::uint8_t groupAfter;
        std::uint8_t numberAfter;
    };
    const Case cases[] = {
        { "standing in Johto", 4, 76, GeographyContinue::unchanged, 4, 76 },
        { "standing in Kanto", 3, 76, GeographyContinue::repaired, 1, 31 },
    };
    for (const auto& saved : cases) {
        SCOPED_TRACE(saved.name);
        loadWithSave();
        arm(geographyPolicy(1, true, false));
        EXPECT_EQ(geography(), installedGeography(1, false, GeographyContinue::armed));

        reserveAfterPlay();
        EXPECT_EQ(geography().continuePhase, GeographyContinue::armed) << "the game has not continued yet";
        // The place is written behind the first save block's pointer, which this load has not
        // staged yet, so the battle goes in first. Place and request then go in together, and a
        // single frame carries out the continue step.
        stageBattle();
        write({ { saveBlock1 + 4, Bytes { saved.group, saved.number } },
            { sites::lcRequests, littleEndian(sites::requestContinueStep) } });
        advance();
        auto expected = installedGeography(1, false, saved.phase);
        if (saved.phase == GeographyContinue::repaired) {
            expected.blockedLookups = 1;
            expected.sourceGroup = saved.group;
            expected.sourceNumber = saved.number;
            expected.transition = 250; // the continue repaired
            expected.destinationGroup = 1;
            expected.destinationNumber = 31;
        }
        EXPECT_EQ(geography(), expected);
        const auto memory = reservedMemory();
        EXPECT_EQ(memory.read8(saveBlock1 + 4), saved.groupAfter);
        EXPECT_EQ(memory.read8(saveBlock1 + 5), saved.numberAfter);
    }
}

// Each policy is valid in itself; what is wrong is how it relates to this load. All four refusals
// give the owner error and leave the geography status at its defaults, so nothing stays armed.
TEST_F(SessionLiquidCrystalContinue, isRefusedOutsideTheStartOfAGamesLoad)
{
    const std::pair<const char*, std::function<RegionalBattlePolicy()>> refusals[] = {
        { "a policy that leaves Kanto open", [&] { return geographyPolicy(1, false, false); } },
        { "a policy of another load",
            [&] {
                auto fields = policyFields();
                fields.generation += 1;
                fields.restrictKanto = true;
                return fields.make();
            } },
        { "a policy of the Liquid Crystal cartridge",
            [&] {
                auto fields = policyFields();
                fields.romID = std::string(RegionalBattlePolicy::liquidCrystalCartridge);
                fields.restrictKanto = true;
                return fields.make();
            } },
        { "after the first frame",
            [&] {
                // Plays a frame or more and pauses, then returns a policy that would have been
                // accepted before playing. Only the moment of arming is at fault.
                identity = play();
                run(session->pause());
                return geographyPolicy(1, true, false);
            } },
    };
    for (const auto& [name, refused] : refusals) {
        SCOPED_TRACE(name);
        loadWithSave();
        // The policy is built after the load so that it carries the new generation, and outside
        // the error check so that a failure to build it is not taken for a refusal to arm.
        const auto policy = refused();
        EXPECT_EQ(errorOf<RegionalBattlePolicyError>([&] { arm(policy); }),
            RegionalBattlePolicyError(Binding::ownerChanged));
        EXPECT_EQ(geography(), (LiquidCrystalGeographyStatus { identity.generation, identity.romSHA1 }));
    }
}

// The regional policy is applied natively before the warp policy, which is refused here because the
// continue policy holds a higher revision: the earlier permit (none) stays the installed one.
TEST_F(SessionLiquidCrystalContinue, aRefusedWarpPolicyLeavesTheRegionalPolicyWithoutAPermit)
{
    // The continue policy is armed before play at revision 5, and the permit applied later has
    // revision 1. That leaves the statuses apart: regional at 1, warp at 5. The permit cannot
    // retire the regional policy it brought in, because it was not recorded as the installed one.
    loadWithSave();
    arm(geographyPolicy(5, true, false));
    reserveAfterPlay();
    stageBattle();
    const auto permit = permitFor(geographyPolicy(1, true, true));
    const auto refused = errorOf<EmulatorError>([&] { apply(permit); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), EmulatorError::Case::native);
    EXPECT_EQ(status().phase, Phase::active);
    EXPECT_EQ(status().revision, 1u);
    EXPECT_EQ(geography().revision, 5u);
    EXPECT_EQ(errorOf<RegionalBattlePolicyError>([&] { run(session->retireRegionalPolicy(permit)); }),
        RegionalBattlePolicyError(Binding::ownerChanged));

    // Revision 6 is above both 1 and 5, so both halves accept it and the revisions agree again.
    // The expected status has no continue phase, so the armed step is gone with the policy it
    // belonged to.
    const auto newer = permitFor(geographyPolicy(6, true, true));
    apply(newer);
    EXPECT_EQ(geography(), installedGeography(6, true));
    EXPECT_EQ(status().revision, 6u);
}

// The geography status follows the same rule as the regional one: unloading makes the query fail
// instead of giving an empty state.
TEST_F(SessionLiquidCrystalGeography, theStatusWithoutACartridgeIsTheNativeRefusal)
{
    run(session->unload());
    const auto refused = errorOf<EmulatorError>([&] { geography(); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), EmulatorError::Case::native);
}

} // namespace
} // namespace regionalsessiontest
