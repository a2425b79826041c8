/*
 * Exercises the run-rules layer by attaching it to a test cartridge whose code passes through the
 * hooked sites on request. A fixture arranges the game's RAM and attaches the layer; a test then
 * sets request bits, runs a frame, and looks at the queued event or at what the cartridge stored.
 * A frame that raises an event stops with VESK_RESULT_NUZLOCKE_PENDING, and the event must be
 * acknowledged before another run can finish that frame. A failed layer gives the same result, so
 * tests also look at its failed flag. The second half repeats this for Liquid Crystal, which has
 * extra sites and a repair of delivered Pokémon.
 */
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/patches/DeadList.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"
#include "VeskCore/tests/cartridge/RunRulesSites.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace veskcore::testing {
namespace {

namespace sites = veskcore::testcartridge;
using HookEvent = std::array<std::uint8_t, VESK_NUZLOCKE_EVENT_SIZE>;

// FireRed's RAM as the hooks read it.
constexpr std::uint32_t partyAddress = 0x02024284;
constexpr std::uint32_t partyCountAddress = 0x02024029;
constexpr std::uint32_t battleFlagsAddress = 0x02022B4C;
constexpr std::uint32_t mainStateAddress = 0x03003529;
constexpr std::uint32_t enemyPartyAddress = 0x0202402C;
constexpr std::uint32_t outcomeAddress = 0x02023E8A;
constexpr std::uint32_t saveBlock1PointerAddress = 0x03005008;
constexpr std::uint32_t savedCallbackAddress = 0x030030F8;
// Comes to 0x02025534, which puts the storage below at 0x0202931C. The game reaches both through
// pointers, so SetUp has to write these same addresses into the pointer variables.
constexpr std::uint32_t saveBlock1 = 0x0202552C + 8;
constexpr std::uint32_t storage = saveBlock1 + 0x3DE8;
constexpr std::uint32_t storageCursor = 0x02039820;
constexpr std::uint32_t ordinaryEncounterCallback = 0x0807FB41;
const PokemonSpec wildSpec { .personality = 0xCAFE, .trainer = 0x1234, .species = 16 };

// ASSERT_EQ returns from this helper only. After a failed write the calling test is marked as
// failed but keeps running; the same goes for the other void helpers here.
template <typename Value> void put(VeskCore* handle, std::uint32_t address, Value value)
{
    ASSERT_EQ(vesk_core_write_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
}

// EXPECT is needed in place of ASSERT because the function returns a value. A failed read yields
// the zero-initialised value.
template <typename Value> Value get(VeskCore* handle, std::uint32_t address)
{
    Value value {};
    EXPECT_EQ(vesk_core_read_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
    return value;
}

// Events are plain byte arrays without alignment guarantees, so fields are copied out. Offsets
// used here are 8 for the sequence, 16 for the encounter number, 28 for the kind, 33 for the party
// slot, 46 for a Pokémon record and 146 for the party.
template <typename Value> Value eventValue(const HookEvent& record, std::size_t offset)
{
    Value value {};
    std::memcpy(&value, record.data() + offset, sizeof value);
    return value;
}

void putPokemon(VeskCore* handle, std::uint32_t address, const PokemonSpec& spec)
{
    const PokemonRecord record = pokemonRecord(spec);
    ASSERT_EQ(vesk_core_write_memory(handle, address, record.data(), record.size()), VESK_RESULT_OK);
}

// The test cartridge known by its run-rules row, and a FireRed-shaped wild battle in its RAM: two party
// Pokémon (the second fainted), the encounter gate flag set, the player on map 3.7.
class RunRuleHooks : public ::testing::Test {
protected:
    // Several tests call this again inside a loop to get a fresh game and layer, since a failed
    // layer does not recover. The row is registered once per process, and attaching comes last,
    // when the RAM the hooks read is in place.
    void SetUp() override
    {
        static const bool registered = [] {
            addRunRulesRow(sites::runRulesRowOf(cartridgeImage()));
            return true;
        }();
        (void)registered;
        handle = loadedHandle();
        VeskCore* core = handle.get();
        putPokemon(core, partyAddress, { .personality = 1, .hp = 12 });
        putPokemon(core, partyAddress + 100, { .personality = 2, .hp = 0 });
        put<std::uint8_t>(core, partyCountAddress, 2);
        put<std::uint32_t>(core, battleFlagsAddress, 0);
        put<std::uint8_t>(core, mainStateAddress, 0x02);
        putPokemon(core, enemyPartyAddress, wildSpec);
        put<std::uint32_t>(core, savedCallbackAddress, ordinaryEncounterCallback);
        put<std::uint32_t>(core, saveBlock1PointerAddress, saveBlock1);
        put<std::uint8_t>(core, saveBlock1 + 4, 3);
        put<std::uint8_t>(core, saveBlock1 + 5, 7);
        // Flags are packed eight to a byte: 0x829 is 2089, which is byte 261 and bit 1, so the
        // value 2 goes to offset 0xEE0 + 0x105 of the save block.
        put<std::uint8_t>(core, saveBlock1 + 0xEE0 + 0x829 / 8, 1 << (0x829 % 8));
        put<std::uint8_t>(core, outcomeAddress, 7);
        put<std::uint32_t>(core, 0x03005010, storage);
        generation = handle->packet.generation;
        ASSERT_EQ(vesk_core_nuzlocke_attach(core, generation), VESK_RESULT_OK);
    }

    // Runs the sites asked for in the next frame; the result of that frame.
    VeskResult runSites(std::uint8_t requests)
    {
        // Different sites can be requested in one frame by combining bits. If one of them raises
        // an event the frame stops there, and what is left of it runs with the next
        // vesk_core_run_frame call.
        put<std::uint8_t>(handle.get(), sites::runRulesRequests, requests);
        return vesk_core_run_frame(handle.get());
    }

    HookEvent oldest()
    {
        HookEvent record {};
        EXPECT_EQ(vesk_core_nuzlocke_peek(handle.get(), record.data()), VESK_RESULT_OK);
        return record;
    }

    // Acknowledges the oldest event as the app does, its checkpoint copied first where it needs one.
    void acknowledge(std::optional<std::uint8_t> captureAllowed = std::nullopt)
    {
        const HookEvent record = oldest();
        const auto sequence = eventValue<std::uint64_t>(record, 8);
        // This tests whether an answer was given, not what it is: 0 is a refusal and still has to
        // be sent. The start of a wild battle cannot be acknowledged until its permission is set.
        if (captureAllowed) {
            ASSERT_EQ(vesk_core_nuzlocke_capture_permission(
                          handle.get(), generation, eventValue<std::uint64_t>(record, 16), *captureAllowed),
                VESK_RESULT_OK);
        }
        // Stands in for copying the checkpoint. An acknowledgement is refused while the event's
        // checkpoint has not been copied, so the sequence is recorded directly in the layer.
        handle->nuzlocke->checkpointSequence = sequence;
        ASSERT_EQ(vesk_core_nuzlocke_ack(handle.get(), generation, sequence), VESK_RESULT_OK);
    }

    // Starts the wild battle and answers it.
    void startBattle(std::uint8_t captureAllowed)
    {
        ASSERT_EQ(runSites(sites::requestBattleStart), VESK_RESULT_NUZLOCKE_PENDING);
        acknowledge(captureAllowed);
        // Finishes the frame that the start event interrupted, so that the next request begins in
        // a frame of its own.
        ASSERT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK);
    }

    Handle handle;
    std::uint64_t generation = 0;
};

TEST_F(RunRuleHooks, AttachHooksTheSitesAndWritesTheTextsAndResetPutsEverythingBack)
{
    VeskCore* core = handle.get();
    const std::vector<std::uint8_t>& rom = cartridgeImage();
    for (const auto& [index, address] : sites::runRulesSites) {
        EXPECT_TRUE(holdsBreakpoint(core->core, address, true)) << index;
    }
    // "This encounter cannot be caught." in the game's characters.
    EXPECT_EQ(core->core->rawRead8(core->core, sites::runRulesTextSpaceInCartridge, -1), 0xCE);
    EXPECT_EQ(core->core->rawRead8(core->core, sites::runRulesTextSpaceInCartridge + 4, -1), 0x00);
    EXPECT_EQ(core->core->rawRead8(core->core, sites::runRulesTextSpaceInCartridge + 31, -1), 0xAD);
    EXPECT_EQ(core->core->rawRead8(core->core, sites::runRulesTextSpaceInCartridge + 32, -1), 0xFF);
    EXPECT_EQ(core->core->rawRead8(core->core, sites::runRulesTextSpaceInCartridge + 0x40, -1), 0x10);
    EXPECT_EQ(vesk_core_nuzlocke_attach(core, generation), VESK_RESULT_INVALID_STATE);

    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    EXPECT_EQ(core->nuzlocke, nullptr);
    for (const auto& [index, address] : sites::runRulesSites) {
        // Reading the halfwords raw shows that the breakpoints left no trace in the cartridge, and
        // the loop after this shows the text space blank again.
        EXPECT_EQ(core->core->rawRead16(core->core, address, -1), sites::romHalfword(rom, address)) << index;
    }
    for (std::uint32_t i = 0; i < runRulesTextSpaceLength; ++i) {
        EXPECT_EQ(core->core->rawRead8(core->core, sites::runRulesTextSpaceInCartridge + i, -1), 0xFF) << i;
    }
    runFrames(core, 2); // the sites run unhooked
    // The reset gave the game a new generation, so the number saved in SetUp is stale and only the
    // current one is accepted.
    EXPECT_EQ(vesk_core_nuzlocke_attach(core, generation), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_nuzlocke_attach(core, core->packet.generation), VESK_RESULT_OK);
}

TEST(RunRuleHooksAttach, RefusesAnUncoveredCartridgeAnAlteredSiteOrUsedFreeSpaceWithNothingInstalled)
{
    const std::vector<std::uint8_t>& rom = cartridgeImage();
    Handle uncovered = loadedHandle(rom);
    std::vector<std::uint8_t> unknown = rom;
    // Byte 0x7FFF0 gives every variant in this test its own image. This one has no row, so it is
    // refused as an argument; the next two are known games in an unsuitable state.
    unknown[0x7FFF0] = 0x11;
    Handle other = loadedHandle(unknown);
    EXPECT_EQ(vesk_core_nuzlocke_attach(other.get(), other->packet.generation), VESK_RESULT_INVALID_ARGUMENT);

    std::vector<std::uint8_t> altered = rom;
    altered[0x7FFF0] = 0x22;
    RunRulesRow wrongWord = sites::runRulesRowOf(altered);
    // The cartridge is intact and the row is altered instead, which looks the same to the layer:
    // the code at one site is not what the row expects.
    wrongWord.expected[4] ^= 1;
    addRunRulesRow(wrongWord);
    Handle alteredHandle = loadedHandle(altered);
    EXPECT_EQ(vesk_core_nuzlocke_attach(alteredHandle.get(), alteredHandle->packet.generation),
        VESK_RESULT_INVALID_STATE);

    std::vector<std::uint8_t> used = rom;
    used[0x7FFF0] = 0x33;
    // A single byte other than 0xFF in the text space is enough to refuse. The row is made from
    // this very image, so nothing else about it disagrees.
    used[sites::runRulesTextSpaceInCartridge - romBase + 191] = 0;
    addRunRulesRow(sites::runRulesRowOf(used));
    Handle usedHandle = loadedHandle(used);
    EXPECT_EQ(vesk_core_nuzlocke_attach(usedHandle.get(), usedHandle->packet.generation),
        VESK_RESULT_INVALID_STATE);

    // A refusal must leave nothing half installed: no layer object and no breakpoint at any of the
    // sites.
    for (VeskCore* core : { alteredHandle.get(), usedHandle.get() }) {
        EXPECT_EQ(core->nuzlocke, nullptr);
        for (const auto& [index, address] : sites::runRulesSites) {
            EXPECT_FALSE(holdsBreakpoint(core->core, address, true)) << index;
        }
    }
    EXPECT_EQ(vesk_core_nuzlocke_attach(nullptr, 1), VESK_RESULT_INVALID_STATE);
    (void)uncovered;
}

TEST_F(RunRuleHooks, AWildBattleIsAnnouncedItsRefusedThrowsShowTheTextAndItsEndIsReported)
{
    ASSERT_EQ(runSites(sites::requestBattleStart), VESK_RESULT_NUZLOCKE_PENDING);
    const HookEvent start = oldest();
    EXPECT_EQ(eventValue<std::uint32_t>(start, 28), std::uint32_t { VESK_NUZLOCKE_WILD_START });
    EXPECT_EQ(eventValue<std::uint64_t>(start, 16), 1u);
    EXPECT_EQ(start[42], 0); // an ordinary wild battle
    EXPECT_EQ(start[43], 3);
    EXPECT_EQ(start[44], 7);
    EXPECT_EQ(std::memcmp(start.data() + 46, pokemonRecord(wildSpec).data(), 100), 0);
    // The sequence number is right, but no capture permission has been given yet, so the event has
    // to stay in the queue.
    EXPECT_EQ(vesk_core_nuzlocke_ack(handle.get(), generation, 1), VESK_RESULT_INVALID_STATE);
    acknowledge(0);
    ASSERT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK);

    ASSERT_EQ(runSites(sites::requestBallThrow), VESK_RESULT_OK);
    // 1 means that the throw was refused, and the text pointer then leads to the layer's message
    // at the start of its text space. An allowed throw leaves 0 in both places.
    EXPECT_EQ(get<std::uint8_t>(handle.get(), sites::runRulesThrowResult), 1);
    EXPECT_EQ(
        get<std::uint32_t>(handle.get(), sites::runRulesRefusalText), sites::runRulesTextSpaceInCartridge);

    ASSERT_EQ(runSites(sites::requestBattleEnd), VESK_RESULT_NUZLOCKE_PENDING);
    const HookEvent end = oldest();
    EXPECT_EQ(eventValue<std::uint32_t>(end, 28), std::uint32_t { VESK_NUZLOCKE_ENCOUNTER_END });
    EXPECT_EQ(end[35], 7);
    // The permission belongs to one battle. It is dropped at the end, so the next encounter cannot
    // inherit the answer.
    EXPECT_EQ(handle->nuzlocke->permissionSet, 0);
    acknowledge();
    ASSERT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK);
    // A battle that was never announced ends without an event.
    ASSERT_EQ(runSites(sites::requestBattleEnd), VESK_RESULT_OK);
}

