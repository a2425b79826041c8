/*
 * Builds three variants of the test cartridge, registers a hack profile under the digest of each,
 * and runs the Nuzlocke layer on them. The usual path loads a variant, attaches the layer with the
 * handle's generation, writes party, enemy and box records into RAM, requests a hook site through
 * one RAM byte and runs a frame. A frame that raises an event returns pending, and the event is
 * peeked, answered and acknowledged before play goes on. Dead party members take another route:
 * they are moved to the boxes during quiet overworld frames.
 */
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/internal/CheatHook.hpp"
#include "VeskCore/patches/DeadList.hpp"
#include "VeskCore/patches/HackRecords.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/GameRoutineCartridge.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"
#include "VeskCore/tests/cartridge/RunRulesSites.hpp"

#include "Platform/Digest.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace veskcore::testing {
namespace {

namespace hackSites = veskcore::testcartridge;
using HackBytes = std::vector<std::uint8_t>;
using HackEvent = std::array<std::uint8_t, VESK_NUZLOCKE_EVENT_SIZE>;

// Radical Red shares FireRed's RAM layout.
constexpr std::uint32_t hackParty = 0x02024284;
constexpr std::uint32_t hackPartyCount = 0x02024029;
constexpr std::uint32_t hackBattleFlags = 0x02022B4C;
constexpr std::uint32_t hackMainStateByte = 0x03003529;
constexpr std::uint32_t hackEnemyParty = 0x0202402C;
constexpr std::uint32_t hackSaveBlock1 = 0x02025534;
constexpr std::uint32_t hackSaveBlock2 = 0x02024590;
constexpr std::uint32_t hackStorage = 0x02029400;
constexpr std::uint32_t hackCompressedBoxes = 0x02010000; // 25 boxes of 30 records of 58 bytes
// This table lies in the cartridge, unlike the boxes it points to; hackRom fills it with 25
// pointers.
constexpr std::uint32_t hackBoxTable = 0x08072000;
constexpr std::uint32_t hackRefusalText = 0x08070000;
// The script starts 0x24 = 36 bytes after the refusal text, so the text must stay within 36 bytes.
constexpr std::uint32_t hackBattleScript = 0x08070024;

// The variant sets both the record layout and the box format: encrypted records in 14 boxes, plain
// records in 25 boxes of 58-byte records, or plain records in 14 boxes of 80-byte records.
enum class HackVariant { encrypted, compressedBoxes, plainBoxes };

// The test cartridge's sites as the eleven hack hooks, in a copy told apart by its variant.
const HackBytes& hackRom(HackVariant variant)
{
    // Each variant is built and its profile registered once per process. A std::map does not move
    // its entries, so a returned reference stays valid when another variant is added later.
    static std::map<HackVariant, HackBytes> roms;
    auto [entry, added] = roms.try_emplace(variant);
    if (!added) {
        return entry->second;
    }
    HackBytes& rom = entry->second;
    rom = cartridgeImage();
    // One differing byte, 0x40, 0x41 or 0x42, gives each variant its own digest and so its own
    // profile.
    rom[0x7FFF0] = static_cast<std::uint8_t>(0x40 + static_cast<int>(variant));
    for (std::uint32_t box = 0; box < 25; ++box) {
        // Box 1, for example, starts at 0x02010000 + 1740 = 0x020106CC. The table is written for
        // every variant, but only the compressed one names it in its profile.
        putRomWord(rom, hackBoxTable + 4 * box, hackCompressedBoxes + box * 30 * 58);
    }
    HackProfile profile = radicalRedProfile();
    // The digest has to follow the last write to the image, or it would not describe the bytes
    // that are loaded.
    profile.romSHA1 = platform::sha1(rom);
    profile.hooks = { 0x08030102, 0x08030126, 0x080301A2, 0x0803020C, 0x08030166, 0x08030168, 0x08030182,
        0x08030204, 0x08030208, 0x080301C4, 0x080301C8 };
    for (std::size_t i = 0; i < profile.hooks.size(); ++i) {
        // The expected halfwords are read from this same image, so an attach finds them in place
        // unless a test changes the running cartridge.
        profile.expected[i] = hackSites::romHalfword(rom, profile.hooks[i]);
    }
    profile.caughtInR0 = 0;
    profile.refusalText = hackRefusalText;
    profile.battleScript = hackBattleScript;
    profile.recordLayout = variant == HackVariant::encrypted ? 0 : 2;
    // Zero here goes with boxes that lie in the storage block and are not reached through a table.
    profile.compressedBoxTable = variant == HackVariant::compressedBoxes ? hackBoxTable : 0;
    profile.boxes = variant == HackVariant::compressedBoxes ? 25 : 14;
    profile.boxedRecordSize = variant == HackVariant::compressedBoxes ? 58 : 80;
    addHackProfile(profile);
    return rom;
}

// The type argument sets how many bytes are written, so callers name it: a plain int literal would
// otherwise write four bytes over a one-byte field. A failed assertion leaves only this helper,
// not the calling test.
template <typename Value> void putHack(VeskCore* handle, std::uint32_t address, Value value)
{
    ASSERT_EQ(vesk_core_write_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
}

// Fatal assertions need a void function, so a failed read is recorded with EXPECT and the test
// goes on with the returned value.
template <typename Value> Value getHack(VeskCore* handle, std::uint32_t address)
{
    Value value {};
    EXPECT_EQ(vesk_core_read_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
    return value;
}

// A record in the plain layout: substructures unencrypted in fixed order, the species first.
PokemonRecord plainRecord(std::uint32_t personality, std::uint16_t species, std::uint16_t hp = 10)
{
    PokemonRecord record {};
    std::memcpy(record.data(), &personality, 4);
    const std::uint32_t trainer = 0x00C0FFEE;
    std::memcpy(record.data() + 4, &trainer, 4);
    record[8] = 0xBB;
    record[pokemonFlagsOffset] = 0x02;
    std::memcpy(record.data() + 32, &species, 2);
    for (std::size_t i = 34; i < 80; ++i) {
        // The filler follows the position and the personality, cut to 8 bits: byte 34 of
        // personality 7 is 102 + 7 = 109. The moves, level, mail and HP are written afterwards
        // because they overwrite parts of it. The checksum at bytes 28 and 29 stays zero.
        record[i] = static_cast<std::uint8_t>(i * 3 + personality);
    }
    // 1023 is the largest move number that fits in 10 bits, the width the compressed form keeps.
    const std::uint16_t moves[4] = { 33, 1023, 700, 0 };
    std::memcpy(record.data() + 44, moves, sizeof moves);
    record[84] = 5;
    // 0xFF stands for no mail; the party test writes 3 here to make a member hold some.
    record[pokemonMailOffset] = 0xFF;
    std::memcpy(record.data() + pokemonHPOffset, &hp, 2);
    return record;
}

std::span<const std::uint8_t, boxedRecordSize> boxedPart(const PokemonRecord& record)
{
    // This is a view and not a copy, so the record must outlive it. A temporary record may be
    // passed only where the view is used up within the same full expression, as in the key test.
    return std::span<const std::uint8_t, boxedRecordSize>(record.data(), boxedRecordSize);
}

// A wild battle in Radical Red's RAM on a hack copy of the test cartridge, the layer attached.
class HackRunRules : public ::testing::Test {
protected:
    // Tests that need another variant call load again, which replaces this handle.
    void SetUp() override { load(HackVariant::encrypted); }

    // Replaces the handle and puts the RAM into a known state. Attaching is left to the test,
    // because some tests must change the cartridge or expect a refusal first.
    void load(HackVariant variant)
    {
        handle = loadedHandle(hackRom(variant));
        VeskCore* core = handle.get();
        putHack<std::uint8_t>(core, hackPartyCount, 0);
        putHack<std::uint32_t>(core, hackBattleFlags, 0);
        putHack<std::uint8_t>(core, hackMainStateByte, 0x02);
        putHack<std::uint32_t>(core, 0x030030F8, 0x0807FB41); // an ordinary encounter
        putHack<std::uint32_t>(core, 0x03005008, hackSaveBlock1);
        putHack<std::uint32_t>(core, 0x0300500C, hackSaveBlock2);
        putHack<std::uint32_t>(core, 0x03005010, hackStorage);
        // Flag 0x829 is 2089, so it lies in byte 2089 / 8 = 261 of the flag array, at bit 1, and
        // the byte written is 2.
        putHack<std::uint8_t>(core, hackSaveBlock1 + 0xEE0 + 0x829 / 8, 1 << (0x829 % 8));
        putHack<std::uint8_t>(core, 0x02023E8A, 7);
        // The name takes bytes 0 to 7, the gender byte 8 and the trainer ID bytes 10 to 13. Byte 9
        // lies between them and does not appear in the caught event.
        const std::array<std::uint8_t, 14> player { 0xC3, 0xC4, 0xC5, 0xFF, 0, 0, 0, 0, 1, 0, 0x21, 0x43,
            0x65, 0x87 };
        ASSERT_EQ(vesk_core_write_memory(core, hackSaveBlock2, player.data(), player.size()), VESK_RESULT_OK);
        // The layer's calls take this number, so it is read again after each load, when the handle
        // is a new one.
        generation = handle->packet.generation;
    }

    void setHackParty(const std::vector<PokemonRecord>& members)
    {
        // The buffer covers all six slots of 100 bytes and starts at zero, so a shorter party also
        // clears what an earlier one left behind. More than six members would run past its end.
        HackBytes party(600, 0);
        for (std::size_t i = 0; i < members.size(); ++i) {
            std::ranges::copy(members[i], party.begin() + static_cast<std::ptrdiff_t>(100 * i));
        }
        ASSERT_EQ(
            vesk_core_write_memory(handle.get(), hackParty, party.data(), party.size()), VESK_RESULT_OK);
        putHack<std::uint8_t>(handle.get(), hackPartyCount, static_cast<std::uint8_t>(members.size()));
    }

    // The test cartridge reads the request byte during the frame, so the result tells whether a
    // requested site raised an event.
    VeskResult runSites(std::uint8_t requests)
    {
        putHack<std::uint8_t>(handle.get(), hackSites::runRulesRequests, requests);
        return vesk_core_run_frame(handle.get());
    }

    // Peeking leaves the event queued: acknowledge peeks at the same record again to learn its
    // numbers.
    HackEvent oldest()
    {
        HackEvent record {};
        EXPECT_EQ(vesk_core_nuzlocke_peek(handle.get(), record.data()), VESK_RESULT_OK);
        return record;
    }

    // Answers the oldest event. The sequence at byte 8 names the event for the acknowledgement,
    // while the serial at byte 16 names the battle for the capture permission. The two are
    // separate numbers and must not be swapped.
    void acknowledge(std::optional<std::uint8_t> captureAllowed = std::nullopt)
    {
        const HackEvent record = oldest();
        std::uint64_t sequence = 0;
        std::uint64_t serial = 0;
        std::memcpy(&sequence, record.data() + 8, 8);
        std::memcpy(&serial, record.data() + 16, 8);
        if (captureAllowed) {
            // The permission is given while the event is still pending, before the acknowledgement
            // lets the game go on.
            ASSERT_EQ(
                vesk_core_nuzlocke_capture_permission(handle.get(), generation, serial, *captureAllowed),
                VESK_RESULT_OK);
        }
        // No checkpoint is copied first: the hack games have none.
        ASSERT_EQ(vesk_core_nuzlocke_ack(handle.get(), generation, sequence), VESK_RESULT_OK);
        // This frame must end without another pending event, so the next request starts from a
        // settled state.
        ASSERT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK);
    }

    // A wild battle against `wild` at enemy slot 0, started and answered.
    void catchWild(const PokemonRecord& wild)
    {
        ASSERT_EQ(
            vesk_core_write_memory(handle.get(), hackEnemyParty, wild.data(), wild.size()), VESK_RESULT_OK);
        // The battle start is an event of its own and has to be answered before the catch is
        // requested. The caught event is left pending, for the caller to inspect or acknowledge.
        ASSERT_EQ(runSites(hackSites::requestBattleStart), VESK_RESULT_NUZLOCKE_PENDING);
        acknowledge(1);
        ASSERT_EQ(runSites(hackSites::requestCatch), VESK_RESULT_NUZLOCKE_PENDING);
    }

    Handle handle;
    std::uint64_t generation = 0;
};

TEST_F(HackRunRules, AttachChecksTheProfileSitesAndFreeSpaceAndRemovalPutsTheBytesBack)
{
    const struct {
        const char* name;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*spoil)(VeskCore*);
        VeskResult result;
    } refusals[] = {
        { "no load-time digest", [](VeskCore* core) { core->rom_sha1_valid = 0; },
            VESK_RESULT_INVALID_ARGUMENT },
        { "another word at a hook",
            [](VeskCore* core) { core->core->rawWrite16(core->core, 0x08030182, -1, 0x46C0); },
            VESK_RESULT_INVALID_STATE },
        { "free space in use",
            [](VeskCore* core) { core->core->rawWrite8(core->core, hackBattleScript + 6, -1, 0); },
            VESK_RESULT_INVALID_STATE },
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        // Two of the changes go straight into the running cartridge, so each case starts from a
        // fresh load to keep one refusal from causing the next.
        load(HackVariant::encrypted);
        refusal.spoil(handle.get());
        EXPECT_EQ(vesk_core_nuzlocke_attach(handle.get(), generation), refusal.result);
        // A refused attach must leave no layer behind on the handle.
        EXPECT_EQ(handle->nuzlocke, nullptr);
    }

    load(HackVariant::encrypted);
    mCore* core = handle->core;
    ASSERT_EQ(vesk_core_nuzlocke_attach(handle.get(), generation), VESK_RESULT_OK);
    // The checks after the reset read through this reference again, so the profile must outlive
    // the attached layer.
    const HackProfile& profile = *handle->nuzlocke->profile;
    for (std::uint32_t site : profile.hooks) {
        EXPECT_TRUE(holdsBreakpoint(core, site, true)) << std::hex << site;
    }
    EXPECT_EQ(static_cast<std::uint8_t>(core->rawRead8(core, hackRefusalText, -1)), 0xCE); // "T"
    // Offsets 32 to 34 close the text, which leaves offset 35 unused before the script at offset
    // 36.
    EXPECT_EQ(static_cast<std::uint8_t>(core->rawRead8(core, hackRefusalText + 32, -1)), 0xFC);
    EXPECT_EQ(static_cast<std::uint8_t>(core->rawRead8(core, hackRefusalText + 33, -1)), 0x09);
    EXPECT_EQ(static_cast<std::uint8_t>(core->rawRead8(core, hackRefusalText + 34, -1)), 0xFF);
    // Offset 6 is the last of the script's seven bytes, the same byte that the third refusal case
    // occupies.
    EXPECT_EQ(static_cast<std::uint8_t>(core->rawRead8(core, hackBattleScript + 6, -1)), 0xF6);

    // The reset takes the layer off: the hook halfwords must be the original ones again and the
    // free space must read 0xFF.
    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    for (std::size_t i = 0; i < profile.hooks.size(); ++i) {
        EXPECT_EQ(
            static_cast<std::uint16_t>(core->rawRead16(core, profile.hooks[i], -1)), profile.expected[i]);
    }
    // The range runs over 36 + 7 = 43 bytes, from the text through the end of the script.
    for (std::uint32_t address = hackRefusalText; address < hackBattleScript + 7; ++address) {
        EXPECT_EQ(static_cast<std::uint8_t>(core->rawRead8(core, address, -1)), 0xFF) << std::hex << address;
    }
}

TEST_F(HackRunRules, ACompressedRecordKeepsWhatTheBoxFormatHoldsAndDropsTheRest)
{
    // With this personality the filler in the dropped bytes is not zero: byte 43 is 129 + 103 =
    // 232. A zero after the round trip therefore shows that the byte was really lost.
    const PokemonRecord plain = plainRecord(0x1234567, 900);
    const CompressedRecord packed = nzr_compress_cfru(boxedPart(plain));
    EXPECT_TRUE(std::equal(packed.begin(), packed.begin() + 28, plain.begin()));
    const BoxedRecord back = nzr_decompress_cfru(packed);
    struct Span {
        std::size_t from, to;
        bool kept;
    };
    // Bytes 28 to 31 and 44 to 51 are not in this table; the checksum and the moves are compared
    // separately below.
    for (const Span& span :
        { Span { 0, 28, true }, Span { 32, 43, true }, Span { 43, 44, false }, Span { 52, 56, false },
            Span { 56, 62, true }, Span { 62, 68, false }, Span { 68, 76, true }, Span { 76, 80, false } }) {
        for (std::size_t i = span.from; i < span.to; ++i) {
            EXPECT_EQ(back[i], span.kept ? plain[i] : 0) << "byte " << i;
        }
    }
    // Moves keep their low 10 bits.
    for (std::size_t move = 0; move < 4; ++move) {
        // The shift binds tighter than the OR, so each pair is read as a little-endian halfword:
        // 0xBC and 0x02 give 0x2BC = 700.
        EXPECT_EQ(back[44 + 2 * move] | back[45 + 2 * move] << 8,
            (plain[44 + 2 * move] | plain[45 + 2 * move] << 8) & 0x3FF);
    }
    // Decompression must write a checksum over the bytes it gives back, not the packed record's
    // source, since some fields are now zero. The sum takes 24 halfwords from byte 32 on and wraps
    // at 16 bits.
    std::uint16_t sum = 0;
    for (std::size_t i = 32; i < 80; i += 2) {
        sum = static_cast<std::uint16_t>(sum + (back[i] | back[i + 1] << 8));
    }
    EXPECT_EQ(back[28] | back[29] << 8, sum);
}

TEST_F(HackRunRules, AKeyFollowsTheProfilesLayoutSpeciesCountAndShedinja)
{
    HackProfile plain = radicalRedProfile();
    HackProfile encrypted = radicalRedProfile();
    encrypted.recordLayout = 0;
    // 1375 is the highest species the profile accepts; 1376, one more, must give no species.
    const PokemonRecord stored = plainRecord(7, 1375);
    const PokemonRecord sealed = pokemonRecord({ .personality = 7, .species = 200 });
    EXPECT_EQ(nzr_species(plain, boxedPart(stored)), std::optional<std::uint16_t>(1375));
    EXPECT_EQ(nzr_species(plain, boxedPart(plainRecord(7, 1376))), std::nullopt);
    EXPECT_EQ(nzr_species(encrypted, boxedPart(sealed)), std::optional<std::uint16_t>(200));
    // The plain record has a zero checksum, so reading it as an encrypted one fails instead of
    // giving a wrong species.
    EXPECT_EQ(nzr_species(encrypted, boxedPart(stored)), std::nullopt) << "a bad checksum";
    IdentityKey retail {};
    ASSERT_TRUE(nuz_key(boxedPart(sealed), retail));
    // For encrypted records the profile-driven key must equal the one from nuz_key.
    EXPECT_EQ(nzr_key(encrypted, boxedPart(sealed)), std::optional<IdentityKey>(retail));
    // The Shedinja byte comes from the profile's list.
    const auto shedinjaKey = nzr_key(plain, boxedPart(plainRecord(7, plain.shedinja)));
    // All three plain records share personality 7 and the trainer, so only the Shedinja byte can
    // tell their keys apart. 292 is Shedinja's National Pokédex number, but here it counts as an
    // ordinary species and gives the same key as 1375.
    const auto otherKey = nzr_key(plain, boxedPart(plainRecord(7, 292)));
    ASSERT_TRUE(shedinjaKey && otherKey);
    EXPECT_NE(*shedinjaKey, *otherKey);
    EXPECT_EQ(*otherKey, nzr_key(plain, boxedPart(stored)));
}

TEST_F(HackRunRules, ACaughtEventCarriesThePlayersNameGenderAndTrainerId)
{
    ASSERT_EQ(vesk_core_nuzlocke_attach(handle.get(), generation), VESK_RESULT_OK);
    setHackParty({ pokemonRecord({ .personality = 1 }) });
    catchWild(pokemonRecord({ .personality = 0xCAFE, .species = 16 }));
    const HackEvent caught = oldest();
    EXPECT_EQ(caught[28], VESK_NUZLOCKE_CAUGHT);
    const std::array<std::uint8_t, 13> player { 0xC3, 0xC4, 0xC5, 0xFF, 0, 0, 0, 0, 1, 0x21, 0x43, 0x65,
        0x87 };
    // The 13 bytes fill the event from byte 746 to 758: eight of name, one of gender and four of
    // trainer ID.
    EXPECT_TRUE(std::equal(player.begin(), player.end(), caught.begin() + 746));
}

TEST_F(HackRunRules, ThrowsAreRefusedWithTheLayoutsValueAndTheProfilesTextUnlessTheBattleIsNotCounted)
{
    const struct {
        const char* name;
        HackVariant variant;
        std::uint32_t flags;
        bool announced;
        std::uint8_t refusal; // 0: not refused
    } battles[] = {
        { "encrypted layout", HackVariant::encrypted, 0, true, 2 },
        { "plain layout", HackVariant::plainBoxes, 0, true, 1 },
        { "a battle type outside the allowed ones", HackVariant::encrypted, 0x2, false, 0 },
    };
    for (const auto& battle : battles) {
        SCOPED_TRACE(battle.name);
        load(battle.variant);
        ASSERT_EQ(vesk_core_nuzlocke_attach(handle.get(), generation), VESK_RESULT_OK);
        setHackParty({ battle.variant == HackVariant::encrypted ? pokemonRecord({ .personality = 1 })
                                                                : plainRecord(1, 25) });
        // The wild record has to be in the variant's own layout, or its species could not be read
        // at the battle start.
        const PokemonRecord wild = battle.variant == HackVariant::encrypted
            ? pokemonRecord({ .personality = 0xCAFE, .species = 16 })
            : plainRecord(0xCAFE, 16);
        ASSERT_EQ(
            vesk_core_write_memory(handle.get(), hackEnemyParty, wild.data(), wild.size()), VESK_RESULT_OK);
        // The flags are written after load, which clears them, and before the battle start that
        // judges them.
        putHack<std::uint32_t>(handle.get(), hackBattleFlags, battle.flags);
        EXPECT_EQ(runSites(hackSites::requestBattleStart),
            battle.announced ? VESK_RESULT_NUZLOCKE_PENDING : VESK_RESULT_OK);
        if (battle.announced) {
            // Zero denies the capture, which is what makes the later throw a refused one. The
            // uncounted battle raises no event, so there is nothing to answer.
            acknowledge(0);
        }
        // 0xEE is none of the expected results, so a 0 read back was written during this frame and
        // is not a leftover.
        putHack<std::uint8_t>(handle.get(), hackSites::runRulesThrowResult, 0xEE);
        ASSERT_EQ(runSites(hackSites::requestBallThrow), VESK_RESULT_OK);
        EXPECT_EQ(getHack<std::uint8_t>(handle.get(), hackSites::runRulesThrowResult), battle.refusal);
        EXPECT_EQ(getHack<std::uint32_t>(handle.get(), hackSites::runRulesRefusalText),
            battle.refusal ? hackRefusalText : 0U);
    }
}

TEST_F(HackRunRules, ACatchInACompressedBoxIsFoundByItsCompressedFormAndReportedPlain)
{
    load(HackVariant::compressedBoxes);
    ASSERT_EQ(vesk_core_nuzlocke_attach(handle.get(), generation), VESK_RESULT_OK);
    setHackParty({ plainRecord(1, 25) });
    const PokemonRecord wild = plainRecord(0xCAFE, 16);
    catchWild(wild);
    acknowledge();
    const CompressedRecord packed = nzr_compress_cfru(boxedPart(wild));
    // The slot number is 1 * 30 + 1 = 31, and its record lies at 0x02010000 + 1740 + 58 =
    // 0x02010706.
    const std::uint32_t slot = 31; // box 1, position 1
    ASSERT_EQ(vesk_core_write_memory(
                  handle.get(), hackCompressedBoxes + 30 * 58 + 58, packed.data(), packed.size()),
        VESK_RESULT_OK);
    putHack<std::uint8_t>(handle.get(), hackSites::runRulesDeliveryDestination, 1);
    // The packed record must already be in its slot, because this frame searches the boxes for the
    // catch.
    ASSERT_EQ(runSites(hackSites::requestAftermath), VESK_RESULT_NUZLOCKE_PENDING);
    const HackEvent delivered = oldest();
    EXPECT_EQ(delivered[28], VESK_NUZLOCKE_CAPTURE_DELIVERED);
    // Delivered slots count the six party places first, so box slot 31 is reported as 37.
    EXPECT_EQ(delivered[40] | delivered[41] << 8, 6 + slot);
    EXPECT_EQ(handle->nuzlocke->deliveredSlot, 6 + slot);
    const BoxedRecord plain = nzr_decompress_cfru(packed);
    // The event carries the 80-byte plain form from byte 46 on, compared here with the unpacked
    // record because packing has dropped some of the wild one's bytes.
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), delivered.begin() + 46));
    EXPECT_EQ(delivered[46 + 52], 0) << "no PP in the box form";
}

