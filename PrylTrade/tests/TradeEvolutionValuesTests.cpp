/*
 * Checks the limits and JSON forms of the values that an evolution calculation takes in and hands
 * out. Constructors enforce the rules and throw a typed error, whereas JSON decoding restores
 * fields unchecked, so the tests use JSON to build values that break the rules and then see
 * whether later operations refuse them. Save patches get the closest look, because a keyed patch
 * must keep its decrypted value when it is moved to another encryption key.
 */
#include "PrylTrade/TradeEvolutionError.hpp"
#include "PrylTrade/TradeEvolutionMechanics.hpp"
#include "PrylTrade/TradeEvolutionSavePatch.hpp"
#include "PrylTrade/tests/EvolutionFixtures.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

namespace pryltrade {
namespace {

using namespace fixtures;
using ByteList = std::vector<std::uint8_t>;

// Returns the case of the evolution error that the build throws. A build that throws nothing is
// recorded as a failure, whatever case the test expected; other exception types pass through.
TradeEvolutionError::Case thrownCase(const std::function<void()>& build)
{
    try {
        build();
    } catch (const TradeEvolutionError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "nothing was thrown";
    return TradeEvolutionError::Case::choiceRequired;
}

TEST(TradeEvolutionMechanicsValue, RefusesBrokenInvariants)
{
    const auto withExperience = [](std::vector<std::uint32_t> experience) {
        // The table is captured by value because the closures are stored in the case list and run
        // later.
        return [experience] {
            TradeEvolutionMechanics(65, { 1, 1, 1, 1, 1, 1 }, experience, evolvedName(), {}, {});
        };
    };
    // One entry is removed from a valid table, leaving 100. The table is indexed by level up to
    // 100, so it needs 101 entries.
    auto shortTable = cubicExperience();
    shortTable.pop_back();
    auto flatTable = cubicExperience();
    // Entries must rise strictly: with level 60 starting at the same experience as level 59, no
    // total would give level 59.
    flatTable[60] = flatTable[59];
    const std::pair<const char*, std::function<void()>> cases[] {
        { "species0", [] { mechanicsFor(0); } },
        { "species65536", [] { mechanicsFor(65536); } },
        { "fiveBaseStats",
            [] {
                mechanicsFor(65, { 1, 1, 1, 1, 1 });
            } },
        { "baseStat0",
            [] {
                mechanicsFor(65, { 1, 1, 0, 1, 1, 1 });
            } },
        { "baseStat256",
            [] {
                mechanicsFor(65, { 1, 1, 1, 1, 1, 256 });
            } },
        { "hundredEntries", withExperience(shortTable) },
        { "equalEntries", withExperience(flatTable) },
        { "nineByteName",
            [] {
                TradeEvolutionMechanics(65, { 1, 1, 1, 1, 1, 1 }, cubicExperience(), ByteList(9), {}, {});
            } },
        { "levelKey0",
            [] {
                mechanicsFor(65, { 1, 1, 1, 1, 1, 1 }, { { 0, {} } });
            } },
        { "levelKey101",
            [] {
                mechanicsFor(65, { 1, 1, 1, 1, 1, 1 }, { { 101, {} } });
            } },
    };
    for (const auto& [name, build] : cases)
        EXPECT_EQ(thrownCase(build), TradeEvolutionError::Case::invalidMechanics) << name;

    // Entry 0 belongs to no level and is left out of the ordering check, so it may even exceed
    // entry 1.
    auto anyEntryZero = cubicExperience();
    anyEntryZero[0] = 0xFFFF'FFFF;
    EXPECT_NO_THROW(withExperience(anyEntryZero)());
    // Species 65535, base stat 255 and level keys 1 and 100 are the accepted ends of ranges whose
    // outside neighbours are refused above.
    EXPECT_NO_THROW(mechanicsFor(65535, { 255, 1, 1, 1, 1, 1 }, { { 1, {} }, { 100, {} } }));
}

TEST(TradeEvolutionMoveValue, RefusesOutOfRangeMovesAndPP)
{
    // Both arguments start at 1. PP must fit in one byte and the move in 16 bits, as the accepted
    // pair 65535 and 255 shows.
    EXPECT_EQ(thrownCase([] { TradeEvolutionMove(1, 0); }), TradeEvolutionError::Case::invalidMechanics);
    EXPECT_EQ(thrownCase([] { TradeEvolutionMove(1, 256); }), TradeEvolutionError::Case::invalidMechanics);
    EXPECT_EQ(thrownCase([] { TradeEvolutionMove(65536, 5); }), TradeEvolutionError::Case::invalidMechanics);
    EXPECT_EQ(thrownCase([] { TradeEvolutionMove(0, 5); }), TradeEvolutionError::Case::invalidMechanics);
    EXPECT_EQ(TradeEvolutionMove(65535, 255).pp(), 255);
}

TEST(TradeEvolutionMoveChoiceValue, RefusesBadSlotsAndMovesAndKeepsItsJsonForm)
{
    // Slots run from 0 to 3, one for each of the four moves.
    EXPECT_EQ(thrownCase([] { TradeEvolutionMoveChoice(1, 4); }), TradeEvolutionError::Case::invalidChoice);
    EXPECT_EQ(thrownCase([] { TradeEvolutionMoveChoice(1, -1); }), TradeEvolutionError::Case::invalidChoice);
    EXPECT_EQ(thrownCase([] { TradeEvolutionMoveChoice(0, 1); }), TradeEvolutionError::Case::invalidChoice);
    EXPECT_EQ(
        thrownCase([] { TradeEvolutionMoveChoice(65536, 1); }), TradeEvolutionError::Case::invalidChoice);

    // A choice without a slot means the move is not learned, and its JSON leaves the slot key out
    // instead of writing null.
    const TradeEvolutionMoveChoice keep(33, std::nullopt);
    EXPECT_EQ(nlohmann::json(keep).dump(), R"({"move":33})");
    const TradeEvolutionMoveChoice replace(33, 3);
    EXPECT_EQ(nlohmann::json(replace).dump(), R"({"move":33,"slot":3})");
    EXPECT_EQ(nlohmann::json(replace).get<TradeEvolutionMoveChoice>(), replace);
    EXPECT_EQ(nlohmann::json::parse(R"({"move":33})").get<TradeEvolutionMoveChoice>(), keep);
    // Decoding accepts move 0 and slot 9, so code that receives a decoded choice has to check it
    // again.
    const auto unchecked = nlohmann::json::parse(R"({"move":0,"slot":9})").get<TradeEvolutionMoveChoice>();
    EXPECT_EQ(unchecked.move(), 0);
    EXPECT_EQ(unchecked.slot(), 9);
}

// The two lengths are separate fields so that a case can give the before and after bytes different
// sizes.
struct PatchCase {
    const char* name;
    std::int64_t block;
    std::int64_t offset;
    std::size_t length;
    std::size_t afterLength;
    std::optional<std::uint32_t> key;
    bool valid;
};

class TradeEvolutionSavePatchValue : public testing::TestWithParam<PatchCase> { };

TEST_P(TradeEvolutionSavePatchValue, ChecksItsBlockOffsetBytesAndKey)
{
    const auto& param = GetParam();
    // The patch is built only when the closure is called, so one closure serves both the accepting
    // and the refusing branch.
    const auto build = [&] {
        TradeEvolutionSavePatch(
            param.block, param.offset, ByteList(param.length, 1), ByteList(param.afterLength, 2), param.key);
    };
    if (param.valid)
        EXPECT_NO_THROW(build());
    else
        EXPECT_EQ(thrownCase(build), TradeEvolutionError::Case::invalidMechanics);
}

// A patch has to end inside its block: 15748 + 4 = 15752 is the end of block 1 and 3880 + 4 = 3884
// the end of block 2, and one byte further is refused. A key is accepted only with four bytes in
// block 1, since it is applied to a whole 32-bit value. Empty patches and five-byte patches are
// refused.
INSTANTIATE_TEST_SUITE_P(Cases, TradeEvolutionSavePatchValue,
    testing::Values(PatchCase { "block1End", 1, 15748, 4, 4, std::nullopt, true },
        PatchCase { "block1PastEnd", 1, 15749, 4, 4, std::nullopt, false },
        PatchCase { "block2End", 2, 3880, 4, 4, std::nullopt, true },
        PatchCase { "block2PastEnd", 2, 3881, 4, 4, std::nullopt, false },
        PatchCase { "block2Keyed", 2, 0, 4, 4, 0x1234, false },
        PatchCase { "block1KeyedTwoBytes", 1, 0, 2, 2, 0x1234, false },
        PatchCase { "block1KeyedFourBytes", 1, 0, 4, 4, 0x1234, true },
        PatchCase { "block0", 0, 0, 1, 1, std::nullopt, false },
        PatchCase { "block3", 3, 0, 1, 1, std::nullopt, false },
        PatchCase { "negativeOffset", 1, -1, 1, 1, std::nullopt, false },
        PatchCase { "noBytes", 1, 0, 0, 0, std::nullopt, false },
        PatchCase { "fiveBytes", 1, 0, 5, 5, std::nullopt, false },
        PatchCase { "lengthsDiffer", 1, 0, 2, 3, std::nullopt, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TradeEvolutionSavePatchRebase, KeepsTheKeyedValueUnderTheNewKey)
{
    // Money 1000 (0x3E8) under key 0x11223344 is stored as 0x112230AC.
    const TradeEvolutionSavePatch patch(
        1, 0x290, { 0xAC, 0x30, 0x22, 0x11 }, { 0xAC, 0x34, 0x22, 0x11 }, 0x11223344);
    // Rebasing removes the old key and applies the new one to both sides, with bytes in
    // little-endian order. Before: 0x112230AC XOR 0x11223344 = 0x3E8, and 0x3E8 XOR 0xA0B0C0D0 =
    // 0xA0B0C338, stored as 38 C3 B0 A0. After: 0x7E8, or 2024, becomes 0xA0B0C738.
    const auto rebased = patch.rebased(0xA0B0C0D0);
    EXPECT_EQ(rebased,
        TradeEvolutionSavePatch(
            1, 0x290, { 0x38, 0xC3, 0xB0, 0xA0 }, { 0x38, 0xC7, 0xB0, 0xA0 }, 0xA0B0C0D0));
    // The same key changes nothing, and going back to the first key restores the first patch,
    // because XOR undoes itself.
    EXPECT_EQ(patch.rebased(0x11223344), patch);
    EXPECT_EQ(rebased.rebased(0x11223344), patch);
    // Without a key the bytes are plain values, so a new key must leave them alone.
    const TradeEvolutionSavePatch unkeyed(2, 10, { 1, 2 }, { 3, 4 }, std::nullopt);
    EXPECT_EQ(unkeyed.rebased(0xFFFF'FFFF), unkeyed);
}

TEST(TradeEvolutionSavePatchRebase, RefusesAStoredPatchThatBreaksTheRules)
{
    // A key on block 2 breaks the constructor's rules, yet decoding accepts it. Rebasing is where
    // the refusal happens, before changed bytes can be returned.
    const auto decoded = nlohmann::json::parse(
        R"({"block":2,"offset":0,"before":[1,2,3,4],"after":[5,6,7,8],"encryptionKey":7})")
                             .get<TradeEvolutionSavePatch>();
    EXPECT_EQ(decoded.block(), 2);
    EXPECT_EQ(decoded.encryptionKey(), 7U);
    EXPECT_EQ(thrownCase([&] { (void)decoded.rebased(9); }), TradeEvolutionError::Case::invalidMechanics);
    // One byte is too short for a 32-bit key.
    const auto shortKeyed
        = nlohmann::json::parse(R"({"block":1,"offset":0,"before":[1],"after":[5],"encryptionKey":7})")
              .get<TradeEvolutionSavePatch>();
    EXPECT_EQ(thrownCase([&] { (void)shortKeyed.rebased(9); }), TradeEvolutionError::Case::invalidMechanics);
    // The range is checked as well: 15750 + 4 = 15754 runs two bytes past the end of block 1.
    const auto pastEnd = nlohmann::json::parse(
        R"({"block":1,"offset":15750,"before":[1,2,3,4],"after":[5,6,7,8],"encryptionKey":7})")
                             .get<TradeEvolutionSavePatch>();
    EXPECT_EQ(thrownCase([&] { (void)pastEnd.rebased(9); }), TradeEvolutionError::Case::invalidMechanics);
}

TEST(TradeEvolutionSavePatchJson, UsesItsKeysAndLeavesOutAnAbsentKey)
{
    const TradeEvolutionSavePatch unkeyed(2, 10, { 1, 255 }, { 3, 4 }, std::nullopt);
    // The JSON library sorts object keys by name, so the expected text is alphabetical. Bytes are
    // written as a number array, and the absent key is left out.
    EXPECT_EQ(nlohmann::json(unkeyed).dump(), R"({"after":[3,4],"before":[1,255],"block":2,"offset":10})");
    EXPECT_EQ(nlohmann::json(unkeyed).get<TradeEvolutionSavePatch>(), unkeyed);
    // The largest key shows that the value stays unsigned through JSON and does not turn into −1.
    const TradeEvolutionSavePatch keyed(1, 0, { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, 0xFFFF'FFFF);
    EXPECT_EQ(nlohmann::json(keyed)["encryptionKey"], 0xFFFF'FFFFU);
    EXPECT_EQ(nlohmann::json(keyed).get<TradeEvolutionSavePatch>(), keyed);
}

TEST(TradeEvolutionErrorValue, ComparesCaseAndPayload)
{
    EXPECT_EQ(TradeEvolutionError::choiceRequired(5, { 1, 2, 3, 4 }, { 2 }),
        TradeEvolutionError::choiceRequired(5, { 1, 2, 3, 4 }, { 2 }));
    // Only the protected slots differ here, so equality must look at the whole payload and not
    // just the case.
    EXPECT_NE(TradeEvolutionError::choiceRequired(5, { 1, 2, 3, 4 }, { 2 }),
        TradeEvolutionError::choiceRequired(5, { 1, 2, 3, 4 }, {}));
    EXPECT_NE(TradeEvolutionError::invalidChoice(), TradeEvolutionError::invalidMechanics());
}

} // namespace
} // namespace pryltrade
