/*
 * Arms operator controls on a session and checks what the game then gets. The fixture writes a
 * battle or field state into memory, a permit is made for one load, cartridge and request, and
 * arming hands it over with the trainer ID and the input reservation. A helper then makes the test
 * cartridge call a hooked routine for one frame and reads the result, while the status requests
 * report the control's phase. Tests follow a control until it is consumed, cancelled, expired or
 * renewed, and check that refused arms change nothing. The first tests cover requests, digests and
 * phases without a session.
 */
#include "ControlSessionFixture.hpp"

#include "SaveFixtures.hpp"

#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>

// Named, so that the unity build keeps these names apart from other test files'.
namespace operatorcontroltest {
namespace {

using namespace prylruntime;
using namespace sessiontest;
using savefixtures::littleEndian;
using Phase = OperatorControlPhase;

namespace sites = veskcore::testcartridge;

TEST(NextWildEncounterRequests, acceptAChosenEncounterOrAShinyOnlyOne)
{
    struct Case {
        int species;
        int level;
        bool shiny;
        bool valid;
    };
    // A chosen encounter needs a species from 1 to 386 and a level from 1 to 100. Species 0 with
    // level 0 leaves both to the game and is accepted only with `shiny`, since otherwise the
    // request would ask for nothing. Mixed forms fail: 25 at level 0 and 0 at level 5 are refused
    // even when shiny.
    const Case cases[] = {
        { 1, 1, false, true },
        { 386, 100, false, true },
        { 0, 0, true, true },
        { 0, 0, false, false },
        { 387, 50, true, false },
        { 25, 101, false, false },
        { 25, 0, true, false },
        { 0, 5, true, false },
        { -1, 5, false, false },
    };
    for (const auto& request : cases) {
        SCOPED_TRACE(std::to_string(request.species) + " at " + std::to_string(request.level));
        // The constructor does the checking, so building a temporary is the whole test; an
        // accepted request leaves the optional empty.
        const auto refusal = errorOf<NextWildEncounterError>(
            [&] { NextWildEncounterRequest(request.species, request.level, request.shiny, 7); });
        EXPECT_EQ(refusal,
            request.valid
                ? std::nullopt
                : std::optional(NextWildEncounterError(NextWildEncounterError::Case::invalidRequest)));
    }
}

bool isDigestText(const std::string& digest)
{
    // Accepts 64 lowercase hex digits, the text form of 32 bytes. An uppercase digit or a
    // separator makes it fail, as a wrong length does.
    return digest.size() == 64 && digest.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(OperatorControlDigests, nameEveryAuthorisedValue)
{
    const NextWildEncounterRequest base(25, 30, true, 1234);
    EXPECT_TRUE(isDigestText(base.authorizationDigest()));
    EXPECT_EQ(NextWildEncounterRequest(25, 30, true, 1234).authorizationDigest(), base.authorizationDigest());
    // Each entry changes one field of the base, for example level 30 to 31. A field left out of
    // the digest would let a permit given for one encounter arm another.
    const NextWildEncounterRequest changed[]
        = { { 26, 30, true, 1234 }, { 25, 31, true, 1234 }, { 25, 30, false, 1234 }, { 25, 30, true, 1235 } };
    for (const auto& other : changed)
        EXPECT_NE(other.authorizationDigest(), base.authorizationDigest());

    // A battle control has no fields to choose, so its digest depends on the kind alone. The two
    // must differ, because that is what stops a permit for one control from arming the other.
    const auto& nextCatch = authorizationDigest(BattleAdminKind::nextCatch);
    const auto& battleXP5 = authorizationDigest(BattleAdminKind::battleXP5);
    EXPECT_TRUE(isDigestText(nextCatch));
    EXPECT_TRUE(isDigestText(battleXP5));
    EXPECT_NE(nextCatch, battleXP5);
}

TEST(OperatorControlPhases, readUnknownNativePhasesAsOff)
{
    // 4 is the first value past the known phases and 0xFFFFFFFF the largest possible, so both ends
    // of the unknown range are read as off.
    const std::pair<std::uint32_t, Phase> phases[] = { { 0, Phase::off }, { 1, Phase::pending },
        { 2, Phase::consumed }, { 3, Phase::cancelled }, { 4, Phase::off }, { 0xFFFFFFFF, Phase::off } };
    for (const auto& [native, phase] : phases)
        EXPECT_EQ(operatorControlPhaseOf(native), phase) << native;
}

constexpr std::uint32_t operatorTrainer = 0x12213039;
// The ID in the order it has in the game's memory: 0x12213039 becomes 39 30 21 12. The same bytes
// are staged in the save block and passed when arming, and the two have to agree.
const Bytes operatorID = littleEndian(operatorTrainer);
// The blocks lie 12 bytes past the base address written here, so this one is at 0x02025538. Code
// that used the base and not the pointer staged at 0x03005008 would read the wrong bytes.
constexpr std::uint32_t saveBlock1 = 0x0202552C + 12;
constexpr std::uint32_t saveBlock2 = 0x02024588 + 12;
constexpr std::uint32_t pcStorage = 0x02029314 + 12;
constexpr std::uint32_t battleData = 0x02030000;
constexpr std::uint32_t gainer = 0x02024284 + 100 * 2; // party index 2
constexpr std::uint32_t wildBattler = 0x02023BE4 + 88; // battler 1
constexpr std::uint32_t offeredExperience = 0x02023D50;
constexpr std::uint32_t inBattleFlags = 0x03003529;
constexpr std::uint32_t thrownBallRegister = 7; // what the game's own throw leaves

Bytes bytes(std::uint8_t value)
{
    return Bytes { value };
}

Bytes halfword(std::uint16_t value)
{
    // Low byte first, as the game's processor reads it: 40 becomes 28 00 in hex.
    return Bytes { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8) };
}

// The test cartridge known to the operator tools, playing the operator's own game, held under a reservation.
class SessionOperatorControls : public ControlSessionTest {
protected:
    SessionOperatorControls()
    {
        // The fixture is built anew for each test, but a static local is initialised once per
        // process, so the profile is added a single time. The cast to void keeps the compiler from
        // warning about an unused variable.
        static const bool registered = [] {
            veskcore::addAdminProfile(sites::adminProfileOf(testROM()));
            return true;
        }();
        (void)registered;
        stageOperatorGame();
    }