// The overworld standing still, as the automatic quarantine waits for it.
void quietOverworld(VeskCore* core)
{
    // load leaves 0x02 in this byte, so a test that waits for the quarantine has to call this
    // after load.
    putHack<std::uint8_t>(core, hackMainStateByte, 0);
    putHack<std::uint32_t>(core, 0x030030F4, 0x080565B5);
    putHack<std::uint8_t>(core, 0x03000EA8, 2);
    putHack<std::uint8_t>(core, 0x03000F9C, 0);
    putHack<std::uint16_t>(core, 0x03007428, 0);
    putHack<std::uint8_t>(core, 0x02037AB8 + 7, 0);
}

TEST_F(HackRunRules, DeadAndPendingRecordsAreKeyedInTheCartridgesLayoutAndTheAppDrivenQuarantineIsRefused)
{
    load(HackVariant::plainBoxes);
    ASSERT_EQ(vesk_core_nuzlocke_attach(handle.get(), generation), VESK_RESULT_OK);
    const PokemonRecord dead = plainRecord(0xDEAD, 25);
    // Only the first 80 bytes of the 100-byte record are passed, the part that a box holds.
    ASSERT_EQ(vesk_core_nuzlocke_restore_dead(handle.get(), generation, dead.data(), 80), VESK_RESULT_OK);
    EXPECT_TRUE(nuz_dead(*handle->nuzlocke, *nzr_key(*handle->nuzlocke->profile, boxedPart(dead))));
    const PokemonRecord pending = plainRecord(0xBEEF, 26);
    ASSERT_EQ(
        vesk_core_nuzlocke_set_pending_catches(handle.get(), generation, pending.data(), 80), VESK_RESULT_OK);
    EXPECT_TRUE(nuz_pending(*handle->nuzlocke, *nzr_key(*handle->nuzlocke->profile, boxedPart(pending))));
    // Species 0 gives no key, so the record is refused as a bad argument.
    const PokemonRecord noSpecies = plainRecord(0xBAD, 0);
    EXPECT_EQ(vesk_core_nuzlocke_restore_dead(handle.get(), generation, noSpecies.data(), 80),
        VESK_RESULT_INVALID_ARGUMENT);

    // The overworld is made quiet first, so the refused snapshot below cannot be blamed on a busy
    // game.
    quietOverworld(handle.get());
    HackBytes party(600);
    // 33600 bytes are 14 boxes of 30 records of 80 bytes, so the buffer size is no ground for the
    // refusal either.
    HackBytes boxes(33600);
    std::uint8_t count = 0;
    EXPECT_EQ(vesk_core_nuzlocke_storage_snapshot(
                  handle.get(), generation, party.data(), party.size(), &count, boxes.data(), boxes.size()),
        VESK_RESULT_INVALID_STATE);
}