TEST_F(RunRuleHooks, ABattleBeforeTheGateFlagOrAgainstATrainerIsNotAnnouncedAndItsThrowsAreRefused)
{
    const std::pair<const char*, void (*)(VeskCore*)> battles[] = {
        { "gate flag clear",
            [](VeskCore* core) { put<std::uint8_t>(core, saveBlock1 + 0xEE0 + 0x829 / 8, 0); } },
        { "trainer battle", [](VeskCore* core) { put<std::uint32_t>(core, battleFlagsAddress, 0x8); } },
    };
    for (const auto& [name, setUp] : battles) {
        SCOPED_TRACE(name);
        setUp(handle.get());
        // Both sites can share one frame because an unannounced battle raises no event to stop it.
        // The throw is still refused: without an announced encounter there is no permission to
        // rely on.
        ASSERT_EQ(runSites(sites::requestBattleStart | sites::requestBallThrow), VESK_RESULT_OK);
        EXPECT_EQ(get<std::uint8_t>(handle.get(), sites::runRulesThrowResult), 1);
        EXPECT_EQ(get<std::uint32_t>(handle.get(), sites::runRulesRefusalText),
            sites::runRulesTextSpaceInCartridge);
    }
}

TEST_F(RunRuleHooks, AnAllowedCatchIsThrownRecordedAsPendingAndReported)
{
    startBattle(1);
    ASSERT_EQ(runSites(sites::requestBallThrow), VESK_RESULT_OK);
    EXPECT_EQ(get<std::uint8_t>(handle.get(), sites::runRulesThrowResult), 0);
    EXPECT_EQ(get<std::uint32_t>(handle.get(), sites::runRulesRefusalText), 0u);

    ASSERT_EQ(runSites(sites::requestCatch), VESK_RESULT_NUZLOCKE_PENDING);
    const HookEvent caught = oldest();
    EXPECT_EQ(eventValue<std::uint32_t>(caught, 28), std::uint32_t { VESK_NUZLOCKE_CAUGHT });
    // The address is kept because the Pokémon has to be followed later, when the game delivers it
    // to the party or a box.
    EXPECT_EQ(handle->nuzlocke->caughtAddress, enemyPartyAddress);
    IdentityKey key {};
    const PokemonRecord wild = pokemonRecord(wildSpec);
    // An identity key comes from the first 80 bytes, the part of a record that is also stored in a
    // box. The 20 bytes after it exist only in a party record, so they must be left out for the
    // two forms to match.
    ASSERT_TRUE(nuz_key(std::span<const std::uint8_t, boxedRecordSize>(wild.data(), boxedRecordSize), key));
    EXPECT_TRUE(nuz_pending(*handle->nuzlocke, key));
    EXPECT_EQ(vesk_core_nuzlocke_ack(handle.get(), generation, eventValue<std::uint64_t>(caught, 8)),
        VESK_RESULT_INVALID_STATE); // its checkpoint was not copied
    acknowledge();
    ASSERT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK);
    // The battle is still the same one, and a second pass through the catch site must not report
    // the Pokémon again.
    ASSERT_EQ(runSites(sites::requestCatch), VESK_RESULT_OK); // once per battle
}