    // The operator's save blocks; a wild battle where party Pokémon 2 gains experience and a Poké Ball is
    // thrown at battler 1, species 2 with HP left. Between battles (`inBattle` false) wild Pokémon appear.
    void stageOperatorGame(bool inBattle = true)
    {
        // The blocks are reached through the three pointers, so pointers and contents are staged
        // together. `inBattle` changes one byte, the battle flags; everything else about the
        // battle stays in memory, so the two states differ in nothing but that flag.
        write({ { 0x03005008, littleEndian(saveBlock1) }, { 0x0300500C, littleEndian(saveBlock2) },
            { 0x03005010, littleEndian(pcStorage) }, { saveBlock2 + 10, operatorID },
            { saveBlock1 + 0xFE0, bytes(0) }, { inBattleFlags, bytes(inBattle ? 0x02 : 0) },
            { 0x02023E8A, bytes(0) }, { 0x02022B4C, littleEndian(0x04) }, { 0x02023FC4 + 28, bytes(2) },
            { 0x02023FE8, littleEndian(battleData) }, { battleData + 16, bytes(2) },
            { gainer + 19, bytes(0x02) }, { gainer + 84, bytes(30) }, { gainer + 86, halfword(40) },
            { 0x02023BC8, littleEndian(0) }, { 0x02023D6C, bytes(1) }, { 0x02023D6B, bytes(0) },
            { 0x02023D68, halfword(4) }, { wildBattler, halfword(2) }, { wildBattler + 40, halfword(12) } });
    }