TEST_F(HackRunRules, TheDeadLeaveThePartyForTheFirstFreeBoxSlotWithinSixteenQuietFrames)
{
    const struct {
        const char* name;
        HackVariant variant;
        bool mail;
        bool boxesFull;
        std::uint8_t partyAfter;
    } cases[] = {
        { "compressed boxes", HackVariant::compressedBoxes, false, false, 1 },
        { "plain boxes", HackVariant::plainBoxes, false, false, 1 },
        { "holding mail", HackVariant::plainBoxes, true, false, 2 },
        { "boxes full", HackVariant::compressedBoxes, false, true, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.variant);
        ASSERT_EQ(vesk_core_nuzlocke_attach(handle.get(), generation), VESK_RESULT_OK);
        const HackProfile& profile = *handle->nuzlocke->profile;
        VeskCore* core = handle.get();
        PokemonRecord dead = plainRecord(0xDEAD, 25, 0); // the HP hook keeps the dead at 0
        if (c.mail) {
            dead[pokemonMailOffset] = 3;
        }
        const PokemonRecord fighter = plainRecord(0xF1, 4, 20);
        // The dead member leads the party, so the fighter must move up into slot 0 when it leaves.
        setHackParty({ dead, fighter });
        // Box slot 0 is taken; slot 1 is the first free one.
        for (std::uint32_t slot = 0; slot < (c.boxesFull ? profile.boxes * 30 : 1); ++slot) {
            const std::optional<BoxSlot> place = nzr_box_slot(*core, profile, slot);
            ASSERT_TRUE(place);
            putHack<std::uint8_t>(core, place->address + pokemonFlagsOffset, 0x02);
        }
        // An identity has nine bytes: the personality, the trainer ID and a last byte that is 0
        // for these species.
        HackBytes identity(dead.begin(), dead.begin() + 8);
        identity.push_back(0);
        ASSERT_EQ(
            vesk_core_nuzlocke_restore_dead_identities(core, generation, identity.data(), identity.size()),
            VESK_RESULT_OK);
        quietOverworld(core);
        runFrames(core, 16);
        EXPECT_EQ(getHack<std::uint8_t>(core, hackPartyCount), c.partyAfter);
        if (c.partyAfter == 1) {
            EXPECT_EQ(getHack<std::uint32_t>(core, hackParty), 0xF1U);
            const std::optional<BoxSlot> place = nzr_box_slot(*core, profile, 1);
            ASSERT_TRUE(place);
            HackBytes boxed(place->size);
            ASSERT_EQ(
                vesk_core_read_memory(core, place->address, boxed.data(), boxed.size()), VESK_RESULT_OK);
            // The box must hold the form of its variant, either the 58 packed bytes or the first
            // 80 bytes of the party record.
            const CompressedRecord packed = nzr_compress_cfru(boxedPart(dead));
            EXPECT_TRUE(c.variant == HackVariant::compressedBoxes
                    ? std::equal(boxed.begin(), boxed.end(), packed.begin())
                    : std::equal(boxed.begin(), boxed.end(), dead.begin()));
        } else {
            // Mail or full boxes keep the dead member where it was, still leading the party with
            // no HP, and the fighter does not move.
            EXPECT_EQ(getHack<std::uint32_t>(core, hackParty), 0xDEADU);
            EXPECT_EQ(getHack<std::uint16_t>(core, hackParty + pokemonHPOffset), 0);
            EXPECT_EQ(getHack<std::uint32_t>(core, hackParty + 100), 0xF1U);
        }
    }
}

