/*
 * Builds save images in memory, reads them with NuzlockeInventory::caughtLines and compares the
 * set of evolution lines that comes back. A TestSave lays out party, boxes and Pokédex for one
 * cartridge, recoveredSave() wraps its image, and the rules of the same cartridge turn species
 * into lines. The tests cover where each layout keeps its data, which of the two save slots is
 * used, and how damaged records, eggs and unknown species are treated. A save that can't be read
 * as a whole is refused with invalidEvent and gives no partial set.
 */
#include "PrylFeatures/nuzlocke/NuzlockeInventory.hpp"

#include "PrylCore/NuzlockeNativeRecords.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSpeciesRules.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeNativeTables.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestCartridges.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestSave.hpp"
#include "PrylFeatures/nuzlocke/tests/NuzlockeTestValues.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

using prylfeatures::NuzlockeError;
using prylfeatures::NuzlockeInventory;
using prylfeatures::NuzlockeSpeciesRules;
using testsupport::Gen3SaveImage;
using namespace nuzlocketest;
using Lines = std::set<std::int64_t>;

constexpr std::uint16_t bulbasaur = 1;
constexpr std::uint16_t ivysaur = 2;
constexpr std::uint16_t charmander = 4;
// Pokédex flags count from 0, so index 24 is national number 25, and that is the line the tests
// expect.
constexpr int pikachuDexIndex = 24;
// Internal species 277 is Treecko, national 252; national 277 is Swellow, of Taillow's line.
constexpr std::uint16_t treeckoInternal = 277;
constexpr std::int64_t treeckoLine = 252;
constexpr std::int64_t taillowLine = 276;

const NuzlockeSpeciesRules& fireRedRules()
{
    // Made on the first call and shared by later ones, so the returned reference stays valid for
    // the whole test run.
    static const auto rules = NuzlockeSpeciesRules::make(NativeTables(fireRedOffsets).image(fireRed));
    return rules;
}

const NuzlockeSpeciesRules& emeraldRules()
{
    static const auto rules = NuzlockeSpeciesRules::make(NativeTables(emeraldOffsets).image(emerald));
    return rules;
}

const NuzlockeSpeciesRules& liquidCrystalRules()
{
    // The table offsets are FireRed's; only the ROM given to image() differs.
    static const auto rules = NuzlockeSpeciesRules::make(NativeTables(fireRedOffsets).image(liquidCrystal));
    return rules;
}

// The last argument decides whether a Liquid Crystal Pokédex counts, so a test that needs it must
// pass true.
Lines caughtLines(const Gen3SaveImage& image, const NuzlockeSpeciesRules& rules = fireRedRules(),
    bool normalizedLiquidCrystal = false)
{
    return NuzlockeInventory::caughtLines(recoveredSave(image), rules, normalizedLiquidCrystal);
}

void expectInvalid(const Gen3SaveImage& image, const NuzlockeSpeciesRules& rules = fireRedRules())
{
    expectError(NuzlockeError::Case::invalidEvent, [&] { caughtLines(image, rules); });
}

// Bulbasaur in the party, Ivysaur of the same line and Charmander in the first and last box slots (the last
// one across the end of a section), Pikachu in every Pokédex array.
TestSave starterSave(const SaveLayout& layout)
{
    TestSave save(layout);
    save.setParty({ monRecord(bulbasaur) })
        .setBoxRecord(0, monRecord(ivysaur, 2))
        .setBoxRecord(419, monRecord(charmander, 3))
        .setDexFlag(pikachuDexIndex);
    return save;
}

struct SaveCartridge {
    std::string name;
    // Held by reference, so the layout must outlive the test parameter.
    const SaveLayout& layout;
    // A function instead of the rules themselves: nothing is built while the tests are being
    // registered, only when one runs.
    std::function<const NuzlockeSpeciesRules&()> rules;

    // GoogleTest prints a parameter through this operator; without it, a failure would show raw
    // bytes.
    friend std::ostream& operator<<(std::ostream& out, const SaveCartridge& cartridge)
    {
        return out << cartridge.name;
    }
};

class NuzlockeInventoryLayoutTest : public testing::TestWithParam<SaveCartridge> { };