TEST_F(RunRuleHooks, ACatchThatWasNotAllowedFailsTheLayerAndStopsTheGame)
{
    startBattle(0);
    // The result is the same as for a queued event, so the status is needed to tell them apart:
    // failed is 1 and no event waits. There is nothing to acknowledge, and the following frame is
    // stopped too.
    EXPECT_EQ(runSites(sites::requestCatch), VESK_RESULT_NUZLOCKE_PENDING);
    VeskNuzlockeStatus status {};
    ASSERT_EQ(vesk_core_nuzlocke_status(handle.get(), &status), VESK_RESULT_OK);
    EXPECT_EQ(status.failed, 1);
    EXPECT_EQ(status.queued_events, 0u);
    EXPECT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_NUZLOCKE_PENDING);
}

TEST_F(RunRuleHooks, TheLastLivingPokemonFaintingRaisesDeathThenWipeAndItStaysAtZeroHP)
{
    put<std::uint16_t>(handle.get(), sites::runRulesHPValue, 0);
    // Offset 86 of a party record is its current HP. SetUp gave the second Pokémon 0 HP, so
    // zeroing the first leaves nobody alive.
    put<std::uint32_t>(handle.get(), sites::runRulesHPAddress, partyAddress + 86);
    ASSERT_EQ(runSites(sites::requestHPStore), VESK_RESULT_NUZLOCKE_PENDING);
    const HookEvent death = oldest();
    EXPECT_EQ(eventValue<std::uint32_t>(death, 28), std::uint32_t { VESK_NUZLOCKE_DEATH });
    EXPECT_EQ(death[33], 0);
    // The event already shows 0 HP, the value being stored, and not the 12 that the Pokémon had
    // before.
    EXPECT_EQ(eventValue<std::uint16_t>(death, 46 + 86), 0u);
    acknowledge();
    // The same store queued both events, so the wipe is found without running another frame. It
    // comes second because the death causes it.
    const HookEvent wipe = oldest();
    EXPECT_EQ(eventValue<std::uint32_t>(wipe, 28), std::uint32_t { VESK_NUZLOCKE_WIPE });
    EXPECT_EQ(eventValue<std::uint16_t>(wipe, 146 + 86), 0u);
    acknowledge();
    // Only the Pokémon that fell in this store is recorded as dead. The other one was at 0 HP
    // before the layer was attached and is not added.
    EXPECT_EQ(handle->nuzlocke->deadKeys.size(), 1u);
    ASSERT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK);

    // The game heals it; the hook stores 0 instead, and nothing new is raised.
    put<std::uint16_t>(handle.get(), sites::runRulesHPValue, 25);
    // The death stays in force: the cartridge tries to store 25 and the hook turns it into 0. The
    // result is OK because correcting the value raises no event.
    ASSERT_EQ(runSites(sites::requestHPStore), VESK_RESULT_OK);
    EXPECT_EQ(get<std::uint16_t>(handle.get(), partyAddress + 86), 0u);
    // The party's loss after a wipe raises nothing more in the same battle.
    ASSERT_EQ(runSites(sites::requestPartyLost), VESK_RESULT_OK);
}