TEST_F(HackRunRules, TheDeadAreBoxedAllTogetherOrNotAtAll)
{
    load(HackVariant::plainBoxes);
    ASSERT_EQ(vesk_core_nuzlocke_attach(handle.get(), generation), VESK_RESULT_OK);
    VeskCore* core = handle.get();
    // The storage ends the boxes at the end of EWRAM after one free slot: the second dead member's slot
    // cannot be reached once the first has been placed.
    constexpr std::uint32_t storageAtTheEdge = 0x02040000 - 4 - 80;
    // The block starts at 0x0203FFAC and its first record at 0x0203FFB0. That record ends exactly
    // at 0x02040000, where the second would begin outside EWRAM.
    putHack<std::uint32_t>(core, 0x03005010, storageAtTheEdge);
    const std::uint32_t onlySlot = storageAtTheEdge + 4;
    putHack<std::uint8_t>(core, onlySlot + pokemonFlagsOffset, 0);

    const PokemonRecord first = plainRecord(0xDEAD, 25, 0);
    const PokemonRecord second = plainRecord(0xDEAE, 26, 0);
    const PokemonRecord fighter = plainRecord(0xF1, 4, 20);
    setHackParty({ first, second, fighter });
    HackBytes identities;
    for (const PokemonRecord& dead : { first, second }) {
        // The two identities follow each other without a gap, 18 bytes in all.
        identities.insert(identities.end(), dead.begin(), dead.begin() + 8);
        identities.push_back(0);
    }
    ASSERT_EQ(
        vesk_core_nuzlocke_restore_dead_identities(core, generation, identities.data(), identities.size()),
        VESK_RESULT_OK);
    HackBytes partyBefore(600);
    ASSERT_EQ(vesk_core_read_memory(core, hackParty, partyBefore.data(), partyBefore.size()), VESK_RESULT_OK);
    HackBytes slotBefore(80);
    ASSERT_EQ(vesk_core_read_memory(core, onlySlot, slotBefore.data(), slotBefore.size()), VESK_RESULT_OK);

    quietOverworld(core);
    // 32 frames give twice the time in which the quarantine would otherwise act, so an unchanged
    // party is not merely a matter of waiting.
    runFrames(core, 32);
    HackBytes party(600);
    ASSERT_EQ(vesk_core_read_memory(core, hackParty, party.data(), party.size()), VESK_RESULT_OK);
    HackBytes slot(80);
    ASSERT_EQ(vesk_core_read_memory(core, onlySlot, slot.data(), slot.size()), VESK_RESULT_OK);
    EXPECT_EQ(getHack<std::uint8_t>(core, hackPartyCount), 3);
    EXPECT_EQ(party, partyBefore);
    EXPECT_EQ(slot, slotBefore) << "the first dead member was boxed while it stayed in the party";
    // Finding too little room is not a failure of the layer, which stays attached and can try
    // again.
    EXPECT_EQ(handle->nuzlocke->failed, 0);

    // With the whole storage in reach both leave the party, each for a slot of its own.
    putHack<std::uint32_t>(core, 0x03005010, hackStorage);
    runFrames(core, 16);
    EXPECT_EQ(getHack<std::uint8_t>(core, hackPartyCount), 1);
    EXPECT_EQ(getHack<std::uint32_t>(core, hackParty), 0xF1U);
    // The slots lie at 0x02029404 and 0x02029454, filled in party order. Each must hold its own
    // member, so neither overwrites the other.
    for (const auto& [boxSlot, dead] : { std::pair { 0U, first }, std::pair { 1U, second } }) {
        const std::uint32_t address = hackStorage + 4 + 80 * boxSlot;
        HackBytes boxed(80);
        ASSERT_EQ(vesk_core_read_memory(core, address, boxed.data(), boxed.size()), VESK_RESULT_OK);
        EXPECT_TRUE(std::equal(boxed.begin(), boxed.end(), dead.begin())) << "box slot " << boxSlot;
    }
}

} // namespace
} // namespace veskcore::testing
