/*
 * Checks trade evolution from the ROM tables to the save patches. EvolutionImage builds a
 * synthetic ROM image, from which a session reads its targets; Save supplies the two save blocks
 * as a baseline. The preview combines a received record, that baseline and any move choices, and
 * gives a result, no evolution or a TradeEvolutionError. The patches it returns are also tested by
 * themselves, through the static savePatches. Most tests start from valid input and alter one byte
 * or field, so that the outcome belongs to that one rule.
 */
#include "EvolutionImageFixture.hpp"
#include "PrylFeatures/trade/TradeBytes.hpp"
#include "PrylTrade/TradeEvolutionError.hpp"
#include "TradeGameFixture.hpp"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <functional>

namespace prylfeatures::tradetest {
namespace {

using pryltrade::TradeEvolutionError;
using ErrorCase = TradeEvolutionError::Case;
using Choices = std::vector<pryltrade::TradeEvolutionMoveChoice>;

// 64 lowercase hexadecimal digits, the form the baseline accepts. Its content is not checked
// against the blocks, so any digest of this form will do.
const std::string digest(64, 'a');

// Both blocks are a little longer than the shortest the baseline accepts, 15720 and 3876 bytes.
// Tests set bytes by absolute offset and build the baseline afterwards.
struct Save {
    std::vector<std::uint8_t> block1 = std::vector<std::uint8_t>(15752, 0);
    std::vector<std::uint8_t> block2 = std::vector<std::uint8_t>(3884, 0);

