/*
 * Checks that an armed search turns the wild Pokémon the game itself made into a shiny one with
 * the same visible traits. A test starts the search cartridge, arms a request, writes an encrypted
 * record into the enemy party together with the register and stack values of the game's call, and
 * runs one frame through the hooked place. The record read back is either compared trait by trait
 * or expected to be unchanged. The helpers keep their own versions of the encryption and of the
 * shiny and letter rules, so results are not judged by the code under test.
 */
#include "VeskCore/VeskOperatorTools.h"
#include "VeskCore/internal/CheatHook.hpp"
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/policies/ShinyPersonality.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/PolicyTestSupport.hpp"
#include "VeskCore/tests/cartridge/ShinySearchSites.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace veskcore::testing {
namespace {

namespace searchSites = veskcore::testcartridge;

// The two halves of this id combine by XOR to 0xC42B. A personality is shiny for this trainer when
// its own halves combine to a value from 0xC428 to 0xC42F.
constexpr std::uint32_t searchTrainer = 0x5A3C9E17;
// All three blocks lie 8 bytes past their bases. A case below moves just the storage pointer by
// another 4 and expects the search to leave the record alone.
constexpr std::uint32_t searchSaveBlock1 = 0x0202552C + 8;
constexpr std::uint32_t searchSaveBlock2 = 0x02024588 + 8;
constexpr std::uint32_t searchStorage = 0x02029314 + 8;
constexpr std::uint32_t searchEnemyParty = 0x0202402C;
constexpr std::uint32_t searchPlayerParty = 0x02024284;

using PlainSubstructures = std::array<std::uint8_t, 48>; // growth, attacks, EVs, misc

// The stored order of the four substructures for personality % 24: the permutations of growth,
// attacks, EVs and misc in lexicographic order.
std::array<int, 4> storedKinds(std::uint32_t personality)
{
    // For personality 0x1234ABCD the remainder is 5, and five steps from 0, 1, 2, 3 lead to 0, 3,
    // 2, 1: growth, misc, EVs, attacks.
    std::array<int, 4> kinds { 0, 1, 2, 3 };
    for (std::uint32_t index = 0; index < personality % 24; ++index) {
        std::next_permutation(kinds.begin(), kinds.end());
    }
    return kinds;
}

// Encrypts or decrypts the substructure area between plain (kind order) and stored order.
void storeSubstructures(BoxedMonBytes& record, const PlainSubstructures& plain)
{
    // The personality sets both the order and part of the key, so it and the trainer id must
    // already be in the record. For 0x1234ABCD and searchTrainer each word is combined with
    // 0x480835DA.
    std::uint32_t personality = 0;
    std::uint32_t trainer = 0;
    std::memcpy(&personality, record.data(), 4);
    std::memcpy(&trainer, record.data() + 4, 4);
    const std::array<int, 4> kinds = storedKinds(personality);
    for (std::size_t position = 0; position < 4; ++position) {
        for (std::size_t word = 0; word < 12; word += 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, plain.data() + 12 * kinds[position] + word, 4);
            value ^= personality ^ trainer;
            std::memcpy(record.data() + 32 + 12 * position + word, &value, 4);
        }
    }
}

// Undoes storeSubstructures with the personality the record holds now. Two records with different
// personalities, and so different keys and orders, can then be compared by their contents.
PlainSubstructures plainSubstructures(const BoxedMonBytes& record)
{
    std::uint32_t personality = 0;
    std::uint32_t trainer = 0;
    std::memcpy(&personality, record.data(), 4);
    std::memcpy(&trainer, record.data() + 4, 4);
    const std::array<int, 4> kinds = storedKinds(personality);
    PlainSubstructures plain {};
    for (std::size_t position = 0; position < 4; ++position) {
        for (std::size_t word = 0; word < 12; word += 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, record.data() + 32 + 12 * position + word, 4);
            value ^= personality ^ trainer;
            std::memcpy(plain.data() + 12 * kinds[position] + word, &value, 4);
        }
    }
    return plain;
}

// The pattern runs from 1 to 142 without repeating, so a substructure decoded with the wrong order
// or key shows up in a comparison. The species replaces the first two bytes, low byte first.
PlainSubstructures plainOf(std::uint16_t species)
{
    PlainSubstructures plain {};
    for (std::size_t index = 0; index < plain.size(); ++index) {
        plain[index] = static_cast<std::uint8_t>(3 * index + 1);
    }
    plain[0] = static_cast<std::uint8_t>(species);
    plain[1] = static_cast<std::uint8_t>(species >> 8);
    return plain;
}

