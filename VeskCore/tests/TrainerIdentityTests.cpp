/*
 * Arms a one-time replacement of the trainer ID that a new game stores, lets the test cartridge
 * make those stores, and checks the bytes, the reported state and the memory hook afterwards.
 * identityHandle prepares a game that is ready to be armed, armIdentity hooks its byte store, and
 * beginNewGame makes the next frame perform the stores. The tests then follow the lease to
 * completion, failure, cancellation or reset. A common thread is that an ended lease must give the
 * store handler and its slot back, which expectDetached checks.
 */
#include "VeskCore/VeskTrainerIdentity.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/PolicyTestSupport.hpp"
#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace veskcore::testing {
namespace {

namespace sites = veskcore::testcartridge;

// Five characters, then 0xFF as terminator and padding up to the eight bytes that arming demands.
constexpr std::array<std::uint8_t, 8> canonicalName { 0xC8, 0xBF, 0xC6, 0xC6, 0xC9, 0xFF, 0xFF, 0xFF };
constexpr std::uint8_t canonicalGender = 1;
// Differs from drawnId in all four byte positions (39 30 21 12 against D4 C3 B2 A1), so a partly
// replaced ID can be told apart byte by byte.
constexpr std::array<std::uint8_t, 4> canonicalId { 0x39, 0x30, 0x21, 0x12 };
constexpr std::uint32_t drawnId = 0xA1B2C3D4;
// Lies inside the accepted range, which the tests below probe from + 0 to + 124, and not on its
// edge.
constexpr std::uint32_t saveBlock2 = sites::identityLowestSaveBlock2 + 8;

// Another family's hook on the 8-bit store.
void foreignStore8(ARMCore* cpu, std::uint32_t address, std::int8_t value, int* cycleCounter)
{
    // Behaves exactly like the normal store. Only its address differs, and that is what arming has
    // to notice.
    GBAStore8(cpu, address, value, cycleCounter);
}

// The test cartridge loaded without a save, known by its identity row, and its intro done: the second
// save block holds the canonical name and gender, and no new game has begun yet.
Handle identityHandle(const std::vector<std::uint8_t>& rom = cartridgeImage())
{
    // The static initialiser registers the row once per process, however many handles are made. A
    // different image passed as rom gets no row from here.
    static const bool registered = [] {
        addIdentityProfile(sites::identityProfileOf(cartridgeImage()));
        return true;
    }();
    (void)registered;
    Handle handle = createHandle();
    EXPECT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), nullptr, 0), VESK_RESULT_OK);
    // Runs a frame before the values below are written, so the cartridge has started up by the
    // time they are put in place.
    runFrames(handle.get(), 1);
    VeskCore* core = handle.get();
    putGame<std::uint32_t>(core, sites::identitySaveBlock2Pointer, saveBlock2);
    EXPECT_EQ(
        vesk_core_write_memory(core, saveBlock2, canonicalName.data(), canonicalName.size()), VESK_RESULT_OK);
    putGame<std::uint8_t>(core, saveBlock2 + 8, canonicalGender);
    // Clears the ID field so that whatever is found there later was stored during the test.
    putGame<std::uint32_t>(core, saveBlock2 + 10, 0);
    // From here on the values form the state that arming and the replacement expect. The refusal
    // tests start from it and break one thing at a time.
    putGame<std::uint32_t>(core, sites::identityMainCallback, sites::identityNewGameCallback);
    putGame<std::uint8_t>(core, sites::identityDifferentSaveFile, 0);
    putGame<std::uint16_t>(core, sites::identitySaveFileStatus, 0);
    putGame<std::uint32_t>(core, sites::identityDrawnId, drawnId);
    return handle;
}

// The generation is left to the caller so that a stale one can be tried; the other arguments are
// always valid.
VeskResult armIdentity(VeskCore* handle, std::uint64_t generation)
{
    return vesk_core_arm_trainer_identity(
        handle, generation, canonicalName.data(), 8, canonicalGender, canonicalId.data(), 4);
}

VeskTrainerIdentityStatus statusOf(VeskCore* handle)
{
    VeskTrainerIdentityStatus status {};
    EXPECT_EQ(vesk_core_trainer_identity_status(handle, &status), VESK_RESULT_OK);
    return status;
}