TEST_P(NuzlockeInventoryLayoutTest, ReadsPartyBoxesAndPokedexWhereTheCartridgeKeepsThem)
{
    const auto& [name, layout, rules] = GetParam();
    const Lines expected { 1, 4, 25 };
    EXPECT_EQ(
        NuzlockeInventory::caughtLines(recoveredSave(starterSave(layout).image()), rules(), true), expected);
    // Wherever the slot's sections lie in its sectors, and in either slot.
    Gen3SaveImage image(layout.sizes);
    starterSave(layout).write(image, 1, 5);
    EXPECT_EQ(NuzlockeInventory::caughtLines(recoveredSave(image), rules(), true), expected);
}

// The names become part of the test names, where GoogleTest takes only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(NuzlockeInventory, NuzlockeInventoryLayoutTest,
    testing::Values(SaveCartridge { "fireRed", fireRedSave, fireRedRules },
        SaveCartridge { "emerald", emeraldSave, emeraldRules },
        SaveCartridge { "liquidCrystal", liquidCrystalSave, liquidCrystalRules }),
    [](const auto& info) { return info.param.name; });

TEST(NuzlockeInventory, AFireRedSaveIsNotReadAsEmeralds)
{
    // Emerald's first section is longer than FireRed's: its checksum takes in bytes past FireRed's data.
    expectInvalid(starterSave(fireRedSave).image(), emeraldRules());
}

TEST(NuzlockeInventory, ExactlyOneSlotMustBeIntact)
{
    const auto save = starterSave(fireRedSave);
    struct Case {
        std::string name;
        std::function<void(Gen3SaveImage&)> damage;
        bool readable;
    };
    // One spoiled section is enough to rule out its whole slot. Section ids run from 0 to 13, so
    // 14 is out of range, and a repeated id also means that another one is missing from the slot.
    const std::vector<Case> cases {
        { "both slots intact", [](auto&) {}, false },
        { "a wrong checksum in slot 0", [](auto& image) { image.breakChecksum(0, 3); }, true },
        { "an erased signature in slot 1", [](auto& image) { image.eraseSignature(1, 13); }, true },
        { "another counter in slot 0", [](auto& image) { image.setCounter(0, 0, saveCounter - 1); }, true },
        { "section id 14 in slot 1", [](auto& image) { image.setSectionId(1, 6, 14); }, true },
        { "a repeated section id in slot 0", [](auto& image) { image.setSectionId(0, 2, 1); }, true },
        { "both slots damaged",
            [](auto& image) {
                image.breakChecksum(0, 0);
                image.setCounter(1, 9, saveCounter + 1);
            },
            false },
    };
    for (const auto& [name, damage, readable] : cases) {
        SCOPED_TRACE(name);
        Gen3SaveImage image(fireRedSave.sizes);
        // Both slots hold the same data, so the result depends only on how many are intact and not
        // on which one is read. Two intact slots are refused as well as none, since neither would
        // be the clear choice.
        save.write(image, 0);
        save.write(image, 1);
        damage(image);
        if (readable)
            EXPECT_EQ(caughtLines(image), (Lines { 1, 4, 25 }));
        else
            expectInvalid(image);
    }
    // Nothing was written to either slot here, so there is no intact one.
    expectInvalid(Gen3SaveImage(fireRedSave.sizes));
}

TEST(NuzlockeInventory, AnImpossiblePartyCountIsRefused)
{
    auto save = starterSave(fireRedSave);
    // The added records are Bulbasaur too, so a party of six still gives the same lines. They must
    // be readable, because a count of 6 takes in all of them.
    for (std::size_t slot = 1; slot < 6; ++slot)
        save.setPartyRecord(slot, monRecord(bulbasaur, static_cast<std::uint32_t>(10 + slot)));
    EXPECT_EQ(caughtLines(save.setPartyCount(6).image()), (Lines { 1, 4, 25 }));
    // Only the count changes from the accepted save, to one more than a party can hold.
    expectInvalid(save.setPartyCount(7).image());
}

