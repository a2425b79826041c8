/*
 * Checks how Pokémon records become SHA-1 identity keys and how those keys are held in a run
 * layer's sorted dead list and in its pending catches. Small builders turn record specs or bare
 * personality numbers into the byte buffers that the C restore calls take, and keyOf yields the
 * key to look up afterwards. The restore tests load a core, hang a layer on it and pass that
 * layer's generation with their calls. They then read the layer directly, because it is the state
 * those calls change. A refused buffer must leave the counts as they were.
 */
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/patches/DeadList.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace veskcore::testing {
namespace {

// Keeps the first boxedRecordSize bytes of each generated record and drops the rest, so the
// records lie back to back as the restore calls expect.
std::vector<std::uint8_t> boxed(std::initializer_list<PokemonSpec> specs)
{
    std::vector<std::uint8_t> bytes;
    for (const PokemonSpec& spec : specs) {
        const PokemonRecord record = pokemonRecord(spec);
        bytes.insert(bytes.end(), record.begin(), record.begin() + boxedRecordSize);
    }
    return bytes;
}

// Maps a false result from nuz_key to nullopt, so two keys can be compared directly. Dereferencing
// the result is valid only for a record that has a key.
std::optional<IdentityKey> keyOf(const PokemonRecord& record)
{
    IdentityKey key {};
    if (!nuz_key(std::span<const std::uint8_t, boxedRecordSize>(record.data(), boxedRecordSize), key)) {
        return std::nullopt;
    }
    return key;
}

// `count` distinct identities starting at personality `first`.
std::vector<std::uint8_t> identities(std::uint32_t first, std::uint32_t count)
{
    // The buffer starts zeroed and only the four personality bytes are filled in, so the trainer
    // id and the Shedinja byte of these identities are 0. They therefore never equal the identity
    // of a default test record, whose trainer id is 0x0BADF00D.
    std::vector<std::uint8_t> bytes(std::size_t { count } * deadIdentitySize);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t personality = first + i;
        std::memcpy(bytes.data() + std::size_t { i } * deadIdentitySize, &personality, 4);
    }
    return bytes;
}

TEST(NuzlockeIdentity, TheKeyIsTheHashOfPersonalityTrainerAndShedinjaByteOfAValidRecord)
{
    const PokemonRecord pikachu = pokemonRecord({});
    // Little-endian personality 0x12345678, then trainer id 0x0BADF00D, then the Shedinja byte:
    // nine bytes in all.
    std::array<std::uint8_t, 9> identity { 0x78, 0x56, 0x34, 0x12, 0x0D, 0xF0, 0xAD, 0x0B, 0 };
    EXPECT_EQ(keyOf(pikachu), platform::sha1(identity));
    // Level and nickname are not part of the identity, so a Pokémon that levels up or is renamed
    // keeps its key.
    EXPECT_EQ(keyOf(pokemonRecord({ .level = 40, .nickname = 0xC0 })), keyOf(pikachu));
    // Every substructure order of the secured data finds the species.
    for (std::uint32_t order = 0; order < 24; ++order) {
        SCOPED_TRACE(order);
        // Twenty-four consecutive personalities cover every remainder modulo 24, starting here at
        // 0x1000 % 24 = 16. Species 411 is accepted, while 412 has no key further down.
        EXPECT_TRUE(keyOf(pokemonRecord({ .personality = 0x1000 + order, .species = 411 })));
    }

    const PokemonRecord ninjask = pokemonRecord({ .species = 291 });
    const PokemonRecord shedinja = pokemonRecord({ .species = 303 });
    identity[8] = 1;
    // Species 303 has the same personality and trainer as the record above and differs only in the
    // last hashed byte, which gives it a key of its own.
    EXPECT_EQ(keyOf(shedinja), platform::sha1(identity));
    EXPECT_NE(keyOf(shedinja), keyOf(ninjask));

    PokemonRecord wrongChecksum = pikachu;
    // Flips one bit of the stored checksum and leaves the data alone, so the two no longer agree.
    wrongChecksum[28] ^= 1;
    const std::pair<const char*, PokemonRecord> keyless[] = {
        { "wrong checksum", wrongChecksum },
        { "bad egg", pokemonRecord({ .flags = 0x03 }) },
        { "no species flag", pokemonRecord({ .flags = 0x00 }) },
        { "species 0", pokemonRecord({ .species = 0 }) },
        { "species 412", pokemonRecord({ .species = 412 }) },
    };
    for (const auto& [name, record] : keyless) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(keyOf(record));
    }
}