// The game begins its new game and stores the ID it drew, in the frame that runs now.
void beginNewGame(VeskCore* handle, std::uint32_t request = sites::requestNewGameIdentity)
{
    // Nothing is stored yet: the request only takes effect when the caller runs a frame. The flag
    // is raised here and not in identityHandle because arming refuses a game whose flag is already
    // set.
    putGame<std::uint8_t>(handle, sites::identityDifferentSaveFile, 1);
    putGame<std::uint32_t>(handle, sites::policyRequests, request);
}

std::array<std::uint8_t, 4> storedId(VeskCore* handle)
{
    // Reads at the fixed saveBlock2, so it only fits tests that leave the save block pointer where
    // identityHandle put it.
    std::array<std::uint8_t, 4> id {};
    EXPECT_EQ(vesk_core_read_memory(handle, saveBlock2 + 10, id.data(), id.size()), VESK_RESULT_OK);
    return id;
}

// Gives the bytes as they lie in memory, which on a little-endian host matches the game:
// 0xA1B2C3D4 becomes D4 C3 B2 A1.
std::array<std::uint8_t, 4> bytesOf(std::uint32_t word)
{
    std::array<std::uint8_t, 4> bytes {};
    std::memcpy(bytes.data(), &word, bytes.size());
    return bytes;
}

void expectDetached(VeskCore* handle)
{
    // Both halves matter: the CPU must call mGBA's own store again, and the slot must be free for
    // a later hook.
    EXPECT_EQ(cpuOf(*handle).memory.store8, GBAStore8);
    EXPECT_TRUE(busSlotEmpty(*handle, identitySlot));
}

TEST(TrainerIdentity, TheNewGameAdoptsTheCanonicalTrainerIdWhereverTheSaveBlockLies)
{
    // Covers the first accepted block address and one 124 bytes up. Another test shows that + 128
    // is refused.
    for (const std::uint32_t block :
        { sites::identityLowestSaveBlock2, sites::identityLowestSaveBlock2 + 124 }) {
        SCOPED_TRACE(block);
        Handle handle = identityHandle();
        VeskCore* core = handle.get();
        // The block moves after identityHandle filled the default one, so name and gender have to
        // be written again at the new address before arming.
        putGame<std::uint32_t>(core, sites::identitySaveBlock2Pointer, block);
        ASSERT_EQ(vesk_core_write_memory(core, block, canonicalName.data(), 8), VESK_RESULT_OK);
        putGame<std::uint8_t>(core, block + 8, canonicalGender);
        const std::uint64_t generation = statusOf(core).generation;
        ASSERT_EQ(armIdentity(core, generation), VESK_RESULT_OK);
        EXPECT_EQ(statusOf(core).state, VESK_TRAINER_IDENTITY_ARMED);
        // Shows that arming really replaced the store handler, which gives the later detached
        // check its meaning.
        EXPECT_EQ(cpuOf(*core).memory.store8 == GBAStore8, false);

        beginNewGame(core);
        runFrames(core, 1);
        std::array<std::uint8_t, 4> id {};
        ASSERT_EQ(vesk_core_read_memory(core, block + 10, id.data(), 4), VESK_RESULT_OK);
        EXPECT_EQ(id, canonicalId);
        const VeskTrainerIdentityStatus status = statusOf(core);
        EXPECT_EQ(status.generation, generation);
        EXPECT_EQ(status.state, VESK_TRAINER_IDENTITY_COMPLETED);
        // The game stores the ID one byte at a time, and all four stores have to be replaced for
        // the lease to complete.
        EXPECT_EQ(status.bytes_written, 4);
        expectDetached(core);
        // Runs on past the completed lease, with the normal store back in place.
        runFrames(core, 2);
    }
}

TEST(TrainerIdentity, StoresFromAnotherCallerPassThroughAndKeepTheLeaseArmed)
{
    Handle handle = identityHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(armIdentity(core, statusOf(core).generation), VESK_RESULT_OK);
    // The same kind of ID store, but reached from a different call site. It must neither be
    // replaced nor use up the lease.
    beginNewGame(core, sites::requestOtherIdentityCaller);
    runFrames(core, 1);
    EXPECT_EQ(storedId(core), bytesOf(drawnId));
    EXPECT_EQ(statusOf(core).state, VESK_TRAINER_IDENTITY_ARMED);
    EXPECT_EQ(statusOf(core).bytes_written, 0);

    // The lease is still armed, so the expected caller gets the canonical ID on the second
    // attempt.
    beginNewGame(core);
    runFrames(core, 1);
    EXPECT_EQ(storedId(core), canonicalId);
}

struct GameStateCase {
    const char* name;
    std::uint32_t address;
    std::uint32_t value;
    std::uint8_t width;
};