// The personality and trainer id go in before the substructures because the encryption reads them
// from the record. The checksum bytes are arbitrary, which lets a test notice if they are
// rewritten.
BoxedMonBytes enemyRecord(
    std::uint16_t species, std::uint32_t personality, std::uint32_t trainer = searchTrainer)
{
    BoxedMonBytes record {};
    std::memcpy(record.data(), &personality, 4);
    std::memcpy(record.data() + 4, &trainer, 4);
    record[19] = 0x02; // has a species
    record[28] = 0x5A; // the checksum, kept as it is
    record[29] = 0xC3;
    storeSubstructures(record, plainOf(species));
    return record;
}

std::uint32_t personalityOf(const BoxedMonBytes& record)
{
    std::uint32_t personality = 0;
    std::memcpy(&personality, record.data(), 4);
    return personality;
}

// Generation III's shiny rule, written for the fixed trainer. 0x1234ABCD gives 0xB9F9 for its
// halves and 0x7DD2 with the trainer's, far above 7, so that sample is not shiny to begin with.
bool shinyForSearchTrainer(std::uint32_t personality)
{
    return ((personality >> 16) ^ (personality & 0xFFFF) ^ (searchTrainer >> 16) ^ (searchTrainer & 0xFFFF))
        < 8;
}

// Joins the two lowest bits of each personality byte, highest byte first. For 0x89ABCDEF they are
// 1, 3, 1 and 3, which make 119, and 119 % 28 is letter 7.
int unownLetterOf(std::uint32_t personality)
{
    const std::uint32_t bits = ((personality >> 24) & 3) << 6 | ((personality >> 16) & 3) << 4
        | ((personality >> 8) & 3) << 2 | (personality & 3);
    return static_cast<int>(bits % 28);
}

// The register and stack contents that the hook finds. By default they describe an accepted call:
// words 10, 12, 14 and 16 hold return addresses and the rest are zero. Tests change one value to
// describe a different caller.
struct SearchCall {
    std::uint32_t r9 = searchEnemyParty;
    std::array<std::uint32_t, 20> stack = [] {
        std::array<std::uint32_t, 20> words {};
        words[10] = searchSites::searchTestChain.firstReturn[0];
        words[12] = searchSites::searchTestExtraReturn;
        words[14] = searchSites::searchTestChain.secondReturnA;
        words[16] = searchSites::searchTestChain.thirdReturnsA[1];
        return words;
    }();
};

// The search-mode cartridge: the test image with one spare byte changed, its own operator row.
const std::vector<std::uint8_t>& searchImage()
{
    static const std::vector<std::uint8_t> image = [] {
        std::vector<std::uint8_t> rom = cartridgeImage();
        // The byte has to change before the profile is made, since the profile is computed from
        // the image it will describe. The static initializer runs once, so the profile is also
        // added just once.
        rom[0x7C800] ^= 0x5A;
        addAdminProfile(searchSites::searchProfileOf(rom));
        return rom;
    }();
    return image;
}

// Sets up a state in which the search is allowed to act: the block pointers, the matching trainer
// id, and zeros in the two bytes that the refusal cases set. The values go in after a first frame
// has run.
Handle searchHandle()
{
    Handle handle = loadedHandle(searchImage());
    VeskCore* core = handle.get();
    runFrames(core, 1);
    putGame<std::uint32_t>(core, 0x03005008, searchSaveBlock1);
    putGame<std::uint32_t>(core, 0x0300500C, searchSaveBlock2);
    putGame<std::uint32_t>(core, 0x03005010, searchStorage);
    putGame<std::uint32_t>(core, searchSaveBlock2 + 10, searchTrainer);
    putGame<std::uint8_t>(core, 0x03003529, 0);
    putGame<std::uint8_t>(core, searchSaveBlock1 + 0xFE0, 0);
    return handle;
}

// Returns the result instead of checking it, because some tests expect a refusal. The generation
// comes from the handle's current packet.
VeskResult armSearch(
    VeskCore* handle, std::uint16_t species, std::uint8_t level, bool shiny, std::uint32_t entropy)
{
    std::array<std::uint8_t, 4> trainer {};
    std::memcpy(trainer.data(), &searchTrainer, 4);
    return vesk_core_arm_wild(
        handle, handle->packet.generation, 1, species, level, shiny, entropy, trainer.data(), 4);
}

// The request word is set last, once the record, r9 and the stack are in place, and a single frame
// then carries the call past the hook. The whole record is returned, so an untouched one can be
// compared directly with the input.
BoxedMonBytes passSearchSite(VeskCore* handle, const BoxedMonBytes& record, const SearchCall& call = {})
{
    putGame(handle, searchEnemyParty, record);
    putGame<std::uint32_t>(handle, searchSites::searchR9, call.r9);
    putGame(handle, searchSites::searchStackImage, call.stack);
    putGame<std::uint32_t>(handle, searchSites::searchRequest, 1);
    runFrames(handle, 1);
    return gameValue<BoxedMonBytes>(handle, searchEnemyParty);
}

