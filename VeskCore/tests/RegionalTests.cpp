/*
 * Exercises the regional policy through the C API against a test cartridge, checking both what the
 * running game reads or stores and what the policy reports. regionalHandle builds a game whose RAM
 * holds a player identity, a two-Pokémon party and a battle; applyRegional then binds the policy
 * to that identity, and helpers such as ownTrainerByte place inputs, run one frame and read back
 * what the cartridge kept. The policy works through the CPU's load8 and store16 pointers, so tests
 * compare these with the emulator's own functions. Status goes from 0 (nothing applied) to 1
 * (active), then to 2 (retired) or 3 (failed), and a reset brings it back to 0.
 */
#include "VeskCore/VeskRegional.h"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/policies/BusHook.hpp"
#include "VeskCore/policies/Regional.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/PolicyTestSupport.hpp"
#include "VeskCore/tests/cartridge/PolicySites.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace veskcore::testing {
namespace {

namespace sites = veskcore::testcartridge;

// Five characters followed by 0xFF up to the full 8 bytes. The policy takes the whole field and
// refuses one without a terminator, so the padding is part of a valid name.
constexpr std::array<std::uint8_t, 8> regionalName { 0xC8, 0xBF, 0xC6, 0xC6, 0xC9, 0xFF, 0xFF, 0xFF };
constexpr std::uint8_t regionalGender = 0;
constexpr std::uint32_t regionalTrainer = 0x12213039;
constexpr std::uint32_t regionalSaveBlock1 = 0x02025000;
// Comes to 0x02024590. The policy checks where the game's save block pointer leads: a pointer to
// 0x02024588 + 128 is refused further down, so this offset cannot be picked freely.
constexpr std::uint32_t regionalSaveBlock2 = 0x02024588 + 8;
constexpr std::uint32_t regionalParty = 0x02024284;
constexpr std::uint32_t regionalBattleMons = 0x02023BE4;
// The fill value must not be zero, because a scope or a provenance of 32 zero bytes is refused as
// an invalid argument.
constexpr std::array<std::uint8_t, 32> scopeA = [] {
    std::array<std::uint8_t, 32> bytes {};
    bytes.fill(0xA5);
    return bytes;
}();
constexpr std::array<std::uint8_t, 32> provenance = [] {
    std::array<std::uint8_t, 32> bytes {};
    bytes.fill(0x5C);
    return bytes;
}();

struct MonSpec {
    std::uint32_t personality = 0x00000012; // miscellaneous substructure first
    std::uint32_t trainer = regionalTrainer;
    std::uint8_t language = 2;
    std::uint8_t flags = 0x02;
    std::uint8_t metLocation = 0x58;
    std::uint16_t origin = 0x2A51;
    // Bit 31 is set and bit 30 is clear on purpose. Bit 30 marks an egg, which has no key; bit 31
    // is allowed but must be dropped from the key, so 0x8ACE1357 has to come out as 0x0ACE1357.
    std::uint32_t ivs = 0x8ACE1357;
};

// Tells which of the four 12-byte substructures holds the miscellaneous data, indexed by
// personality modulo 24. Personality 0x12 is 18 and entry 18 is 0, so its data begins at byte 0;
// personality 0 has entry 3, so its data begins at byte 36.
constexpr std::array<std::uint8_t, 24> testMiscPosition { 3, 2, 3, 2, 1, 1, 3, 2, 3, 2, 1, 1, 3, 2, 3, 2, 1,
    1, 0, 0, 0, 0, 0, 0 };

// Builds an encrypted 80-byte record: the header stays readable, the 48 data bytes are filled in,
// summed, and only then encrypted. The order matters, since the checksum covers the plain data.
// The memcpy calls store integers in host order, so the layout relies on a little-endian host,
// like the console's CPU.
std::array<std::uint8_t, 80> monRecord(const MonSpec& spec, bool breakChecksum = false)
{
    std::array<std::uint8_t, 80> record {};
    std::memcpy(record.data(), &spec.personality, 4);
    std::memcpy(record.data() + 4, &spec.trainer, 4);
    record[18] = spec.language;
    record[19] = spec.flags;
    for (std::size_t i = 0; i < 7; ++i) {
        record[20 + i] = static_cast<std::uint8_t>(0xBB + i);
    }
    std::array<std::uint8_t, 48> data {};
    const std::size_t misc = 12u * testMiscPosition[spec.personality % 24];
    data[misc + 1] = spec.metLocation;
    std::memcpy(data.data() + misc + 2, &spec.origin, 2);
    std::memcpy(data.data() + misc + 4, &spec.ivs, 4);
    // The index wraps around: with the miscellaneous data at byte 36, the next substructure is (36
    // + 12) % 48 = 0. A nonzero byte there makes the checksum depend on data outside the
    // miscellaneous part.
    data[(misc + 12) % 48] = 25; // a species in another substructure
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < 48; i += 2) {
        sum = static_cast<std::uint16_t>(sum + (data[i] | data[i + 1] << 8));
    }
    // The bool adds 0 or 1, so a broken record has a checksum that is off by exactly one while its
    // other bytes stay valid.
    sum = static_cast<std::uint16_t>(sum + breakChecksum);
    std::memcpy(record.data() + 28, &sum, 2);
    for (std::size_t word = 0; word < 12; ++word) {
        std::uint32_t value = 0;
        std::memcpy(&value, data.data() + 4 * word, 4);
        // The same key is applied to all twelve words. For the default record it is 0x00000012 ^
        // 0x12213039 = 0x1221302B.
        value ^= spec.personality ^ spec.trainer;
        std::memcpy(record.data() + 32 + 4 * word, &value, 4);
    }
    return record;
}