TEST(TrainerIdentity, AGameNotInTheExpectedStateKeepsItsOwnIdAndStopsTheFrameLoop)
{
    // Each row changes one value after arming. The two pointer rows test the limits: + 128 is the
    // first aligned address past the accepted + 124, and saveBlock2 + 2 is in range but not a
    // multiple of four.
    const GameStateCase cases[] = {
        { "another name", saveBlock2 + 2, 0xAA, 1 },
        { "another gender", saveBlock2 + 8, 0, 1 },
        { "not the new-game callback", sites::identityMainCallback, 0x08050001, 4 },
        { "save file status set", sites::identitySaveFileStatus, 1, 2 },
        { "different-save flag not set", sites::identityDifferentSaveFile, 0, 1 },
        { "save block pointer moved past its range", sites::identitySaveBlock2Pointer,
            sites::identityLowestSaveBlock2 + 128, 4 },
        { "save block pointer misaligned", sites::identitySaveBlock2Pointer, saveBlock2 + 2, 4 },
    };
    for (const GameStateCase& change : cases) {
        SCOPED_TRACE(change.name);
        Handle handle = identityHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(armIdentity(core, statusOf(core).generation), VESK_RESULT_OK);
        beginNewGame(core);
        // Comes after beginNewGame because one row has to undo the flag which that call raised.
        // Only the low bytes of value are written, as many as width says, which relies on a
        // little-endian host.
        ASSERT_EQ(vesk_core_write_memory(core, change.address, &change.value, change.width), VESK_RESULT_OK);
        // The target is worked out after the change, since two rows move the pointer and the
        // game's own store follows it.
        const std::uint32_t target = gameValue<std::uint32_t>(core, sites::identitySaveBlock2Pointer) + 10;
        EXPECT_EQ(vesk_core_run_frame(core), VESK_RESULT_INVALID_STATE) << "the frame in which it failed";
        EXPECT_EQ(gameValue<std::uint32_t>(core, target), drawnId) << "the game's own store goes through";
        EXPECT_EQ(statusOf(core).state, VESK_TRAINER_IDENTITY_FAILED);
        EXPECT_EQ(statusOf(core).bytes_written, 0);
        expectDetached(core);
        // The failure sticks: frames stay refused until a reset takes the state back to idle.
        EXPECT_EQ(vesk_core_run_frame(core), VESK_RESULT_INVALID_STATE);
        ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
        EXPECT_EQ(statusOf(core).state, VESK_TRAINER_IDENTITY_IDLE);
        EXPECT_EQ(vesk_core_run_frame(core), VESK_RESULT_OK);
    }
}

struct ArmCase {
    const char* name;
    std::array<std::uint8_t, 8> nameBytes;
    std::uint64_t nameLength;
    std::uint8_t gender;
    std::uint64_t idLength;
    VeskResult expected;
};

TEST(TrainerIdentity, ArmingRefusesBadArgumentsAndLeavesTheGameUnhooked)
{
    // The same five characters with 0xBB in place of the terminator, so only the missing 0xFF can
    // be the reason for refusal.
    constexpr std::array<std::uint8_t, 8> unterminated { 0xC8, 0xBF, 0xC6, 0xC6, 0xC9, 0xBB, 0xBB, 0xBB };
    const ArmCase cases[] = {
        { "gender 2", canonicalName, 8, 2, 4, VESK_RESULT_INVALID_ARGUMENT },
        { "name without a terminator", unterminated, 8, 0, 4, VESK_RESULT_INVALID_ARGUMENT },
        { "name of 7 bytes", canonicalName, 7, 0, 4, VESK_RESULT_INVALID_ARGUMENT },
        { "trainer ID of 3 bytes", canonicalName, 8, 0, 3, VESK_RESULT_INVALID_ARGUMENT },
    };
    // One handle serves all cases, because a refused request must leave state and hook as they
    // were. If one case armed it by mistake, the checks at the end of that round would show it.
    Handle handle = identityHandle();
    VeskCore* core = handle.get();
    const std::uint64_t generation = statusOf(core).generation;
    for (const ArmCase& request : cases) {
        SCOPED_TRACE(request.name);
        EXPECT_EQ(vesk_core_arm_trainer_identity(core, generation, request.nameBytes.data(),
                      request.nameLength, request.gender, canonicalId.data(), request.idLength),
            request.expected);
        EXPECT_EQ(statusOf(core).state, VESK_TRAINER_IDENTITY_IDLE);
        expectDetached(core);
    }
    // Null pointers are tried with otherwise valid arguments: first the handle, then the name,
    // then the place for the status.
    EXPECT_EQ(vesk_core_arm_trainer_identity(
                  nullptr, generation, canonicalName.data(), 8, 0, canonicalId.data(), 4),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_arm_trainer_identity(core, generation, nullptr, 8, 0, canonicalId.data(), 4),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_trainer_identity_status(core, nullptr), VESK_RESULT_INVALID_ARGUMENT);
}

