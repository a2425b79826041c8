/*
 * Tests the difficulty policy: level caps by badge, clipped experience, Rare Candy limits, item
 * prices, the classic experience formula and the follower's sprite offset. A builder makes a
 * cartridge and a row that describes where the game keeps its data. The tests write a battle or
 * overworld scene to those addresses, run one hook site and compare the returned register, memory
 * or counters. The addresses in the row and those the tests write to must stay in step, otherwise
 * a hook reads something that no test has set up. Applying needs the current generation, and a
 * reset removes the hooks and patches and starts a new generation.
 */
#include "VeskCore/VeskDifficultyPolicy.h"
#include "VeskCore/patches/DifficultyPolicy.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/GuardedPatchRows.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"
#include "VeskCore/tests/cartridge/HookSites.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace veskcore::testing {
namespace {

namespace sites = veskcore::testcartridge;

constexpr unsigned expSite = 1;
constexpr unsigned capSite = 2;
constexpr unsigned candySite = 3;
constexpr unsigned priceSite = 7;

constexpr std::uint32_t difficultySaveBlock = 0x02035000;
// Flags are found through the save block pointer plus 0x100, the same offset as flagArray in the
// row.
constexpr std::uint32_t difficultyFlags = difficultySaveBlock + 0x100;
constexpr std::uint32_t firstBadge = 0x20;
constexpr std::uint32_t postGame = 0x30;
constexpr std::uint32_t difficultyInBattle = 0x03000294;
constexpr std::uint32_t difficultyBattleFlags = 0x02036000;
constexpr std::uint32_t difficultyOutcome = 0x02036004;
constexpr std::uint32_t difficultyScript = 0x02036010;
constexpr std::uint32_t difficultyStatePointer = 0x02036040;
constexpr std::uint32_t difficultyState = 0x02036100;
constexpr std::uint32_t difficultyDamage = 0x02036050;
constexpr std::uint32_t difficultyParty = 0x02036200;
// A four-byte patch. The cartridge has 0xFF at this place until the policy is applied.
const GuardedSpan difficultyPatch { 0x0806E180, { 0x00, 0x20, 0xC0, 0x46 } };

// The template argument sets the width of the write. Callers name it, because a plain literal such
// as 2 would otherwise write four bytes and overwrite the neighbours.
template <typename Value> void putDifficulty(VeskCore* handle, std::uint32_t address, Value value)
{
    ASSERT_EQ(vesk_core_write_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
}

template <typename Value> Value getDifficulty(VeskCore* handle, std::uint32_t address)
{
    Value value {};
    // A non-fatal check, as gtest's fatal ones cannot be used in a function that returns a value.
    // After a failure the zeroed value is returned.
    EXPECT_EQ(vesk_core_read_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
    return value;
}

// A cartridge of its own with a difficulty row; `change` edits the row, `image` the cartridge.
std::vector<std::uint8_t> difficultyCartridge(const std::function<void(DifficultyRow&)>& change = {},
    const std::function<void(std::vector<std::uint8_t>&)>& image = {})
{
    std::vector<std::uint8_t> rom = cartridgeVariant(0x7FF00);
    // The image is edited first, since the hash, the patch block and the price instruction below
    // are all taken from it. Editing it later would leave a row that no longer matches.
    if (image) {
        image(rom);
    }
    const GuardedBlock block = guardedBlockOf(rom, { difficultyPatch });
    DifficultyRow row;
    row.rowId = 3;
    row.romSHA1 = platform::sha1(rom);
    row.identifier.fill(0x44);
    row.patches = block.patches;
    row.patchData = block.data;
    row.expHook = sites::policySite(expSite);
    row.capHook = sites::policySite(capSite);
    row.candyHook = sites::policySite(candySite);
    row.saveBlock1Pointer = 0x03000290;
    row.flagArray = 0x100;
    row.firstBadgeFlag = firstBadge;
    row.postGameFlag = postGame;
    row.battleTypeFlags = difficultyBattleFlags;
    row.inBattleByte = difficultyInBattle;
    row.battleOutcome = difficultyOutcome;
    row.battleScript = difficultyScript;
    // Offset of the step byte from battleScript. The experience hook acts when this byte is 2.
    row.getExpStep = 0x1C;
    row.battleStatePointer = difficultyStatePointer;
    // Offset of the receiving party slot in the structure that battleStatePointer points to, so
    // the hook has to follow a pointer to reach it.
    row.receivingSlot = 0x14;
    row.battleDamage = difficultyDamage;
    row.playerParty = difficultyParty;
    row.encrypted = 1;
    row.speciesInfo = 0x08060000; // the base stats: growth rate 0 for every species
    row.speciesStride = 28;
    row.growthOffset = 19;
    row.speciesCount = 412;
    row.expTable = 0x0805F400; // level n needs n^3
    // Entries for levels 0 to 100.
    row.expEntries = 101;
    row.priceHook = sites::policySite(priceSite);
    // The little-endian halfword found in the image at the price site. The policy refuses to
    // install if the row names another instruction there.
    row.priceInstruction = static_cast<std::uint16_t>(rom[0x5F260] | rom[0x5F261] << 8);
    // Pairs of item and price. Item 2 is left out on purpose by the price test, to get the game's
    // own answer.
    row.prices = { { 1, 500'000 }, { 64, 50'000 } };
    // Runs last, so a test can override any field, including those derived from the image.
    if (change) {
        change(row);
    }
    addDifficultyRow(row);
    return rom;
}

std::uint64_t difficultyGeneration(VeskCore* handle)
{
    VeskDifficultyPolicyStatus status {};
    EXPECT_EQ(vesk_core_difficulty_policy_status(handle, &status), VESK_RESULT_OK);
    return status.generation;
}

VeskDifficultyPolicyStatus difficultyStatus(VeskCore* handle)
{
    VeskDifficultyPolicyStatus status {};
    EXPECT_EQ(vesk_core_difficulty_policy_status(handle, &status), VESK_RESULT_OK);
    return status;
}

// Starts each test with a loaded core, a save block pointer in place and the policy applied. The
// helpers change flags and battle state afterwards, and the hooks read them when a site runs.
class DifficultyPolicyHooks : public ::testing::Test {
public:
    void SetUp() override
    {
        handle = loadedHandle(difficultyCartridge());
        putDifficulty<std::uint32_t>(handle.get(), 0x03000290, difficultySaveBlock);
        ASSERT_EQ(vesk_core_apply_difficulty_policy(handle.get(), difficultyGeneration(handle.get()), 1),
            VESK_RESULT_OK);
    }
    void setFlag(std::uint32_t flag)
    {
        // Reads the byte first so that other flags in it survive. Flag 0x21, for example, is byte
        // 4, bit 1.
        const auto byte = getDifficulty<std::uint8_t>(handle.get(), difficultyFlags + flag / 8);
        putDifficulty<std::uint8_t>(handle.get(), difficultyFlags + flag / 8, byte | 1 << (flag % 8));
    }
    // Clears 16 bytes, flags 0 to 127, which covers the badges from 0x20 and the post-game flag
    // 0x30.
    void clearFlags() { putDifficulty<std::array<std::uint8_t, 16>>(handle.get(), difficultyFlags, {}); }
    // An experience award to party slot 0, at step `step` of the battle's award.
    void putAward(std::uint8_t level, std::uint32_t experience, std::uint8_t step = 2)
    {
        VeskCore* core = handle.get();
        putDifficulty<std::uint8_t>(core, difficultyInBattle, 2);
        putDifficulty<std::uint32_t>(core, difficultyBattleFlags, 0);
        putDifficulty<std::uint8_t>(core, difficultyOutcome, 0);
        putDifficulty<std::uint8_t>(core, difficultyScript + 0x1C, step);
        putDifficulty<std::uint32_t>(core, difficultyStatePointer, difficultyState);
        putDifficulty<std::uint8_t>(core, difficultyState + 0x14, 0);
        // The hook takes the award from this word and writes the reduced amount back to it.
        putDifficulty<std::uint32_t>(core, difficultyDamage, experience);
        // The record gives its Pokémon 1,000 experience points per level.
        const PokemonRecord record = pokemonRecord({ .personality = 0x1003, .species = 25, .level = level });
        ASSERT_EQ(
            vesk_core_write_memory(core, difficultyParty, record.data(), record.size()), VESK_RESULT_OK);
    }

    Handle handle;
};

// The flags to set and the cap that should result. A cap of 101 is above the highest level and so
// means no limit.
struct CapCase {
    const char* name;
    std::vector<std::uint32_t> flags;
    std::uint32_t cap;
};

// The highest badge decides, not the number of badges: the second alone gives 38, just as the
// first two together do.
TEST_F(DifficultyPolicyHooks, TheCapFollowsTheHighestBadge)
{
    const CapCase cases[] {
        { "no badge", {}, 16 },
        { "the first badge", { firstBadge }, 25 },
        { "the first two", { firstBadge, firstBadge + 1 }, 38 },
        { "only the second", { firstBadge + 1 }, 38 },
        { "the third", { firstBadge + 2 }, 50 },
        { "the fourth: no cap", { firstBadge + 3 }, 101 },
        { "after the game", { postGame }, 101 },
    };
    for (const CapCase& cap : cases) {
        SCOPED_TRACE(cap.name);
        clearFlags();
        for (std::uint32_t flag : cap.flags) {
            setFlag(flag);
        }
        // The 7 is the value the site holds before the hook, and is replaced by the cap. Without
        // the policy the site returns 7 itself.
        EXPECT_EQ(sites::runPolicySite(handle.get(), capSite, 7), cap.cap);
    }
    // The counter rises on each run, including those that set 101.
    EXPECT_EQ(difficultyStatus(handle.get()).caps_set, std::size(cases));
}

// The actual level and the level that the game's Rare Candy code gets to see.
struct CandyCase {
    std::uint32_t level;
    std::uint32_t seen;
};

// From the cap of 16 upwards the hook reports level 100, at which the game itself turns the candy
// down. Level 15 passes unchanged and can still reach 16.
TEST_F(DifficultyPolicyHooks, RareCandyStopsAtTheCap)
{
    const CandyCase cases[] { { 15, 15 }, { 16, 100 }, { 40, 100 }, { 100, 100 }, { 1, 1 } };
    for (const CandyCase& candy : cases) {
        EXPECT_EQ(sites::runPolicySite(handle.get(), candySite, candy.level), candy.seen) << candy.level;
    }
    // Levels 16 and 40 count as blocks. Level 100 was already 100, so nothing was changed for it.
    EXPECT_EQ(difficultyStatus(handle.get()).candy_blocks, 2u);
}

struct ExperienceCase {
    const char* name;
    std::uint8_t level;
    std::uint32_t given;
    std::function<void(DifficultyPolicyHooks&)> change;
    std::uint32_t received;
};

// The award is cut to the points still missing up to the cap. At level 3 the record has 3,000
// points, so of 5,000 given only 4,096 - 3,000 = 1,096 remain. At level 5 it already has 5,000,
// more than the cap needs, so nothing remains even though the level is below 16.
TEST_F(DifficultyPolicyHooks, ExperienceStopsAtTheCap)
{
    // With no badge the cap is 16, which takes 4,096 points.
    const ExperienceCase cases[] {
        { "up to the cap exactly", 3, 5'000, {}, 1'096 },
        { "below the cap", 3, 500, {}, 500 },
        { "at the cap", 16, 500, {}, 0 },
        { "with the points of the cap already", 5, 500, {}, 0 },
        { "after the game", 16, 500, [](auto& t) { t.setFlag(postGame); }, 500 },
        { "another step of the award", 16, 500,
            [](auto& t) { putDifficulty<std::uint8_t>(t.handle.get(), difficultyScript + 0x1C, 1); }, 500 },
        { "a link battle", 16, 500,
            [](auto& t) { putDifficulty<std::uint32_t>(t.handle.get(), difficultyBattleFlags, 2); }, 500 },
        { "out of battle", 16, 500,
            [](auto& t) { putDifficulty<std::uint8_t>(t.handle.get(), difficultyInBattle, 0); }, 500 },
    };
    for (const ExperienceCase& award : cases) {
        SCOPED_TRACE(award.name);
        clearFlags();
        putAward(award.level, award.given);
        if (award.change) {
            // Has to follow putAward, which would otherwise set the altered field back.
            award.change(*this);
        }
        sites::runPolicySite(handle.get(), expSite, 0);
        EXPECT_EQ(getDifficulty<std::uint32_t>(handle.get(), difficultyDamage), award.received);
    }
    const VeskDifficultyPolicyStatus status = difficultyStatus(handle.get());
    EXPECT_EQ(status.exp_clips, 3u);
    // Removed points: 5,000 - 1,096 = 3,904 in the first case and 500 in each of the two cases
    // that receive nothing.
    EXPECT_EQ(status.exp_removed, 3'904u + 500 + 500);
}

TEST_F(DifficultyPolicyHooks, ListedItemsCostTheirFullPrice)
{
    EXPECT_EQ(sites::runPolicySite(handle.get(), priceSite, 1), 500'000u);
    // Item 2 is not in the price list, so the game's routine answers.
    EXPECT_EQ(sites::runPolicySite(handle.get(), priceSite, 2), sites::policySitePriceAnswer);
    EXPECT_EQ(sites::runPolicySite(handle.get(), priceSite, 64), 50'000u);
    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    EXPECT_EQ(sites::runPolicySite(handle.get(), priceSite, 1), sites::policySitePriceAnswer)
        << "the game's own routine once the policy is gone";
    EXPECT_EQ(sites::runPolicySite(handle.get(), capSite, 7), 7u);
}

// Follows the generation through a whole cycle. Applying keeps it, a second apply is refused, and
// a reset raises it by one, after which the old number is refused and the new one works.
TEST(DifficultyPolicy, AppliesItsPatchesOnceAndResetUndoesThem)
{
    const std::vector<std::uint8_t> rom = difficultyCartridge();
    Handle handle = loadedHandle(rom);
    VeskCore* core = handle.get();
    const std::uint64_t generation = difficultyGeneration(core);
    ASSERT_EQ(vesk_core_apply_difficulty_policy(core, generation, 1), VESK_RESULT_OK);
    EXPECT_EQ(liveCartridgeBytes(core, difficultyPatch.address, 4), difficultyPatch.replacement);
    VeskDifficultyPolicyStatus status = difficultyStatus(core);
    EXPECT_EQ(status.generation, generation);
    EXPECT_EQ(status.value, 1u);
    EXPECT_EQ(status.patched_bytes, 4u);
    EXPECT_EQ(status.patches_applied, 1u);
    EXPECT_EQ(status.patch_count, 1u);
    EXPECT_EQ(status.row_id, 3);
    EXPECT_EQ(status.installed, 1);
    EXPECT_EQ(status.identifier[0], 0x44);
    EXPECT_EQ(vesk_core_apply_difficulty_policy(core, generation, 1), VESK_RESULT_INVALID_STATE);

    ASSERT_EQ(vesk_core_reset(core), VESK_RESULT_OK);
    const std::size_t offset = difficultyPatch.address - romBase;
    // Compares with the image that was loaded, so the reset must bring back the original bytes and
    // not merely remove the replacement.
    EXPECT_EQ(liveCartridgeBytes(core, difficultyPatch.address, 4),
        std::vector<std::uint8_t>(rom.begin() + static_cast<std::ptrdiff_t>(offset),
            rom.begin() + static_cast<std::ptrdiff_t>(offset + 4)));
    status = difficultyStatus(core);
    EXPECT_EQ(status.installed, 0);
    EXPECT_EQ(status.generation, generation + 1);
    EXPECT_EQ(vesk_core_apply_difficulty_policy(core, generation, 1), VESK_RESULT_INVALID_STATE);
    EXPECT_EQ(vesk_core_apply_difficulty_policy(core, generation + 1, 1), VESK_RESULT_OK);
}

// One refused apply call: the cartridge to load, the value to pass and the result expected. The
// cartridge is built when the case runs.
struct DifficultyRefusal {
    const char* name;
    std::function<std::vector<std::uint8_t>()> cartridge;
    std::uint64_t value;
    VeskResult result;
};

TEST(DifficultyPolicy, RefusalsLeaveTheCartridgeAsLoaded)
{
    const DifficultyRefusal cases[] {
        { "no row", [] { return cartridgeImage(); }, 1, VESK_RESULT_INVALID_ARGUMENT },
        { "value 0", [] { return difficultyCartridge(); }, 0, VESK_RESULT_INVALID_ARGUMENT },
        { "another instruction at the price hook",
            [] { return difficultyCartridge([](DifficultyRow& row) { row.priceInstruction ^= 1; }); }, 1,
            VESK_RESULT_INVALID_STATE },
        { "patched code that differs",
            [] { return difficultyCartridge([](DifficultyRow& row) { row.patches[0].original[0] ^= 1; }); },
            1, VESK_RESULT_INVALID_STATE },
    };
    for (const DifficultyRefusal& refusal : cases) {
        SCOPED_TRACE(refusal.name);
        const std::vector<std::uint8_t> rom = refusal.cartridge();
        Handle handle = loadedHandle(rom);
        EXPECT_EQ(vesk_core_apply_difficulty_policy(
                      handle.get(), difficultyGeneration(handle.get()), refusal.value),
            refusal.result);
        EXPECT_EQ(
            liveCartridgeBytes(handle.get(), difficultyPatch.address, 4), std::vector<std::uint8_t>(4, 0xFF));
        // The game's own price shows that no price hook was left behind by the refused call.
        EXPECT_EQ(sites::runPolicySite(handle.get(), priceSite, 1), sites::policySitePriceAnswer);
    }
    Handle handle = loadedHandle(difficultyCartridge());
    EXPECT_EQ(vesk_core_apply_difficulty_policy(handle.get(), difficultyGeneration(handle.get()) + 1, 1),
        VESK_RESULT_INVALID_STATE)
        << "a stale generation";
    // A null handle gives an argument error, where the stale generation above gives a state error.
    EXPECT_EQ(vesk_core_apply_difficulty_policy(nullptr, 1, 1), VESK_RESULT_INVALID_ARGUMENT);
}

constexpr unsigned followerSite = 4;
// Sprites are 68 bytes each, so this is entry 3 and the player's is entry 2.
constexpr std::uint32_t followerSprite = 0x0202063C + 68 * 3;
constexpr std::uint32_t playerSprite = 0x0202063C + 68 * 2;

// A Radical Red-like overworld: the player (object 0, sprite 2) at (100, 80), the following Pokémon (object
// 1, sprite 3) at (100, 96) with its OAM at y 0x50, x 0x064.
class DifficultyFollower : public ::testing::Test {
public:
    void SetUp() override
    {
        // The follower hook is not part of the common row, so it is added here for these tests
        // alone.
        const std::vector<std::uint8_t> rom = difficultyCartridge([](DifficultyRow& row) {
            row.followerHook = sites::policySite(followerSite);
            row.followerInstruction = 0x0000;
        });
        handle = loadedHandle(rom);
        VeskCore* core = handle.get();
        putDifficulty<std::uint32_t>(core, 0x030030F4, 0x080565B5);
        putDifficulty<std::uint8_t>(core, 0x03003429, 0);
        putDifficulty<std::uint8_t>(core, 0x02037078 + 5, 0);
        // The value for an active follower. The case without one writes 0x0100, which clears the
        // low byte.
        putDifficulty<std::uint16_t>(core, 0x0203B818, 0x0101);
        putObject(0, 1, 2);
        putObject(1, 1, 3);
        putSprite(playerSprite, 100, 80, 0);
        putSprite(followerSprite, 100, 96, 0);
        ASSERT_EQ(vesk_core_apply_difficulty_policy(core, difficultyGeneration(core), 1), VESK_RESULT_OK);
    }
    // Objects are 36 bytes each. The byte at offset 1 takes 0x20 for hidden, and offset 4 links
    // the object to its sprite.
    void putObject(std::uint32_t index, std::uint8_t flags, std::uint8_t sprite)
    {
        putDifficulty<std::uint8_t>(handle.get(), 0x02036E38 + 36 * index, flags);
        putDifficulty<std::uint8_t>(handle.get(), 0x02036E38 + 36 * index + 1, 0);
        putDifficulty<std::uint8_t>(handle.get(), 0x02036E38 + 36 * index + 4, sprite);
    }
    void putSprite(std::uint32_t address, std::int16_t x, std::int16_t y, std::uint8_t affine)
    {
        // The OAM word has y in bits 0 to 7, the affine setting from bit 8 and x from bit 16. Its
        // position stays at 0x50 and 0x64 whatever x and y are passed, so the test compares the
        // word before and after and not with the sprite's position.
        putDifficulty<std::uint32_t>(handle.get(), address, 0x00640050u | affine << 8);
        putDifficulty<std::int16_t>(handle.get(), address + 32, x);
        putDifficulty<std::int16_t>(handle.get(), address + 34, y);
        putDifficulty<std::uint8_t>(handle.get(), address + 62, 1);
    }

    Handle handle;
};

// Changes the scene and gives the expected shift in pixels. Zero in both directions means the
// follower must not move.
struct FollowerCase {
    const char* name;
    std::function<void(DifficultyFollower&)> change;
    std::int32_t dx;
    std::int32_t dy;
};

// The shift is four pixels along the axis with the larger distance. At (84, 82) the follower is 16
// left of the player and 2 below, so it moves by -4 in x and not at all in y. On the same spot
// there is no direction, and at y 129, 49 pixels away, it is left alone.
TEST_F(DifficultyFollower, TheFollowerStepsFourPixelsFurtherAwayInOamAndInTheExtendedView)
{
    const FollowerCase cases[] {
        { "behind the player", [](auto&) {}, 0, 4 },
        { "above the player", [](auto& t) { t.putSprite(followerSprite, 100, 64, 0); }, 0, -4 },
        { "to the left", [](auto& t) { t.putSprite(followerSprite, 84, 82, 0); }, -4, 0 },
        { "on the player", [](auto& t) { t.putSprite(followerSprite, 100, 80, 0); }, 0, 0 },
        { "too far", [](auto& t) { t.putSprite(followerSprite, 100, 129, 0); }, 0, 0 },
        { "an affine sprite", [](auto& t) { t.putSprite(followerSprite, 100, 96, 1); }, 0, 0 },
        { "hidden", [](auto& t) { putDifficulty<std::uint8_t>(t.handle.get(), 0x02036E38 + 36 + 1, 0x20); },
            0, 0 },
        { "no follower", [](auto& t) { putDifficulty<std::uint16_t>(t.handle.get(), 0x0203B818, 0x0100); }, 0,
            0 },
        { "off the overworld", [](auto& t) { putDifficulty<std::uint8_t>(t.handle.get(), 0x03003429, 2); }, 0,
            0 },
    };
    for (const FollowerCase& follower : cases) {
        SCOPED_TRACE(follower.name);
        // Builds a fresh core and scene for the case. Without this, a change such as the hidden
        // bit would carry over into the cases that follow.
        SetUp();
        follower.change(*this);
        const std::optional<FollowerShift> shift = difficulty_follower_view_shift(*handle);
        // No shift at all and a shift of zero count as the same result here.
        EXPECT_EQ(shift ? shift->dx : 0, follower.dx);
        EXPECT_EQ(shift ? shift->dy : 0, follower.dy);
        const std::uint32_t before = getDifficulty<std::uint32_t>(handle.get(), followerSprite);
        sites::runPolicySite(handle.get(), followerSite, 0);
        const std::uint32_t after = getDifficulty<std::uint32_t>(handle.get(), followerSprite);
        EXPECT_EQ(
            static_cast<std::int32_t>(after & 0xFF) - static_cast<std::int32_t>(before & 0xFF), follower.dy);
        // The horizontal position has nine bits, hence the mask 0x1FF after shifting by 16. The
        // vertical one above has eight.
        EXPECT_EQ(
            static_cast<std::int32_t>(after >> 16 & 0x1FF) - static_cast<std::int32_t>(before >> 16 & 0x1FF),
            follower.dx);
    }
    ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
    EXPECT_FALSE(difficulty_follower_view_shift(*handle)) << "no shift once the policy is gone";
}

constexpr unsigned classicSite = 5;
constexpr unsigned shareSite = 6;
constexpr std::uint16_t heldItem = 17; // what every test party record holds
constexpr std::uint32_t classicSaveBlock2 = 0x0203B000;

// One battle against the same opponent, varied by who took part, what is held and where the
// Pokémon comes from. The last field is the experience that slot 0 should get.
struct ClassicCase {
    const char* name;
    bool holders; // the held item counts as an Exp. Share
    bool luckyEgg; // the held item is a Lucky Egg
    std::uint8_t mask; // participants by party slot
    std::uint32_t flags;
    bool traded;
    std::uint16_t secondHP;
    std::uint32_t award;
};

// Slot 0 receives experience for beating battler 1 (level 20, yield 70: base 200); slot 1 is in the party.
TEST(DifficultyClassic, ExperienceIsSharedTheClassicWay)
{
    const ClassicCase cases[] {
        { "alone", false, false, 0b01, 0, false, 20, 200 },
        { "two participants", false, false, 0b11, 0, false, 20, 100 },
        { "a fainted participant does not count", false, false, 0b11, 0, false, 0, 200 },
        { "a trainer battle", false, false, 0b11, 8, false, 20, 150 },
        { "traded in", false, false, 0b11, 0, true, 20, 150 },
        { "traded in, trainer battle", false, false, 0b01, 8, true, 20, 450 },
        { "two Exp. Share holders", true, false, 0b01, 0, false, 20, 150 },
        { "a holder that did not fight", true, false, 0b10, 0, false, 20, 50 },
        { "a Lucky Egg", false, true, 0b01, 0, false, 20, 300 },
    };
    for (const ClassicCase& award : cases) {
        SCOPED_TRACE(award.name);
        const std::vector<std::uint8_t> rom = difficultyCartridge(
            [&](DifficultyRow& row) {
                row.classicHook = sites::policySite(classicSite);
                row.battleMons = 0x02036400;
                row.defeatedBattler = 0x02036044;
                row.participationMasks = 0x02036048;
                row.saveBlock2Pointer = 0x030002A4;
                row.baseExpYield = 0x0805F5A0;
                row.itemTable = 0x08064300;
                // Both party records hold item 17. Naming 999 instead means that nobody holds an
                // Exp. Share.
                row.expShareItem = award.holders ? heldItem : 999;
            },
            [&](std::vector<std::uint8_t>& image) {
                // Item entries are 44 bytes, with the hold effect at offset 18. Writing 40 turns
                // the held item into a Lucky Egg. This must be done in the image, before the row's
                // hash is taken.
                image[0x64300 + 44 * heldItem + 18] = award.luckyEgg ? 40 : 0;
            });
        Handle handle = loadedHandle(rom);
        VeskCore* core = handle.get();
        ASSERT_EQ(vesk_core_apply_difficulty_policy(core, difficultyGeneration(core), 1), VESK_RESULT_OK);
        putDifficulty<std::uint8_t>(core, difficultyInBattle, 2);
        putDifficulty<std::uint32_t>(core, difficultyBattleFlags, award.flags);
        putDifficulty<std::uint8_t>(core, difficultyOutcome, 0);
        putDifficulty<std::uint8_t>(core, difficultyScript + 0x1C, 2);
        putDifficulty<std::uint32_t>(core, difficultyStatePointer, difficultyState);
        putDifficulty<std::uint8_t>(core, difficultyState + 0x14, 0);
        putDifficulty<std::uint8_t>(core, 0x02036044, 1);
        // The mask for battler 1 belongs in the upper byte, so 0b11 is stored as 0x0300.
        putDifficulty<std::uint16_t>(core, 0x02036048, static_cast<std::uint16_t>(award.mask << 8));
        // Battle entries are 88 bytes, so this is battler 1, with its species at offset 0 and its
        // level at offset 42.
        putDifficulty<std::uint16_t>(core, 0x02036400 + 88, 25);
        putDifficulty<std::uint8_t>(core, 0x02036400 + 88 + 42, 20);
        for (std::uint32_t slot = 0; slot < 2; ++slot) {
            // Slot 0 always has 20 HP. Slot 1 can be given 0 HP, which takes it out of the
            // division although its mask bit is set.
            const PokemonRecord record = pokemonRecord(
                { .personality = 0x1003 + slot, .hp = slot == 1 ? award.secondHP : std::uint16_t { 20 } });
            ASSERT_EQ(
                vesk_core_write_memory(core, difficultyParty + 100 * slot, record.data(), record.size()),
                VESK_RESULT_OK);
        }
        // The player: no name, and the test records' trainer id unless traded in.
        putDifficulty<std::uint32_t>(core, 0x030002A4, classicSaveBlock2);
        putDifficulty<std::uint8_t>(core, classicSaveBlock2, 0xFF);
        // The id is compared with the one in the record, 0x0BADF00D. Any difference makes the
        // Pokémon count as traded.
        putDifficulty<std::uint32_t>(core, classicSaveBlock2 + 10, award.traded ? 0x12345678 : 0x0BADF00D);
        // The 77 passed in is the site's earlier value, which the hook replaces with the computed
        // award.
        EXPECT_EQ(sites::runPolicySite(core, classicSite, 77), award.award);
    }
}

// The third register carries the value under test. For a holder the hook sets bit 0, turning 0x40
// into 0x41, and leaves the other bits alone. For a Pokémon without the item it stays 0x40.
TEST(DifficultyClassic, AHeldExpShareMarksItsHolder)
{
    for (const bool holds : { false, true }) {
        SCOPED_TRACE(holds);
        Handle handle = loadedHandle(difficultyCartridge([&](DifficultyRow& row) {
            row.shareHook = sites::policySite(shareSite);
            row.itemTable = 0x08064300;
            row.expShareItem = holds ? heldItem : 999;
        }));
        VeskCore* core = handle.get();
        ASSERT_EQ(vesk_core_apply_difficulty_policy(core, difficultyGeneration(core), 1), VESK_RESULT_OK);
        putDifficulty<std::uint8_t>(core, difficultyInBattle, 2);
        // This hook belongs to step 1 of the award, before the step 2 in which experience is
        // handed out.
        putDifficulty<std::uint8_t>(core, difficultyScript + 0x1C, 1);
        putDifficulty<std::uint32_t>(core, difficultyStatePointer, difficultyState);
        const PokemonRecord record = pokemonRecord({});
        ASSERT_EQ(
            vesk_core_write_memory(core, difficultyParty, record.data(), record.size()), VESK_RESULT_OK);
        EXPECT_EQ(sites::runPolicySite(core, shareSite, { 0, 0, 0x40 })[2], holds ? 0x41u : 0x40u);
        // A bit that is already set stays set, whether or not the item is held.
        EXPECT_EQ(sites::runPolicySite(core, shareSite, { 0, 0, 0x41 })[2], 0x41u);
    }
}

} // namespace
} // namespace veskcore::testing