NativeKey regionalKeyOf(const MonSpec& spec)
{
    const std::optional<NativeKey> key = regional_mon_key(monRecord(spec));
    EXPECT_TRUE(key.has_value());
    // EXPECT_TRUE does not leave the function, so a missing key falls back to zeros here instead
    // of reading an empty optional.
    return key.value_or(NativeKey {});
}

TEST(RegionalMonKey, TheKeyIsMadeOfTheRecordsIdentityAndItsMiscellaneousData)
{
    // Modulo 24 these are 18, 0, 1, 4 and 11, which put the miscellaneous data in substructures 0,
    // 3, 2, 1 and 1. Each of the four positions is therefore read at least once.
    for (const std::uint32_t personality :
        { 0x00000012u, 0x00000000u, 0x00000001u, 0x00000004u, 0x0000000Bu }) {
        SCOPED_TRACE(personality);
        MonSpec spec;
        spec.personality = personality;
        const NativeKey key = regionalKeyOf(spec);
        // The layout the key must have: personality in bytes 0 to 3, trainer in 4 to 7, the
        // trainer's name in 8 to 14, language in 15, masked IVs in 16 to 19, origin in 20 and 21,
        // met location in 22. Byte 23 stays zero.
        NativeKey expected {};
        std::memcpy(expected.data(), &personality, 4);
        std::memcpy(expected.data() + 4, &spec.trainer, 4);
        for (std::size_t i = 0; i < 7; ++i) {
            expected[8 + i] = static_cast<std::uint8_t>(0xBB + i);
        }
        expected[15] = 2;
        const std::uint32_t ivs = 0x0ACE1357; // bits 30 and 31 cleared
        std::memcpy(expected.data() + 16, &ivs, 4);
        expected[20] = 0x51;
        expected[21] = 0x2A;
        expected[22] = 0x58;
        EXPECT_EQ(key, expected);
    }
}

TEST(RegionalMonKey, EggsBadEggsAndBrokenRecordsHaveNoKey)
{
    struct Case {
        const char* name;
        MonSpec spec;
        bool breakChecksum;
    };
    // Each case departs from a valid record in one field only, as the designated initializers
    // leave the other defaults in place. Of the flags, bit 1 has to be set while bits 0 and 2 have
    // to be clear: 0x00, 0x03 and 0x06 each break one of these, and 0x0A, which only adds bit 3,
    // passes.
    const Case cases[] = {
        { "no species", { .flags = 0x00 }, false },
        { "a bad egg", { .flags = 0x03 }, false },
        { "an egg flagged", { .flags = 0x06 }, false },
        { "the egg bit in the IVs", { .ivs = 0x40000001 }, false },
        { "a wrong checksum", {}, true },
    };
    for (const Case& test : cases) {
        EXPECT_FALSE(regional_mon_key(monRecord(test.spec, test.breakChecksum)).has_value()) << test.name;
    }
    EXPECT_TRUE(regional_mon_key(monRecord({ .flags = 0x0A })).has_value())
        << "higher flag bits do not matter";
}