std::uint32_t searchState(VeskCore* handle)
{
    VeskWildStatus status {};
    EXPECT_EQ(vesk_core_wild_status(handle, &status), VESK_RESULT_OK);
    return status.state;
}

struct SearchCase {
    const char* name;
    std::uint16_t species;
    std::uint32_t personality;
    std::uint32_t entropy;
};

constexpr SearchCase searchCases[] = {
    { "a common species", 7, 0x1234ABCD, 0x00055500 },
    { "Unown keeps its letter", 201, 0x89ABCDEF, 0x0003C100 },
    { "another Unown", 201, 0x00F0F00F, 0xFFFFFFFF },
    { "the entropy's top bits are not used", 3, 0x00000019, 0xFFF80000 },
};

// The record the search wrote: shiny, the same gender, ability, nature, letter and contents.
void expectShinyTwin(const BoxedMonBytes& before, const BoxedMonBytes& after, std::uint16_t species)
{
    // In this generation the low personality byte decides gender and, by its lowest bit, ability,
    // while the remainder by 25 is the nature. Keeping both keeps those traits. The remainder by
    // 24 may change, so the contents are compared decrypted and not byte for byte.
    const std::uint32_t old = personalityOf(before);
    const std::uint32_t now = personalityOf(after);
    EXPECT_NE(now, old);
    EXPECT_TRUE(shinyForSearchTrainer(now)) << std::hex << now;
    EXPECT_EQ(now & 0xFF, old & 0xFF);
    EXPECT_EQ(now % 25, old % 25);
    if (species == 201) {
        EXPECT_EQ(unownLetterOf(now), unownLetterOf(old));
    }
    EXPECT_EQ(plainSubstructures(after), plainSubstructures(before));
    // Bytes 4 to 31 cover the trainer id up to the checksum. The decrypted contents are the same,
    // so the old checksum remains right.
    EXPECT_TRUE(std::equal(after.begin() + 4, after.begin() + 32, before.begin() + 4));
}

TEST(ShinySearch, TheGamesOwnPokemonBecomesAShinyTwin)
{
    for (const SearchCase& test : searchCases) {
        SCOPED_TRACE(test.name);
        Handle handle = searchHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(armSearch(core, 0, 0, true, test.entropy), VESK_RESULT_OK);
        EXPECT_TRUE(isHooked(core->core, searchSites::searchHook));
        const BoxedMonBytes before = enemyRecord(test.species, test.personality);
        const BoxedMonBytes after = passSearchSite(core, before);
        expectShinyTwin(before, after, test.species);
        EXPECT_EQ(boxedSpecies(after), test.species);
        EXPECT_EQ(searchState(core), 2u);
        EXPECT_FALSE(isHooked(core->core, searchSites::searchHook)) << "removed after the frame it acted in";
        // The request was used up by the first encounter, so even the same record passes through
        // unchanged.
        EXPECT_EQ(passSearchSite(core, before), before) << "one encounter only";

        // The same search with that personality already owned picks another one.
        Handle again = searchHandle();
        // Party records are 100 bytes, so this is the fourth slot, and byte 319 is its byte 19,
        // which marks it as holding a species. The entropy is the same as before, so a different
        // choice must come from this personality being owned.
        putGame<std::uint32_t>(again.get(), searchPlayerParty + 300, personalityOf(after));
        putGame<std::uint8_t>(again.get(), searchPlayerParty + 319, 0x02);
        ASSERT_EQ(armSearch(again.get(), 0, 0, true, test.entropy), VESK_RESULT_OK);
        const BoxedMonBytes other = passSearchSite(again.get(), before);
        expectShinyTwin(before, other, test.species);
        EXPECT_NE(personalityOf(other), personalityOf(after));
    }
}