void putBoxed(VeskCore* handle, std::uint32_t slot, const PokemonSpec& spec)
{
    const PokemonRecord record = pokemonRecord(spec);
    // Box records start 4 bytes into the storage and are 80 bytes long, so slot 3 lies at offset
    // 244. Only the first 80 bytes of the party-sized record are written.
    ASSERT_EQ(vesk_core_write_memory(handle, storage + 4 + 80 * slot, record.data(), 80), VESK_RESULT_OK);
}

void selectInStorage(VeskCore* handle, std::uint8_t area, std::uint8_t position, std::uint8_t holding = 0)
{
    // The storage screen keeps these three values side by side: the area (0 for a box, 1 for the
    // party), the position within it, and whether a Pokémon is being held.
    const std::array<std::uint8_t, 3> cursor { area, position, holding };
    ASSERT_EQ(vesk_core_write_memory(handle, storageCursor, cursor.data(), cursor.size()), VESK_RESULT_OK);
}

TEST_F(RunRuleHooks, TheStorageSystemRefusesMovingADeadPokemonOutOfABoxOrReleasingADeadOrPendingOne)
{
    VeskCore* core = handle.get();
    const PokemonSpec deadInBox { .personality = 0xDEAD };
    putBoxed(core, 3, deadInBox); // box 0, position 3
    putBoxed(core, 4, { .personality = 0xA11 });
    const PokemonRecord dead = pokemonRecord(deadInBox);
    IdentityKey deadKey {};
    ASSERT_TRUE(nuz_key(std::span<const std::uint8_t, 80>(dead.data(), 80), deadKey));
    ASSERT_TRUE(nuz_add_dead(*handle->nuzlocke, deadKey));
    // Built from the same values SetUp used for party slot 0, so its key matches the Pokémon
    // already in the party. Pending catches are handed over as 80-byte records, hence the cut.
    const PokemonRecord partyMember = pokemonRecord({ .personality = 1, .hp = 12 });
    const std::vector<std::uint8_t> pending(partyMember.begin(), partyMember.begin() + 80);
    ASSERT_EQ(vesk_core_nuzlocke_set_pending_catches(core, generation, pending.data(), pending.size()),
        VESK_RESULT_OK);

    // 7 is what a result holds when the layer does not interfere. A dead Pokémon is refused both
    // moving and release, a pending one only release, and an empty position counts as nothing
    // selected, so the game goes on as usual.
    const struct {
        const char* name;
        std::uint8_t area;
        std::uint8_t position;
        std::array<std::uint8_t, 3> results;
        bool message;
        std::uint8_t release;
    } selections[] = {
        { "dead in a box", 0, 3, { 1, 6, 0 }, true, 0 },
        { "living in a box", 0, 4, { 7, 7, 7 }, false, 1 },
        { "pending in the party", 1, 0, { 7, 7, 7 }, true, 0 },
        { "nothing selected", 0, 9, { 7, 7, 7 }, false, 1 },
    };
    for (const auto& selection : selections) {
        SCOPED_TRACE(selection.name);
        selectInStorage(core, selection.area, selection.position);
        ASSERT_EQ(runSites(sites::requestStorage), VESK_RESULT_OK);
        EXPECT_EQ(get<std::uint8_t>(core, sites::runRulesStorageResults), selection.results[0]);
        EXPECT_EQ(get<std::uint8_t>(core, sites::runRulesStorageResults + 1), selection.results[1]);
        EXPECT_EQ(get<std::uint8_t>(core, sites::runRulesStorageResults + 2), selection.results[2]);
        // The message is expected only where moving was refused as well. For the pending Pokémon
        // the first result is 7, so 0 is expected even though its row has message set.
        EXPECT_EQ(get<std::uint32_t>(core, sites::runRulesStorageMessage),
            selection.message && selection.results[0] == 1 ? sites::runRulesTextSpaceInCartridge + 0x60 : 0u);
        EXPECT_EQ(get<std::uint8_t>(core, sites::runRulesReleaseAnswer), selection.release);
        // Clears the refusal left by this selection, so that it cannot influence the result of the
        // next one.
        handle->nuzlocke->storageRefusal = 0;
    }
}