struct GameRefusalCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture and get the handle as
    // their argument.
    void (*prepare)(VeskCore* handle);
};

TEST(TrainerIdentity, ArmingRefusesAGameThatCannotTakeANewIdentity)
{
    // The value 0x0100 leaves the low byte of the status at zero, so a check of that byte alone
    // would miss it.
    const GameRefusalCase cases[] = {
        { "save file status set",
            [](VeskCore* h) { putGame<std::uint16_t>(h, sites::identitySaveFileStatus, 0x0100); } },
        { "new game already begun",
            [](VeskCore* h) { putGame<std::uint8_t>(h, sites::identityDifferentSaveFile, 1); } },
        { "already armed",
            [](VeskCore* h) { ASSERT_EQ(armIdentity(h, h->packet.generation), VESK_RESULT_OK); } },
        { "store taken by another hook", [](VeskCore* h) { cpuOf(*h).memory.store8 = foreignStore8; } },
        { "the game wrote its save", [](VeskCore* h) { ++h->save_activity; } },
    };
    for (const GameRefusalCase& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        Handle handle = identityHandle();
        VeskCore* core = handle.get();
        refusal.prepare(core);
        // Both values are taken after the preparation, so the comparison also covers a foreign
        // hook that must stay and a first lease that must remain armed.
        const BusStore8 before = cpuOf(*core).memory.store8;
        const std::uint32_t stateBefore = statusOf(core).state;
        EXPECT_EQ(armIdentity(core, statusOf(core).generation), VESK_RESULT_INVALID_STATE);
        EXPECT_EQ(cpuOf(*core).memory.store8, before);
        EXPECT_EQ(statusOf(core).state, stateBefore);
    }
    Handle handle = identityHandle();
    // The generation ties a request to one particular run of the game, so a number that does not
    // match is refused even when the game itself is ready.
    EXPECT_EQ(armIdentity(handle.get(), statusOf(handle.get()).generation + 1), VESK_RESULT_INVALID_STATE)
        << "a stale generation";
    expectDetached(handle.get());
}

TEST(TrainerIdentity, ArmingRefusesAGameLoadedWithASaveAndUnknownOrChangedCartridges)
{
    Handle saved = loadedHandle();
    EXPECT_EQ(armIdentity(saved.get(), statusOf(saved.get()).generation), VESK_RESULT_INVALID_STATE);

    std::vector<std::uint8_t> unknown = cartridgeImage();
    // One flipped bit gives the image a different hash, so no row is found. That is reported as an
    // invalid argument, while a row that does not fit its code below is an invalid state.
    unknown[0x7FFF0] ^= 1;
    Handle stranger = identityHandle(unknown);
    EXPECT_EQ(armIdentity(stranger.get(), statusOf(stranger.get()).generation), VESK_RESULT_INVALID_ARGUMENT);
    expectDetached(stranger.get());

    // Cartridges whose row does not match their code: another routine, another call, no code known.
    struct RowCase {
        const char* name;
        void (*change)(IdentityProfile& row);
    };
    const RowCase rows[] = {
        { "routine code differs", [](IdentityProfile& row) { (*row.storeRoutineCode)[3] ^= 1; } },
        { "call site elsewhere", [](IdentityProfile& row) { row.callSite += 2; } },
        { "code not known", [](IdentityProfile& row) { row.storeRoutineCode.reset(); } },
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        std::vector<std::uint8_t> image = cartridgeImage();
        // Each case flips a different byte, giving it an image and a row of its own. Rows last as
        // long as the process, so a shared image could pick up the row of an earlier case.
        image[0x7FF00 + i] ^= 1;
        IdentityProfile row = sites::identityProfileOf(image);
        // The row is spoiled before it is registered, and the image is loaded only afterwards, so
        // the lookup sees the spoiled version.
        rows[i].change(row);
        addIdentityProfile(row);
        Handle handle = identityHandle(image);
        EXPECT_EQ(armIdentity(handle.get(), statusOf(handle.get()).generation), VESK_RESULT_INVALID_STATE);
        expectDetached(handle.get());
    }
}