    // Runs one frame in which the game asks the hooked routine `request`, then reads `result`.
    std::uint32_t afterGameRequest(
        std::uint32_t request, std::uint32_t result, std::vector<std::pair<std::uint32_t, Bytes>> inputs = {})
    {
        // The request goes at the end of the same list as its inputs, so routine and arguments are
        // in memory before the frame runs. The list is taken by value, which lets this add to it
        // without touching the caller's.
        inputs.emplace_back(sites::policyRequests, littleEndian(request));
        write(inputs);
        advance();
        return word(reservedMemory(), result);
    }
    std::uint32_t ballThrow()
    {
        // The register is set to 7 beforehand, so reading 7 back means the game's own throw went
        // through untouched, and 255 means the control stepped in.
        return afterGameRequest(sites::requestCatchBallThrow, sites::ballThrowStored,
            { { sites::ballThrowR6, littleEndian(thrownBallRegister) } });
    }
    std::uint32_t experienceFor(std::uint32_t offered)
    {
        // The offer is written to the same address the result is read from. It is written afresh
        // on each call, so repeated calls do not build on each other: 100 gives 500 every time,
        // not 500 and then 2500.
        return afterGameRequest(sites::requestBattleExperience, offeredExperience,
            { { offeredExperience, littleEndian(offered) } });
    }
    // The species and level the game's wild creation ends with (it asks for species 7 at level 5).
    std::pair<std::uint32_t, std::uint32_t> wildCreation()
    {
        // An image of 26 words, 104 bytes, in which three are filled and the rest stay zero. Word
        // 10 lies at byte 40, word 18 at byte 72 and word 24 at byte 96, so moving one changes
        // what the routine finds there.
        std::array<std::uint32_t, 26> stack {};
        stack[10] = 0x08050811;
        stack[18] = 0x08050821;
        stack[24] = 0x08050831;
        Bytes stackBytes;
        // Each word is written out low byte first. The local `word` hides the helper of that name
        // inside the loop only; the helper is used again at the end.
        for (auto value : stack) {
            const auto word = littleEndian(value);
            stackBytes.insert(stackBytes.end(), word.begin(), word.end());
        }
        Bytes registers;
        // The second and third words are the species and level the game asks for. An unarmed
        // creation must give back exactly this 7 and 5, which the tests use as the sign that
        // nothing interfered.
        for (std::uint32_t value : { 0x0202402Cu, 7u, 5u, 0x08050801u, 32u }) {
            const auto word = littleEndian(value);
            registers.insert(registers.end(), word.begin(), word.end());
        }
        afterGameRequest(sites::requestWildCreation, sites::wildResults,
            { { sites::wildRegisters, registers }, { sites::wildStackImage, stackBytes } });
        // Species and level are taken from one snapshot, so they belong to the same creation.
        const auto memory = reservedMemory();
        return { word(memory, sites::wildResults + 8), word(memory, sites::wildResults + 12) };
    }