    // The three marks FireRed keeps once the national Pokédex is unlocked.
    Save& nationalDex()
    {
        // Bytes 4252 and 4253 together hold 0x6258, low byte first. The flag at 4072 is bit 0 of
        // its byte.
        block2[27] = 0xB9;
        block1[4252] = 0x58;
        block1[4253] = 0x62;
        block1[4072] = 0x01;
        return *this;
    }
    GameTradeEvolutionBaseline baseline(const GameProfile& profile) const
    {
        return { profile.sha1, digest, block1, block2 };
    }
};

// A level 5 record of `species` holding `item`, as the profile's cartridge stores it.
pryltrade::PartyMon incoming(const GameProfile& profile, std::uint16_t species, std::uint16_t item = 0)
{
    pryltrade::fixtures::MonFields fields;
    fields.species = species;
    fields.heldItem = item;
    return recordFor(profile, fields);
}

// Runs a call that should throw and returns the case of its error, so it can be compared in one
// line. It serves session builds and baselines as well as previews. Exceptions of other types pass
// through and fail the test.
ErrorCase previewError(const std::function<void()>& preview)
{
    try {
        preview();
    } catch (const TradeEvolutionError& error) {
        return error.errorCase();
    }
    // Success is recorded as a failure here, so the test fails whatever the caller compares the
    // value below with.
    ADD_FAILURE() << "the preview succeeded";
    return ErrorCase::choiceRequired;
}

struct EvolutionCase {
    const char* what;
    const GameProfile* profile;
    std::uint16_t species;
    std::uint16_t item;
    bool nationalDex;
    // The block-1 byte that holds item 175's hold effect.
    std::uint8_t holdEffect;
    // Empty when the record must not evolve. The two fields after it are then not looked at.
    std::optional<int> target;
    // The Pokédex number, which can differ from the cartridge's species number: on FireRed species
    // 374 is number 367.
    int dexSpecies;
    // The item used up by the evolution, or 0. A held item the rule does not need is kept, as for
    // Haunter holding item 13.
    int consumed;
};

class GameTradeEvolutionPreview : public testing::TestWithParam<EvolutionCase> { };

TEST_P(GameTradeEvolutionPreview, EvolvesByTheFirstMatchingRuleOnly)
{
    const auto& param = GetParam();
    const auto& profile = *param.profile;
    const auto session = EvolutionImage(profile).session();
    Save save;
    if (param.nationalDex)
        save.nationalDex();
    // Emerald keeps this byte elsewhere in block 1. Liquid Crystal shares FireRed's offset, so it
    // takes the second branch.
    const bool emerald = profile.sha1 == GameProfile::emerald().sha1;
    save.block1[emerald ? 12838 : 12570] = param.holdEffect;
    const auto baseline = save.baseline(profile);

    const auto result = session.preview(incoming(profile, param.species, param.item), baseline, {});
    if (!param.target) {
        EXPECT_FALSE(result);
        // The same record with a move choice must throw instead of quietly returning nothing: a
        // choice makes sense only if there is an evolution.
        EXPECT_EQ(previewError([&] {
            (void)session.preview(incoming(profile, param.species, param.item), baseline,
                { pryltrade::TradeEvolutionMoveChoice(EvolutionImage::levelFiveMove, 0) });
        }),
            ErrorCase::invalidChoice)
            << "choices for an evolution that does not happen";
        return;
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->calculation.received.species(), *param.target);
    EXPECT_EQ(result->calculation.consumedItem, param.consumed);
    EXPECT_EQ(result->dexSpecies, param.dexSpecies);
    EXPECT_EQ(result->rulesDigest, GameTradeEvolutionSession::rulesDigest());
    EXPECT_EQ(result->baselineDigest, digest);
    // The expected patches are computed from the Pokédex number, so passing the species number
    // instead would show up in the Clamperl rows where the two differ.
    EXPECT_EQ(result->savePatches, GameTradeEvolutionSession::savePatches(baseline, param.dexSpecies));
}

const auto* fireRed = &GameProfile::fireRed();
const auto* emerald = &GameProfile::emerald();
const auto* liquidCrystal = &GameProfile::liquidCrystal();

// Rows come in pairs that differ in one condition. Species 61 with item 187 evolves on FireRed
// only with the national Pokédex, but on Emerald without it, while 64 evolves to 65 on FireRed in
// either state. Hold effect 38 on item 175 stops an evolution and 37 does not. The last argument
// turns the label into the test's name, so labels have to be unique and made of letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Rules, GameTradeEvolutionPreview,
    testing::Values(EvolutionCase { "kadabra", fireRed, 64, 0, false, 0, 65, 65, 0 },
        EvolutionCase { "machoke", fireRed, 67, 0, false, 0, 68, 68, 0 },
        EvolutionCase { "haunterWithAnyItem", emerald, 93, 13, false, 0, 94, 94, 0 },
        EvolutionCase { "nothingEvolvesPikachu", fireRed, 25, 0, true, 0, std::nullopt, 0, 0 },
        EvolutionCase { "poliwhirlWithoutItem", fireRed, 61, 0, true, 0, std::nullopt, 0, 0 },
        EvolutionCase { "poliwhirlWithKingsRock", fireRed, 61, 187, true, 0, 186, 186, 187 },
        EvolutionCase { "fireRedGatesNewSpecies", fireRed, 61, 187, false, 0, std::nullopt, 0, 0 },
        EvolutionCase { "emeraldHasNoGate", emerald, 61, 187, false, 0, 186, 186, 187 },
        EvolutionCase { "liquidCrystalHasNoGate", liquidCrystal, 117, 201, false, 0, 230, 230, 201 },
        EvolutionCase { "clamperlTooth", fireRed, 373, 192, true, 0, 374, 367, 192 },
        EvolutionCase { "clamperlScale", fireRed, 373, 193, true, 0, 375, 368, 193 },
        EvolutionCase { "clamperlWithoutItem", fireRed, 373, 0, true, 0, std::nullopt, 0, 0 },
        EvolutionCase { "clamperlGated", fireRed, 373, 192, false, 0, std::nullopt, 0, 0 },
        EvolutionCase { "liquidCrystalKeepsItsNumbers", liquidCrystal, 373, 192, false, 0, 374, 374, 192 },
        EvolutionCase { "liquidCrystalScale", liquidCrystal, 373, 193, false, 0, 375, 375, 193 },
        EvolutionCase { "emeraldRenumbers", emerald, 373, 193, false, 0, 375, 368, 193 },
        EvolutionCase { "everstone", fireRed, 64, 195, false, 0, std::nullopt, 0, 0 },
        EvolutionCase { "holdEffectStopsEvolution", fireRed, 64, 175, false, 38, std::nullopt, 0, 0 },
        EvolutionCase { "otherHoldEffect", fireRed, 64, 175, false, 37, 65, 65, 0 },
        EvolutionCase { "emeraldHoldEffect", emerald, 64, 175, false, 38, std::nullopt, 0, 0 }),
    [](const auto& info) { return std::string(info.param.what); });

TEST(GameTradeEvolutionPreviewGate, FireRedNeedsEveryNationalDexMark)
{
    const auto session = EvolutionImage(*fireRed).session();
    // Each entry spoils one mark and leaves the other two right. 0xFE clears only bit 0 and sets
    // every other bit, so a test for a non-zero byte would wrongly pass.
    const std::vector<std::pair<const char*, std::function<void(Save&)>>> missing {
        { "game code", [](Save& s) { s.block2[27] = 0xB8; } },
        { "low half of the unlock value", [](Save& s) { s.block1[4252] = 0x59; } },
        { "high half of the unlock value", [](Save& s) { s.block1[4253] = 0x63; } },
        { "flag bit", [](Save& s) { s.block1[4072] = 0xFE; } },
    };
    for (const auto& [what, change] : missing) {
        SCOPED_TRACE(what);
        Save save;
        save.nationalDex();
        // Confirms that the evolution is allowed with all marks in place; without this, the
        // refusal below could have another cause.
        ASSERT_TRUE(session.preview(incoming(*fireRed, 61, 187), save.baseline(*fireRed), {}));
        change(save);
        EXPECT_FALSE(session.preview(incoming(*fireRed, 61, 187), save.baseline(*fireRed), {}));
    }
}

TEST(GameTradeEvolutionPreviewChecks, RefusesAnotherCartridgesSaveAndUnsafeRecordsFirst)
{
    // The first two records would not evolve in any case, so a preview that looked for a matching
    // rule first would return nothing. Expecting an error shows that the baseline and the record
    // are checked before the rules.
    const auto session = EvolutionImage(*fireRed).session();
    const auto ownSave = Save().baseline(*fireRed);
    EXPECT_EQ(
        previewError([&] { (void)session.preview(incoming(*fireRed, 25), Save().baseline(*emerald), {}); }),
        ErrorCase::invalidMechanics)
        << "a record that would not evolve";

    pryltrade::fixtures::MonFields withMail;
    // Item 195 already prevents evolution, as the everstone row shows, so the mail has to be
    // noticed before that rule is reached.
    withMail.heldItem = 195;
    withMail.mail = 0;
    EXPECT_EQ(previewError([&] { (void)session.preview(recordFor(*fireRed, withMail), ownSave, {}); }),
        ErrorCase::unsafeIncoming);

    pryltrade::fixtures::MonFields tooStrong;
    tooStrong.species = 64;
    // Level 100 is the highest valid level. Species 64 would otherwise evolve, so only the level
    // makes this record unacceptable.
    tooStrong.level = 101;
    EXPECT_EQ(previewError([&] { (void)session.preview(recordFor(*fireRed, tooStrong), ownSave, {}); }),
        ErrorCase::unsafeIncoming);
}

TEST(GameTradeEvolutionPreviewChecks, TheCalculatorAsksForAChoiceAndTakesIt)
{
    const auto session = EvolutionImage(*fireRed).session();
    const auto baseline = Save().baseline(*fireRed);
    pryltrade::fixtures::MonFields full;
    full.species = 64;
    // With all four slots taken, the move learned at level 5 has no free place.
    full.moves = { 1, 2, 3, 4 };
    full.pp = { 35, 25, 10, 15 };
    const auto record = recordFor(*fireRed, full);

    try {
        (void)session.preview(record, baseline, {});
        ADD_FAILURE() << "four known moves and a new one need the player's choice";
    } catch (const TradeEvolutionError& error) {
        EXPECT_EQ(error.errorCase(), ErrorCase::choiceRequired);
    }
    // The slot index counts from 0, so 1 forgets the second move: 1, 2, 3, 4 becomes 1, the new
    // move, 3, 4. The result also returns the choices it applied.
    const Choices forgetSecond { pryltrade::TradeEvolutionMoveChoice(EvolutionImage::levelFiveMove, 1) };
    const auto result = session.preview(record, baseline, forgetSecond);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->calculation.received.moves(),
        (std::vector<std::int64_t> { 1, EvolutionImage::levelFiveMove, 3, 4 }));
    EXPECT_EQ(result->calculation.choices, forgetSecond);
}

