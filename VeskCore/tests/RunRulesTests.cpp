/*
 * Drives the nuzlocke calls against a loaded cartridge: events are raised with nuz_event, read
 * back with peek, and released with an acknowledgement before frames may run again. The tests
 * write a small party into memory first, because an event record carries a copy of the party and
 * the area. They cover an event raised between frames, one raised inside a frame, a layer that has
 * failed, and the status with and without a layer.
 */
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"
#include "VeskCore/tests/directsave/DirectSaveCartridge.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace veskcore::testing {
namespace {

namespace directsave = veskcore::directsavecartridge;
using EventBytes = std::array<std::uint8_t, VESK_NUZLOCKE_EVENT_SIZE>;

constexpr std::uint32_t fireRedParty = 0x02024284;
constexpr std::uint32_t fireRedPartyCount = 0x02024029;
constexpr std::uint32_t fireRedMapSection = 0x02036E10;
constexpr std::uint8_t testArea = 0x58;

// Copies the bytes out because the record is a plain byte array with no alignment promise for
// wider types. Nothing checks the range, so offset plus the value's size must stay within the
// record.
template <typename Value> Value recordValue(const EventBytes& record, std::size_t offset)
{
    Value value {};
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

// A FireRed-shaped game state: two Pokémon in the party, the player in area 0x58.
void writeParty(VeskCore* handle, std::uint8_t count = 2)
{
    for (std::uint32_t slot = 0; slot < 2; ++slot) {
        // Personalities 0x100 and 0x101 differ in their first stored byte, which lets a test tell
        // the two slots apart. Both records are written whatever count says; count changes only
        // the number stored beside them.
        const PokemonRecord pokemon = pokemonRecord({ .personality = 0x100 + slot, .hp = 30 });
        ASSERT_EQ(vesk_core_write_memory(handle, fireRedParty + 100 * slot, pokemon.data(), pokemon.size()),
            VESK_RESULT_OK);
    }
    ASSERT_EQ(vesk_core_write_memory(handle, fireRedPartyCount, &count, 1), VESK_RESULT_OK);
    ASSERT_EQ(vesk_core_write_memory(handle, fireRedMapSection, &testArea, 1), VESK_RESULT_OK);
}

// Peeking leaves the event queued, so a test can call this before acknowledging. It uses EXPECT
// because gtest's ASSERT macros cannot be used in a function that returns a value.
EventBytes peekEvent(VeskCore* handle)
{
    EventBytes record {};
    EXPECT_EQ(vesk_core_nuzlocke_peek(handle, record.data()), VESK_RESULT_OK);
    return record;
}

VeskNuzlockeStatus nuzlockeStatus(VeskCore* handle)
{
    VeskNuzlockeStatus record {};
    EXPECT_EQ(vesk_core_nuzlocke_status(handle, &record), VESK_RESULT_OK);
    return record;
}

std::uint32_t runRulesProgramCounter(VeskCore* handle)
{
    return static_cast<std::uint32_t>(static_cast<ARMCore*>(handle->core->cpu)->gprs[ARM_PC]);
}

// The event is raised between frames, so the very next frame must already be refused. A wild start
// needs two steps in order: the capture answer for its battle, then the acknowledgement of the
// event.
TEST(NuzlockeRunRules, AWildStartHoldsTheGameUntilItsBattleIsAnsweredAndAcknowledged)
{
    Handle handle = loadedHandle();
    runFrames(handle.get(), 2);
    writeParty(handle.get());
    NuzlockeLayer& layer = hangRunRulesLayer(handle.get());
    layer.battleSerial = 3;
    const PokemonRecord wild = pokemonRecord({ .personality = 0x777, .species = 16 });
    nuz_event(*handle, VESK_NUZLOCKE_WILD_START, 0x4, noPartySlot, &wild);

    // Taken after the event is raised; three refused frames must move neither the game's own
    // counter nor the program counter.
    const std::uint32_t counter = readWord(handle.get(), cartridge::frameCounterAddress);
    const std::uint32_t pc = runRulesProgramCounter(handle.get());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_NUZLOCKE_PENDING);
    }
    EXPECT_EQ(runRulesProgramCounter(handle.get()), pc);
    EXPECT_EQ(readWord(handle.get(), cartridge::frameCounterAddress), counter);
    EXPECT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_INVALID_STATE);

    const EventBytes record = peekEvent(handle.get());
    const std::uint64_t generation = handle->packet.generation;
    // The event number at offset 8 starts at 1 for a new layer, while offset 16 holds the battle
    // serial set to 3 above. The two differ on purpose: the capture answer names the battle, the
    // acknowledgement names the event.
    EXPECT_EQ(recordValue<std::uint64_t>(record, 0), generation);
    EXPECT_EQ(recordValue<std::uint64_t>(record, 8), 1u);
    EXPECT_EQ(recordValue<std::uint64_t>(record, 16), 3u);
    EXPECT_EQ(recordValue<std::uint32_t>(record, 24), 0x4u);
    EXPECT_EQ(recordValue<std::uint32_t>(record, 28), std::uint32_t { VESK_NUZLOCKE_WILD_START });
    EXPECT_EQ(record[32], testArea);
    EXPECT_EQ(record[33], noPartySlot);
    EXPECT_EQ(record[34], 2);
    EXPECT_EQ(std::memcmp(record.data() + 46, wild.data(), wild.size()), 0);
    EXPECT_EQ(
        std::memcmp(record.data() + 146, pokemonRecord({ .personality = 0x100, .hp = 30 }).data(), 100), 0);
    EXPECT_EQ(record[146 + 100 + 0], 0x01); // the second party slot's personality
    // The party copy starts at 146 and has room for six records of 100 bytes, so it ends at 746.
    EXPECT_TRUE(std::all_of(record.begin() + 746, record.end(), [](std::uint8_t byte) { return byte == 0; }));

    // No acknowledgement before the battle's answer; an answer only for this battle.
    EXPECT_EQ(vesk_core_nuzlocke_ack(handle.get(), generation, 1), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(
        vesk_core_nuzlocke_capture_permission(handle.get(), generation, 2, 1), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(
        vesk_core_nuzlocke_capture_permission(handle.get(), generation + 1, 3, 1), VESK_RESULT_INVALID_STATE);
    ASSERT_EQ(vesk_core_nuzlocke_capture_permission(handle.get(), generation, 3, 1), VESK_RESULT_OK);
    EXPECT_EQ(nuzlockeStatus(handle.get()).capture_allowed, 1);
    // Even with the battle answered, a wrong event number or generation is refused and leaves the
    // event in the queue.
    EXPECT_EQ(vesk_core_nuzlocke_ack(handle.get(), generation, 2), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_nuzlocke_ack(handle.get(), generation + 1, 1), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(nuzlockeStatus(handle.get()).queued_events, 1u);
    ASSERT_EQ(vesk_core_nuzlocke_ack(handle.get(), generation, 1), VESK_RESULT_OK);

    EventBytes none {};
    // An attached layer with an empty queue answers NO_FRAME; without a layer, or with a failed
    // one, peek answers INVALID_STATE.
    EXPECT_EQ(vesk_core_nuzlocke_peek(handle.get(), none.data()), VESK_RESULT_NO_FRAME);
    runFrames(handle.get(), 1);
    // Exactly one step further: the three refused calls did not pile up frames to be run later.
    EXPECT_EQ(readWord(handle.get(), cartridge::frameCounterAddress), counter + 1);
    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    EXPECT_EQ(handle->nuzlocke, nullptr);
}

// A hook that raises a death in the middle of the cartridge's overworld step, once.
struct DeathHook {
    VeskCore* handle = nullptr;
    int raised = 0;
    static void step(CheatHook&, void* context)
    {
        auto& hook = *static_cast<DeathHook*>(context);
        if (hook.raised++ == 0) {
            PokemonRecord dying {};
            EXPECT_EQ(vesk_core_read_memory(hook.handle, fireRedParty + 100, dying.data(), dying.size()),
                VESK_RESULT_OK);
            nuz_event(*hook.handle, VESK_NUZLOCKE_DEATH, 0, 1, &dying);
        }
    }
};

// The frame is cut short at the hook, and the same frame must later finish from there. Unlike the
// wild start, a death cannot be acknowledged until checkpointSequence has reached its event
// number.
TEST(NuzlockeRunRules, AnEventRaisedInsideAFrameStopsItThereUntilItsCheckpointWasCopiedAndItIsAcknowledged)
{
    const std::vector<std::uint8_t> rom = testcartridge::readImage(directsave::imagePath);
    Handle handle = loadedHandle(rom);
    runFrames(handle.get(), 2);
    writeParty(handle.get());
    NuzlockeLayer& layer = hangRunRulesLayer(handle.get());
    DeathHook death { handle.get() };
    // The instruction's halfword is read from the ROM image, low byte first, before the hook goes
    // in. It serves as the slot's expected value and as the reference for the last check.
    const std::uint16_t original = static_cast<std::uint16_t>(
        rom[directsave::hookSite + 4 - romBase] | rom[directsave::hookSite + 5 - romBase] << 8);
    layer.hookSlots[1].expected = original;
    layer.cheatSets[1] = CheatHook::install(
        handle->core, "Quor run rules", directsave::hookSite + 4, true, &DeathHook::step, &death);
    ASSERT_NE(layer.cheatSets[1], nullptr);

    const std::uint64_t sequence = handle->packet.sequence;
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_NUZLOCKE_PENDING);
    EXPECT_EQ(death.raised, 1);
    EXPECT_EQ(handle->packet.sequence, sequence); // the frame did not complete

    const EventBytes record = peekEvent(handle.get());
    EXPECT_EQ(recordValue<std::uint32_t>(record, 28), std::uint32_t { VESK_NUZLOCKE_DEATH });
    EXPECT_EQ(record[33], 1);
    // The hook passed on a record read from memory with 30 HP, yet the HP at offset 86 is zero
    // both in the event's own Pokémon and in its slot of the party copy. The other slot keeps its
    // 30.
    EXPECT_EQ(recordValue<std::uint16_t>(record, 46 + 86), 0u);
    EXPECT_EQ(recordValue<std::uint16_t>(record, 146 + 100 + 86), 0u);
    EXPECT_EQ(recordValue<std::uint16_t>(record, 146 + 86), 30u);

    const std::uint64_t generation = handle->packet.generation;
    EXPECT_EQ(vesk_core_nuzlocke_ack(handle.get(), generation, 1), VESK_RESULT_INVALID_STATE);
    layer.checkpointSequence = 1; // as copying the event's checkpoint leaves it
    ASSERT_EQ(vesk_core_nuzlocke_ack(handle.get(), generation, 1), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK);
    // The interrupted frame and its continuation count as one frame, so the sequence rises by one
    // in total.
    EXPECT_EQ(handle->packet.sequence, sequence + 1);
    runFrames(handle.get(), 3);
    // One pass in the interrupted frame plus three in the later frames. A fifth would mean that
    // resuming had run the hook again at the place where it stopped.
    EXPECT_EQ(death.raised, 4);
    EXPECT_EQ(nuzlockeStatus(handle.get()).queued_events, 0u);

    // Removing the layer removes its hooks and puts the instruction back.
    nuzlocke_free(*handle);
    EXPECT_EQ(handle->core->rawRead16(handle->core, directsave::hookSite + 4, -1), original);
}

TEST(NuzlockeRunRules, AFullQueueOrAnUnreadablePartyFailsTheLayerForGood)
{
    // The lambdas capture nothing, which lets them convert to plain function pointers. Seven is
    // one more than the six records an event has room for.
    const std::pair<const char*, void (*)(VeskCore*)> faults[] = {
        { "33 events",
            [](VeskCore* handle) {
                for (int i = 0; i < 33; ++i) {
                    nuz_event(*handle, VESK_NUZLOCKE_ENCOUNTER_END, 0, noPartySlot, nullptr);
                }
            } },
        { "party count 7",
            [](VeskCore* handle) {
                const std::uint8_t seven = 7;
                vesk_core_write_memory(handle, fireRedPartyCount, &seven, 1);
                nuz_event(*handle, VESK_NUZLOCKE_WIPE, 0, noPartySlot, nullptr);
            } },
    };
    // Each fault gets its own handle, since a failed layer does not recover. The party is valid at
    // first, so the fault alone causes the failure.
    for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        Handle handle = loadedHandle();
        writeParty(handle.get());
        hangRunRulesLayer(handle.get());
        fault(handle.get());

        const VeskNuzlockeStatus failed = nuzlockeStatus(handle.get());
        EXPECT_EQ(failed.failed, 1);
        EXPECT_EQ(failed.attached, 1);
        EventBytes record {};
        // Queued events can no longer be read or acknowledged, so the refusal of frames and resets
        // below cannot be lifted that way.
        EXPECT_EQ(vesk_core_nuzlocke_peek(handle.get(), record.data()), VESK_RESULT_INVALID_STATE);
        EXPECT_EQ(vesk_core_nuzlocke_ack(handle.get(), failed.generation, 1), VESK_RESULT_INVALID_STATE);
        EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_NUZLOCKE_PENDING);
        EXPECT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_INVALID_STATE);
    }
}