    std::shared_ptr<BattleAdminPermit> battlePermit(BattleAdminKind kind)
    {
        // The permit is tied to the current load, the cartridge and the kind's digest, so it has
        // to be made after any reload. It is shared with the session, which lets a test keep its
        // handle and see whether the session revoked it.
        return std::make_shared<BattleAdminPermit>(
            identity.generation, identity.romSHA1, authorizationDigest(kind), std::chrono::seconds(300));
    }
    std::shared_ptr<NextWildEncounterPermit> wildPermit(const NextWildEncounterRequest& request)
    {
        // The digest comes from the request itself, so this permit fits a request with the same
        // values and no other.
        return std::make_shared<NextWildEncounterPermit>(
            identity.generation, identity.romSHA1, request.authorizationDigest(), std::chrono::seconds(300));
    }
    BattleAdminStatus arm(BattleAdminKind kind, std::shared_ptr<BattleAdminPermit> permit)
    {
        // Trainer ID and reservation are always the right ones here. Tests that need a wrong one
        // call the session directly.
        return run(session->armBattleAdmin(kind, std::move(permit), operatorID, reservation));
    }
    NextWildEncounterStatus arm(
        const NextWildEncounterRequest& request, std::shared_ptr<NextWildEncounterPermit> permit)
    {
        return run(session->armNextWildEncounter(request, std::move(permit), operatorID, reservation));
    }
    // Not a passive read: a status request also retires a control whose permit has ended, so where
    // a test places this call matters.
    Phase phaseOf(BattleAdminKind kind) { return run(session->battleAdminStatus(kind)).phase; }
    Phase wildPhase() { return run(session->nextWildEncounterStatus()).phase; }
};

TEST_F(SessionOperatorControls, theNextCatchSucceedsOnceAndItsPermitIsDropped)
{
    const auto permit = battlePermit(BattleAdminKind::nextCatch);
    const auto armed = arm(BattleAdminKind::nextCatch, permit);
    EXPECT_EQ(armed.generation, identity.generation);
    EXPECT_EQ(armed.phase, Phase::pending);
    EXPECT_EQ(ballThrow(), 255u) << "the ball catches";
    const auto consumed = run(session->battleAdminStatus(BattleAdminKind::nextCatch));
    // The revision is still the one given when arming, with one application counted, so being
    // consumed does not start a new revision.
    EXPECT_EQ(consumed, (BattleAdminStatus { identity.generation, armed.revision, 1, Phase::consumed }));
    EXPECT_TRUE(permit->isActive()) << "dropped, not revoked";
    EXPECT_EQ(ballThrow(), thrownBallRegister) << "one catch only";
    // The permit is still active, but it has been used once, and that alone bars it from arming
    // again.
    EXPECT_EQ(errorOf<BattleAdminError>([&] { arm(BattleAdminKind::nextCatch, permit); }),
        BattleAdminError(BattleAdminError::Case::alreadyArmed));
}

TEST_F(SessionOperatorControls, battleExperienceIsMultipliedUntilCancelled)
{
    const auto permit = battlePermit(BattleAdminKind::battleXP5);
    arm(BattleAdminKind::battleXP5, permit);
    // Unlike the next catch, this control is not used up: both offers are multiplied by five and
    // the count rises to 2.
    EXPECT_EQ(experienceFor(100), 500u);
    EXPECT_EQ(experienceFor(100), 500u);
    EXPECT_EQ(run(session->battleAdminStatus(BattleAdminKind::battleXP5)).applications, 2u);
    run(session->cancelBattleAdmin(BattleAdminKind::battleXP5, reservation));
    // Cancelling revokes the permit, whereas a control that is consumed merely lets go of it.
    EXPECT_FALSE(permit->isActive());
    EXPECT_EQ(phaseOf(BattleAdminKind::battleXP5), Phase::cancelled);
    EXPECT_EQ(experienceFor(100), 100u);
}

TEST_F(SessionOperatorControls, theNextWildEncounterIsArmedReportedAndConsumed)
{
    // The fixture's constructor staged a battle, and wild Pokémon appear between battles, so the
    // state is staged again without one.
    stageOperatorGame(false);
    const NextWildEncounterRequest request(6, 30, false, 0x00ABCDEF);
    const auto permit = wildPermit(request);
    const auto armed = arm(request, permit);
    EXPECT_EQ(armed.phase, Phase::pending);
    EXPECT_EQ(run(session->nextWildEncounterStatus()), armed);
    // The game asks for species 7 at level 5 and ends with 6 at level 30, so both values were
    // replaced.
    EXPECT_EQ(wildCreation(), std::pair(6u, 30u));
    EXPECT_EQ(run(session->nextWildEncounterStatus()),
        (NextWildEncounterStatus { identity.generation, armed.revision, Phase::consumed }));
    EXPECT_TRUE(permit->isActive()) << "dropped, not revoked";
    EXPECT_EQ(wildCreation(), std::pair(7u, 5u)) << "one encounter only";
}

TEST_F(SessionOperatorControls, theNextWildEncounterExpiresWithItsLease)
{
    stageOperatorGame(false);
    const NextWildEncounterRequest request(6, 30, false, 5);
    // Five seconds leave time to arm while the permit is valid, yet are short enough to wait out.
    // The wait allows thirty, so a slow machine does not fail the test.
    const auto expiring = std::make_shared<NextWildEncounterPermit>(
        identity.generation, identity.romSHA1, request.authorizationDigest(), std::chrono::seconds(5));
    EXPECT_EQ(arm(request, expiring).phase, Phase::pending);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !expiring->isActive(); }, std::chrono::seconds(30)));
    // The frame runs before any status request, so it is the frame that has to notice the expired
    // lease.
    EXPECT_EQ(wildCreation(), std::pair(7u, 5u)) << "the game's own encounter";
    EXPECT_EQ(wildPhase(), Phase::cancelled);
}