TEST(ShinySearch, TheRecordIsLeftAloneOffTheOperatorsWildEncounterPath)
{
    struct Case {
        const char* name;
        // Called after arming and before the frame, so each case changes one condition of an
        // otherwise accepted call. Lambdas without captures convert to this plain function
        // pointer.
        void (*change)(VeskCore* handle, SearchCall& call, BoxedMonBytes& record);
    };
    const Case cases[] = {
        { "in battle",
            [](VeskCore* h, SearchCall&, BoxedMonBytes&) { putGame<std::uint8_t>(h, 0x03003529, 2); } },
        { "the row's flag set",
            [](VeskCore* h, SearchCall&, BoxedMonBytes&) {
                putGame<std::uint8_t>(h, searchSaveBlock1 + 0xFE0, 1);
            } },
        { "another trainer's game",
            [](VeskCore* h, SearchCall&, BoxedMonBytes&) {
                putGame<std::uint32_t>(h, searchSaveBlock2 + 10, 9);
            } },
        { "r9 not the enemy party", [](VeskCore*, SearchCall& call, BoxedMonBytes&) { call.r9 += 100; } },
        { "another first return", [](VeskCore*, SearchCall& call, BoxedMonBytes&) { call.stack[10] += 2; } },
        { "another extra return", [](VeskCore*, SearchCall& call, BoxedMonBytes&) { call.stack[12] += 2; } },
        { "another second return", [](VeskCore*, SearchCall& call, BoxedMonBytes&) { call.stack[14] += 2; } },
        { "another third return", [](VeskCore*, SearchCall& call, BoxedMonBytes&) { call.stack[16] += 2; } },
        { "no species", [](VeskCore*, SearchCall&, BoxedMonBytes& record) { record[19] = 0; } },
        { "another original trainer",
            [](VeskCore*, SearchCall&, BoxedMonBytes& record) {
                record = enemyRecord(7, 0x1234ABCD, 0x11112222);
            } },
        { "the storage pointer moved",
            [](VeskCore* h, SearchCall&, BoxedMonBytes&) {
                putGame<std::uint32_t>(h, 0x03005010, searchStorage + 4);
            } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Handle handle = searchHandle();
        VeskCore* core = handle.get();
        ASSERT_EQ(armSearch(core, 0, 0, true, 0x00012300), VESK_RESULT_OK);
        SearchCall call;
        BoxedMonBytes record = enemyRecord(7, 0x1234ABCD);
        test.change(core, call, record);
        // The comparison is with the record as the case left it, and state 1 shows that the
        // request is still armed and was not spent on the refused call.
        EXPECT_EQ(passSearchSite(core, record, call), record);
        EXPECT_EQ(searchState(core), 1u);
    }

    Handle handle = searchHandle();
    ASSERT_EQ(armSearch(handle.get(), 0, 0, true, 0x00012300), VESK_RESULT_OK);
    SearchCall other;
    // The game can also arrive by a second route, whose third return address is in word 15 instead
    // of 16. Both words must belong to that route, and the search then works as usual.
    other.stack[14] = searchSites::searchTestChain.secondReturnB;
    other.stack[15] = searchSites::searchTestChain.thirdReturnB;
    const BoxedMonBytes before = enemyRecord(7, 0x1234ABCD);
    expectShinyTwin(before, passSearchSite(handle.get(), before, other), 7);
}

TEST(ShinySearch, OnlyShinyOnlyRequestsAreArmed)
{
    const std::tuple<const char*, std::uint16_t, std::uint8_t, bool, VeskResult> cases[] = {
        { "a chosen species and level", 25, 30, false, VESK_RESULT_INVALID_ARGUMENT },
        { "a chosen shiny", 25, 30, true, VESK_RESULT_INVALID_ARGUMENT },
        { "nothing asked", 0, 0, false, VESK_RESULT_INVALID_ARGUMENT },
        { "shiny only", 0, 0, true, VESK_RESULT_OK },
    };
    for (const auto& [name, species, level, shiny, expected] : cases) {
        Handle handle = searchHandle();
        EXPECT_EQ(armSearch(handle.get(), species, level, shiny, 1), expected) << name;
        // A refused request must leave the game unpatched, so the hook may be present only when
        // arming succeeded.
        EXPECT_EQ(isHooked(handle->core, searchSites::searchHook), expected == VESK_RESULT_OK) << name;
    }
}

// The search itself, without a game: every candidate is taken, or none fits.
TEST(ShinySearch, NoPersonalityIsChosenWhenEveryCandidateIsTaken)
{
    const BoxedMonBytes record = enemyRecord(7, 0x1234ABCD);
    int asked = 0;
    // Counts the candidates offered and reports each as owned, so the search cannot settle on one
    // and has to reach its limit.
    const auto allTaken = [&](std::uint32_t) {
        ++asked;
        return true;
    };
    EXPECT_EQ(shinyPersonalityFor(record, { 0x00012300, searchTrainer, 201 }, allTaken), std::nullopt);
    // At least one candidate must have been offered, otherwise the empty result would say nothing
    // about owned personalities. The upper bound keeps the search finite when none is free.
    EXPECT_GT(asked, 0);
    EXPECT_LE(asked, 2048);
}

} // namespace
} // namespace veskcore::testing