TEST(GameTradeEvolutionSavePatches, SetTheNumbersFlagInEveryPokedexCopy)
{
    // Number n has bit (n - 1) % 8 of byte (n - 1) / 8. For 386 that is 385 = 48 * 8 + 1, so byte
    // 48 and bit 0x02; for 65 it is byte 8 and bit 0x01.
    struct Case {
        const GameProfile* profile;
        int dexSpecies;
        std::size_t byte;
        std::uint8_t bit;
        std::array<std::int64_t, 4> bases;
    };
    const std::array<std::int64_t, 4> fireRedBases { 40, 92, 1528, 14872 };
    const std::array<std::int64_t, 4> emeraldBases { 40, 92, 2440, 15140 };
    const std::vector<Case> cases { { fireRed, 1, 0, 0x01, fireRedBases },
        { fireRed, 386, 48, 0x02, fireRedBases }, { liquidCrystal, 65, 8, 0x01, fireRedBases },
        { emerald, 1, 0, 0x01, emeraldBases }, { emerald, 386, 48, 0x02, emeraldBases } };
    // The first two copies are in block 2 and the other two in block 1, in the same order as the
    // bases.
    const std::array<std::int64_t, 4> blocks { 2, 2, 1, 1 };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile->name + " " + std::to_string(c.dexSpecies));
        Save save;
        // The first copy already has the flag: its patch is emitted all the same, writing it again.
        save.block2[static_cast<std::size_t>(c.bases[0]) + c.byte] = 0x40;
        // The third copy starts with exactly the flag, so its patch has equal before and after
        // bytes. The first copy starts with 0x40, a different flag that must survive: for number 1
        // it becomes 0x41.
        save.block1[static_cast<std::size_t>(c.bases[2]) + c.byte] = c.bit;
        const auto patches = GameTradeEvolutionSession::savePatches(save.baseline(*c.profile), c.dexSpecies);
        // Four patches for the Pokédex copies, then one for the evolution counter, which the next
        // test reads with back().
        ASSERT_EQ(patches.size(), 5u);
        const std::array<std::uint8_t, 4> before { 0x40, 0, c.bit, 0 };
        for (std::size_t place = 0; place < 4; ++place) {
            const auto& patch = patches[place];
            EXPECT_EQ(patch.block(), blocks[place]);
            EXPECT_EQ(patch.offset(), c.bases[place] + static_cast<std::int64_t>(c.byte));
            EXPECT_EQ(patch.before(), std::vector { before[place] });
            EXPECT_EQ(patch.after(), std::vector { static_cast<std::uint8_t>(before[place] | c.bit) });
            // The flags are stored plainly, unlike the counter, so these patches carry no key.
            EXPECT_FALSE(patch.encryptionKey());
        }
    }
    // Valid numbers run from 1 to 386; these are the nearest values on either side.
    for (const int outside : { 0, 387 })
        EXPECT_EQ(previewError([&] {
            (void)GameTradeEvolutionSession::savePatches(Save().baseline(*fireRed), outside);
        }),
            ErrorCase::invalidMechanics)
            << outside;
}

