/*
 * Runs the trade evolution calculation on fixture records and checks the record it returns, or the
 * error it throws. Inputs are encrypted party records built from named fields plus a mechanics
 * value describing the target species; the results are read back through the record's accessors or
 * decoded to look at single bytes. Parameterized suites cover stats, species and current HP, where
 * one formula meets many inputs. The move tests share a fixture, because a full move set makes the
 * calculation stop with a request for a choice, and the caller must start it again with a longer
 * list of choices.
 */
#include "PrylTrade/TradeEvolutionCalculator.hpp"
#include "PrylTrade/TradeEvolutionError.hpp"
#include "PrylTrade/tests/EvolutionFixtures.hpp"
#include "PrylTrade/tests/RecordFixtures.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace pryltrade {
namespace {

using namespace fixtures;
using prylfeatures::MonSubstructure;
using Stats = std::array<std::int64_t, 6>;
using Moves = std::vector<std::int64_t>;

// Six IVs of five bits each fill the low 30 bits. Bit 30 must stay clear, since a record with it
// set is refused as an egg.
constexpr std::uint32_t allIVs31 = 0x3FFF'FFFF;

TradeEvolutionError calculationError(const PartyMon& incoming, const TradeEvolutionMechanics& target,
    std::int64_t item = 0, const std::vector<TradeEvolutionMoveChoice>& choices = {})
{
    try {
        (void)TradeEvolutionCalculator::calculate(incoming, target, item, choices);
    } catch (const TradeEvolutionError& error) {
        return error;
    }
    // A calculation that unexpectedly succeeds is recorded as a failure here, so the value
    // returned below only satisfies the signature and cannot hide it.
    ADD_FAILURE() << "the calculation succeeded";
    return TradeEvolutionError::invalidMechanics();
}

// Stats and base stats are ordered HP, attack, defense, speed, special attack, special defense, so
// speed comes before the two special stats.
struct StatsCase {
    const char* name;
    MonFields incoming;
    TradeEvolutionMechanics target;
    std::int64_t level;
    Stats stats;
};

class TradeEvolutionStats : public testing::TestWithParam<StatsCase> { };

TEST_P(TradeEvolutionStats, FollowLevelNatureIVsAndEVs)
{
    const auto& param = GetParam();
    const auto result
        = TradeEvolutionCalculator::calculate(encryptedMon(param.incoming), param.target, 0, {});
    EXPECT_EQ(result.received.level(), param.level);
    EXPECT_EQ(result.received.stats(), param.stats);
}

// For alakazamModest50, HP is (2×55 + 31)×50/100 = 70, plus 50 + 10, giving 130. Special attack is
// (2×135 + 31)×50/100 = 150, plus 5, then ×1.1 = 170.5, cut to 170. For machampAdamant100, 252 EVs
// add 252/4 = 63 to attack: (2×130 + 63) + 5 = 328, and ×1.1 gives 360. The division rounds down
// before the nature is applied, and the nature step rounds down again.
INSTANTIATE_TEST_SUITE_P(Cases, TradeEvolutionStats,
    testing::Values(
        // Kadabra into Alakazam at level 50, all IVs 31, no EVs, modest (15: special attack up, attack down).
        StatsCase { "alakazamModest50",
            { .personality = 15, .species = 64, .experience = 125000, .ivWord = allIVs31 },
            mechanicsFor(65, { 55, 50, 45, 120, 135, 95 }), 50, { 130, 63, 65, 140, 170, 115 } },
        // Machoke into Machamp at level 100, IVs 0, 252 attack EVs, adamant (3: attack up, special attack
        // down).
        StatsCase { "machampAdamant100",
            { .personality = 3, .species = 67, .experience = 2'000'000, .evs = { 0, 252, 0, 0, 0, 0 } },
            mechanicsFor(68, { 90, 130, 80, 55, 65, 85 }), 100, { 290, 360, 165, 115, 121, 175 } },
        // Nature 6 raises and lowers the same stat: nothing changes.
        StatsCase { "neutralNature", { .personality = 6, .species = 75, .experience = 27000 },
            mechanicsFor(76, { 80, 110, 130, 45, 55, 65 }), 30, { 88, 71, 83, 32, 38, 44 } },
        // Nature 1 (up 0, down 1): attack ×1.1, defense ×0.9, rounded down.
        StatsCase { "lonely", { .personality = 1, .species = 75, .experience = 27000 },
            mechanicsFor(76, { 80, 110, 130, 45, 55, 65 }), 30, { 88, 78, 74, 32, 38, 44 } },
        StatsCase { "shedinjaHasOneHP", { .personality = 6, .species = 290, .experience = 27000 },
            mechanicsFor(303, { 1, 90, 45, 40, 30, 30 }), 30, { 1, 59, 32, 29, 23, 23 } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TradeEvolutionLevel, FollowsTheExperienceTable)
{
    // Level n starts at n cubed: 37×37×37 is 50653, and one point less is still level 36.
    // Experience beyond the last entry stays at level 100 and zero experience is level 1.
    const std::pair<std::uint32_t, std::int64_t> cases[] { { 0, 1 }, { 7, 1 }, { 8, 2 }, { 37 * 37 * 37, 37 },
        { 37 * 37 * 37 - 1, 36 }, { 1'000'000, 100 }, { 0xFFFF'FFFF, 100 } };
    for (const auto& [experience, level] : cases) {
        const auto result = TradeEvolutionCalculator::calculate(
            encryptedMon({ .species = 64, .experience = experience }), mechanicsFor(65), 0, {});
        EXPECT_EQ(result.received.level(), level) << experience;
    }
}

struct SpeciesCase {
    const char* name;
    std::int64_t from;
    std::int64_t to;
    std::int64_t item;
};

class TradeEvolutionSpecies : public testing::TestWithParam<SpeciesCase> { };

TEST_P(TradeEvolutionSpecies, EvolvesIntoTheTargetUsingUpItsItem)
{
    const auto& param = GetParam();
    // An item of 0 means the evolution needs none. The record then holds item 44, so the test can
    // see that an unrelated held item is neither consumed nor removed.
    const auto incoming = encryptedMon({ .species = static_cast<std::uint16_t>(param.from),
        .heldItem = static_cast<std::uint16_t>(param.item == 0 ? 44 : param.item) });
    const auto result = TradeEvolutionCalculator::calculate(incoming, mechanicsFor(param.to), param.item, {});
    EXPECT_EQ(result.original, incoming);
    EXPECT_EQ(result.consumedItem, param.item);
    EXPECT_EQ(result.received.species(), param.to);
    EXPECT_EQ(result.received.heldItem(), param.item == 0 ? 44 : 0);
    EXPECT_EQ(result.received.storage(), PartyMon::Storage::encrypted);
    // The species and item lie inside the checksummed payload, so the checksum has to be computed
    // again after they change.
    EXPECT_TRUE(result.received.checksumIsValid());
    EXPECT_TRUE(std::ranges::equal(result.received.nickname(), evolvedName()));
    EXPECT_EQ(
        result.received.otName(), (std::array<std::uint8_t, 7> { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF }));
    EXPECT_EQ(result.received.problem(100, 412), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Cases, TradeEvolutionSpecies,
    testing::Values(SpeciesCase { "kadabra", 64, 65, 0 }, SpeciesCase { "machoke", 67, 68, 0 },
        SpeciesCase { "graveler", 75, 76, 0 }, SpeciesCase { "haunter", 93, 94, 0 },
        SpeciesCase { "poliwhirlKingsRock", 61, 186, 187 }, SpeciesCase { "slowpokeKingsRock", 79, 199, 187 },
        SpeciesCase { "onixMetalCoat", 95, 208, 199 }, SpeciesCase { "scytherMetalCoat", 123, 212, 199 },
        SpeciesCase { "seadraDragonScale", 117, 230, 201 }, SpeciesCase { "porygonUpGrade", 137, 233, 218 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TradeEvolutionRecord, KeepsEveryOtherByteAndReencryptsWithTheSameKey)
{
    // Personality XOR trainer ID is the encryption key, here the nonzero 0xE17D05AC, so a payload
    // left in plaintext would not decode to the expected bytes.
    const MonFields fields {
        .personality = 0x9E3779B9, .otId = 0x7F4A7C15, .species = 64, .friendship = 123
    };
    const auto incoming = encryptedMon(fields);
    const auto received = TradeEvolutionCalculator::calculate(incoming, mechanicsFor(65), 0, {}).received;
    const prylfeatures::profile::MonCodec gen3 { prylfeatures::profile::MonCodec::Gen3 {} };
    auto expected = plainRecord(fields);
    // The species is the first 16-bit value of the growth block and is the only payload change
    // expected. No item, move or experience changes in this case, so the four blocks can be
    // compared whole.
    put16(expected.substructure(MonSubstructure::growth), 0, 65);
    const auto decoded = prylfeatures::MonRecordCodec::decode(gen3, received.bytes());
    for (const auto which : { MonSubstructure::growth, MonSubstructure::attacks,
             MonSubstructure::evsAndCondition, MonSubstructure::misc })
        EXPECT_TRUE(std::ranges::equal(decoded.substructure(which), expected.substructure(which)));
    // The stored checksum is compared with one computed from the decoded payload, which catches a
    // stale value carried over from the incoming record.
    EXPECT_EQ(received.checksum(), decoded.computedChecksum());
    EXPECT_EQ(received.personality(), incoming.personality());
    EXPECT_EQ(received.friendship(), 123);
    EXPECT_EQ(received.mail(), 0xFF);
}

struct HPCase {
    const char* name;
    std::int64_t targetSpecies;
    std::uint16_t oldCurrent;
    std::uint16_t oldMaximum;
    std::int64_t newCurrent;
};

class TradeEvolutionCurrentHP : public testing::TestWithParam<HPCase> { };

TEST_P(TradeEvolutionCurrentHP, MovesWithTheMaximum)
{
    // Base HP 100 at level 50 with no IVs gives a maximum of 160.
    const auto& param = GetParam();
    // The old maximum comes from the record's stored stats, not from a recalculation, so each case
    // can pair any current HP with any maximum.
    const auto incoming = encryptedMon({ .species = 64,
        .experience = 125000,
        .currentHP = param.oldCurrent,
        .stats = { param.oldMaximum, 1, 1, 1, 1, 1 } });
    const auto result = TradeEvolutionCalculator::calculate(
        incoming, mechanicsFor(param.targetSpecies, { 100, 50, 50, 50, 50, 50 }), 0, {});
    EXPECT_EQ(result.received.currentHP(), param.newCurrent);
}

// Current HP moves by the change in maximum: 90 of 150 becomes 90 + (160 − 150) = 100. A living
// Pokémon is kept between 1 and the new maximum, so 5 of 300 would give −135 and becomes 1, while
// 400 of 150 is capped at 160. Zero HP stays zero unless the old maximum is also zero, which gives
// full HP. Target species 303 has a maximum of 1 whatever its base HP.
INSTANTIATE_TEST_SUITE_P(Cases, TradeEvolutionCurrentHP,
    testing::Values(HPCase { "damaged", 65, 90, 150, 100 }, HPCase { "full", 65, 150, 150, 160 },
        HPCase { "faintedStaysFainted", 65, 0, 150, 0 }, HPCase { "noOldMaximumHeals", 65, 0, 0, 160 },
        HPCase { "maximumFallsBelowItStaysAlive", 65, 5, 300, 1 },
        HPCase { "aboveOldMaximumKeptUnderNewMaximum", 65, 400, 150, 160 },
        HPCase { "shedinjaAlive", 303, 90, 150, 1 }, HPCase { "shedinjaFainted", 303, 0, 150, 0 },
        HPCase { "shedinjaNoOldMaximum", 303, 0, 0, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TradeEvolutionIncoming, UnsafeRecordsAreRefused)
{
    const auto target = mechanicsFor(65);
    auto damaged = encryptedBytes({ .species = 64 });
    // Byte 28 holds the 16-bit checksum; overwriting it makes the record disagree with its own
    // payload.
    put16(damaged, 28, 0x4242);
    // Egg status can appear in the flags byte or in bit 30 of the IV word, and either one alone is
    // enough for refusal. A mail value of 0 counts as attached mail, unlike 0xFF.
    const std::pair<const char*, PartyMon> cases[] {
        { "egg", encryptedMon({ .flags = 0x06, .species = 64 }) },
        { "eggPayload", encryptedMon({ .species = 64, .ivWord = 1u << 30 }) },
        { "alreadyTarget", encryptedMon({ .species = 65 }) },
        { "mail", encryptedMon({ .species = 64, .mail = 0 }) },
        { "damaged", PartyMon(damaged) },
    };
    for (const auto& [name, incoming] : cases)
        EXPECT_EQ(calculationError(incoming, target), TradeEvolutionError::unsafeIncoming()) << name;
    // The evolution needs item 199, but the record holds 187.
    EXPECT_EQ(calculationError(encryptedMon({ .species = 95, .heldItem = 187 }), mechanicsFor(208), 199),
        TradeEvolutionError::unsafeIncoming());
}

TEST(TradeEvolutionIncoming, IsReadEncryptedWhateverItsLabel)
{
    // The key is 5 XOR 0x55 = 0x50, so reading the payload as plaintext would give different
    // values.
    const auto incoming = encryptedMon({ .personality = 5, .otId = 0x55, .species = 64 });
    const auto result = TradeEvolutionCalculator::calculate(
        incoming.reading(PartyMon::Storage::plaintext), mechanicsFor(65), 0, {});
    EXPECT_EQ(result.received.species(), 65);
}

// Level 30 learns moves 200 and 201; the Pokémon knows 10, 11, 12 and 13 with PP bonuses on every slot.
class TradeEvolutionMoves : public testing::Test {
protected:
    const PartyMon fullMoveSet = encryptedMon({ .species = 64,
        .experience = 27000,
        .ppBonuses = 0xFF,
        .moves = { 10, 11, 12, 13 },
        .pp = { 5, 6, 7, 8 } });
    // The level 31 entry must not be taught at level 30. Move 12 is protected, and it sits in slot
    // 2 of the full move set.
    const TradeEvolutionMechanics target = mechanicsFor(65, { 50, 50, 50, 50, 50, 50 },
        { { 30, { { 200, 15 }, { 201, 25 } } }, { 31, { { 202, 5 } } } }, { 12 });

    static prylfeatures::PlainMonRecord decoded(const PartyMon& mon)
    {
        // The storage label is set to encrypted first so that decoding decrypts the bytes.
        return mon.reading(PartyMon::Storage::encrypted).decoded();
    }
};

TEST_F(TradeEvolutionMoves, FillEmptySlotsAndSkipKnownMoves)
{
    const auto incoming = encryptedMon({ .species = 64, .experience = 27000, .moves = { 201, 0, 0, 0 } });
    const auto result = TradeEvolutionCalculator::calculate(incoming, target, 0, {});
    EXPECT_EQ(result.received.moves(), (Moves { 201, 200 }));
    EXPECT_EQ(result.learnedMoves, (Moves { 200 }));
    // PP bytes follow four 16-bit moves, so slot 1 has its PP at 8 + 1 = 9.
    EXPECT_EQ(decoded(result.received).substructure(MonSubstructure::attacks)[9], 15);
}

TEST_F(TradeEvolutionMoves, FullMoveSetAsksForOneChoicePerMove)
{
    // The error carries the move to learn, the current moves and the protected slots. After the
    // first choice the request is for 201, and its move list already shows 200 in slot 0.
    EXPECT_EQ(calculationError(fullMoveSet, target),
        TradeEvolutionError::choiceRequired(200, { 10, 11, 12, 13 }, { 2 }));
    const TradeEvolutionMoveChoice first(200, 0);
    EXPECT_EQ(calculationError(fullMoveSet, target, 0, { first }),
        TradeEvolutionError::choiceRequired(201, { 200, 11, 12, 13 }, { 2 }));
    // Two choices for 201 leave one over, and a surplus choice is an error.
    EXPECT_EQ(calculationError(fullMoveSet, target, 0, { first, { 201, 0 }, { 201, 1 } }),
        TradeEvolutionError::invalidChoice());
}

TEST_F(TradeEvolutionMoves, ChoicesReplaceSlotsAndClearTheirPPBonuses)
{
    // An empty slot declines the move, so 201 is answered without being learned.
    const auto result
        = TradeEvolutionCalculator::calculate(fullMoveSet, target, 0, { { 200, 3 }, { 201, std::nullopt } });
    EXPECT_EQ(result.received.moves(), (Moves { 10, 11, 12, 200 }));
    EXPECT_EQ(result.learnedMoves, (Moves { 200 }));
    const auto plain = decoded(result.received);
    EXPECT_EQ(plain.substructure(MonSubstructure::attacks)[11], 15);
    // Each slot has two PP bonus bits. Replacing slot 3 clears the top pair, turning 0xFF into
    // 0x3F.
    EXPECT_EQ(plain.substructure(MonSubstructure::growth)[8], 0x3F);
    EXPECT_EQ(result.choices, (std::vector<TradeEvolutionMoveChoice> { { 200, 3 }, { 201, std::nullopt } }));
}

TEST_F(TradeEvolutionMoves, MalformedChoicesAreRefused)
{
    // The constructor refuses slot 4, but JSON decoding does not check it, so this route brings
    // the bad slot to the calculation's own check.
    const auto outOfRange = nlohmann::json { { "move", 200 }, { "slot", 4 } }.get<TradeEvolutionMoveChoice>();
    // Choices must follow the order in which moves are learned: 201 is refused while 200 is still
    // waiting.
    const std::pair<const char*, std::vector<TradeEvolutionMoveChoice>> cases[] {
        { "otherMove", { { 201, 0 } } },
        { "protectedSlot", { { 200, 2 } } },
        { "slotOutOfRange", { outOfRange } },
    };
    for (const auto& [name, choices] : cases)
        EXPECT_EQ(calculationError(fullMoveSet, target, 0, choices), TradeEvolutionError::invalidChoice())
            << name;
}

TEST_F(TradeEvolutionMoves, LeftOverChoiceWithNothingToLearnIsRefused)
{
    // Experience 8000 is level 20, which teaches nothing, so the choice is never used.
    const auto levelWithoutMoves = encryptedMon({ .species = 64, .experience = 8000 });
    EXPECT_EQ(
        calculationError(levelWithoutMoves, target, 0, { { 200, 0 } }), TradeEvolutionError::invalidChoice());
}

} // namespace
} // namespace pryltrade