TEST(NuzlockeRunRules, StatusReportsTheLayerOrOnlyTheGeneration)
{
    Handle handle = loadedHandle();
    // The reset comes before the layer is hung, because a successful reset drops the layer. It
    // also brings the generation to 2, which both status reports must show.
    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    const VeskNuzlockeStatus detached = nuzlockeStatus(handle.get());
    EXPECT_EQ(detached.generation, 2u);
    EXPECT_EQ(detached.attached, 0);
    EXPECT_EQ(detached.next_event_sequence, 0u);
    EXPECT_EQ(vesk_core_nuzlocke_status(handle.get(), nullptr), VESK_RESULT_INVALID_ARGUMENT);
    EventBytes record {};
    EXPECT_EQ(vesk_core_nuzlocke_peek(handle.get(), record.data()), VESK_RESULT_INVALID_STATE);

    writeParty(handle.get());
    NuzlockeLayer& layer = hangRunRulesLayer(handle.get());
    layer.battleSerial = 5;
    nuz_event(*handle, VESK_NUZLOCKE_ENCOUNTER_END, 0, noPartySlot, nullptr);
    const VeskNuzlockeStatus attached = nuzlockeStatus(handle.get());
    EXPECT_EQ(attached.generation, 2u);
    EXPECT_EQ(attached.battle_serial, 5u);
    // The next number is 2 after one event, since numbering starts at 1; the zero reported above
    // therefore belongs to the state without a layer.
    EXPECT_EQ(attached.next_event_sequence, 2u);
    EXPECT_EQ(attached.queued_events, 1u);
    EXPECT_EQ(attached.attached, 1);
    EXPECT_EQ(attached.failed, 0);
}

} // namespace
} // namespace veskcore::testing
