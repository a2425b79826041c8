/*
 * Follows the writer that puts a chosen trainer ID into a new game in place of the one the game
 * drew. The tests stage the game's memory just after the intro, arm the writer under an input
 * reservation, and then advance the one frame in which the new game stores its ID. The writer's
 * phase runs from idle to armed and ends as completed or cancelled. It can be armed once per load,
 * so a test that needs it again must reload, stage the memory and arm afresh. Value tests for the
 * identity and the native phase numbers come first.
 */
#include "ControlSessionFixture.hpp"

#include "SaveFixtures.hpp"

#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include <utility>

namespace {

using namespace prylruntime;
using namespace sessiontest;
using savefixtures::littleEndian;
using Phase = TrainerIdentityInitializationStatus::Phase;

namespace sites = veskcore::testcartridge;

// Eight bytes, the only length accepted, with 0xFF as the terminator.
const Bytes identityName { 0xC8, 0xBF, 0xC6, 0xC6, 0xC9, 0xFF, 0xFF, 0xFF };
constexpr std::uint8_t identityGender = 1;
// Stored lowest byte first: 39 30 21 12 reads back as 0x12213039, the value expected once the
// writer has completed.
const Bytes identityID { 0x39, 0x30, 0x21, 0x12 };
constexpr std::uint32_t drawnTrainerID = 0xA1B2C3D4;
constexpr std::uint32_t identitySaveBlock2 = sites::identityLowestSaveBlock2 + 8;

CanonicalTrainerIdentity canonicalIdentity()
{
    return CanonicalTrainerIdentity(identityName, identityGender, identityID);
}

TEST(CanonicalTrainerIdentityValues, refuseEveryMalformedField)
{
    struct Case {
        const char* name;
        Bytes nativeName;
        std::uint8_t gender;
        Bytes trainerID;
    };
    // Each case breaks one rule and keeps the rest valid. The 7-byte and 9-byte names do contain
    // terminators, so only their length can refuse them, and the trainer IDs fall one byte to
    // either side of the required four.
    const Case cases[] = {
        { "a name without terminator", Bytes(8, 0xC8), 0, identityID },
        { "a 7-byte name", Bytes(7, 0xFF), 0, identityID },
        { "a 9-byte name", Bytes(9, 0xFF), 0, identityID },
        { "gender 2", identityName, 2, identityID },
        { "a 3-byte trainer ID", identityName, 0, Bytes(3, 1) },
        { "a 5-byte trainer ID", identityName, 0, Bytes(5, 1) },
    };
    for (const auto& malformed : cases) {
        SCOPED_TRACE(malformed.name);
        EXPECT_EQ(errorOf<TrainerIdentityError>([&] {
            CanonicalTrainerIdentity(malformed.nativeName, malformed.gender, malformed.trainerID);
        }),
            TrainerIdentityError(TrainerIdentityError::Case::invalidIdentity));
    }
    // The smallest values still accepted: a name whose terminator is its very first byte, gender 0
    // and an ID of zero. Emptiness alone is no reason for refusal.
    const CanonicalTrainerIdentity blank(Bytes(8, 0xFF), 0, Bytes(4, 0));
    EXPECT_EQ(blank.nativeName(), Bytes(8, 0xFF));
}

TEST(TrainerIdentityStatusValues, readNativePhasesAboveFailedAsFailed)
{
    const std::pair<std::uint32_t, Phase> phases[]
        = { { 0, Phase::idle }, { 1, Phase::armed }, { 2, Phase::completed }, { 3, Phase::cancelled },
              { 4, Phase::failed }, { 5, Phase::failed }, { 0xFFFFFFFF, Phase::failed } };
    // Native 4 is the real failed phase. Larger numbers, up to the top of the 32-bit range, fall
    // back to it, so an unknown phase can't pass for completed.
    for (const auto& [native, phase] : phases) {
        SCOPED_TRACE(native);
        EXPECT_EQ(TrainerIdentityInitializationStatus::phaseOf(native), phase);
    }
}

class SessionTrainerIdentity : public ControlSessionTest {
protected:
    // The intro is done: the second save block holds the name and gender, and no new game has begun.
    void stageIntroDone()
    {
        // The block is reached through its pointer, so both must name the same address. Within it
        // the name fills offsets 0 to 7, the gender is at 8 and the ID starts at 10. That ID is
        // zeroed, so a value found there later was stored by the new game. The drawn ID is planted
        // as a known number, which lets a test tell it from the canonical one.
        write({ { sites::identitySaveBlock2Pointer, littleEndian(identitySaveBlock2) },
            { identitySaveBlock2, identityName }, { identitySaveBlock2 + 8, Bytes { identityGender } },
            { identitySaveBlock2 + 10, littleEndian(0) },
            { sites::identityMainCallback, littleEndian(sites::identityNewGameCallback) },
            { sites::identityDifferentSaveFile, Bytes { 0 } },
            { sites::identitySaveFileStatus, Bytes { 0, 0 } },
            { sites::identityDrawnId, littleEndian(drawnTrainerID) } });
    }