TEST(NuzlockeInventory, DamagedRecordsAreRefusedAndEggsSkipped)
{
    auto badEgg = monRecord(charmander, 7);
    // Byte 19 holds the record's flags: bit 0 marks a bad egg and bit 2, set further down, an egg.
    badEgg[19] |= 0x01;
    auto damaged = monRecord(charmander, 7);
    // Flips a bit of the stored checksum and leaves the data as it was, so the two no longer
    // agree.
    damaged[28] ^= 0x01;
    auto eggFlag = monRecord(charmander, 7);
    eggFlag[19] |= 0x04;
    pryltrade::fixtures::MonFields eggFields;
    eggFields.species = charmander;
    // Bit 30 of this word is the egg flag inside the encrypted data. The flag in byte 19 stays
    // clear, so the reader has to look at both.
    eggFields.ivWord = 1u << 30;
    const auto eggPayload = pryltrade::fixtures::encryptedBytes(eggFields);
    // A boxed Pokémon's line counts once however many show it, and an empty slot counts for none.
    const Lines withoutCharmander { 1, 25 };

    struct Case {
        std::string name;
        pryltrade::PartyMon::Bytes record;
        bool refused;
    };
    const std::vector<Case> cases {
        { "a bad egg", badEgg, true },
        { "a checksum mismatch", damaged, true },
        { "an egg", eggFlag, false },
        { "an egg in its data only", eggPayload, false },
        { "an empty record", {}, false },
    };
    for (const auto& [name, record, refused] : cases) {
        SCOPED_TRACE(name);
        TestSave inParty(fireRedSave);
        inParty.setParty({ monRecord(bulbasaur), record })
            .setBoxRecord(7, monRecord(ivysaur, 8))
            .setDexFlag(24);
        TestSave inBox(fireRedSave);
        inBox.setParty({ monRecord(bulbasaur) })
            .setBoxRecord(7, record)
            .setBoxRecord(9, monRecord(ivysaur, 8));
        inBox.setDexFlag(24);
        for (const auto* save : { &inParty, &inBox }) {
            if (refused)
                expectInvalid(save->image());
            else
                EXPECT_EQ(caughtLines(save->image()), withoutCharmander);
        }
    }
}

TEST(NuzlockeInventory, ASpeciesOutsideTheRulesIsRefused)
{
    // Internal species 252 lies in the gap after Celebi, without a national number.
    TestSave save(fireRedSave);
    save.setParty({ monRecord(bulbasaur) }).setBoxRecord(100, monRecord(252));
    // The record itself is intact, yet it is not skipped as an egg would be: one species without a
    // line refuses the whole save.
    expectInvalid(save.image());
}

TEST(NuzlockeInventory, APokedexSpeciesCountsOnlyWhenEveryArrayMarksIt)
{
    for (const auto missing : allDexFlags) {
        std::vector<DexFlags> others;
        std::ranges::copy_if(
            allDexFlags, std::back_inserter(others), [&](DexFlags which) { return which != missing; });
        TestSave save(fireRedSave);
        // Indexes 0 and 385 are set in every array and stand for national numbers 1 and 386, the
        // first and last, which must still count.
        save.setDexFlag(pikachuDexIndex, others).setDexFlag(0).setDexFlag(385);
        EXPECT_EQ(caughtLines(save.image()), (Lines { 1, 386 })) << static_cast<int>(missing);
    }
}

TEST(NuzlockeInventory, LiquidCrystalsPokedexCountsOnceNormalizedByInternalSpecies)
{
    TestSave save(liquidCrystalSave);
    // Index 251 is internal species 252, which has no national number.
    save.setParty({ monRecord(bulbasaur) }).setDexFlag(treeckoInternal - 1).setDexFlag(251).setDexFlag(410);
    const auto image = save.image();
    // Without normalization the Pokédex adds nothing and only the party's Bulbasaur is left.
    EXPECT_EQ(caughtLines(image, liquidCrystalRules(), false), (Lines { 1 }));
    // Here index + 1 is an internal species: 276 gives 277, Treecko, national 252, and 410 gives
    // 411, national 358. Index 251 has no national number and is passed over without refusing the
    // save.
    EXPECT_EQ(caughtLines(image, liquidCrystalRules(), true), (Lines { 1, treeckoLine, 358 }));

    TestSave fireRed(fireRedSave);
    fireRed.setDexFlag(treeckoInternal - 1).setDexFlag(410);
    EXPECT_EQ(caughtLines(fireRed.image(), fireRedRules(), false), (Lines { taillowLine }));
}

TEST(NuzlockeInventory, AnInvalidRecoveredSaveIsRefusedByItsOwnCheck)
{
    auto save = recoveredSave(starterSave(fireRedSave).image());
    // The image stays intact, so only the generation can be at fault. The error is of the save's
    // own type, not a NuzlockeError, and callers have to expect both.
    save.nativeGeneration = 0;
    EXPECT_THROW(
        NuzlockeInventory::caughtLines(save, fireRedRules(), false), prylcore::NuzlockeNativeEventError);
}

} // namespace
