/*
 * Drives a test cartridge through save recovery: a checkpoint image taken at a run event goes back
 * into the core, which has the game's own save routine write a new save image. The SaveRecovery
 * fixture stages the overworld and party. A test then adjusts the layer or memory, queues an
 * event, takes its checkpoint and rebuilds from it, in that order, since the checkpoint is asked
 * for by the sequence that queue() stored. The rebuilt image is read back by footer id, and a
 * small result record by fixed offsets. RecoveryBaseline starts from a projected save and tests
 * writing it into the running game.
 */
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/VeskSaveCandidate.h"
#include "VeskCore/patches/CheckpointImage.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/CheckpointTestSupport.hpp"
#include "VeskCore/tests/GameRoutineCartridge.hpp"
#include "VeskCore/tests/RecoveryCartridge.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

namespace veskcore::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;
using RecoveredRecord = std::array<std::uint8_t, VESK_NUZLOCKE_RECOVERED_RECORD_SIZE>;

// The enemy records start 600 bytes, or six 100-byte records, below the party: 0x0202402C + 0x258
// = 0x02024284.
constexpr std::uint32_t recoveryParty = 0x02024284;
constexpr std::uint32_t recoveryPartyCount = 0x02024029;
constexpr std::uint32_t recoveryEnemy = 0x0202402C;
// Data bytes of a full section; a 4096-byte sector keeps its footer in the last 12 bytes, from
// 4084 on. Sections 0 and 4 are read shorter, at 3876 and 3816 bytes.
constexpr std::size_t sectionBytes = 3968;

// The party of every rebuild: a fighter, one that falls in the event's battle and one the service holds dead.
const PokemonSpec fighterSpec { .personality = 0x1001, .hp = 30 };
const PokemonSpec fallingSpec { .personality = 0x2002, .hp = 12 };
const PokemonSpec heldDeadSpec { .personality = 0x3003, .species = 7, .hp = 25 };
// Its trainer id is set apart so that the Liquid Crystal test can see it replaced by the player's.
const PokemonSpec caughtWildSpec { .personality = 0x4004, .trainer = 0x00C0FFEE, .species = 16, .hp = 18 };