// A control whose permit ends is retired at the next frame or status request, whichever comes first.
TEST_F(SessionOperatorControls, aControlEndsWithItsPermit)
{
    // The two permit types have no base in common here, so they travel as shared_ptr<void>. Each
    // `revoke` must cast back to the very type its own `armControl` put in; a mismatch would
    // compile and be undefined behaviour.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>()> armControl; // answers the permit's owner handle
        std::function<void(const std::shared_ptr<void>&)> revoke;
        std::function<bool()> effectAtNextFrame;
        std::function<Phase()> phase;
    };
    const NextWildEncounterRequest request(6, 30, false, 5);
    const Case cases[] = {
        { "next catch",
            [&] {
                auto permit = battlePermit(BattleAdminKind::nextCatch);
                arm(BattleAdminKind::nextCatch, permit);
                return std::static_pointer_cast<void>(permit);
            },
            [](const auto& permit) { std::static_pointer_cast<BattleAdminPermit>(permit)->revoke(); },
            [&] { return ballThrow() == 255; }, [&] { return phaseOf(BattleAdminKind::nextCatch); } },
        { "battle XP x5",
            [&] {
                auto permit = battlePermit(BattleAdminKind::battleXP5);
                arm(BattleAdminKind::battleXP5, permit);
                return std::static_pointer_cast<void>(permit);
            },
            [](const auto& permit) { std::static_pointer_cast<BattleAdminPermit>(permit)->revoke(); },
            [&] { return experienceFor(100) == 500; }, [&] { return phaseOf(BattleAdminKind::battleXP5); } },
        { "next wild encounter",
            [&] {
                // The loop stages a battle before each control is armed, so this one replaces it
                // with the state between battles.
                stageOperatorGame(false);
                auto permit = wildPermit(request);
                arm(request, permit);
                return std::static_pointer_cast<void>(permit);
            },
            [](const auto& permit) { std::static_pointer_cast<NextWildEncounterPermit>(permit)->revoke(); },
            [&] { return wildCreation().first == 6; }, [&] { return wildPhase(); } },
    };
    for (const auto& control : cases) {
        SCOPED_TRACE(control.name);
        // Both orders are tried. With the frame first, the frame must retire the control;
        // otherwise the status request does, and the frame after it shows no effect. In either
        // case the phase ends as cancelled.
        for (const bool frameFirst : { true, false }) {
            // A new load clears what the previous control left behind, and the permit is made
            // afterwards because it names the load it is for.
            reload();
            stageOperatorGame();
            auto permit = control.armControl();
            control.revoke(permit);
            if (frameFirst)
                EXPECT_FALSE(control.effectAtNextFrame()) << "retired before the frame ran";
            EXPECT_EQ(control.phase(), Phase::cancelled);
            EXPECT_FALSE(control.effectAtNextFrame());
        }
    }
}