TEST_F(RunRuleHooks, ACaughtPokemonArrivingInABoxIsReportedWithItsSlot)
{
    startBattle(1);
    ASSERT_EQ(runSites(sites::requestCatch), VESK_RESULT_NUZLOCKE_PENDING);
    acknowledge();
    ASSERT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK); // the rest of the interrupted frame
    putBoxed(handle.get(), 5, wildSpec);
    // The destination is set to 1, a box, to agree with where the Pokémon was put. The layer
    // compares the game's claim with what it finds, and a mismatch fails it.
    put<std::uint8_t>(handle.get(), sites::runRulesDeliveryDestination, 1);
    ASSERT_EQ(runSites(sites::requestAftermath), VESK_RESULT_NUZLOCKE_PENDING);
    const HookEvent delivered = oldest();
    EXPECT_EQ(eventValue<std::uint32_t>(delivered, 28), std::uint32_t { VESK_NUZLOCKE_CAPTURE_DELIVERED });
    EXPECT_EQ(delivered[33], noPartySlot);
    // Slots are numbered in one range with the six party places first, so box slot 5 becomes 6 + 5
    // = 11. The event itself carries the marker for no party slot.
    EXPECT_EQ(handle->nuzlocke->deliveredSlot, 6 + 5);
    acknowledge();
    ASSERT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK);
    ASSERT_EQ(runSites(sites::requestAftermath), VESK_RESULT_OK); // delivered once
}

TEST_F(RunRuleHooks, ADeliveryThatIsNotFoundExactlyWhereTheGameSaysFailsTheLayer)
{
    const struct {
        // The layer wants exactly one match in the place the game named. A match elsewhere, no
        // match and two matches each leave it unsure which Pokémon to follow, so it fails instead
        // of picking one.
        const char* name;
        std::uint8_t destination; // as the game says: 0 party, 1 box
        void (*place)(VeskCore*);
    } deliveries[] = {
        { "in a box, said party", 0, [](VeskCore* core) { putBoxed(core, 5, wildSpec); } },
        { "nowhere", 0, [](VeskCore*) {} },
        { "twice", 1,
            [](VeskCore* core) {
                putBoxed(core, 5, wildSpec);
                putBoxed(core, 6, wildSpec);
            } },
    };
    for (const auto& delivery : deliveries) {
        SCOPED_TRACE(delivery.name);
        SetUp();
        startBattle(1);
        ASSERT_EQ(runSites(sites::requestCatch), VESK_RESULT_NUZLOCKE_PENDING);
        acknowledge();
        ASSERT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK);
        delivery.place(handle.get());
        put<std::uint8_t>(handle.get(), sites::runRulesDeliveryDestination, delivery.destination);
        EXPECT_EQ(runSites(sites::requestAftermath), VESK_RESULT_NUZLOCKE_PENDING);
        EXPECT_EQ(handle->nuzlocke->failed, 1);
    }
}

TEST_F(RunRuleHooks, ARefusedSafariThrowIsAnsweredByTheLayersScript)
{
    // 0x80 in the battle flags makes this a Safari battle. The battle is still announced as a wild
    // one, so startBattle works unchanged.
    put<std::uint32_t>(handle.get(), battleFlagsAddress, 0x80);
    put<std::uint8_t>(handle.get(), 0x02039994, 0x21);
    startBattle(0);
    ASSERT_EQ(runSites(sites::requestAftermath), VESK_RESULT_OK);
    // On a refusal the cartridge ends up with the byte placed at 0x02039994, and the script
    // pointer leads to the layer's script at offset 0x40.
    EXPECT_EQ(get<std::uint8_t>(handle.get(), sites::runRulesSafariThrow), 0x21);
    EXPECT_EQ(get<std::uint32_t>(handle.get(), sites::runRulesSafariScript),
        sites::runRulesTextSpaceInCartridge + 0x40);

    // The permission is switched inside the layer, so the same battle can show the other outcome:
    // the throw gets its usual 9 and no script is set.
    handle->nuzlocke->captureAllowed = 1;
    ASSERT_EQ(runSites(sites::requestAftermath), VESK_RESULT_OK);
    EXPECT_EQ(get<std::uint8_t>(handle.get(), sites::runRulesSafariThrow), 9);
    EXPECT_EQ(get<std::uint32_t>(handle.get(), sites::runRulesSafariScript), 0u);
}

// The test cartridge as Liquid Crystal: another SHA-1 with a row that also hooks the Liquid Crystal sites.
class LiquidCrystalRunRuleHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Building the image also registers its row, and as a static this happens once although
        // SetUp runs many times. The changed byte keeps this image apart from the one with the
        // ordinary row.
        static const std::vector<std::uint8_t> rom = [] {
            std::vector<std::uint8_t> image = cartridgeImage();
            image[0x7FFF0] = 0x1C;
            addRunRulesRow(sites::runRulesRowOf(image, RunRulesGame::liquidCrystal));
            return image;
        }();
        handle = loadedHandle(rom);
        ASSERT_EQ(vesk_core_nuzlocke_attach(handle.get(), handle->packet.generation), VESK_RESULT_OK);
    }

    VeskResult runLiquidCrystalSites(std::uint8_t requests = sites::requestLiquidCrystalSites)
    {
        // These sites have a request byte of their own, so the shared sites stay idle in this
        // frame. By default the species and branch sites run together.
        put<std::uint8_t>(handle.get(), sites::runRulesLiquidCrystalRequests, requests);
        return vesk_core_run_frame(handle.get());
    }

    Handle handle;
};

