/*
 * Checks the quarantine that moves dead Pokémon out of the party into the boxes. A test builds a
 * storage by hand, installs it in game memory, marks identities as dead and hands over the storage
 * before and after the move. The call succeeds when the first equals what the game holds, the
 * second equals the plan the layer works out itself, and the game is at a safe point. A snapshot
 * then shows what was written.
 */
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/patches/DeadList.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace veskcore::testing {
namespace {

// FireRed's overworld at rest, as the safe point reads it.
constexpr std::uint32_t restingParty = 0x02024284;
constexpr std::uint32_t restingPartyCount = 0x02024029;
// The save block lies 8 bytes past 0x0202552C, at 0x02025534, and the storage 0x3DE8 after it, at
// 0x0202931C. The safe point depends on this distance: a storage pointer moved by 4 is refused
// below.
constexpr std::uint32_t restingSaveBlock1 = 0x0202552C + 8;
constexpr std::uint32_t restingStorage = restingSaveBlock1 + 0x3DE8;
using PartyBytes = std::array<std::uint8_t, VESK_NUZLOCKE_PARTY_SIZE>;
using BoxBytes = std::vector<std::uint8_t>;

template <typename Value> void poke(VeskCore* handle, std::uint32_t address, Value value)
{
    ASSERT_EQ(vesk_core_write_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
}

// Starts out all zero, so slots that nothing was placed in compare as zero bytes.
struct Storage {
    PartyBytes party {};
    std::uint8_t count = 0;
    BoxBytes boxes = BoxBytes(VESK_NUZLOCKE_BOXES_SIZE);
};

// Appends at count and raises it without a bound check, so a test may place at most six. The
// default mail value 0xFF means the Pokémon carries none.
void placeInParty(Storage& storage, const PokemonSpec& spec, std::uint8_t mail = 0xFF)
{
    PokemonRecord record = pokemonRecord(spec);
    record[pokemonMailOffset] = mail;
    std::memcpy(storage.party.data() + pokemonRecordSize * storage.count++, record.data(), record.size());
}

// Copies just the leading boxedRecordSize bytes, since a boxed Pokémon has no party part. The slot
// number runs on through all boxes. The temporary record lives until the memcpy is done.
void placeInBox(Storage& storage, std::size_t slot, const PokemonSpec& spec)
{
    std::memcpy(storage.boxes.data() + boxedRecordSize * slot, pokemonRecord(spec).data(), boxedRecordSize);
}

// Builds the key from the boxed part alone, so a Pokémon has the same key in the party and in a
// box.
IdentityKey keyFor(const PokemonSpec& spec)
{
    const PokemonRecord record = pokemonRecord(spec);
    IdentityKey key {};
    EXPECT_TRUE(nuz_key(std::span<const std::uint8_t, boxedRecordSize>(record.data(), boxedRecordSize), key));
    return key;
}

class NuzlockeQuarantine : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle = loadedHandle();
        // The layer belongs to this handle and has to be fetched again whenever the handle is
        // replaced, as the refusal test does by calling SetUp itself.
        layer = &hangRunRulesLayer(handle.get());
        VeskCore* core = handle.get();
        // Together these values read as a resting overworld. The refusal test overwrites four of
        // them one at a time: the save block pointer, the storage pointer, the word at 0x030030F4
        // and the battle byte at 0x03003529.
        poke<std::uint32_t>(core, 0x03005008, restingSaveBlock1);
        poke<std::uint32_t>(core, 0x03005010, restingStorage);
        poke<std::uint32_t>(core, 0x030030F4, 0x080565B5);
        poke<std::uint8_t>(core, 0x03000EA8, 2);
        poke<std::uint8_t>(core, 0x03003529, 0);
    }

    void install(const Storage& storage)
    {
        VeskCore* core = handle.get();
        ASSERT_EQ(vesk_core_write_memory(core, restingParty, storage.party.data(), storage.party.size()),
            VESK_RESULT_OK);
        poke<std::uint8_t>(core, restingPartyCount, storage.count);
        // The box records begin 4 bytes into the storage, not at its start.
        ASSERT_EQ(
            vesk_core_write_memory(core, restingStorage + 4, storage.boxes.data(), storage.boxes.size()),
            VESK_RESULT_OK);
    }

    // With an expected refusal the returned storage means nothing, and the caller drops it.
    Storage snapshot(VeskResult expected = VESK_RESULT_OK)
    {
        Storage storage;
        EXPECT_EQ(vesk_core_nuzlocke_storage_snapshot(handle.get(), layer->generation, storage.party.data(),
                      storage.party.size(), &storage.count, storage.boxes.data(), storage.boxes.size()),
            expected);
        return storage;
    }

    VeskResult apply(const Storage& before, const Storage& after)
    {
        return vesk_core_nuzlocke_apply_quarantine(handle.get(), layer->generation, before.party.data(),
            before.count, after.party.data(), after.count, before.party.size(), before.boxes.data(),
            after.boxes.data(), before.boxes.size());
    }

    // Marks the identity only. The record in game memory keeps its HP, so the quarantine has to go
    // by the dead list.
    void killOff(const PokemonSpec& spec) { ASSERT_TRUE(nuz_add_dead(*layer, keyFor(spec))); }

    Handle handle;
    NuzlockeLayer* layer = nullptr;
};

// They differ only in personality, which must be enough to give each its own key. The mail of
// deadWithMail is not part of its spec and is set where it is placed.
const PokemonSpec livingOne { .personality = 11 };
const PokemonSpec deadOne { .personality = 12 };
const PokemonSpec deadWithMail { .personality = 13 };
const PokemonSpec boxedOne { .personality = 14 };

TEST_F(NuzlockeQuarantine, MovesDeadPokemonWithoutMailIntoTheFirstFreeBoxSlotAndKeepsTheRestAtZeroHP)
{
    Storage before;
    placeInParty(before, deadOne);
    placeInParty(before, livingOne);
    placeInParty(before, deadWithMail, 0x03);
    placeInBox(before, 0, boxedOne);
    install(before);
    killOff(deadOne);
    killOff(deadWithMail);
    ASSERT_EQ(snapshot().boxes, before.boxes);

    // The party was 12, 11, 13 by personality and box slot 0 was taken. So 12 goes to box slot 1,
    // 11 moves up to party slot 0, and 13 stays behind it with its mail and HP 0.
    Storage after;
    after.boxes = before.boxes;
    placeInBox(after, 1, deadOne);
    placeInParty(after, livingOne);
    placeInParty(after, { .personality = 13, .hp = 0 }, 0x03);

    // The same Pokémon in another order is not the layer's plan.
    Storage reordered = after;
    std::swap_ranges(reordered.party.begin(), reordered.party.begin() + 100, reordered.party.begin() + 100);
    EXPECT_EQ(apply(before, reordered), VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(snapshot().party, before.party);

    ASSERT_EQ(apply(before, after), VESK_RESULT_OK);
    const Storage written = snapshot();
    EXPECT_EQ(written.count, 2);
    // The expected party holds two records, so this also demands that the third slot, where
    // deadWithMail was, now reads as zero.
    EXPECT_EQ(written.party, after.party);
    EXPECT_EQ(written.boxes, after.boxes);
    // The plan was made against the old storage: asked again, it no longer matches the game.
    EXPECT_EQ(apply(before, after), VESK_RESULT_INVALID_STATE);
}

TEST_F(NuzlockeQuarantine, APartyWithoutDeadPokemonIsWrittenBackUnchanged)
{
    Storage before;
    placeInParty(before, livingOne);
    placeInParty(before, boxedOne);
    install(before);
    ASSERT_EQ(apply(before, before), VESK_RESULT_OK);
    EXPECT_EQ(snapshot().party, before.party);
}

TEST_F(NuzlockeQuarantine, APartyWithOnlyDeadPokemonHasNothingToContinueWith)
{
    Storage before;
    placeInParty(before, deadOne);
    placeInParty(before, { .personality = 20, .flags = 0x06 }); // an egg
    install(before);
    killOff(deadOne);
    Storage after;
    after.boxes = before.boxes;
    placeInBox(after, 0, deadOne);
    placeInParty(after, { .personality = 20, .flags = 0x06 });
    // The plan itself is well formed, with the dead one boxed and the egg moved up. It is refused
    // because an egg does not count as a Pokémon to go on with.
    EXPECT_EQ(apply(before, after), VESK_RESULT_INVALID_STATE);
}

TEST_F(NuzlockeQuarantine, FullBoxesKeepTheDeadInThePartyAtZeroHP)
{
    Storage before;
    placeInParty(before, livingOne);
    placeInParty(before, deadOne);
    // Fills all 420 slots. Personalities 1000 to 1419 stay clear of the small numbers used above,
    // so no filler shares a key with deadOne.
    for (std::uint32_t slot = 0; slot < 420; ++slot) {
        placeInBox(before, slot, { .personality = 1000 + slot });
    }
    install(before);
    killOff(deadOne);
    Storage after = before;
    // The dead Pokémon is the second record, which starts at byte 100. It keeps its place, and its
    // HP is the one thing that changes.
    after.party[100 + pokemonHPOffset] = 0;
    EXPECT_EQ(apply(before, after), VESK_RESULT_OK);
    EXPECT_EQ(snapshot().party, after.party);
}

TEST_F(NuzlockeQuarantine, IsRefusedOutsideASafePointOrWithBadArguments)
{
    Storage before;
    placeInParty(before, livingOne);
    install(before);
    const std::pair<const char*, std::function<void(VeskCore*)>> unsafe[] = {
        { "in battle", [](VeskCore* core) { poke<std::uint8_t>(core, 0x03003529, 2); } },
        { "not the overworld", [](VeskCore* core) { poke<std::uint32_t>(core, 0x030030F4, 0x08000001); } },
        { "a key held", [](VeskCore* core) { vesk_core_set_keys(core, 1); } },
        { "storage off its save block",
            [](VeskCore* core) { poke<std::uint32_t>(core, 0x03005010, restingStorage + 4); } },
        { "save block unaligned",
            [](VeskCore* core) { poke<std::uint32_t>(core, 0x03005008, restingSaveBlock1 + 2); } },
        { "an event waits",
            [](VeskCore* core) { nuz_event(*core, VESK_NUZLOCKE_ENCOUNTER_END, 0, noPartySlot, nullptr); } },
    };
    for (const auto& [name, disturb] : unsafe) {
        SCOPED_TRACE(name);
        // Each case gets a new handle and layer, so a single disturbance is tested and none
        // carries over to the next.
        SetUp();
        install(before);
        disturb(handle.get());
        snapshot(VESK_RESULT_INVALID_STATE);
        EXPECT_EQ(apply(before, before), VESK_RESULT_INVALID_STATE);
    }

    SetUp();
    install(before);
    Storage tooMany = before;
    tooMany.count = 7;
    EXPECT_EQ(apply(tooMany, before), VESK_RESULT_INVALID_ARGUMENT);
    // A quarantine can shrink the party or keep its size, so an after count of 2 against a before
    // count of 1 is a bad argument.
    Storage grown = before;
    grown.count = 2;
    EXPECT_EQ(apply(before, grown), VESK_RESULT_INVALID_ARGUMENT);
    // A party buffer of 599 bytes is one short of six records of 100. The next call has the right
    // size but another generation, which counts as a wrong state and not as a bad argument.
    EXPECT_EQ(vesk_core_nuzlocke_apply_quarantine(handle.get(), layer->generation, before.party.data(), 1,
                  before.party.data(), 1, 599, before.boxes.data(), before.boxes.data(), before.boxes.size()),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(vesk_core_nuzlocke_apply_quarantine(handle.get(), layer->generation + 1, before.party.data(), 1,
                  before.party.data(), 1, 600, before.boxes.data(), before.boxes.data(), before.boxes.size()),
        VESK_RESULT_INVALID_STATE);
}

} // namespace
} // namespace veskcore::testing