TEST_F(SessionOperatorControls, refusedArmsLeaveTheGameAsItWas)
{
    using Case = BattleAdminError::Case;
    const auto generation = identity.generation;
    const auto& rom = identity.romSHA1;
    const auto& digest = authorizationDigest(BattleAdminKind::nextCatch);
    const auto lease = std::chrono::seconds(300);
    const auto nextCatch = [&](std::shared_ptr<BattleAdminPermit> permit) {
        arm(BattleAdminKind::nextCatch, std::move(permit));
    };
    auto revoked = battlePermit(BattleAdminKind::nextCatch);
    revoked->revoke();
    struct Refusal {
        const char* name;
        std::function<void()> attempt;
        Case expected;
    };
    // The entries fall into three groups: a permit that is no longer active, one made for
    // something else, and a malformed trainer ID. Apart from the fault it is named for, each
    // attempt passes valid values, so the expected case points to a single check.
    const Refusal refusals[] = {
        { "a revoked permit", [&] { nextCatch(revoked); }, Case::permitExpired },
        { "an expired permit",
            [&] {
                // A lease of minus one second is already over when the permit is created, so no
                // waiting is needed.
                nextCatch(
                    std::make_shared<BattleAdminPermit>(generation, rom, digest, std::chrono::seconds(-1)));
            },
            Case::permitExpired },
        { "a permit of a stale generation",
            [&] { nextCatch(std::make_shared<BattleAdminPermit>(generation - 1, rom, digest, lease)); },
            Case::invalidOwner },
        { "a permit of another cartridge",
            [&] {
                nextCatch(
                    std::make_shared<BattleAdminPermit>(generation, std::string(40, 'f'), digest, lease));
            },
            Case::invalidOwner },
        { "a permit for the other control", [&] { nextCatch(battlePermit(BattleAdminKind::battleXP5)); },
            Case::invalidOwner },
        { "a 2-byte trainer ID",
            [&] {
                run(session->armBattleAdmin(BattleAdminKind::nextCatch,
                    battlePermit(BattleAdminKind::nextCatch), Bytes(2, 0), reservation));
            },
            Case::invalidRequest },
    };
    const auto before = run(session->battleAdminStatus(BattleAdminKind::nextCatch));
    // The status alone could miss a control that was armed but not reported, so a ball is thrown
    // as well; it must leave the game's own 7.
    const auto unchanged = [&] {
        EXPECT_EQ(run(session->battleAdminStatus(BattleAdminKind::nextCatch)), before);
        EXPECT_EQ(ballThrow(), thrownBallRegister);
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(errorOf<BattleAdminError>(refusal.attempt), BattleAdminError(refusal.expected));
        unchanged();
    }
    // Same generation and cartridge as the real reservation, but another object. Equal contents
    // are therefore not enough: the session looks for the very reservation it gave out.
    const auto otherHolder = std::make_shared<EmulatorInputReservation>(generation, rom);
    EXPECT_EQ(errorOf<InputReservationError>([&] {
        run(session->armBattleAdmin(
            BattleAdminKind::nextCatch, battlePermit(BattleAdminKind::nextCatch), operatorID, otherHolder));
    }),
        InputReservationError(InputReservationError::Case::notCurrent))
        << "a session reserved by another holder";
    unchanged();
}

TEST_F(SessionOperatorControls, refusedWildArmsLeaveTheGameAsItWas)
{
    using Case = NextWildEncounterError::Case;
    stageOperatorGame(false);
    const NextWildEncounterRequest request(6, 30, false, 5);
    // Differs from `request` in the last value alone, 6 in place of 5, which is enough to give
    // another digest.
    const NextWildEncounterRequest other(6, 30, false, 6);
    auto revoked = wildPermit(request);
    revoked->revoke();
    struct Refusal {
        const char* name;
        std::function<void()> attempt;
        std::optional<NextWildEncounterError> expected;
    };
    const Refusal refusals[] = {
        { "a revoked permit", [&] { arm(request, revoked); }, NextWildEncounterError(Case::permitExpired) },
        { "a permit for another encounter", [&] { arm(request, wildPermit(other)); },
            NextWildEncounterError(Case::invalidOwner) },
        { "a permit of a stale generation",
            [&] {
                arm(request,
                    std::make_shared<NextWildEncounterPermit>(identity.generation - 1, identity.romSHA1,
                        request.authorizationDigest(), std::chrono::seconds(300)));
            },
            NextWildEncounterError(Case::invalidOwner) },
        { "a 5-byte trainer ID",
            [&] {
                // One byte too long, where the battle test is two bytes short, so the ID has to be
                // exactly four bytes.
                run(session->armNextWildEncounter(request, wildPermit(request), Bytes(5, 0), reservation));
            },
            NextWildEncounterError(Case::invalidRequest) },
    };
    const auto before = run(session->nextWildEncounterStatus());
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(errorOf<NextWildEncounterError>(refusal.attempt), refusal.expected);
        EXPECT_EQ(run(session->nextWildEncounterStatus()), before);
        // Run after each refusal and not once at the end, so a control armed by mistake shows up
        // under the entry that caused it.
        EXPECT_EQ(wildCreation(), std::pair(7u, 5u));
    }
}