TEST_F(LiquidCrystalRunRuleHooks, SpeciesPassedOnAreTheRealOnesOrTheLayerFails)
{
    VeskCore* core = handle.get();
    // Attach also wrote Liquid Crystal's two scripts for trainers without a party.
    EXPECT_EQ(core->core->rawRead8(core->core, sites::runRulesTextSpaceInCartridge + 0xA0, -1), 0x23);
    EXPECT_EQ(core->core->rawRead8(core->core, sites::runRulesTextSpaceInCartridge + 0xAB, -1), 0x02);
    EXPECT_EQ(core->core->rawRead8(core->core, sites::runRulesTextSpaceInCartridge + 0xB3, -1), 0x5F);
    // One site takes the species straight from r4, the other reads it 12 bytes into the record r4
    // points to. 411 is the highest species accepted, as 412 fails below.
    put<std::uint32_t>(core, sites::runRulesSpeciesInR4, 152);
    put<std::uint32_t>(core, sites::runRulesRecordInR4, 0x02030000);
    put<std::uint16_t>(core, 0x02030000 + 12, 411);
    ASSERT_EQ(runLiquidCrystalSites(), VESK_RESULT_OK);
    EXPECT_EQ(get<std::uint16_t>(core, sites::runRulesSpeciesPassed), 152u);
    EXPECT_EQ(get<std::uint16_t>(core, sites::runRulesRecordSpeciesPassed), 411u);

    // Each fault spoils one input and leaves the rest valid. For the last one, 0x0203FFF8 + 12 is
    // 0x02040004, past the end of work RAM at 0x0203FFFF, although the record itself begins inside
    // it.
    const std::pair<const char*, void (*)(VeskCore*)> faults[] = {
        { "species 412 in r4", [](VeskCore* c) { put<std::uint32_t>(c, sites::runRulesSpeciesInR4, 412); } },
        { "species 0 in the record", [](VeskCore* c) { put<std::uint16_t>(c, 0x02030000 + 12, 0); } },
        { "record outside work RAM",
            [](VeskCore* c) { put<std::uint32_t>(c, sites::runRulesRecordInR4, 0x0203FFF8); } },
    };
    for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        SetUp();
        put<std::uint32_t>(handle.get(), sites::runRulesSpeciesInR4, 152);
        put<std::uint32_t>(handle.get(), sites::runRulesRecordInR4, 0x02030000);
        put<std::uint16_t>(handle.get(), 0x02030000 + 12, 411);
        fault(handle.get());
        EXPECT_EQ(runLiquidCrystalSites(), VESK_RESULT_NUZLOCKE_PENDING);
        EXPECT_EQ(handle->nuzlocke->failed, 1);
    }
}

TEST_F(LiquidCrystalRunRuleHooks, ABranchPointTakesItsBranchOnlyInARandomizedRunWithAZeroR0)
{
    VeskCore* core = handle.get();
    // The species sites run in the same frame and fail the layer on a bad value, so both need
    // valid input even though only the branch is examined here.
    put<std::uint32_t>(core, sites::runRulesSpeciesInR4, 1);
    put<std::uint32_t>(core, sites::runRulesRecordInR4, 0x02030000);
    put<std::uint16_t>(core, 0x02030000 + 12, 1);
    const struct {
        std::uint8_t randomized;
        std::uint32_t r0;
        std::uint16_t path;
    } cases[] = {
        { 0, 0, 1 },
        { 1, 0x10000, 2 },
        { 1, 5, 1 },
        { 0, 0, 1 },
    };
    for (const auto& branch : cases) {
        SCOPED_TRACE(::testing::Message() << int { branch.randomized } << " " << branch.r0);
        core->randomizer.randomized = branch.randomized;
        put<std::uint32_t>(core, sites::runRulesBranchR0, branch.r0);
        ASSERT_EQ(runLiquidCrystalSites(), VESK_RESULT_OK);
        EXPECT_EQ(get<std::uint16_t>(core, sites::runRulesBranchPath), branch.path);
    }
    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    EXPECT_EQ(core->core->rawRead16(core->core, 0x08030252, -1), 0x2201); // movs r2, #1 is back
}

// A randomized run about to battle a trainer it left without a party, as Liquid Crystal's script
// interpreter leaves things.
struct EmptyTrainerCase {
    const char* name;
    std::uint8_t randomized;
    // Where the cartridge's trainer command is. An address the layer does not know leaves the
    // battle untouched.
    std::uint32_t command;
    std::uint8_t setUp; // which set-up site runs
    std::uint16_t mode;
    std::uint16_t opponent;
    // expected
    bool skipped;
    // A failed case also counts as skipped: the frame stops before the set-up code can run.
    bool failed;
    std::uint32_t script;
    // Differs from the initial opponent only for a rematch, where the layer fills in the trainer:
    // 0 becomes 444.
    std::uint16_t opponentAfter;
};