TEST(GameTradeEvolutionSavePatches, CountTheEvolutionUnderTheSaveKeyUpToItsCeiling)
{
    struct Case {
        const GameProfile* profile;
        std::uint32_t value;
        std::uint32_t next;
    };
    // The counter stops at 0xFFFFFF, although it is stored in 32 bits. At the ceiling a patch is
    // still emitted, with equal before and after values.
    const std::vector<Case> cases { { fireRed, 0, 1 }, { fireRed, 0xFFFFFD, 0xFFFFFE },
        { fireRed, 0xFFFFFE, 0xFFFFFF }, { fireRed, 0xFFFFFF, 0xFFFFFF }, { emerald, 41, 42 },
        { emerald, 0xFFFFFE, 0xFFFFFF } };
    // All four bytes of the key are non-zero and differ, so a key read from the wrong place or in
    // the wrong byte order changes the result.
    constexpr std::uint32_t key = 0xA5C3E1F7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile->name + " " + std::to_string(c.value));
        const bool isEmerald = c.profile == emerald;
        Save save;
        pryltrade::fixtures::put32(save.block2, isEmerald ? 172 : 3872, key);
        const std::size_t statistic = isEmerald ? 5588 : 4664;
        // The save stores the counter XORed with the key. For value 0 the stored word is the key
        // itself, and after one evolution it is 0xA5C3E1F6.
        pryltrade::fixtures::put32(save.block1, statistic, c.value ^ key);
        const auto patch = GameTradeEvolutionSession::savePatches(save.baseline(*c.profile), 65).back();
        EXPECT_EQ(patch.block(), 1);
        EXPECT_EQ(patch.offset(), static_cast<std::int64_t>(statistic));
        // The patch carries the key next to bytes that are already encrypted. Before and after are
        // both compared in encrypted form.
        EXPECT_EQ(patch.encryptionKey(), key);
        EXPECT_EQ(littleEndianValue(patch.before()), c.value ^ key);
        EXPECT_EQ(littleEndianValue(patch.after()), c.next ^ key);
    }
}