TEST_F(SessionOperatorControls, aSaveWaitingForAcknowledgementHoldsEveryArm)
{
    stageOperatorGame(false);
    writeBatterySave();
    const auto catchPermit = battlePermit(BattleAdminKind::nextCatch);
    const NextWildEncounterRequest request(6, 30, false, 5);
    const auto encounterPermit = wildPermit(request);
    const auto catchBefore = run(session->battleAdminStatus(BattleAdminKind::nextCatch));
    const auto wildBefore = run(session->nextWildEncounterStatus());
    // The permits are made outside the closures, so the second loop below offers the same two
    // objects again and not new ones.
    const std::pair<const char*, std::function<void()>> arms[] = {
        { "next catch", [&] { arm(BattleAdminKind::nextCatch, catchPermit); } },
        { "next wild encounter", [&] { arm(request, encounterPermit); } },
    };
    for (const auto& [name, attempt] : arms) {
        SCOPED_TRACE(name);
        const auto refused = errorOf<EmulatorError>(attempt);
        ASSERT_TRUE(refused);
        // The error case alone is compared, so the test does not depend on what else a
        // pending-save error carries.
        EXPECT_EQ(refused->errorCase(), EmulatorError::Case::pendingSave);
    }
    EXPECT_EQ(run(session->battleAdminStatus(BattleAdminKind::nextCatch)), catchBefore);
    EXPECT_EQ(run(session->nextWildEncounterStatus()), wildBefore);
    acknowledgeBatterySave();
    // With the save acknowledged, the same attempts must pass. If a refusal had marked a permit as
    // used, this would end in an error for reuse.
    for (const auto& [name, attempt] : arms) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(attempt()) << "the refusal spent no permit";
    }
}

TEST_F(SessionOperatorControls, aNativeRefusalSpendsOneRevisionAndBlocksNothing)
{
    stageOperatorGame(false);
    const NextWildEncounterRequest request(6, 30, false, 5);
    const auto before = run(session->nextWildEncounterStatus());
    const auto refused = errorOf<EmulatorError>([&] {
        // Four bytes pass the length check, so the refusal comes from the native layer, which
        // finds another trainer's ID in the game.
        run(session->armNextWildEncounter(request, wildPermit(request), Bytes { 1, 2, 3, 4 }, reservation));
    });
    ASSERT_TRUE(refused) << "another trainer's ID";
    EXPECT_EQ(refused->errorCase(), EmulatorError::Case::native);
    EXPECT_EQ(run(session->nextWildEncounterStatus()), before);
    // The status shows no change after the refusal, yet a number is gone: from revision 4 the
    // refused arm takes 5 and the next one gets 6. Revisions rise but may have gaps.
    EXPECT_EQ(arm(request, wildPermit(request)).revision, before.revision + 2) << "the refused arm spent one";
    EXPECT_EQ(wildCreation(), std::pair(6u, 30u));
}

TEST_F(SessionOperatorControls, anUnknownCartridgeArmsNothing)
{
    // The permit is made after this load and so names the right cartridge. What is missing is the
    // operator profile, hence a native error and not invalidOwner.
    loadProfiled();
    reserveAfterPlay();
    const auto before = run(session->battleAdminStatus(BattleAdminKind::battleXP5));
    const auto refused = errorOf<EmulatorError>(
        [&] { arm(BattleAdminKind::battleXP5, battlePermit(BattleAdminKind::battleXP5)); });
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->errorCase(), EmulatorError::Case::native);
    EXPECT_EQ(run(session->battleAdminStatus(BattleAdminKind::battleXP5)), before);
}