// Packs keys into the 48-byte records the policy takes: a nonzero identifier from byte 0, a
// nonzero value from byte 16 and the 24-byte key from byte 24. Identifiers count up from 1 because
// the policy refuses both a zero and a repeated one.
std::vector<std::uint8_t> instanceRecords(std::initializer_list<NativeKey> keys)
{
    std::vector<std::uint8_t> bytes;
    std::uint8_t identifier = 1;
    for (const NativeKey& key : keys) {
        std::array<std::uint8_t, 48> record {};
        record[0] = identifier++;
        record[16] = 7;
        std::copy(key.begin(), key.end(), record.begin() + 24);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

void putPartyMon(VeskCore* handle, std::uint8_t slot, const MonSpec& spec)
{
    // Party entries lie 100 bytes apart, but only the first 80 bytes are supplied here, so the
    // last 20 bytes of the entry are not set by this helper. Slot 1 starts at 0x020242E8.
    putGame(handle, regionalParty + 100u * slot, monRecord(spec));
}

// Battler 0 in battle as a copy of party Pokémon `slot`.
void putAttacker(VeskCore* handle, std::uint8_t slot, const MonSpec& spec)
{
    // The battle record holds the same identity at other offsets: the name at 60, the personality
    // at 72 and the trainer at 84. The policy compares these with the party record, so all three
    // are copied from one source. The two values written last are the attacking battler, 0, and
    // its party index.
    const std::array<std::uint8_t, 80> record = monRecord(spec);
    std::array<std::uint8_t, 88> battle {};
    std::copy_n(record.begin() + 20, 7, battle.begin() + 60);
    std::copy_n(record.begin(), 4, battle.begin() + 72);
    std::copy_n(record.begin() + 4, 4, battle.begin() + 84);
    putGame(handle, regionalBattleMons, battle);
    putGame<std::uint8_t>(handle, 0x02023D6B, 0);
    putGame<std::uint16_t>(handle, 0x02023BCE, slot);
}

const MonSpec importedMon { .personality = 0x00000012 };
const MonSpec nativeMon { .personality = 0x00000013 };

// The test cartridge known by its regional row, its game carrying the identity, in a battle where party
// Pokémon 0 (imported) attacks beside party Pokémon 1 (native).
Handle regionalHandle(const std::vector<std::uint8_t>& rom = cartridgeImage())
{
    // The static initializer registers the row on the first call only, however many handles the
    // tests create. It describes the unmodified image; a test that passes a changed one must
    // register its own row, unless it wants the game to be unknown.
    static const bool registered = [] {
        addRegionalRow(sites::regionalRowOf(cartridgeImage()));
        return true;
    }();
    (void)registered;
    Handle handle = loadedHandle(rom);
    VeskCore* core = handle.get();
    runFrames(core, 1);
    putGame<std::uint32_t>(core, 0x0300500C, regionalSaveBlock2);
    putGame(core, regionalSaveBlock2, regionalName);
    putGame<std::uint8_t>(core, regionalSaveBlock2 + 8, regionalGender);
    putGame<std::uint32_t>(core, regionalSaveBlock2 + 10, regionalTrainer);
    putGame<std::uint32_t>(core, 0x03005008, regionalSaveBlock1);
    // The party count. The policy goes by it: with a count of 2, party index 2 is already past the
    // end and makes the policy fail.
    putGame<std::uint8_t>(core, 0x02024029, 2);
    putPartyMon(core, 0, importedMon);
    putPartyMon(core, 1, nativeMon);
    putAttacker(core, 0, importedMon);
    return handle;
}

VeskResult applyRegional(VeskCore* handle, const std::vector<std::uint8_t>& instances,
    std::uint64_t revision = 1, std::uint8_t rival = 0, const std::array<std::uint8_t, 32>& scope = scopeA)
{
    // The API takes the trainer ID as four bytes, so the number is copied out in memory order. The
    // identity sent here is the one regionalHandle wrote into the game; a game that holds another
    // one is refused.
    std::array<std::uint8_t, 4> trainer {};
    std::memcpy(trainer.data(), &regionalTrainer, 4);
    return vesk_core_apply_regional_policy(handle, handle->packet.generation, scope.data(), 32,
        provenance.data(), 32, revision, regionalName.data(), 8, regionalGender, trainer.data(), 4,
        instances.data(), instances.size(), rival);
}

VeskRegionalPolicyStatus regionalStatus(VeskCore* handle)
{
    VeskRegionalPolicyStatus status {};
    EXPECT_EQ(vesk_core_regional_policy_status(handle, &status), VESK_RESULT_OK);
    return status;
}

// The byte the battle's own-trainer test loads for trainer ID r0 in the frame that runs now.
std::uint32_t ownTrainerByte(VeskCore* handle, std::uint32_t r0 = regionalTrainer,
    std::uint32_t r3 = regionalSaveBlock2, std::uint32_t r5 = regionalBattleMons + 60)
{
    // The cartridge loads these into registers before its test: r0 is the trainer ID being
    // examined, r3 the block whose byte 10 is loaded, and r5 the name inside the battle record.
    // Changing one argument therefore makes one part of the picture inconsistent.
    putGame<std::uint32_t>(handle, sites::ownTrainerR0, r0);
    putGame<std::uint32_t>(handle, sites::ownTrainerR3, r3);
    putGame<std::uint32_t>(handle, sites::ownTrainerR5, r5);
    putGame<std::uint32_t>(handle, sites::policyRequests, sites::requestOwnTrainerTest);
    // The frame's result is ignored because this helper also serves tests in which the policy
    // fails during the frame; callers judge by the loaded value and the status.
    vesk_core_run_frame(handle);
    return gameValue<std::uint32_t>(handle, sites::ownTrainerLoaded);
}

// This is 0x39. For an imported attacker the policy flips the lowest bit, so the game loads 0x38
// and takes the Pokémon for another trainer's.
constexpr std::uint32_t trainerLowByte = regionalTrainer & 0xFF;

TEST(RegionalPolicy, ImportedPokemonOfThePlayerLookLikeAnotherTrainersInTheObedienceTest)
{
    struct Case {
        const char* name;
        std::vector<std::uint8_t> instances;
        std::uint32_t r0;
        std::uint32_t expected;
        std::uint64_t checks;
    };
    // Only the first case changes the loaded byte and counts a check. In the last one r0 is one
    // above the player's ID, so the game will see a foreign trainer anyway and the policy leaves
    // the load alone.
    const Case cases[] = {
        { "the attacker is imported", instanceRecords({ regionalKeyOf(importedMon) }), regionalTrainer,
            trainerLowByte ^ 1, 1 },
        { "the attacker is native", instanceRecords({ regionalKeyOf(nativeMon) }), regionalTrainer,
            trainerLowByte, 0 },
        { "no imported records", {}, regionalTrainer, trainerLowByte, 0 },
        { "already another trainer's", instanceRecords({ regionalKeyOf(importedMon) }), regionalTrainer + 1,
            trainerLowByte, 0 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = regionalHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(applyRegional(core, test.instances), VESK_RESULT_OK);
        EXPECT_EQ(ownTrainerByte(core, test.r0), test.expected);
        EXPECT_EQ(regionalStatus(core).obedience_checks, test.checks);
        EXPECT_EQ(regionalStatus(core).state, 1u);
        // The altered byte exists only as the result of the load; the save block itself has to
        // keep 0x39, or the changed ID could end up in a save.
        EXPECT_EQ(gameValue<std::uint8_t>(core, regionalSaveBlock2 + 10), trainerLowByte)
            << "memory is untouched";
    }
}

TEST(RegionalPolicy, AnInconsistentBattleFailsThePolicyAndLetsTheGameReadItsOwnByte)
{
    struct Case {
        const char* name;
        void (*change)(VeskCore* handle);
        std::uint32_t r3;
        std::uint32_t r5;
    };
    // Each case upsets one thing the policy relies on to find the attacker. With the imported
    // Pokémon in both slots its key is ambiguous, and battler 4 lies outside the four battlers
    // numbered 0 to 3.
    const Case cases[] = {
        { "the same Pokémon twice in the party", [](VeskCore* h) { putPartyMon(h, 1, importedMon); },
            regionalSaveBlock2, regionalBattleMons + 60 },
        { "the battle record of another Pokémon",
            [](VeskCore* h) { putGame<std::uint32_t>(h, regionalBattleMons + 72, 0x99); }, regionalSaveBlock2,
            regionalBattleMons + 60 },
        { "another original trainer name in battle",
            [](VeskCore* h) { putGame<std::uint8_t>(h, regionalBattleMons + 63, 0x01); }, regionalSaveBlock2,
            regionalBattleMons + 60 },
        { "r5 not at the battle record's name", [](VeskCore*) {}, regionalSaveBlock2,
            regionalBattleMons + 64 },
        { "the game lost the identity",
            [](VeskCore* h) { putGame<std::uint8_t>(h, regionalSaveBlock2 + 8, 1); }, regionalSaveBlock2,
            regionalBattleMons + 60 },
        { "party index past the party", [](VeskCore* h) { putGame<std::uint16_t>(h, 0x02023BCE, 2); },
            regionalSaveBlock2, regionalBattleMons + 60 },
        { "attacking battler 4", [](VeskCore* h) { putGame<std::uint8_t>(h, 0x02023D6B, 4); },
            regionalSaveBlock2, regionalBattleMons + 60 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = regionalHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(applyRegional(core, instanceRecords({ regionalKeyOf(importedMon) })), VESK_RESULT_OK);
        // The change comes after a successful apply, so the fault is met during the load itself.
        // Made earlier, a lost identity would already be refused by the apply call.
        test.change(core);
        // Even while failing, the policy must give the load its ordinary result, the byte at r3 +
        // 10. It then gives up the bus pointers, and later frames are refused.
        EXPECT_EQ(ownTrainerByte(core, regionalTrainer, test.r3, test.r5),
            gameValue<std::uint8_t>(core, test.r3 + 10));
        EXPECT_EQ(regionalStatus(core).state, 3u);
        EXPECT_EQ(cpuOf(*core).memory.load8, GBALoad8);
        EXPECT_TRUE(busSlotEmpty(*core, regionalSlot));
        EXPECT_EQ(vesk_core_run_frame(core), VESK_RESULT_INVALID_STATE);
    }
}

// The rival script's comparison result stored in the frame that runs now.
std::uint16_t rivalResult(
    VeskCore* handle, std::uint32_t script, std::uint16_t compared, std::uint16_t choice)
{
    putGame<std::uint32_t>(handle, 0x03000EB8, script);
    putGame<std::uint16_t>(handle, 0x020370C0, compared);
    putGame<std::uint16_t>(handle, regionalSaveBlock1 + 0x1062, choice);
    // The value the game itself would store. Since it is neither 0 nor 1, reading 0x77 back shows
    // that the policy left the store alone.
    putGame<std::uint16_t>(handle, sites::scriptResultValue, 0x77);
    putGame<std::uint32_t>(handle, sites::policyRequests, sites::requestScriptResult);
    vesk_core_run_frame(handle);
    return gameValue<std::uint16_t>(handle, 0x020370D0);
}

TEST(RegionalPolicy, TheRivalFollowsTheStarterThePlayerChose)
{
    struct Case {
        const char* name;
        std::uint32_t script;
        std::uint16_t compared;
        std::uint16_t choice;
        std::uint16_t expected;
        std::uint32_t state;
    };
    // Choices 0, 1 and 2 stand for species 152, 158 and 155, so the last two are not in numeric
    // order. The stored result is 1 if the script's species is the chosen one and 0 otherwise. An
    // unrelated script is left alone, but a known script with the wrong species, or a choice of 3,
    // fails the policy.
    const Case cases[] = {
        { "choice 0 (152), the script of 152", 0x08909D05, 152, 0, 1, 1 },
        { "choice 1 (158), the script of 152", 0x08909D05, 152, 1, 0, 1 },
        { "choice 1 (158), the script of 158", 0x08909D39, 158, 1, 1, 1 },
        { "choice 2 (155), the script of 155", 0x08909D1F, 155, 2, 1, 1 },
        { "choice 2 (155), the script of 158", 0x08909D39, 158, 2, 0, 1 },
        { "another script", 0x08909D07, 152, 0, 0x77, 1 },
        { "the script compares another species", 0x08909D05, 155, 0, 0x77, 3 },
        { "no starter chosen", 0x08909D05, 152, 3, 0x77, 3 },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = regionalHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(applyRegional(core, {}, 1, 1), VESK_RESULT_OK);
        EXPECT_EQ(rivalResult(core, test.script, test.compared, test.choice), test.expected);
        EXPECT_EQ(regionalStatus(core).state, test.state);
        // A check is counted only where the policy answered. The && binds tighter than the
        // conditional, so both conditions have to hold for 1.
        EXPECT_EQ(regionalStatus(core).rival_checks, test.state == 1 && test.expected != 0x77 ? 1u : 0u);
    }
    Handle unbound = regionalHandle();
    ASSERT_EQ(applyRegional(unbound.get(), {}), VESK_RESULT_OK);
    EXPECT_EQ(rivalResult(unbound.get(), 0x08909D05, 152, 0), 0x77)
        << "without the binding every store is the game's";
}

TEST(RegionalPolicy, ApplyingRefusesMalformedRequests)
{
    // One handle serves the whole table, because a refused request must leave nothing behind; the
    // state and the load pointer are checked again after each case.
    Handle handle = regionalHandle();
    VeskCore* core = handle.get();
    const std::uint64_t generation = core->packet.generation;
    std::array<std::uint8_t, 4> trainer {};
    std::memcpy(trainer.data(), &regionalTrainer, 4);
    const std::array<std::uint8_t, 32> zero {};
    const std::array<std::uint8_t, 8> unterminated { 1, 2, 3, 4, 5, 6, 7, 8 };
    const NativeKey key = regionalKeyOf(importedMon);
    std::vector<std::uint8_t> zeroIdentifier = instanceRecords({ key });
    zeroIdentifier[0] = 0;
    std::vector<std::uint8_t> zeroValue = instanceRecords({ key });
    zeroValue[16] = 0;
    std::vector<std::uint8_t> lastKeyByte = instanceRecords({ key });
    lastKeyByte[47] = 1;
    std::vector<std::uint8_t> eggIvs = instanceRecords({ key });
    // Byte 19 of the key is the top byte of its IVs, so 0x40 there sets bit 30, which no key made
    // from a record can contain.
    eggIvs[24 + 19] = 0x40;
    std::vector<std::uint8_t> sameIdentifier = instanceRecords({ key, regionalKeyOf(nativeMon) });
    sameIdentifier[48] = sameIdentifier[0];
    const std::vector<std::uint8_t> sameKey = instanceRecords({ key, key });
    std::vector<std::uint8_t> ragged = instanceRecords({ key });
    ragged.pop_back();
    // 20,496 is exactly 427 records of 48 bytes, so the remainder is 0 and the size becomes
    // 20,544, or 428 records. The length stays a multiple of 48 and exceeds the limit.
    const std::vector<std::uint8_t> tooMany(20'496 - 20'496 % 48 + 48, 0);

    struct Case {
        const char* name;
        const std::uint8_t* scope;
        const std::uint8_t* provenance;
        std::uint64_t revision;
        const std::uint8_t* name_;
        std::uint8_t gender;
        const std::vector<std::uint8_t>* instances;
    };
    const std::vector<std::uint8_t> none;
    const Case cases[] = {
        { "no scope", nullptr, provenance.data(), 1, regionalName.data(), 0, &none },
        { "a zero scope", zero.data(), provenance.data(), 1, regionalName.data(), 0, &none },
        { "a zero provenance", scopeA.data(), zero.data(), 1, regionalName.data(), 0, &none },
        { "revision 0", scopeA.data(), provenance.data(), 0, regionalName.data(), 0, &none },
        { "a name without a terminator", scopeA.data(), provenance.data(), 1, unterminated.data(), 0, &none },
        { "gender 2", scopeA.data(), provenance.data(), 1, regionalName.data(), 2, &none },
        { "a zero identifier", scopeA.data(), provenance.data(), 1, regionalName.data(), 0, &zeroIdentifier },
        { "a zero value", scopeA.data(), provenance.data(), 1, regionalName.data(), 0, &zeroValue },
        { "key byte 23 set", scopeA.data(), provenance.data(), 1, regionalName.data(), 0, &lastKeyByte },
        { "key IVs of 2^30", scopeA.data(), provenance.data(), 1, regionalName.data(), 0, &eggIvs },
        { "two records, one identifier", scopeA.data(), provenance.data(), 1, regionalName.data(), 0,
            &sameIdentifier },
        { "two records, one key", scopeA.data(), provenance.data(), 1, regionalName.data(), 0, &sameKey },
        { "not a multiple of 48 bytes", scopeA.data(), provenance.data(), 1, regionalName.data(), 0,
            &ragged },
        { "more than 20,495 bytes", scopeA.data(), provenance.data(), 1, regionalName.data(), 0, &tooMany },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(vesk_core_apply_regional_policy(core, generation, test.scope, 32, test.provenance, 32,
                      test.revision, test.name_, 8, test.gender, trainer.data(), 4, test.instances->data(),
                      test.instances->size(), 0),
            VESK_RESULT_INVALID_ARGUMENT);
        EXPECT_EQ(regionalStatus(core).state, 0u);
        EXPECT_EQ(cpuOf(*core).memory.load8, GBALoad8);
    }
    // A null pointer with a length of 0 is the form used for no records, so the scope length of 31
    // is the odd argument out.
    EXPECT_EQ(vesk_core_apply_regional_policy(core, generation, scopeA.data(), 31, provenance.data(), 32, 1,
                  regionalName.data(), 8, 0, trainer.data(), 4, nullptr, 0, 0),
        VESK_RESULT_INVALID_ARGUMENT);
}

// Behaves just like the emulator's own load but has another address. The policy must refuse on the
// pointer alone, because installing itself would displace whoever already holds the load.
std::uint32_t foreignLoad8(ARMCore* cpu, std::uint32_t address, int* cycleCounter)
{
    return GBALoad8(cpu, address, cycleCounter);
}

TEST(RegionalPolicy, ApplyingRefusesAGameThatCannotTakeThePolicy)
{
    Handle handle = regionalHandle();
    // The generation is wrong here as well, yet the expected answer is an invalid argument:
    // malformed arguments are reported ahead of a stale generation.
    EXPECT_EQ(vesk_core_apply_regional_policy(handle.get(), handle->packet.generation + 1, scopeA.data(), 32,
                  provenance.data(), 32, 1, regionalName.data(), 8, 0, nullptr, 4, nullptr, 0, 0),
        VESK_RESULT_INVALID_ARGUMENT)
        << "no trainer ID";

    struct Case {
        const char* name;
        void (*change)(VeskCore* handle);
        VeskResult expected;
    };
    const Case cases[] = {
        { "another trainer ID in the game",
            [](VeskCore* h) { putGame<std::uint32_t>(h, regionalSaveBlock2 + 10, 1); },
            VESK_RESULT_INVALID_STATE },
        { "the save block out of place",
            [](VeskCore* h) { putGame<std::uint32_t>(h, 0x0300500C, 0x02024588 + 128); },
            VESK_RESULT_INVALID_STATE },
        { "the 8-bit load taken", [](VeskCore* h) { cpuOf(*h).memory.load8 = foreignLoad8; },
            VESK_RESULT_INVALID_STATE },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle game = regionalHandle();
        test.change(game.get());
        EXPECT_EQ(applyRegional(game.get(), {}), test.expected);
        EXPECT_TRUE(busSlotEmpty(*game, regionalSlot));
        EXPECT_EQ(regionalStatus(game.get()).state, 0u);
    }
    Handle stale = regionalHandle();
    std::array<std::uint8_t, 4> trainer {};
    std::memcpy(trainer.data(), &regionalTrainer, 4);
    EXPECT_EQ(vesk_core_apply_regional_policy(stale.get(), stale->packet.generation + 1, scopeA.data(), 32,
                  provenance.data(), 32, 1, regionalName.data(), 8, 0, trainer.data(), 4, nullptr, 0, 0),
        VESK_RESULT_INVALID_STATE);

    std::vector<std::uint8_t> unknown = cartridgeImage();
    // One changed byte gives an image for which no row is registered, so the game is unknown. In
    // the next statement the temporary handle lives until the full expression ends, which keeps
    // the raw pointer valid during the call.
    unknown[0x7FFC0] ^= 1;
    EXPECT_EQ(applyRegional(regionalHandle(unknown).get(), {}), VESK_RESULT_INVALID_ARGUMENT);

    std::vector<std::uint8_t> noRival = cartridgeImage();
    noRival[0x7FFC1] ^= 1;
    // This row offers no rival binding. Asking for one is an invalid argument, while the same game
    // still accepts the policy without it.
    addRegionalRow(sites::regionalRowOf(noRival, false));
    EXPECT_EQ(applyRegional(regionalHandle(noRival).get(), {}, 1, 1), VESK_RESULT_INVALID_ARGUMENT)
        << "rival binding where the game has none";
    EXPECT_EQ(applyRegional(regionalHandle(noRival).get(), {}), VESK_RESULT_OK);

    for (std::size_t span = 0; span < 3; ++span) {
        SCOPED_TRACE(span);
        std::vector<std::uint8_t> image = cartridgeImage();
        // A different byte per pass gives each image an identity and a row of its own. The row
        // then expects a wrong digest for one of its three spans, so the game is recognised but
        // its contents do not match, which is a state error and not an argument error.
        image[0x7FFC8 + span] ^= 1;
        RegionalRow row = sites::regionalRowOf(image);
        (*row.spans[span].digest)[0] ^= 1;
        addRegionalRow(row);
        Handle changed = regionalHandle(image);
        EXPECT_EQ(applyRegional(changed.get(), {}), VESK_RESULT_INVALID_STATE);
        EXPECT_TRUE(busSlotEmpty(*changed, regionalSlot));
    }
}

TEST(RegionalPolicy, ReApplyingAndRetiringFollowTheScopeAndRevision)
{
    Handle handle = regionalHandle();
    VeskCore* core = handle.get();
    const std::vector<std::uint8_t> imported = instanceRecords({ regionalKeyOf(importedMon) });
    std::array<std::uint8_t, 32> scopeB = scopeA;
    scopeB[0] = 1;
    // Starts without records at revision 3, so the flipped byte seen after revision 4 proves that
    // the records were replaced.
    ASSERT_EQ(applyRegional(core, {}, 3), VESK_RESULT_OK);
    EXPECT_EQ(applyRegional(core, imported, 3), VESK_RESULT_INVALID_STATE) << "the same revision";
    EXPECT_EQ(applyRegional(core, imported, 4, 0, scopeB), VESK_RESULT_INVALID_STATE) << "another scope";
    ASSERT_EQ(applyRegional(core, imported, 4), VESK_RESULT_OK) << "a higher revision replaces the records";
    EXPECT_EQ(ownTrainerByte(core), trainerLowByte ^ 1);
    EXPECT_EQ(regionalStatus(core).revision, 4u);

    // A retire must name the current generation, revision and scope together. The calls below get
    // one of them wrong at a time, and the policy has to stay active through all of them.
    const std::uint64_t generation = core->packet.generation;
    EXPECT_EQ(
        vesk_core_retire_regional_policy(core, generation, 3, scopeA.data(), 32), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(
        vesk_core_retire_regional_policy(core, generation, 4, scopeB.data(), 32), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_retire_regional_policy(core, generation + 1, 4, scopeA.data(), 32),
        VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_retire_regional_policy(core, generation, 4, scopeA.data(), 31),
        VESK_RESULT_INVALID_ARGUMENT);
    EXPECT_EQ(regionalStatus(core).state, 1u);
    ASSERT_EQ(vesk_core_retire_regional_policy(core, generation, 4, scopeA.data(), 32), VESK_RESULT_OK);
    EXPECT_EQ(regionalStatus(core).state, 2u);
    EXPECT_EQ(cpuOf(*core).memory.load8, GBALoad8);
    EXPECT_EQ(cpuOf(*core).memory.store16, GBAStore16);
    EXPECT_EQ(ownTrainerByte(core), trainerLowByte);

    // A retired policy still remembers its scope and revision: 4 is refused again, and 5 is
    // accepted only for the original scope. A reset, tested last, clears the state entirely.
    EXPECT_EQ(applyRegional(core, imported, 4), VESK_RESULT_INVALID_STATE)
        << "after a retire, the same revision";
    EXPECT_EQ(applyRegional(core, imported, 5, 0, scopeB), VESK_RESULT_INVALID_STATE)
        << "after a retire, another scope";
    EXPECT_EQ(applyRegional(core, imported, 5), VESK_RESULT_OK);

    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    EXPECT_EQ(regionalStatus(core).state, 0u);
    EXPECT_TRUE(busSlotEmpty(*core, regionalSlot));
}

} // namespace
} // namespace veskcore::testing