TEST(GameTradeEvolutionBaseline, RefusesAnythingButAKnownSaveOfFullBlocks)
{
    struct Case {
        const char* what;
        std::string romSHA1;
        std::string digest;
        std::size_t block1;
        std::size_t block2;
        bool accepted;
    };
    const auto& sha1 = fireRed->sha1;
    // Each refused row breaks one condition and keeps the others valid. The size limits are exact:
    // 15720 and 3876 bytes pass, one byte less in either block does not.
    const std::vector<Case> cases {
        { "smallest blocks", sha1, digest, 15720, 3876, true },
        { "unknown cartridge", std::string(40, '0'), digest, 15752, 3884, false },
        { "short digest", sha1, std::string(63, 'a'), 15752, 3884, false },
        { "long digest", sha1, std::string(65, 'a'), 15752, 3884, false },
        { "upper-case digest", sha1, "A" + std::string(63, 'a'), 15752, 3884, false },
        { "not hexadecimal", sha1, "g" + std::string(63, 'a'), 15752, 3884, false },
        { "short block 1", sha1, digest, 15719, 3884, false },
        { "short block 2", sha1, digest, 15752, 3875, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Construction is delayed in a lambda so that an exception is thrown inside the check that
        // expects it.
        const auto build = [&] {
            (void)GameTradeEvolutionBaseline(c.romSHA1, c.digest, std::vector<std::uint8_t>(c.block1),
                std::vector<std::uint8_t>(c.block2));
        };
        if (c.accepted)
            EXPECT_NO_THROW(build());
        else
            EXPECT_EQ(previewError(build), ErrorCase::invalidMechanics);
    }
}

TEST(GameTradeEvolutionSessionBuild, ReadsEveryTargetOutOfTheImage)
{
    for (const auto* profile : { fireRed, emerald, liquidCrystal }) {
        SCOPED_TRACE(profile->name);
        const EvolutionImage image(*profile);
        const auto session = image.session();
        EXPECT_EQ(session.romSHA1(), profile->sha1);
        ASSERT_EQ(session.targets().size(), EvolutionImage::targets().size());
        // Only this target is compared in full; for the others the count is enough here. at()
        // throws if species 65 was not read.
        const auto& alakazam = session.targets().at(65);
        EXPECT_EQ(alakazam.species(), 65);
        EXPECT_EQ(alakazam.baseStats(), (std::vector<std::int64_t> { 60, 65, 70, 75, 80, 85 }));
        // The experience table is indexed by level, so entry 100 is the total needed for level
        // 100.
        EXPECT_EQ(alakazam.experience()[100], 1'000'000u);
        // A nickname always fills ten bytes: the name, its 0xFF terminator, then zeros.
        EXPECT_EQ(
            alakazam.nickname(), (std::vector<std::uint8_t> { 0xBB, 0xBC, 0xBD, 65, 0xFF, 0, 0, 0, 0, 0 }));
        // Moves are grouped by the level that teaches them, each with the PP read from the move
        // table.
        const std::map<std::int64_t, std::vector<pryltrade::TradeEvolutionMove>> moves {
            { 1, { { EvolutionImage::firstMove, EvolutionImage::movePP } } },
            { 5, { { EvolutionImage::levelFiveMove, EvolutionImage::movePP } } },
        };
        EXPECT_EQ(alakazam.levelMoves(), moves);
        EXPECT_EQ(
            alakazam.unreplaceableMoves(), (std::set<std::int64_t> { 15, 19, 57, 70, 127, 148, 249, 291 }));
    }
}

TEST(GameTradeEvolutionSessionBuild, ALongestLevelUpListIsRead)
{
    EvolutionImage image(*fireRed);
    // 127 moves and the end marker fill the 128 entries that are searched. All use level 7, so
    // they share one key, and the repeated move must be kept 127 times.
    image.learnset(65, std::vector<std::uint16_t>(127, EvolutionImage::entry(7, EvolutionImage::firstMove)));
    const auto session = image.session();
    EXPECT_EQ(session.targets().at(65).levelMoves().at(7).size(), 127u);
}

TEST(GameTradeEvolutionSessionBuild, AnyUnusableTableMakesTheSessionUnavailable)
{
    const auto base = EvolutionImage::fireRedFamily;
    // Each fault hits one target, yet the whole session must fail. Base stats take 28 bytes per
    // species, so 28 * 68 + 19 is byte 19 of species 68, its growth rate. List addresses take 4
    // bytes, so 4 * 212 is the one for species 212.
    const std::vector<std::pair<const char*, std::function<void(EvolutionImage&)>>> faults {
        { "no end marker within 128 entries",
            [](EvolutionImage& i) {
                // One entry more than the longest readable list, and false leaves out the end
                // marker, so the search has to give up at its limit instead of reading on.
                i.learnset(65, std::vector<std::uint16_t>(128, EvolutionImage::entry(7, 1)), false);
            } },
        { "growth rate 6", [&](EvolutionImage& i) { i.put8(base.baseStats + 28 * 68 + 19, 6); } },
        { "a base stat of 0", [&](EvolutionImage& i) { i.put8(base.baseStats + 28 * 68 + 2, 0); } },
        { "name without terminator",
            [](EvolutionImage& i) { i.name(94, std::vector<std::uint8_t>(11, 0xBB)); } },
        { "level 0 move", [](EvolutionImage& i) { i.learnset(186, { EvolutionImage::entry(0, 33) }); } },
        { "level 101 move", [](EvolutionImage& i) { i.learnset(186, { EvolutionImage::entry(101, 33) }); } },
        { "move 355", [](EvolutionImage& i) { i.learnset(199, { EvolutionImage::entry(3, 355) }); } },
        { "move without PP", [](EvolutionImage& i) { i.learnset(199, { EvolutionImage::entry(3, 34) }); } },
        { "list address below the cartridge",
            [&](EvolutionImage& i) { i.put32(base.levelMoves + 4 * 212, 0x07FFFFFE); } },
        { "list beyond the image",
            [&](EvolutionImage& i) {
                // The first address after the image, since ROM address romBase corresponds to byte
                // 0. A bounds check that is off by one would let it through.
                i.put32(base.levelMoves + 4 * 212,
                    GameProfile::NameTable::romBase + static_cast<std::uint32_t>(i.bytes.size()));
            } },
        { "image cut short before the tables", [](EvolutionImage& i) { i.bytes.resize(0x254000); } },
    };
    for (const auto& [what, fault] : faults) {
        SCOPED_TRACE(what);
        EvolutionImage image(*fireRed);
        // Shows that the image is usable before the fault, so the error below can only come from
        // the change.
        ASSERT_NO_THROW((void)image.session());
        fault(image);
        EXPECT_EQ(previewError([&] { (void)image.session(); }), ErrorCase::invalidMechanics);
    }
}

TEST(GameTradeEvolutionSessionBuild, NoSessionForAReplacementCartridgeOrAnUnknownImage)
{
    // The image has usable tables but is no real cartridge. With Radical Red's hash it is refused
    // for the profile, and without a given hash nothing known matches it.
    const EvolutionImage image(*fireRed);
    EXPECT_EQ(
        previewError([&] { (void)GameTradeEvolutionSession(image.bytes, GameProfile::radicalRed().sha1); }),
        ErrorCase::invalidMechanics);
    EXPECT_EQ(
        previewError([&] { (void)GameTradeEvolutionSession(image.bytes); }), ErrorCase::invalidMechanics)
        << "the image is no known cartridge";
    // prepare reports the same refusal as an empty result instead of an exception. waitFor blocks
    // until the coroutine has finished.
    EXPECT_FALSE(QCoro::waitFor(GameTradeEvolutionSession::prepare(image.bytes)));
}

} // namespace
} // namespace prylfeatures::tradetest