TEST_F(LiquidCrystalRunRuleHooks, ABattleWithATrainerLeftWithoutAPartyIsSkippedIntoItsScript)
{
    // The first of the two scripts the layer writes for this game. A normal battle continues at an
    // address in the cartridge instead.
    const std::uint32_t rematchScript = sites::runRulesTextSpaceInCartridge + 0xA0;
    // Mode and opponent have to agree with the command: mode 0 with trainer 7, or mode 5 with no
    // opponent named yet. When the command is known but one of them is off, the layer fails, since
    // it cannot tell which battle is coming.
    const EmptyTrainerCase cases[] = {
        { "battle with trainer 7", 1, sites::trainerBattleCommand, sites::requestTrainerSetUp, 0, 7, true,
            false, 0x081A501A, 7 },
        { "rematch with trainer 444", 1, sites::trainerRematchCommand, sites::requestRematchSetUp, 5, 0, true,
            false, rematchScript, 444 },
        { "not randomized", 0, sites::trainerBattleCommand, sites::requestTrainerSetUp, 0, 7, false, false, 0,
            7 },
        { "another trainer", 1, sites::trainerBattleCommand - 4, sites::requestTrainerSetUp, 0, 8, false,
            false, 0, 8 },
        { "mode differs", 1, sites::trainerBattleCommand, sites::requestTrainerSetUp, 1, 7, true, true, 0,
            7 },
        { "rematch naming the trainer", 1, sites::trainerRematchCommand, sites::requestRematchSetUp, 5, 444,
            true, true, 0, 444 },
    };
    for (const EmptyTrainerCase& trainer : cases) {
        SCOPED_TRACE(trainer.name);
        SetUp();
        VeskCore* core = handle.get();
        core->randomizer.randomized = trainer.randomized;
        put<std::uint16_t>(core, 0x020386AC, trainer.mode);
        put<std::uint16_t>(core, 0x020386AE, trainer.opponent);
        put<std::uint8_t>(core, 0x03000EB1, 1);
        put<std::uint16_t>(core, 0x020370D2, 5);
        put<std::uint32_t>(core, 0x03005008, saveBlock1);
        for (std::uint16_t empty : { 7, 444 }) {
            // Trainer entries are 40 bytes long, so trainer 7 lies at offset 280 and trainer 444
            // at 17,760. The write goes to the loaded cartridge, which is why it is repeated after
            // each SetUp.
            core->core->rawWrite8(core->core, 0x08ABFDA4 + 40U * empty, -1, 0);
        }
        // The added 1 is the Thumb bit of a code address. Zeroing the script pointer afterwards
        // means that any other value found there was set during the frame.
        put<std::uint32_t>(core, sites::runRulesTrainerCommandR0, trainer.command + 1);
        put<std::uint32_t>(core, 0x03000EB8, 0);

        EXPECT_EQ(runLiquidCrystalSites(sites::requestTrainerCommand | trainer.setUp),
            trainer.failed ? VESK_RESULT_NUZLOCKE_PENDING : VESK_RESULT_OK);
        EXPECT_EQ(handle->nuzlocke->failed, trainer.failed);
        // The two set-up sites report in neighbouring bytes, so the test has to read the one that
        // belongs to the site it requested.
        const std::uint32_t ran = trainer.setUp == sites::requestTrainerSetUp ? sites::runRulesSetUpRan
                                                                              : sites::runRulesSetUpRan + 1;
        EXPECT_EQ(get<std::uint8_t>(core, ran), trainer.skipped ? 0 : 1);
        EXPECT_EQ(get<std::uint32_t>(core, 0x03000EB8), trainer.script);
        EXPECT_EQ(get<std::uint16_t>(core, 0x020386AE), trainer.opponentAfter);
    }
}

// Liquid Crystal's delivery as the game leaves it before the repair: the Pokémon caught (personality 24,
// substructures in order 0) now carries the personality the generator gave next and the player's
// trainer data, its secured data still under the old key. The catch state is chosen so that the new
// personality has substructure order 23 (miscellaneous, condition, attacks, growth).
class LiquidCrystalDelivery : public LiquidCrystalRunRuleHooks {
protected:
    static constexpr std::uint32_t caughtAt = 0x0202402C;
    static constexpr std::uint32_t saveBlock2At = 0x0202F000;
    static constexpr std::uint32_t playerTrainer = 0x00C0FFEE;
    static constexpr std::array<std::uint8_t, 8> playerName { 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7,
        0xFF };
    const PokemonSpec caughtSpec { .personality = 24, .trainer = 0x0BADF00D, .species = 152 };

    // One step of the games' random number generator, a linear congruential one that wraps at 32
    // bits. The deliberate overflow is well defined because the type is unsigned.
    static std::uint32_t advanced(std::uint32_t state) { return state * 0x41C64E6DU + 0x6073U; }
    static std::uint32_t personalityAfter(std::uint32_t state)
    {
        // The upper half of the next state is used for both halves and then mixed with the trainer
        // ID. From state 1 the next state is 0x41C6AEE0, which gives 0x41C641C6 ^ 0x00C0FFEE =
        // 0x4106BE28.
        const std::uint32_t next = advanced(state);
        return ((next & 0xFFFF0000U) | next >> 16) ^ playerTrainer;
    }

    void prepare(std::uint8_t gender)
    {
        VeskCore* core = handle.get();
        stateAtCatch = 1;
        // Looks for the first state whose personality has order 23. State 1 does not qualify,
        // because its personality is even and 23 modulo 24 needs an odd one. Going from order 0 to
        // order 23 moves the data as well as changing the key.
        while (personalityAfter(stateAtCatch) % 24 != 23) {
            ++stateAtCatch;
        }
        personality = personalityAfter(stateAtCatch);
        // Fills in what the catch site would have recorded, so no battle has to be played. The
        // repair compares the delivery with these values.
        NuzlockeLayer& layer = *handle->nuzlocke;
        layer.catchRecorded = 1;
        layer.liquidCrystalWordAtCatch = 1;
        layer.caughtAddress = caughtAt;
        layer.randomStateAtCatch = stateAtCatch;
        layer.caughtPokemon = pokemonRecord(caughtSpec);
        // Exactly one step past the catch. The repair accepts the new personality only if the
        // generator moved once in between.
        put<std::uint32_t>(core, 0x03005000, advanced(stateAtCatch));
        put<std::uint32_t>(core, 0x02022000, 0);
        put<std::uint32_t>(core, 0x0300500C, saveBlock2At);
        std::array<std::uint8_t, 14> player {};
        std::ranges::copy(playerName, player.begin());
        player[8] = gender;
        std::memcpy(player.data() + 10, &playerTrainer, 4);
        ASSERT_EQ(vesk_core_write_memory(core, saveBlock2At, player.data(), player.size()), VESK_RESULT_OK);
        // Only the readable header changes: personality, trainer and the seven name bytes. The
        // data is still encrypted with 24 ^ 0x0BADF00D, so the record cannot be read under its new
        // header.
        delivered = layer.caughtPokemon;
        std::memcpy(delivered.data(), &personality, 4);
        std::memcpy(delivered.data() + 4, &playerTrainer, 4);
        std::copy_n(playerName.begin(), 7, delivered.begin() + 20);
        putDelivered();
    }

    // Kept apart from prepare so that a test can alter the record in delivered and write it out
    // again.
    void putDelivered()
    {
        ASSERT_EQ(vesk_core_write_memory(handle.get(), caughtAt, delivered.data(), delivered.size()),
            VESK_RESULT_OK);
    }

    PokemonRecord recordAtCaught()
    {
        PokemonRecord record {};
        EXPECT_EQ(
            vesk_core_read_memory(handle.get(), caughtAt, record.data(), record.size()), VESK_RESULT_OK);
        return record;
    }

    std::uint32_t stateAtCatch = 0;
    std::uint32_t personality = 0;
    PokemonRecord delivered {};
};