// Copies the bytes instead of casting the pointer, so unaligned offsets are fine. The value is
// read in host byte order, which must be little-endian to match the game's data.
template <typename Value> Value bytesValue(const std::uint8_t* bytes, std::size_t offset)
{
    Value value {};
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// An identity is nine bytes: the first eight of the record, which hold personality and trainer id,
// then a byte that is 0 here. A dead list is such identities laid end to end, so two take 18
// bytes.
Bytes identityOf(const PokemonSpec& spec)
{
    const PokemonRecord record = pokemonRecord(spec);
    Bytes identity(record.begin(), record.begin() + 8);
    identity.push_back(0);
    return identity;
}

// The data of a section in the slot a save counter goes to, found by its footer id as the game would.
Bytes sectionOf(
    const Bytes& save, std::uint32_t counter, std::uint16_t section, std::size_t size = sectionBytes)
{
    // Odd counters go to the second slot, which starts after 14 sectors of 4096 bytes: 14 * 4096 =
    // 0xE000.
    const std::size_t slot = (counter & 1) != 0 ? 0xE000 : 0;
    for (std::size_t sector = 0; sector < 14; ++sector) {
        const std::size_t start = slot + sector * 4096;
        // Sections may be rotated within a slot, so the id in the footer decides and not the
        // sector's position.
        if (bytesValue<std::uint16_t>(save.data(), start + 4084) == section) {
            return Bytes(save.begin() + static_cast<std::ptrdiff_t>(start),
                save.begin() + static_cast<std::ptrdiff_t>(start + size));
        }
    }
    ADD_FAILURE() << "no section " << section;
    // Keeps the asked size, filled with zeros, so that a caller's fixed offsets stay in range
    // after the reported failure.
    return Bytes(size);
}

// What one rebuild call gave back, including buffers it may have left untouched.
struct Rebuilt {
    VeskResult result = VESK_RESULT_OK;
    Bytes save;
    RecoveredRecord record {};
    std::uint64_t length = 0;
};

// The test cartridge in a FireRed-shaped overworld with a layer attached, its party and save blocks filled.
class SaveRecovery : public ::testing::Test {
protected:
    void SetUp() override { load(recoveryRom()); }

    // Builds a fresh core, so it can be called again inside a test. The layer pointer belongs to
    // the new handle and must be taken again with it; the staging comes before the party, which
    // needs a loaded handle to be written.
    void load(const Bytes& rom, RunRulesGame game = RunRulesGame::fireRed)
    {
        handle = loadedHandle(rom);
        layer = &hangRunRulesLayer(handle.get(), game);
        stageRecoveryOverworld(handle.get());
        setParty({ pokemonRecord(fighterSpec), pokemonRecord(fallingSpec), pokemonRecord(heldDeadSpec) });
    }

    // Takes at most six members, as the buffer holds six 100-byte records.
    void setParty(const std::vector<PokemonRecord>& members)
    {
        // Writing the full 600 bytes with zeros behind the members clears what an earlier, larger
        // party left in the later slots.
        Bytes party(600, 0);
        for (std::size_t i = 0; i < members.size(); ++i) {
            std::ranges::copy(members[i], party.begin() + static_cast<std::ptrdiff_t>(100 * i));
        }
        ASSERT_EQ(
            vesk_core_write_memory(handle.get(), recoveryParty, party.data(), party.size()), VESK_RESULT_OK);
        // The game keeps the count apart from the records, so both must be written for the party
        // to agree with itself.
        pokeGame<std::uint8_t>(handle.get(), recoveryPartyCount, static_cast<std::uint8_t>(members.size()));
    }

    // Stores the new event's sequence for checkpoint() and returns the record itself, so a test
    // can still change its bytes before the checkpoint is taken.
    NativeEventRecord& queue(std::uint32_t kind, std::uint32_t flags = 0, std::uint8_t slot = 0xFF,
        const PokemonRecord* pokemon = nullptr)
    {
        NativeEventRecord* event = nuz_event(*handle, kind, flags, slot, pokemon);
        EXPECT_NE(event, nullptr);
        sequence = layer->eventSequence;
        return *event;
    }

    // Needs an event queued on the current layer first, because the generation and sequence passed
    // here must name it.
    Bytes checkpoint()
    {
        Bytes image(VESK_NUZLOCKE_CHECKPOINT_SIZE);
        std::uint64_t length = 0;
        EXPECT_EQ(vesk_core_nuzlocke_copy_checkpoint(
                      handle.get(), layer->generation, sequence, image.data(), image.size(), &length),
            VESK_RESULT_OK);
        return image;
    }

    // Runs recovery, or with projection set the held-save entry, which takes the same arguments.
    // An empty dead list passes a length of 0.
    Rebuilt rebuild(const Bytes& image, const Bytes& dead = {}, bool projection = false)
    {
        Rebuilt rebuilt;
        // The fill patterns make writes visible: a refusal must leave the save at 0xEE throughout,
        // yet must overwrite the record's 0xAA with its refused form.
        rebuilt.save.assign(VESK_NUZLOCKE_SAVE_IMAGE_SIZE, 0xEE);
        rebuilt.record.fill(0xAA);
        const auto entry
            = projection ? vesk_core_nuzlocke_project_held_save : vesk_core_nuzlocke_recover_save;
        rebuilt.result = entry(handle.get(), image.data(), image.size(), dead.data(), dead.size(),
            rebuilt.save.data(), rebuilt.save.size(), &rebuilt.length, rebuilt.record.data());
        return rebuilt;
    }

    // The event's death in slot 1 and its checkpoint.
    Bytes deathCheckpoint()
    {
        const PokemonRecord falling = pokemonRecord(fallingSpec);
        queue(VESK_NUZLOCKE_DEATH, 0, 1, &falling);
        return checkpoint();
    }

    Handle handle;
    NuzlockeLayer* layer = nullptr;
    // Sequence of the event queued last. A reload does not reset it, so an event must be queued
    // again before the next checkpoint.
    std::uint64_t sequence = 0;
};

// Current HP is a 16-bit value at byte 86 of a 100-byte party record, so slot 2 is read at 286.
std::uint16_t hpIn(const Bytes& party, std::size_t slot)
{
    return bytesValue<std::uint16_t>(party.data(), 100 * slot + 86);
}

// A refused record is zero except for the slot at bytes 28 and 29, which is 0xFFFF because 0 is a
// real slot. A successful rebuild without a catch has 0xFFFF there too, so the whole record is
// compared.
bool refusedRecord(const RecoveredRecord& record)
{
    RecoveredRecord expected {};
    expected[28] = 0xFF;
    expected[29] = 0xFF;
    return record == expected;
}

TEST_F(SaveRecovery, TheGamesSaveRoutineWritesTheCheckpointsBlocksWithTheDeadAtZeroHP)
{
    const Bytes image = deathCheckpoint();
    struct Case {
        const char* name;
        Bytes dead;
        VeskResult result;
        std::uint16_t heldDeadHP;
    };
    // With the fighter and the held dead listed and the third member killed by the event itself,
    // no party member keeps any HP, and the rebuild must refuse.
    Bytes both = identityOf(fighterSpec);
    const Bytes heldDead = identityOf(heldDeadSpec);
    both.insert(both.end(), heldDead.begin(), heldDead.end());
    const Case cases[] = {
        { "no dead identities", {}, VESK_RESULT_OK, 25 },
        { "one held dead", heldDead, VESK_RESULT_OK, 0 },
        { "nobody left to fight", both, VESK_RESULT_INVALID_STATE, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Rebuilt rebuilt = rebuild(image, c.dead);
        ASSERT_EQ(rebuilt.result, c.result);
        if (c.result != VESK_RESULT_OK) {
            EXPECT_TRUE(refusedRecord(rebuilt.record));
            EXPECT_EQ(rebuilt.save, Bytes(VESK_NUZLOCKE_SAVE_IMAGE_SIZE, 0xEE));
            continue;
        }
        EXPECT_EQ(rebuilt.length, VESK_NUZLOCKE_SAVE_IMAGE_SIZE);
        // The first 24 bytes tie the record to its checkpoint by repeating the bytes that start at
        // the image's generation.
        EXPECT_EQ(std::memcmp(rebuilt.record.data(), image.data() + checkpointGeneration, 24), 0);
        EXPECT_EQ(bytesValue<std::uint32_t>(rebuilt.record.data(), 24), overworldSaveCounter + 1);
        // No Pokémon was caught or delivered, so there is no slot to report.
        EXPECT_EQ(bytesValue<std::uint16_t>(rebuilt.record.data(), 28), 0xFFFF);
        EXPECT_EQ(rebuilt.record[30], 0);
        EXPECT_EQ(rebuilt.record[31], 0);
        const std::uint32_t counter = overworldSaveCounter + 1;
        EXPECT_EQ(sectionOf(rebuilt.save, counter, 0, 3876),
            Bytes(image.begin() + checkpointSaveBlock2, image.begin() + checkpointSaveBlock2 + 3876));
        Bytes block1;
        // Save block 1 is spread over sections 1 to 4 and has to be joined before offsets into it
        // work: 3 * 3968 + 3816 = 15720 bytes.
        for (std::uint16_t section = 1; section <= 4; ++section) {
            const Bytes data = sectionOf(rebuilt.save, counter, section, section == 4 ? 3816 : sectionBytes);
            block1.insert(block1.end(), data.begin(), data.end());
        }
        // Within block 1 the party count is at 0x34 and the 600 bytes of records start at 0x38,
        // ending at 0x290.
        const Bytes party(block1.begin() + 0x38, block1.begin() + 0x38 + 600);
        EXPECT_EQ(block1[0x34], 3);
        EXPECT_EQ(hpIn(party, 0), fighterSpec.hp);
        EXPECT_EQ(hpIn(party, 1), 0) << "the event's death";
        EXPECT_EQ(hpIn(party, 2), c.heldDeadHP);
        // The party is expected to differ from the image, so the comparison starts past it, at
        // 0x700. Bytes 0x290 to 0x6FF are not checked here.
        EXPECT_TRUE(
            std::equal(block1.begin() + 0x700, block1.end(), image.begin() + checkpointSaveBlock1 + 0x700));
        EXPECT_EQ(sectionOf(rebuilt.save, counter, 5),
            Bytes(image.begin() + checkpointStorage, image.begin() + checkpointStorage + sectionBytes));
        // The other slot keeps what the cartridge held at the event.
        EXPECT_TRUE(std::equal(
            rebuilt.save.begin() + 0xE000, rebuilt.save.end(), image.begin() + checkpointSaveImage + 0xE000));
    }
}

TEST_F(SaveRecovery, ARecoveredSaveCountsOnFromTheCheckpointIntoThatCountersSlot)
{
    // One counter of each parity reaches both slots: 41 becomes 42 and is written at 0, while 42
    // becomes 43 and is written at 0xE000.
    for (const std::uint32_t counter : { 41U, 42U }) {
        SCOPED_TRACE(counter);
        // Starts over with a new core, as the pass before left an event and a changed counter
        // behind.
        SetUp();
        // Must be set before the checkpoint, since the rebuild counts on from the value the
        // checkpoint captured.
        pokeGame<std::uint32_t>(handle.get(), 0x03005390, counter);
        const Rebuilt rebuilt = rebuild(deathCheckpoint());
        ASSERT_EQ(rebuilt.result, VESK_RESULT_OK);
        EXPECT_EQ(bytesValue<std::uint32_t>(rebuilt.record.data(), 24), counter + 1);
        const std::size_t written = (counter + 1) % 2 == 1 ? 0xE000 : 0;
        for (std::size_t sector = 0; sector < 14; ++sector) {
            // The 12 footer bytes start at 4084 with the section id; the signature is at +4 and
            // the counter at +8. All 14 sectors must carry the new counter, or the slot would mix
            // two saves.
            const std::size_t footer = written + sector * 4096 + 4084;
            EXPECT_EQ(bytesValue<std::uint32_t>(rebuilt.save.data(), footer + 8), counter + 1);
            EXPECT_EQ(bytesValue<std::uint32_t>(rebuilt.save.data(), footer + 4), 0x08012025U);
        }
    }
}

TEST_F(SaveRecovery, ACaughtPokemonGoesThroughTheGameToItsPartyOrFirstFreeBoxSlot)
{
    // Slot numbers run on from the party into the boxes: 0 to 5 are party slots and 6 is the first
    // box slot. A party of 3 puts the catch at 3. A full party, with box slot 0 taken below, puts
    // it at 6 + 1 = 7.
    struct Case {
        std::size_t partySize;
        std::uint16_t slot;
    };
    for (const Case& c : { Case { 3, 3 }, Case { 6, 7 } }) {
        SCOPED_TRACE(c.partySize);
        SetUp();
        std::vector<PokemonRecord> members;
        for (std::size_t i = 0; i < c.partySize; ++i) {
            // Different personalities keep the members from sharing one identity.
            members.push_back(
                pokemonRecord({ .personality = 0x500 + static_cast<std::uint32_t>(i), .hp = 9 }));
        }
        setParty(members);
        const PokemonRecord boxed = pokemonRecord({ .personality = 0x600 });
        // Box records are the first 80 bytes of a party record and start 4 bytes into storage.
        // Filling the first one makes the full-party case look further for a free slot.
        ASSERT_EQ(
            vesk_core_write_memory(handle.get(), checkpointStorageAt + 4, boxed.data(), 80), VESK_RESULT_OK);
        const PokemonRecord wild = pokemonRecord(caughtWildSpec);
        // The layer and the event carry the same Pokémon, as they would after a real catch.
        layer->caughtPokemon = wild;
        queue(VESK_NUZLOCKE_CAUGHT, 0, 0xFF, &wild);
        const Rebuilt rebuilt = rebuild(checkpoint());
        ASSERT_EQ(rebuilt.result, VESK_RESULT_OK);
        EXPECT_EQ(bytesValue<std::uint16_t>(rebuilt.record.data(), 28), c.slot);
        // Byte 31 is set when there was a catch. The Pokémon as caught follows at byte 32 and as
        // delivered at byte 132, 100 bytes each; this cartridge hands it over unchanged, so both
        // match.
        EXPECT_EQ(rebuilt.record[31], 1);
        EXPECT_EQ(std::memcmp(rebuilt.record.data() + 32, wild.data(), 100), 0);
        EXPECT_EQ(std::memcmp(rebuilt.record.data() + 132, wild.data(), 100), 0);
        const std::uint32_t counter = overworldSaveCounter + 1;
        if (c.slot < 6) {
            const Bytes block1 = sectionOf(rebuilt.save, counter, 1);
            EXPECT_EQ(block1[0x34], c.partySize + 1);
            EXPECT_EQ(std::memcmp(block1.data() + 0x38 + 100 * c.slot, wild.data(), 100), 0);
        } else {
            const Bytes boxes = sectionOf(rebuilt.save, counter, 5);
            // For slot 7 this reads at 4 + 80 * 1 = 84, just behind the record placed above. Only
            // 80 bytes are compared, as a box holds no more.
            EXPECT_EQ(std::memcmp(boxes.data() + 4 + 80 * (c.slot - 6), wild.data(), 80), 0);
        }
    }
}

TEST_F(SaveRecovery, OnLiquidCrystalTheCatchIsRepairedInsideTheScratchGameAsInPlay)
{
    constexpr std::uint32_t stateAtCatch = 0x1234;
    // Both passes stage the same catch and differ only in the word kept from it, so that word
    // alone decides whether the rebuild succeeds.
    for (const std::uint32_t wordAtCatch : { 1U, 0U }) {
        SCOPED_TRACE(wordAtCatch);
        load(recoveryRom({ .liquidCrystal = true }), RunRulesGame::liquidCrystal);
        pokeGame<std::uint8_t>(handle.get(), checkpointSaveBlock2At + 8, 1); // the player's gender
        const PokemonRecord wild = pokemonRecord(caughtWildSpec);
        layer->caughtPokemon = wild;
        layer->randomStateAtCatch = stateAtCatch;
        layer->liquidCrystalWordAtCatch = wordAtCatch;
        queue(VESK_NUZLOCKE_CAUGHT, 0, 0xFF, &wild);
        const Bytes image = checkpoint();
        const Rebuilt rebuilt = rebuild(image);
        if (wordAtCatch == 0) {
            // Nothing repairs what the game delivered, so the rebuild cannot prove it.
            EXPECT_EQ(rebuilt.result, VESK_RESULT_INVALID_STATE);
            continue;
        }
        ASSERT_EQ(rebuilt.result, VESK_RESULT_OK);
        const std::uint8_t* delivered = rebuilt.record.data() + 132;
        // The expected trainer id comes from save block 2 of the image, at offset 10, and not from
        // the wild Pokémon.
        const std::uint32_t trainer = bytesValue<std::uint32_t>(image.data(), checkpointSaveBlock2 + 10);
        // One step of the random generator, wrapping at 32 bits. From 0x1234 it gives 0x4DCBF897;
        // the upper half is then repeated in the lower, 0x4DCB4DCB, and XORed with the trainer id
        // to give the personality.
        const std::uint32_t advanced = stateAtCatch * 0x41C64E6DU + 0x6073U;
        EXPECT_EQ(
            bytesValue<std::uint32_t>(delivered, 0), ((advanced & 0xFFFF0000U) | advanced >> 16) ^ trainer);
        EXPECT_EQ(bytesValue<std::uint32_t>(delivered, 4), trainer);
        IdentityKey key {};
        // The delivered record must still yield an identity key after its personality and trainer
        // id were changed.
        EXPECT_TRUE(nuz_key(std::span<const std::uint8_t, boxedRecordSize>(delivered, boxedRecordSize), key));
        EXPECT_EQ(bytesValue<std::uint16_t>(rebuilt.record.data(), 28), 3);
        // The copy as caught stays as the wild Pokémon was, although the delivered one differs.
        EXPECT_EQ(std::memcmp(rebuilt.record.data() + 32, wild.data(), 100), 0);
    }
}

TEST_F(SaveRecovery, ADeliveredCaptureMustAlreadyStandInItsSlot)
{
    const PokemonRecord heldDead = pokemonRecord(heldDeadSpec);
    const PokemonRecord wild = pokemonRecord(caughtWildSpec);
    // Slot 2 holds the held-dead member. Delivering that Pokémon there is confirmed, while the
    // wild one is not in the slot and fails; nothing is put into the party to make it fit.
    for (const auto& [pokemon, result] :
        { std::pair { &heldDead, VESK_RESULT_OK }, std::pair { &wild, VESK_RESULT_INVALID_STATE } }) {
        SCOPED_TRACE(result);
        SetUp();
        layer->deliveredSlot = 2;
        queue(VESK_NUZLOCKE_CAPTURE_DELIVERED, 0, 0xFF, pokemon);
        const Rebuilt rebuilt = rebuild(checkpoint());
        ASSERT_EQ(rebuilt.result, result);
        if (result == VESK_RESULT_OK) {
            EXPECT_EQ(bytesValue<std::uint16_t>(rebuilt.record.data(), 28), 2);
            EXPECT_EQ(std::memcmp(rebuilt.record.data() + 132, heldDead.data(), 100), 0);
        }
    }
}

TEST_F(SaveRecovery, AWideBattlesEnemyIsWrittenBackAndFinishedOnlyWhenTheBattleKeptIt)
{
    for (const auto& [outcome, finished] : { std::pair { 1, true }, std::pair { 2, false } }) {
        SCOPED_TRACE(outcome);
        SetUp();
        const PokemonRecord wild = pokemonRecord(caughtWildSpec);
        ASSERT_EQ(
            vesk_core_write_memory(handle.get(), recoveryEnemy, wild.data(), wild.size()), VESK_RESULT_OK);
        layer->sourceKind = 2;
        // Byte 35 of the event carries the battle's outcome and has to be set before the
        // checkpoint copies the event.
        queue(VESK_NUZLOCKE_ENCOUNTER_END, 0x400)[35] = static_cast<std::uint8_t>(outcome);
        const Bytes image = checkpoint();
        const Rebuilt rebuilt = rebuild(image);
        ASSERT_EQ(rebuilt.result, VESK_RESULT_OK);
        const Bytes block1 = sectionOf(rebuilt.save, overworldSaveCounter + 1, 1);
        // The word at 0x400 of block 1 shows the write-back and must hold the enemy's address for
        // both outcomes. The word at 0x404 shows the finishing step and must hold it for outcome 1
        // but not for 2.
        EXPECT_EQ(bytesValue<std::uint32_t>(block1.data(), 0x400), recoveryEnemy);
        EXPECT_EQ(bytesValue<std::uint32_t>(block1.data(), 0x404) == recoveryEnemy, finished);
        // Projection rebuilds the start of a battle and writes nothing back.
        EXPECT_EQ(rebuild(image, {}, true).result, VESK_RESULT_INVALID_STATE);
    }
}

TEST_F(SaveRecovery, AScriptedEncounterIsFinishedByTheScriptRunnerOrTheRebuildFails)
{
    const std::pair<Bytes, VeskResult> cases[] = {
        { joined({ { 0x16 }, operand16(0x4002), operand16(0x42), { 0x02 } }), VESK_RESULT_OK },
        { { 0x25, 0x01, 0x00, 0x02 }, VESK_RESULT_INVALID_STATE },
    };
    // The passes differ only in the script bytes built into the cartridge; the staging below is
    // the same for both.
    for (const auto& [typeFive, result] : cases) {
        SCOPED_TRACE(result);
        load(recoveryRom({ .typeFive = typeFive }));
        layer->sourceKind = 1;
        // The layer and the game's memory must name the same encounter script, with the address to
        // return to in the word after it.
        layer->sourceScript = resumeEncounterScript;
        layer->sourceMapGroup = 1;
        layer->sourceMapNumber = 93;
        pokeGame<std::uint8_t>(handle.get(), 0x03000EB0, 1);
        pokeGame<std::uint32_t>(handle.get(), 0x03000EB0 + 8, resumeEncounterScript);
        pokeGame<std::uint32_t>(handle.get(), 0x03000EB0 + 12, resumeAfterReturn);
        queue(VESK_NUZLOCKE_ENCOUNTER_END);
        EXPECT_EQ(rebuild(checkpoint()).result, result);
    }
}

TEST_F(SaveRecovery, ASaveTheGameRefusesOrWritesUnderAnotherCounterFailsTheRebuild)
{
    // Landing in the right slot is not enough. Counters of equal parity share a slot, so the
    // second case is caught only by comparing the counter itself with the expected one.
    const std::pair<const char*, RecoveryRomSpec> cases[] = {
        { "the routine before the save answers 1", { .prepareResult = 1 } },
        { "the save is written under another counter of the same slot", { .countsAhead = true } },
    };
    for (const auto& [name, spec] : cases) {
        SCOPED_TRACE(name);
        load(recoveryRom(spec));
        const Rebuilt rebuilt = rebuild(deathCheckpoint());
        EXPECT_EQ(rebuilt.result, VESK_RESULT_INVALID_STATE);
        EXPECT_EQ(rebuilt.save, Bytes(VESK_NUZLOCKE_SAVE_IMAGE_SIZE, 0xEE));
    }
}

TEST_F(SaveRecovery, BadInputAndStatesThatCannotBeReplayedAreRefusedWithTheirCodes)
{
    // The first hook changes the layer so that the checkpoint captures the change; the second
    // changes the finished image, the core or the dead list so that they no longer fit together.
    struct Fault {
        const char* name;
        std::function<void(NuzlockeLayer&)> before; // before the checkpoint
        std::function<void(VeskCore&, Bytes& image, Bytes& dead)> after;
        VeskResult result;
    };
    const auto nothing = [](NuzlockeLayer&) {};
    const auto unchanged = [](VeskCore&, Bytes&, Bytes&) {};
    // The dead list starts as one nine-byte identity, so resizing it to 10 leaves a length that is
    // no multiple of nine, and index 8 is the identity's last byte. Unusable input answers
    // INVALID_ARGUMENT, while source kind 3 answers INVALID_STATE.
    const std::vector<Fault> faults {
        { "a changed image", nothing, [](VeskCore&, Bytes& image, Bytes&) { image[300] ^= 1; },
            VESK_RESULT_INVALID_ARGUMENT },
        { "another randomizer seed", nothing,
            [](VeskCore& core, Bytes&, Bytes&) { core.randomizer.seed[3] = 9; },
            VESK_RESULT_INVALID_ARGUMENT },
        { "dead identities cut short", nothing, [](VeskCore&, Bytes&, Bytes& dead) { dead.resize(10); },
            VESK_RESULT_INVALID_ARGUMENT },
        { "a dead identity's last byte 2", nothing, [](VeskCore&, Bytes&, Bytes& dead) { dead[8] = 2; },
            VESK_RESULT_INVALID_ARGUMENT },
        { "source kind 3", [](NuzlockeLayer& layer) { layer.sourceKind = 3; }, unchanged,
            VESK_RESULT_INVALID_STATE },
        { "a wide battle from the overworld", nothing, unchanged, VESK_RESULT_INVALID_ARGUMENT },
        { "over while a Pokémon can fight", [](NuzlockeLayer& layer) { layer.wipeRaised = 1; }, unchanged,
            VESK_RESULT_INVALID_ARGUMENT },
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        SetUp();
        fault.before(*layer);
        // The wide flag belongs to the queued event, which neither hook can reach, so this case is
        // picked by its name. Rename both strings together, or the case queues an ordinary event.
        const bool wide = std::strcmp(fault.name, "a wide battle from the overworld") == 0;
        queue(VESK_NUZLOCKE_ENCOUNTER_END, wide ? 0x400 : 0);
        Bytes image = checkpoint();
        Bytes dead = identityOf(heldDeadSpec);
        fault.after(*handle, image, dead);
        const Rebuilt rebuilt = rebuild(image, dead);
        EXPECT_EQ(rebuilt.result, fault.result);
        EXPECT_TRUE(refusedRecord(rebuilt.record));
        EXPECT_EQ(rebuilt.save, Bytes(VESK_NUZLOCKE_SAVE_IMAGE_SIZE, 0xEE));
    }
}

TEST_F(SaveRecovery, OutParametersAndBufferSizeGiveTheirCodes)
{
    const Bytes image = deathCheckpoint();
    // One byte short, and kept that way for all three calls.
    Bytes save(VESK_NUZLOCKE_SAVE_IMAGE_SIZE - 1);
    RecoveredRecord record {};
    std::uint64_t length = 0;
    EXPECT_EQ(vesk_core_nuzlocke_recover_save(handle.get(), image.data(), image.size(), nullptr, 0,
                  save.data(), save.size(), &length, record.data()),
        VESK_RESULT_BUFFER_TOO_SMALL);
    // A buffer that is too small still reports the size needed.
    EXPECT_EQ(length, VESK_NUZLOCKE_SAVE_IMAGE_SIZE);
    // The save buffer is still short, so this also shows that the missing record is reported
    // before the size, with the length set back to 0.
    EXPECT_EQ(vesk_core_nuzlocke_recover_save(handle.get(), image.data(), image.size(), nullptr, 0,
                  save.data(), save.size(), &length, nullptr),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(length, 0U);
    // A nonzero fill proves that the record is rewritten even when the length pointer is null.
    record.fill(0x11);
    EXPECT_EQ(vesk_core_nuzlocke_recover_save(handle.get(), image.data(), image.size(), nullptr, 0,
                  save.data(), save.size(), nullptr, record.data()),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_TRUE(refusedRecord(record));
}

TEST_F(SaveRecovery, AnImageOfAnotherCartridgeIsRefused)
{
    const Bytes image = deathCheckpoint();
    // On its own image this cartridge answers INVALID_STATE. INVALID_ARGUMENT therefore shows that
    // the image was refused for not belonging to it.
    load(recoveryRom({ .prepareResult = 1 }));
    EXPECT_EQ(rebuild(image).result, VESK_RESULT_INVALID_ARGUMENT);
}

// A wild battle held at its start, its checkpoint and projected save.
class RecoveryBaseline : public SaveRecovery {
protected:
    void SetUp() override
    {
        SaveRecovery::SetUp();
        queue(VESK_NUZLOCKE_WILD_START);
        image = checkpoint();
        const Rebuilt projected = rebuild(image, {}, true);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on a
        // projected save.
        ASSERT_EQ(projected.result, VESK_RESULT_OK);
        save = projected.save;
    }

    // Generation, sequence and image stay those of the fixture; only the offered save varies.
    VeskResult apply(const Bytes& offered)
    {
        return vesk_core_nuzlocke_apply_recovery_baseline(handle.get(), layer->generation, sequence,
            image.data(), image.size(), offered.data(), offered.size());
    }

    Bytes liveSave()
    {
        Bytes live(VESK_NUZLOCKE_SAVE_IMAGE_SIZE);
        std::uint64_t length = 0;
        EXPECT_EQ(
            vesk_core_copy_save_candidate(handle.get(), live.data(), live.size(), &length), VESK_RESULT_OK);
        return live;
    }

    Bytes image;
    Bytes save;
};

TEST_F(RecoveryBaseline, TheProjectedSaveBecomesTheRunningGamesSaveOnce)
{
    // Read first, so the checks below count notifications from here and not from zero.
    const std::uint64_t notifications = vesk_core_save_notifications(handle.get());
    ASSERT_EQ(apply(save), VESK_RESULT_OK);
    EXPECT_EQ(liveSave(), save);
    EXPECT_EQ(vesk_core_save_notifications(handle.get()), notifications + 1);
    // The game's own save variables must move with the image: the counter and last sector go up by
    // one, and the values from before are kept beside them. Otherwise the game's next save would
    // count from the old state.
    EXPECT_EQ(readWord(handle.get(), 0x03005390), overworldSaveCounter + 1);
    EXPECT_EQ(readWord(handle.get(), 0x03005384), overworldSaveCounter);
    // These variables are 16 bits wide, so the upper half of the word read is masked off.
    EXPECT_EQ(readWord(handle.get(), 0x03005380) & 0xFFFF, overworldLastSector + 1U);
    EXPECT_EQ(readWord(handle.get(), 0x03005388) & 0xFFFF, overworldLastSector);
    EXPECT_EQ(readWord(handle.get(), 0x030053A0) & 0xFFFF, 1U);

    // The same baseline again writes nothing; another save for that event is refused.
    ASSERT_EQ(apply(save), VESK_RESULT_OK);
    EXPECT_EQ(vesk_core_save_notifications(handle.get()), notifications + 1);
    Bytes other = save;
    other[100] ^= 1;
    EXPECT_EQ(apply(other), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(liveSave(), save);
}

TEST_F(RecoveryBaseline, ASaveOrImageThatIsNotTheFreshProjectionIsRefusedAndNothingWritten)
{
    const Bytes before = liveSave();
    Bytes other = save;
    // A single changed bit is enough, as the offer must equal a fresh projection byte for byte.
    other[0x20] ^= 1;
    EXPECT_EQ(apply(other), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(apply(Bytes(save.begin(), save.end() - 1)), VESK_RESULT_INVALID_STATE);
    // The game moved on since the image was taken.
    standInOverworld(handle.get(), 11, 7);
    // The offered save is the right one again; it is refused because the live game no longer
    // matches the image.
    EXPECT_EQ(apply(save), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(liveSave(), before);
    // Still 0, so none of the three refusals was recorded as an applied baseline.
    EXPECT_EQ(layer->baselineSequence, 0U);
}

} // namespace
} // namespace veskcore::testing
