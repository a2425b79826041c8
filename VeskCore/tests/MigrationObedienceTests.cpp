/*
 * Runs a cartridge's obedience check with a migration policy applied and compares the answer with
 * the one the game would give. A row describing the cartridge is registered before the handle is
 * loaded; the tests then write player, party and battle data into memory, apply a list of
 * personality and trainer pairs, and run the hooked site. The policy reads that memory when the
 * check runs, so a test can change it after applying. The status counters show what the policy
 * decided.
 */
#include "VeskCore/VeskMigrationObedience.h"
#include "VeskCore/patches/MigrationObedience.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"
#include "VeskCore/tests/cartridge/HookSites.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace veskcore::testing {
namespace {

namespace sites = veskcore::testcartridge;

constexpr unsigned obedienceSite = 5;
// These game addresses are used twice: the row passes them to the policy, and the fixture writes
// its data there. The areas must not overlap; the positions, for example, begin at 0x0203910C and
// end where the battle records start at 0x02039110.
constexpr std::uint32_t obedienceSaveBlock2 = 0x02039000;
constexpr std::uint32_t obedienceBattler = 0x02039100;
constexpr std::uint32_t obedienceIndices = 0x02039104;
constexpr std::uint32_t obediencePositions = 0x0203910C;
constexpr std::uint32_t obedienceBattleMons = 0x02039110;
constexpr std::uint32_t obedienceCount = 0x020391F0;
constexpr std::uint32_t obedienceParty = 0x02039200;
// Differs from both answers a grant can give, 0 and 100, so an untouched result can be told from a
// granted one.
constexpr std::uint32_t obedienceGameAnswer = 7; // r0 as the obedience check finds it

using Digest32 = std::array<std::uint8_t, 32>;
// The 0xFF ends the name within its eight bytes; the refusal test overwrites it to get a name
// without an end.
constexpr std::array<std::uint8_t, 8> playerName { 0xBB, 0xCC, 0xFF, 0, 0, 0, 0, 0 };
constexpr std::uint32_t playerTrainerId = 0x0BADF00D;

// Both have the same species, so only personality and trainer tell them apart. The native one
// carries the player's own trainer id, the migrated one a foreign id.
const PokemonSpec migrated { .personality = 0x11110003, .trainer = 0x22220001, .species = 25 };
const PokemonSpec native { .personality = 0x33330005, .trainer = playerTrainerId, .species = 25 };

// Builds the eight bytes of one list entry: personality first, then trainer, in the host's byte
// order. On a little-endian host `migrated` becomes 03 00 11 11 01 00 22 22.
std::array<std::uint8_t, 8> entryOf(const PokemonSpec& spec)
{
    std::array<std::uint8_t, 8> entry {};
    std::memcpy(&entry[0], &spec.personality, 4);
    std::memcpy(&entry[4], &spec.trainer, 4);
    return entry;
}

std::vector<std::uint8_t> obedienceCartridge(std::uint8_t resultMode = 0)
{
    std::vector<std::uint8_t> rom = cartridgeVariant(0x7FEC0);
    MigrationRow row;
    // The hash covers the whole image, so the bytes must not change between here and the return,
    // or the row would no longer describe the cartridge.
    row.romSHA1 = platform::sha1(rom);
    row.checkAddress = sites::policySite(obedienceSite);
    row.checkLength = 4;
    // The row holds cartridge addresses, while the vector starts at offset 0, hence the
    // subtraction of romBase. The four bytes hashed must match checkLength.
    row.checkDigest = platform::sha1(std::span(rom).subspan(row.checkAddress - romBase, 4));
    row.hook = sites::policySite(obedienceSite);
    // Joins two bytes into a halfword, low byte first: 0x34 followed by 0x12 would give 0x1234.
    // Retiring the policy has to put this value back.
    row.originalInstruction
        = static_cast<std::uint16_t>(rom[row.hook - romBase] | rom[row.hook - romBase + 1] << 8);
    row.saveBlock2Pointer = 0x030002A0;
    row.saveBlock2 = obedienceSaveBlock2;
    row.playerParty = obedienceParty;
    row.partyCount = obedienceCount;
    row.attackingBattler = obedienceBattler;
    row.partyIndices = obedienceIndices;
    row.positions = obediencePositions;
    row.battleMons = obedienceBattleMons;
    row.encrypted = 1;
    // Selects the answer for a grant: mode 0 gives 0 and mode 1 gives 100.
    row.resultMode = resultMode;
    addMigrationRow(row);
    return rom;
}

// Writes exactly sizeof(Value) bytes, so callers with a plain number name the type: a bare 2 would
// be an int and overwrite the bytes after a one-byte field. A failed assertion leaves this helper
// only, not the calling test.
template <typename Value> void putObedience(VeskCore* handle, std::uint32_t address, Value value)
{
    ASSERT_EQ(vesk_core_write_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
}

// The arguments of one apply call. Tests fill scope, revision and entries by position, so those
// three must stay first and in this order; the remaining defaults match the player that load()
// writes.
struct Applied {
    Digest32 scope;
    std::uint64_t revision = 1;
    std::vector<std::uint8_t> entries;
    std::array<std::uint8_t, 8> name = playerName;
    std::uint8_t gender = 0;
    std::uint32_t trainerId = playerTrainerId;
};

VeskResult applyObedience(VeskCore* handle, const Applied& applied, std::uint64_t generation)
{
    Digest32 provenance {};
    provenance.fill(0x50);
    // The trainer id travels as four raw bytes, like the ids inside the entries.
    return vesk_core_apply_migration_obedience(handle, generation, applied.scope.data(), applied.scope.size(),
        provenance.data(), provenance.size(), applied.revision, applied.name.data(), applied.name.size(),
        applied.gender, reinterpret_cast<const std::uint8_t*>(&applied.trainerId), 4, applied.entries.data(),
        applied.entries.size());
}

VeskMigrationObedienceStatus obedienceStatus(VeskCore* handle)
{
    VeskMigrationObedienceStatus status {};
    EXPECT_EQ(vesk_core_migration_obedience_status(handle, &status), VESK_RESULT_OK);
    return status;
}

Digest32 scopeOf(std::uint8_t fill)
{
    Digest32 scope {};
    scope.fill(fill);
    return scope;
}

// The player (name, gender 0, trainer id) in battle with party slot `slot` attacking as battler 0.
class MigrationObedienceBattle : public ::testing::Test {
public:
    void SetUp() override { load(0); }
    // Replaces the handle, and with it the applied policy, the counters and the game memory, so a
    // test can start afresh midway.
    void load(std::uint8_t resultMode)
    {
        handle = loadedHandle(obedienceCartridge(resultMode));
        VeskCore* core = handle.get();
        // The pointer leads 8 bytes past the address named in the row, and the player is written
        // only there. A policy that ignored the pointer would not find the player's name.
        putObedience<std::uint32_t>(core, 0x030002A0, obedienceSaveBlock2 + 8);
        // The name fills bytes 0 to 7 and the trainer id bytes 10 to 13; the two bytes between
        // stay 0.
        std::array<std::uint8_t, 14> player {};
        std::copy(playerName.begin(), playerName.end(), player.begin());
        std::memcpy(&player[10], &playerTrainerId, 4);
        putObedience(core, obedienceSaveBlock2 + 8, player);
        putObedience<std::uint8_t>(core, obedienceCount, 2);
        putParty(0, migrated);
        putParty(1, native);
        // One byte per battler, lowest first: battler 0 gets position 0 and battler 1 position 1.
        // Writing 1 into the first byte later moves the attacker to the opponent's side.
        putObedience<std::uint32_t>(core, obediencePositions, 0x0100);
        attackWith(0);
    }
    void putParty(std::uint32_t slot, const PokemonSpec& spec)
    {
        const PokemonRecord record = pokemonRecord(spec);
        ASSERT_EQ(
            vesk_core_write_memory(handle.get(), obedienceParty + 100 * slot, record.data(), record.size()),
            VESK_RESULT_OK);
    }
    // Makes battler 0 attack from the given party slot and writes the personality and trainer of
    // its battle record. `inBattle` lets that record disagree with the party slot, which the
    // policy must notice.
    void attackWith(std::uint16_t slot, const std::optional<PokemonSpec>& inBattle = std::nullopt)
    {
        const PokemonSpec& spec = inBattle ? *inBattle : (slot == 0 ? migrated : native);
        putObedience<std::uint8_t>(handle.get(), obedienceBattler, 0);
        putObedience<std::uint16_t>(handle.get(), obedienceIndices, slot);
        putObedience<std::uint32_t>(handle.get(), obedienceBattleMons + 72, spec.personality);
        putObedience<std::uint32_t>(handle.get(), obedienceBattleMons + 84, spec.trainer);
    }
    VeskResult apply(Applied applied)
    {
        // Reads the generation at the time of the call, since load() may have replaced the handle.
        return applyObedience(handle.get(), applied, handle->packet.generation);
    }
    std::uint32_t check() { return sites::runPolicySite(handle.get(), obedienceSite, obedienceGameAnswer); }

    Handle handle;
};

struct GrantCase {
    const char* name;
    // Runs after the policy was applied, so it alters what the check finds and not what was
    // accepted.
    std::function<void(MigrationObedienceBattle&)> change;
    std::uint32_t answer;
};

TEST_F(MigrationObedienceBattle, OnlyAListedMigratedPokemonIsGrantedObedience)
{
    const auto listed = entryOf(migrated);
    const GrantCase cases[] {
        { "the listed Pokémon", [](auto&) {}, 0 },
        { "an unlisted one of the same species", [](auto& t) { t.attackWith(1); }, obedienceGameAnswer },
        { "a twin in the party", [](auto& t) { t.putParty(1, migrated); }, obedienceGameAnswer },
        { "a battler that is not the party's", [](auto& t) { t.attackWith(0, native); },
            obedienceGameAnswer },
        { "the opponent's battler",
            [](auto& t) { putObedience<std::uint8_t>(t.handle.get(), obediencePositions, 1); },
            obedienceGameAnswer },
        { "a slot past the party",
            [](auto& t) { putObedience<std::uint8_t>(t.handle.get(), obedienceCount, 0); },
            obedienceGameAnswer },
        { "an egg",
            [](auto& t) {
                // Personality and trainer stay as listed, so the entry still matches and the
                // refusal has to come from the rest of the record.
                t.putParty(
                    0, { .personality = migrated.personality, .trainer = migrated.trainer, .flags = 0x06 });
            },
            obedienceGameAnswer },
    };
    for (const GrantCase& grant : cases) {
        SCOPED_TRACE(grant.name);
        // Each case changes game memory, and the counters below expect exactly one check, so every
        // case needs a fresh load on top of the one the framework makes.
        SetUp();
        ASSERT_EQ(apply({ scopeOf(1), 1, { listed.begin(), listed.end() } }), VESK_RESULT_OK);
        grant.change(*this);
        EXPECT_EQ(check(), grant.answer);
        const VeskMigrationObedienceStatus status = obedienceStatus(handle.get());
        EXPECT_EQ(status.checks, 1u);
        EXPECT_EQ(status.grants, grant.answer == 0 ? 1u : 0u);
        // A check that grants nothing still counts and leaves the policy active; a save of another
        // character, tested below, switches it off.
        EXPECT_EQ(status.active, 1);
    }
}

TEST_F(MigrationObedienceBattle, TheOtherResultModeAnswersAHundred)
{
    load(1);
    const auto listed = entryOf(migrated);
    ASSERT_EQ(apply({ scopeOf(1), 1, { listed.begin(), listed.end() } }), VESK_RESULT_OK);
    EXPECT_EQ(check(), 100u);
}

TEST_F(MigrationObedienceBattle, AnotherCharactersSaveTurnsThePolicyOff)
{
    const auto listed = entryOf(migrated);
    Applied other { scopeOf(1), 1, { listed.begin(), listed.end() } };
    other.trainerId = 0x12345678;
    // Applying succeeds although the id does not match the player in memory; the mismatch takes
    // effect when the check runs.
    ASSERT_EQ(apply(other), VESK_RESULT_OK);
    EXPECT_EQ(check(), obedienceGameAnswer);
    EXPECT_EQ(obedienceStatus(handle.get()).active, 0);
    EXPECT_EQ(check(), obedienceGameAnswer) << "it stays off";
}

TEST_F(MigrationObedienceBattle, RevisionsReplaceWithinAScopeAndRetireRestoresTheGame)
{
    const auto listed = entryOf(migrated);
    const std::vector<std::uint8_t> entries(listed.begin(), listed.end());
    ASSERT_EQ(apply({ scopeOf(1), 7, entries }), VESK_RESULT_OK);
    EXPECT_EQ(apply({ scopeOf(1), 5, entries }), VESK_RESULT_INVALID_STATE) << "an older revision";
    EXPECT_EQ(apply({ scopeOf(2), 9, entries }), VESK_RESULT_INVALID_STATE) << "another scope";
    // An equal revision is enough to replace the list, here with an empty one. The policy remains
    // applied but has nothing to grant.
    ASSERT_EQ(apply({ scopeOf(1), 7, {} }), VESK_RESULT_OK) << "the same revision again";
    EXPECT_EQ(obedienceStatus(handle.get()).entry_count, 0u);
    EXPECT_EQ(check(), obedienceGameAnswer);

    const std::uint64_t generation = handle->packet.generation;
    const Digest32 scope = scopeOf(1);
    // Retiring needs the exact revision and scope that are applied: 6 fails against 7, as does the
    // other scope. A scope of 31 bytes is a malformed argument, hence the different result.
    EXPECT_EQ(vesk_core_retire_migration_obedience(handle.get(), generation, 6, scope.data(), 32),
        VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_retire_migration_obedience(handle.get(), generation, 7, scopeOf(2).data(), 32),
        VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_retire_migration_obedience(handle.get(), generation, 7, scope.data(), 31),
        VESK_RESULT_INVALID_ARGUMENT);
    ASSERT_EQ(
        vesk_core_retire_migration_obedience(handle.get(), generation, 7, scope.data(), 32), VESK_RESULT_OK);
    // Revision 0 stands for no policy, which fits with apply refusing it as an argument.
    EXPECT_EQ(obedienceStatus(handle.get()).revision, 0u);
    EXPECT_FALSE(isHooked(handle->core, sites::policySite(obedienceSite)));
    EXPECT_EQ(static_cast<std::uint16_t>(
                  handle->core->rawRead16(handle->core, sites::policySite(obedienceSite), -1)),
        0x0000)
        << "the game's own instruction is back";
    EXPECT_EQ(vesk_core_retire_migration_obedience(handle.get(), generation, 7, scope.data(), 32),
        VESK_RESULT_INVALID_STATE);
}

struct ObedienceRefusal {
    const char* name;
    std::function<void(Applied&)> change;
    // Added to the handle's current generation; any value but 0 makes the call name a generation
    // that is not loaded.
    std::uint64_t generationShift;
    VeskResult result;
};

TEST_F(MigrationObedienceBattle, BadArgumentsAreRefused)
{
    const ObedienceRefusal cases[] {
        { "a zero scope", [](Applied& a) { a.scope = {}; }, 0, VESK_RESULT_INVALID_ARGUMENT },
        { "revision 0", [](Applied& a) { a.revision = 0; }, 0, VESK_RESULT_INVALID_ARGUMENT },
        { "a name without its end", [](Applied& a) { a.name.fill(0xBB); }, 0, VESK_RESULT_INVALID_ARGUMENT },
        { "gender 2", [](Applied& a) { a.gender = 2; }, 0, VESK_RESULT_INVALID_ARGUMENT },
        { "a broken entry list", [](Applied& a) { a.entries.resize(12); }, 0, VESK_RESULT_INVALID_ARGUMENT },
        { "two equal entries", [](Applied& a) { a.entries.resize(16, 0x42); }, 0,
            VESK_RESULT_INVALID_ARGUMENT },
        { "757 entries",
            [](Applied& a) {
                a.entries.clear();
                // The index is spread over two bytes because 757 values do not fit in one: with
                // the low byte alone, entry 256 would equal entry 0 and the list would be refused
                // as a duplicate, not for its length.
                for (std::uint32_t i = 0; i < 757; ++i) {
                    a.entries.insert(a.entries.end(),
                        { static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 0, 0, 0, 0,
                            0 });
                }
            },
            0, VESK_RESULT_INVALID_ARGUMENT },
        { "a stale generation", [](Applied&) {}, 1, VESK_RESULT_INVALID_STATE },
    };
    for (const ObedienceRefusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        Applied applied { scopeOf(1), 1, {} };
        refusal.change(applied);
        EXPECT_EQ(applyObedience(handle.get(), applied, handle->packet.generation + refusal.generationShift),
            refusal.result);
        // A refused call must leave nothing behind, which also lets all cases share one handle.
        EXPECT_EQ(handle->policies.migrationObedience, nullptr);
    }
    // The longest list accepted, one entry fewer than the refused one, so the two together fix the
    // limit.
    Applied most { scopeOf(1), 1, {} };
    for (std::uint32_t i = 0; i < 756; ++i) {
        most.entries.insert(most.entries.end(),
            { static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 0, 0, 0, 0, 0, 0 });
    }
    EXPECT_EQ(apply(most), VESK_RESULT_OK) << "756 entries";
    Handle plain = loadedHandle();
    EXPECT_EQ(applyObedience(plain.get(), { scopeOf(1), 1, {} }, plain->packet.generation),
        VESK_RESULT_INVALID_ARGUMENT)
        << "a cartridge without a row";
}

} // namespace
} // namespace veskcore::testing