// The expected count runs from 40 identities to 42 after two records are merged, and then has to
// stay at 42 through the whole refusal table.
TEST(NuzlockeDeadList, RestoresMergeWithoutDuplicatesAndRefuseBadInputWhole)
{
    Handle handle = loadedHandle();
    NuzlockeLayer& layer = hangRunRulesLayer(handle.get());
    const std::uint64_t generation = layer.generation;
    VeskCore* core = handle.get();

    const std::vector<std::uint8_t> first = identities(1, 40);
    ASSERT_EQ(vesk_core_nuzlocke_restore_dead_identities(core, generation, first.data(), first.size()),
        VESK_RESULT_OK);
    // Restoring the same 40 identities again succeeds and adds nothing, so a host may repeat a
    // restore.
    ASSERT_EQ(vesk_core_nuzlocke_restore_dead_identities(core, generation, first.data(), first.size()),
        VESK_RESULT_OK);
    EXPECT_EQ(layer.deadKeys.size(), 40u);
    EXPECT_TRUE(std::ranges::is_sorted(layer.deadKeys));

    // Both records share personality and trainer, but species 303 hashes with a final 1, so they
    // add two keys and not one.
    const std::vector<std::uint8_t> records = boxed({ {}, { .species = 303 } });
    ASSERT_EQ(
        vesk_core_nuzlocke_restore_dead(core, generation, records.data(), records.size()), VESK_RESULT_OK);
    EXPECT_EQ(layer.deadKeys.size(), 42u);
    EXPECT_TRUE(nuz_dead(layer, *keyOf(pokemonRecord({}))));
    // Personality 5 is among the restored identities, but with trainer id 0. This record has the
    // default trainer id, so its key is a different one.
    EXPECT_FALSE(nuz_dead(layer, *keyOf(pokemonRecord({ .personality = 5, .species = 291 }))));

    // The first record is valid and new, the second has no key. Were records added as they are
    // read, the count would reach 43 before the refusal.
    std::vector<std::uint8_t> withKeyless = boxed({ { .personality = 9 }, { .species = 0 } });
    std::vector<std::uint8_t> badShedinjaByte = identities(500, 2);
    // Index 17 is the last byte of the second nine-byte identity (2 * 9 - 1), so the bad value
    // comes after a good entry.
    badShedinjaByte[17] = 2;
    const std::vector<std::uint8_t> tooMany = identities(100000, 65537);
    const std::uint8_t anything = 0;
    // Both restore calls have the same signature, so a function pointer lets one loop drive them.
    // The last row expects success: a length of 0 is accepted and changes nothing.
    const struct {
        const char* name;
        VeskResult (*restore)(VeskCore*, uint64_t, const uint8_t*, uint64_t);
        std::uint64_t generation;
        const std::uint8_t* bytes;
        std::uint64_t length;
        VeskResult expected;
    } refusals[] = {
        { "keyless record", vesk_core_nuzlocke_restore_dead, generation, withKeyless.data(),
            withKeyless.size(), VESK_RESULT_INVALID_ARGUMENT },
        { "length not whole records", vesk_core_nuzlocke_restore_dead, generation, withKeyless.data(), 81,
            VESK_RESULT_INVALID_ARGUMENT },
        { "null with a length", vesk_core_nuzlocke_restore_dead, generation, nullptr, 80,
            VESK_RESULT_INVALID_ARGUMENT },
        { "stale generation", vesk_core_nuzlocke_restore_dead, generation + 1, records.data(), records.size(),
            VESK_RESULT_INVALID_STATE },
        { "identity byte 2", vesk_core_nuzlocke_restore_dead_identities, generation, badShedinjaByte.data(),
            badShedinjaByte.size(), VESK_RESULT_INVALID_ARGUMENT },
        { "65,537 identities", vesk_core_nuzlocke_restore_dead_identities, generation, tooMany.data(),
            tooMany.size(), VESK_RESULT_INVALID_ARGUMENT },
        { "less than a record", vesk_core_nuzlocke_restore_dead_identities, generation, &anything, 0,
            VESK_RESULT_OK },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        EXPECT_EQ(refusal.restore(core, refusal.generation, refusal.bytes, refusal.length), refusal.expected);
        EXPECT_EQ(layer.deadKeys.size(), 42u);
    }
}