TEST_F(LiquidCrystalDelivery, TheCaughtPokemonIsReencodedUnderTheDeliveredPersonalityAndThePlayersData)
{
    for (std::uint8_t gender : { 0, 1 }) {
        SCOPED_TRACE(gender);
        SetUp();
        prepare(gender);
        ASSERT_EQ(runLiquidCrystalSites(sites::requestDeliveryRepair), VESK_RESULT_OK);
        EXPECT_EQ(handle->nuzlocke->failed, 0);
        const PokemonRecord repaired = recordAtCaught();
        // The repair may touch only the checksum in bytes 28 and 29 and the 48 data bytes from 32
        // on. The comparisons cover everything around these.
        EXPECT_TRUE(std::equal(repaired.begin(), repaired.begin() + 28, delivered.begin()));
        EXPECT_TRUE(std::equal(repaired.begin() + 30, repaired.begin() + 32, delivered.begin() + 30));
        EXPECT_TRUE(std::equal(repaired.begin() + 80, repaired.end(), delivered.begin() + 80));
        // Order 23: miscellaneous (words 0 to 2), condition, attacks (6 to 8), growth (9 to 11).
        std::array<std::uint32_t, 12> expected {};
        // The player's gender becomes the top bit of the first miscellaneous word, which is why
        // the test runs once with 0 and once with 1.
        expected[0] = static_cast<std::uint32_t>(gender) << 31;
        expected[6] = 0x00330021;
        expected[9] = 152 | 0x00110000U;
        expected[10] = 5000;
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            std::uint32_t word = 0;
            std::memcpy(&word, repaired.data() + 32 + 4 * i, 4);
            // Decrypting with the new key must give the words in their new places. An untouched
            // record would still need the old key and have growth first.
            EXPECT_EQ(word ^ personality ^ playerTrainer, expected[i]) << "word " << i;
            // Adds both halves of each plain word. For gender 0 the sum is 33 + 51 + 152 + 17 +
            // 5000 = 5253; gender 1 adds 0x8000 and gives 38,021.
            sum = static_cast<std::uint16_t>(sum + (expected[i] & 0xFFFF) + (expected[i] >> 16));
        }
        EXPECT_EQ(repaired[28] | repaired[29] << 8, sum);
        IdentityKey key {};
        EXPECT_TRUE(
            nuz_key(std::span<const std::uint8_t, boxedRecordSize>(repaired.data(), boxedRecordSize), key));
    }
}

TEST_F(LiquidCrystalDelivery, ADeliveryThatDoesNotMatchTheCatchFailsTheLayerAndStaysAsItWas)
{
    using Fault = void (*)(VeskCore*, std::uint32_t stateAtCatch, PokemonRecord & delivered);
    // Each entry breaks one link between the catch and the delivery. Some change the game's RAM,
    // some the record in delivered, and the last one the copy kept at the catch, whose cleared
    // flags byte means no species.
    const std::pair<const char*, Fault> faults[] = {
        { "generator moved twice",
            [](VeskCore* c, std::uint32_t state, PokemonRecord&) {
                put<std::uint32_t>(c, 0x03005000, advanced(advanced(state)));
            } },
        { "delivery word set",
            [](VeskCore* c, std::uint32_t, PokemonRecord&) { put<std::uint32_t>(c, 0x02022000, 1); } },
        { "another personality", [](VeskCore*, std::uint32_t, PokemonRecord& d) { d[0] ^= 1; } },
        { "another trainer id", [](VeskCore*, std::uint32_t, PokemonRecord& d) { d[6] ^= 1; } },
        { "original trainer not the player", [](VeskCore*, std::uint32_t, PokemonRecord& d) { d[26] ^= 1; } },
        { "nickname changed", [](VeskCore*, std::uint32_t, PokemonRecord& d) { d[8] ^= 1; } },
        { "gender byte 2",
            [](VeskCore* c, std::uint32_t, PokemonRecord&) { put<std::uint8_t>(c, saveBlock2At + 8, 2); } },
        { "save block 2 outside work RAM",
            [](VeskCore* c, std::uint32_t, PokemonRecord&) {
                put<std::uint32_t>(c, 0x0300500C, 0x03000000);
            } },
        { "the kept Pokémon has no key",
            [](VeskCore* c, std::uint32_t, PokemonRecord&) { c->nuzlocke->caughtPokemon[19] = 0; } },
    };
    for (const auto& [name, fault] : faults) {
        SCOPED_TRACE(name);
        SetUp();
        prepare(0);
        fault(handle.get(), stateAtCatch, delivered);
        // Written again because some faults change only the test's copy. For the others this puts
        // the same bytes back.
        putDelivered();
        EXPECT_EQ(runLiquidCrystalSites(sites::requestDeliveryRepair), VESK_RESULT_NUZLOCKE_PENDING);
        EXPECT_EQ(handle->nuzlocke->failed, 1);
        // The fault must be noticed before anything is written, so the record in the game is still
        // the delivered one byte for byte.
        EXPECT_EQ(recordAtCaught(), delivered);
    }
}

TEST_F(LiquidCrystalDelivery, NoRepairRunsWithoutACatchAtWordOneOrOnFireRed)
{
    prepare(0);
    // Without the word set at the catch there is nothing to repair, and that is no failure: the
    // frame finishes and the record stays as delivered.
    handle->nuzlocke->liquidCrystalWordAtCatch = 0;
    EXPECT_EQ(runLiquidCrystalSites(sites::requestDeliveryRepair), VESK_RESULT_OK);
    EXPECT_EQ(recordAtCaught(), delivered);

    SetUp();
    prepare(0);
    // Everything else is ready for a repair, so the game kind alone has to prevent it. The direct
    // call at the end confirms that the function itself declines and not just the site that leads
    // to it.
    handle->nuzlocke->game = RunRulesGame::fireRed;
    EXPECT_EQ(runLiquidCrystalSites(sites::requestDeliveryRepair), VESK_RESULT_OK);
    EXPECT_EQ(handle->nuzlocke->failed, 0);
    EXPECT_EQ(recordAtCaught(), delivered);
    EXPECT_FALSE(nuz_lc_repair_delivery(*handle));
}

} // namespace
} // namespace veskcore::testing