TEST(TrainerIdentity, CancelBeforeAnyStoreCancelsAndCancelWhenIdleChangesNothing)
{
    Handle handle = identityHandle();
    VeskCore* core = handle.get();
    // With no lease to end, the state must stay idle and not become cancelled.
    vesk_core_cancel_trainer_identity(core);
    EXPECT_EQ(statusOf(core).state, VESK_TRAINER_IDENTITY_IDLE);
    ASSERT_EQ(armIdentity(core, statusOf(core).generation), VESK_RESULT_OK);
    vesk_core_cancel_trainer_identity(core);
    EXPECT_EQ(statusOf(core).state, VESK_TRAINER_IDENTITY_CANCELLED);
    expectDetached(core);
    // The new game after the cancellation must keep the ID that it drew.
    beginNewGame(core);
    runFrames(core, 1);
    EXPECT_EQ(storedId(core), bytesOf(drawnId));
    EXPECT_EQ(armIdentity(core, statusOf(core).generation), VESK_RESULT_INVALID_STATE)
        << "arming again needs a reset";
    // Has no result to check; the call only has to return when given no handle.
    vesk_core_cancel_trainer_identity(nullptr);
}

// The hook passes back the context given at install, here the handle that owns the lease.
void cancelIdentity(CheatHook&, void* context)
{
    vesk_core_cancel_trainer_identity(static_cast<VeskCore*>(context));
}

TEST(TrainerIdentity, CancelAfterTwoBytesWereWrittenFailsTheLease)
{
    Handle handle = identityHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(armIdentity(core, statusOf(core).generation), VESK_RESULT_OK);
    // The owner cancels while the game is between its second and third byte store.
    std::unique_ptr<CheatHook> between = CheatHook::install(
        core->core, "Quor test cancel", sites::identityStoreRoutine + 8, true, cancelIdentity, core);
    ASSERT_NE(between, nullptr);
    beginNewGame(core);
    // Cancelling halfway counts as a failure, not a cancellation, because the ID is by then a
    // mixture; the frame itself reports it.
    EXPECT_EQ(vesk_core_run_frame(core), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(statusOf(core).state, VESK_TRAINER_IDENTITY_FAILED);
    EXPECT_EQ(statusOf(core).bytes_written, 2);
    const std::array<std::uint8_t, 4> drawn = bytesOf(drawnId);
    // The first two bytes are canonical and the last two come from the drawn ID: 39 30 B2 A1.
    EXPECT_EQ(
        storedId(core), (std::array<std::uint8_t, 4> { canonicalId[0], canonicalId[1], drawn[2], drawn[3] }))
        << "the bytes already replaced stay";
    expectDetached(core);
}

TEST(TrainerIdentity, TheLeaseRunsOutAfter7200Frames)
{
    Handle handle = identityHandle();
    VeskCore* core = handle.get();
    ASSERT_EQ(armIdentity(core, statusOf(core).generation), VESK_RESULT_OK);
    const std::uint64_t armedAt = core->packet.sequence;
    // Moves the frame counter forward instead of running thousands of frames. The next frame
    // starts 7,199 after arming and is allowed; the one after it starts at 7,200 and ends the
    // lease.
    core->packet.sequence = armedAt + 7199;
    EXPECT_EQ(vesk_core_run_frame(core), VESK_RESULT_OK) << "the frame that starts at 7,199 still runs";
    EXPECT_EQ(statusOf(core).state, VESK_TRAINER_IDENTITY_ARMED);
    EXPECT_EQ(vesk_core_run_frame(core), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(statusOf(core).state, VESK_TRAINER_IDENTITY_FAILED);
    expectDetached(core);
}

TEST(TrainerIdentity, AResetEndsTheLeaseAndReturnsToIdle)
{
    Handle handle = identityHandle();
    VeskCore* core = handle.get();
    const std::uint64_t generation = statusOf(core).generation;
    ASSERT_EQ(armIdentity(core, generation), VESK_RESULT_OK);
    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    EXPECT_EQ(statusOf(core).state, VESK_TRAINER_IDENTITY_IDLE);
    // The reset raises the generation by one, so a request still carrying the old number is
    // refused afterwards.
    EXPECT_EQ(statusOf(core).generation, generation + 1);
    expectDetached(core);
}

} // namespace
} // namespace veskcore::testing