    // The game begins its new game and stores the ID it drew, in the one frame advanced here.
    void beginNewGame()
    {
        // Needs stageIntroDone first, for the block pointer and the drawn ID. The flag and the
        // request go in with one write, so the frame that follows sees both.
        write({ { sites::identityDifferentSaveFile, Bytes { 1 } },
            { sites::policyRequests, littleEndian(sites::requestNewGameIdentity) } });
        advance();
    }

    std::uint32_t storedTrainerID() { return reservedMemory().read32(identitySaveBlock2 + 10); }

    // Takes generation and ROM hash from the fixture's current identity, so after a reload the
    // expected status is that of the new load.
    TrainerIdentityInitializationStatus status(Phase phase, std::uint8_t writtenBytes) const
    {
        return { identity.generation, identity.romSHA1, phase, writtenBytes };
    }
};

TEST_F(SessionTrainerIdentity, armedWriterGivesTheNewGameTheCanonicalTrainerID)
{
    stageIntroDone();
    EXPECT_EQ(run(session->trainerIdentityStatus(reservation)), status(Phase::idle, 0));
    run(session->armTrainerIdentity(canonicalIdentity(), reservation));
    EXPECT_EQ(run(session->trainerIdentityStatus(reservation)), status(Phase::armed, 0));

    beginNewGame();
    // Four bytes written is the whole trainer ID; the name and gender are not part of that count.
    EXPECT_EQ(run(session->trainerIdentityStatus(reservation)), status(Phase::completed, 4));
    EXPECT_EQ(storedTrainerID(), 0x12213039u) << "the canonical ID in place of the drawn one";

    EXPECT_TRUE(errorOf<EmulatorError>([&] {
        run(session->armTrainerIdentity(canonicalIdentity(), reservation));
    })) << "the writer arms once per load";
}

TEST_F(SessionTrainerIdentity, endingTheReservationCancelsTheWriterBeforeTheGameDrawsItsID)
{
    stageIntroDone();
    run(session->armTrainerIdentity(canonicalIdentity(), reservation));
    // Both endings reach the reservation through the fixture, so each acts on the one held when it
    // runs, not the one held when the table was built.
    const std::pair<const char*, std::function<void()>> endings[] = {
        { "holder cancelled", [&] { reservation->cancel(); } },
        { "released",
            [&] {
                // Asking for the status takes a current reservation, so a new one is reserved
                // after the release. It finds the writer cancelled: the new holder does not
                // inherit an armed writer.
                run(session->releaseInputReservation(reservation));
                reservation = run(session->reserveInput(identity.generation, identity.romSHA1));
            } },
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        end();
        EXPECT_EQ(run(session->trainerIdentityStatus(reservation)), status(Phase::cancelled, 0));
        // A cancelled writer can't be armed again within its load. Reloading, staging and arming
        // here leaves an armed writer for the next ending and, after the last one, for the
        // explicit cancel below.
        reload();
        stageIntroDone();
        run(session->armTrainerIdentity(canonicalIdentity(), reservation));
    }
    run(session->cancelTrainerIdentity(reservation));
    EXPECT_EQ(run(session->trainerIdentityStatus(reservation)), status(Phase::cancelled, 0));
    // The new game starts only after the cancel, which shows that the cancelled phase also stops
    // the write itself.
    beginNewGame();
    EXPECT_EQ(storedTrainerID(), drawnTrainerID) << "a cancelled writer leaves the game's own draw";
}

TEST_F(SessionTrainerIdentity, refusalsArmNothing)
{
    stageIntroDone();
    // Has the right generation and ROM hash, but the session never handed it out. Matching values
    // are not enough: it must be the reservation the session holds.
    const auto foreign = std::make_shared<EmulatorInputReservation>(identity.generation, identity.romSHA1);
    const auto notCurrent = InputReservationError(InputReservationError::Case::notCurrent);
    EXPECT_EQ(errorOf<InputReservationError>(
                  [&] { run(session->armTrainerIdentity(canonicalIdentity(), foreign)); }),
        notCurrent);
    EXPECT_EQ(
        errorOf<InputReservationError>([&] { run(session->trainerIdentityStatus(foreign)); }), notCurrent);
    EXPECT_EQ(run(session->trainerIdentityStatus(reservation)), status(Phase::idle, 0));

    // A reservation of the previous load is stale.
    const auto stale = reservation;
    reload();
    EXPECT_EQ(
        errorOf<InputReservationError>([&] { run(session->armTrainerIdentity(canonicalIdentity(), stale)); }),
        notCurrent);
    EXPECT_EQ(run(session->trainerIdentityStatus(reservation)), status(Phase::idle, 0));
}

TEST_F(SessionTrainerIdentity, aCartridgeWithoutIdentityRowIsRefusedByTheWriter)
{
    loadProfiled();
    // The reservation is valid for this load, so the refusal comes from the native writer and not
    // from the reservation check.
    reserveAfterPlay();
    const auto refusal
        = errorOf<EmulatorError>([&] { run(session->armTrainerIdentity(canonicalIdentity(), reservation)); });
    // Stops the test if nothing was thrown, because the next line dereferences the result.
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->errorCase(), EmulatorError::Case::native);
    EXPECT_EQ(run(session->trainerIdentityStatus(reservation)), status(Phase::idle, 0));
}

} // namespace