// The list holds at most 65,536 keys. A restore that would exceed this is refused and the layer
// lives on, but an addition made through nuz_add_dead marks the layer as failed.
TEST(NuzlockeDeadList, AMergePastTheLimitIsRefusedAndAHookAddingPastItFailsTheLayer)
{
    Handle handle = loadedHandle();
    NuzlockeLayer& layer = hangRunRulesLayer(handle.get());
    const std::vector<std::uint8_t> full = identities(1, 65536);
    ASSERT_EQ(
        vesk_core_nuzlocke_restore_dead_identities(handle.get(), layer.generation, full.data(), full.size()),
        VESK_RESULT_OK);
    // These ten are on the list already. The merged size counts, not the sum of both sizes, so a
    // full list still accepts them.
    const std::vector<std::uint8_t> again = identities(1, 10);
    EXPECT_EQ(vesk_core_nuzlocke_restore_dead_identities(
                  handle.get(), layer.generation, again.data(), again.size()),
        VESK_RESULT_OK);
    // Personality 70000 lies outside 1 to 65536, so this single identity would be key number
    // 65,537.
    const std::vector<std::uint8_t> more = identities(70000, 1);
    EXPECT_EQ(
        vesk_core_nuzlocke_restore_dead_identities(handle.get(), layer.generation, more.data(), more.size()),
        VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(layer.deadKeys.size(), 65536u);

    // The default record's trainer id sets it apart from the stored identities, so this is a new
    // key with no room left.
    EXPECT_FALSE(nuz_add_dead(layer, *keyOf(pokemonRecord({}))));
    EXPECT_EQ(layer.failed, 1);
}

TEST(NuzlockeDeadList, GrowsFromThirtyTwoByDoublingAndKeepsItsOrder)
{
    NuzlockeLayer layer;
    std::vector<std::size_t> capacities;
    for (std::uint32_t i = 0; i < 200; ++i) {
        // The personalities rise steadily, but their hashes do not, so keys arrive out of order
        // and have to be inserted in the middle of the list.
        const std::uint32_t personality = i * 7919U;
        IdentityKey key {};
        ASSERT_TRUE(identityKey(std::span<const std::uint8_t, 9>(identities(personality, 1).data(), 9), key));
        ASSERT_TRUE(nuz_add_dead(layer, key));
        // Adding a key twice reports success and must not store it twice. The final size of 200
        // depends on this.
        ASSERT_TRUE(nuz_add_dead(layer, key));
        // Notes a capacity only when it changes. Growth comes at the 33rd, 65th and 129th key, and
        // 200 keys then fit in 256.
        if (capacities.empty() || capacities.back() != layer.deadKeys.capacity()) {
            capacities.push_back(layer.deadKeys.capacity());
        }
    }
    EXPECT_EQ(capacities, (std::vector<std::size_t> { 32, 64, 128, 256 }));
    EXPECT_EQ(layer.deadKeys.size(), 200u);
    EXPECT_TRUE(std::ranges::is_sorted(layer.deadKeys));
}

// Unlike the dead list, which merges, this call replaces the earlier set. A refused call leaves
// the earlier set in place.
TEST(NuzlockePendingCatches, AreReplacedWholeOrNotAtAll)
{
    Handle handle = loadedHandle();
    NuzlockeLayer& layer = hangRunRulesLayer(handle.get());
    const std::vector<std::uint8_t> two = boxed({ { .personality = 1 }, { .personality = 2 } });
    ASSERT_EQ(vesk_core_nuzlocke_set_pending_catches(handle.get(), layer.generation, two.data(), two.size()),
        VESK_RESULT_OK);
    EXPECT_TRUE(nuz_pending(layer, *keyOf(pokemonRecord({ .personality = 2 }))));
    EXPECT_FALSE(nuz_pending(layer, *keyOf(pokemonRecord({ .personality = 3 }))));

    // Personality 3 is a valid record ahead of a keyless one, and the count must still be the 2
    // from the first call.
    const std::vector<std::uint8_t> keyless = boxed({ { .personality = 3 }, { .flags = 0 } });
    EXPECT_EQ(vesk_core_nuzlocke_set_pending_catches(
                  handle.get(), layer.generation, keyless.data(), keyless.size()),
        VESK_RESULT_INVALID_ARGUMENT);
    std::vector<std::uint8_t> tooMany(513 * boxedRecordSize);
    EXPECT_EQ(vesk_core_nuzlocke_set_pending_catches(
                  handle.get(), layer.generation, tooMany.data(), tooMany.size()),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(layer.pendingCount, 2u);

    // Null is accepted together with length 0 and empties the set.
    EXPECT_EQ(
        vesk_core_nuzlocke_set_pending_catches(handle.get(), layer.generation, nullptr, 0), VESK_RESULT_OK);
    EXPECT_EQ(layer.pendingCount, 0u);
}

} // namespace
} // namespace veskcore::testing