TEST_F(SessionOperatorControls, battleXP5IsRenewedOnlyByAFreshPermitWhilePending)
{
    using Case = BattleAdminError::Case;
    // Renewal takes neither trainer ID nor reservation; it relies on the control already armed.
    const auto renew = [&](std::shared_ptr<BattleAdminPermit> permit) {
        return errorOf<BattleAdminError>([&] { run(session->renewBattleXP5(std::move(permit))); });
    };
    EXPECT_EQ(renew(battlePermit(BattleAdminKind::battleXP5)), BattleAdminError(Case::invalidOwner))
        << "nothing armed";
    const auto first = battlePermit(BattleAdminKind::battleXP5);
    arm(BattleAdminKind::battleXP5, first);
    // Offering the stored permit again would add no new authority, so it is refused although it is
    // still active.
    EXPECT_EQ(renew(first), BattleAdminError(Case::invalidOwner)) << "the stored permit itself";
    EXPECT_EQ(renew(battlePermit(BattleAdminKind::nextCatch)), BattleAdminError(Case::invalidOwner));

    const auto second = battlePermit(BattleAdminKind::battleXP5);
    EXPECT_EQ(renew(second), std::nullopt);
    // The permits change places: the old one is revoked and the new one held, while the control
    // itself goes on without being armed again.
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(second->isActive());
    EXPECT_EQ(experienceFor(100), 500u) << "the control kept running";
    // A permit taken in by renewal counts as used, just like one used for arming.
    EXPECT_EQ(errorOf<BattleAdminError>([&] { arm(BattleAdminKind::battleXP5, second); }),
        BattleAdminError(Case::alreadyArmed));

    second->revoke();
    // The permit offered is good, but the stored one has ended, and that decides. The control is
    // retired and not revived, so the experience goes back to 100.
    EXPECT_EQ(renew(battlePermit(BattleAdminKind::battleXP5)), BattleAdminError(Case::permitExpired));
    EXPECT_EQ(phaseOf(BattleAdminKind::battleXP5), Phase::cancelled);
    EXPECT_EQ(experienceFor(100), 100u);
}

TEST_F(SessionOperatorControls, statusesNeedACartridge)
{
    run(session->unload());
    const std::pair<const char*, std::function<void()>> statuses[] = {
        { "next catch", [&] { run(session->battleAdminStatus(BattleAdminKind::nextCatch)); } },
        { "battle XP x5", [&] { run(session->battleAdminStatus(BattleAdminKind::battleXP5)); } },
        { "next wild encounter", [&] { run(session->nextWildEncounterStatus()); } },
    };
    for (const auto& [name, status] : statuses) {
        SCOPED_TRACE(name);
        // Without a cartridge the answer is an error and not the phase `off`, which would look
        // like a control that is merely idle.
        EXPECT_EQ(errorOf<EmulatorError>(status), EmulatorError(EmulatorError::Case::notLoaded));
    }
}

TEST_F(SessionOperatorControls, aReloadOrAStopRevokesEveryControlsPermit)
{
    // The stop pass comes second because each pass begins with a reload, which needs a session
    // that is still running.
    for (const bool stop : { false, true }) {
        SCOPED_TRACE(stop ? "stop" : "reload");
        reload();
        stageOperatorGame(false);
        const auto catchPermit = battlePermit(BattleAdminKind::nextCatch);
        arm(BattleAdminKind::nextCatch, catchPermit);
        const NextWildEncounterRequest request(6, 30, false, 5);
        const auto encounterPermit = wildPermit(request);
        arm(request, encounterPermit);
        if (stop)
            run(session->stop());
        else
            reload();
        // The permits are read through the test's own handles, which outlive the load they were
        // made for.
        EXPECT_FALSE(catchPermit->isActive());
        EXPECT_FALSE(encounterPermit->isActive());
    }
}

} // namespace
} // namespace operatorcontroltest
