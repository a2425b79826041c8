/*
 * Runs a small test cartridge whose opponent in a trainer battle may switch Pokémon, and checks
 * what the core's hooks make it do. A fixture loads the cartridge and lays out a battle in
 * emulated RAM. A test then changes one fact, writes a request byte, runs one frame and reads back
 * the path, slot or pick the cartridge left in memory. The order matters: difficulty is set before
 * the load, RAM is filled after it, and result cells are preset before each request. The last
 * tests look at the hooks themselves: when they are installed, refused and removed.
 */
#include "VeskCore/internal/Handle.hpp"
#include "VeskCore/tests/BridgeTestSupport.hpp"
#include "VeskCore/tests/cartridge/TrainerStrategySites.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace veskcore::testing {
namespace {

namespace strategy = veskcore::testcartridge;

// Lies in the GBA's 256 KB work RAM, 0x02000000 to 0x0203FFFF. For battler 1 the chosen slot is
// then at 0x02030A95 and the pending one at 0x0203085D.
constexpr std::uint32_t strategyBattleState = 0x02030800;
// Emerald rules: the chosen slot goes to battle state + 660 + battler, the pending one is at + 92 + battler.
constexpr std::uint32_t strategyOpponent = 1;
constexpr std::uint32_t strategyChosenSlotAddress = strategyBattleState + 660 + strategyOpponent;
constexpr std::uint32_t strategyPendingAddress = strategyBattleState + 92 + strategyOpponent;

// No path is 0, because decide() clears the cell to 0 first; a 0 read back means that no path was
// recorded in that frame.
enum StrategyPath : std::uint32_t {
    ownDecision = 1,
    stayedIn = 2,
    switched = 3,
};

// The width of Value is the number of bytes written, so callers name the type for literals: a
// plain 1 would write four bytes and overwrite its neighbours. A failed assertion leaves only this
// helper, and the test goes on.
template <typename Value> void putStrategy(VeskCore* handle, std::uint32_t address, Value value)
{
    ASSERT_EQ(vesk_core_write_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
}

// ASSERT needs a void function, so this uses EXPECT; the value starts at zero, so a failed read
// does not return an uninitialised one.
template <typename Value> Value getStrategy(VeskCore* handle, std::uint32_t address)
{
    Value value {};
    EXPECT_EQ(vesk_core_read_memory(handle, address, &value, sizeof value), VESK_RESULT_OK);
    return value;
}

// Low byte first, as the GBA stores it: 0x1234 becomes 34 12.
void putHalf(std::uint8_t* bytes, std::uint16_t value)
{
    bytes[0] = static_cast<std::uint8_t>(value);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

void putWordAt(std::uint8_t* bytes, std::uint32_t value)
{
    putHalf(bytes, static_cast<std::uint16_t>(value));
    putHalf(bytes + 2, static_cast<std::uint16_t>(value >> 16));
}

// An opponent party Pokémon in the game's encrypted layout.
struct StrategyMon {
    // The remainder modulo 24 selects the order: 24 gives 0 and 13 gives 13. Other remainders
    // would be written in the GAEM layout and so be misread.
    std::uint32_t personality = 24; // order GAEM; 13 gives EGMA
    std::uint16_t species = 1;
    std::uint16_t move = 22;
    std::uint16_t hp = 60;
    std::uint16_t maxHP = 60;
    bool egg = false;
};

// Builds the 48 secured bytes in plain form, sums them, then stores them XORed with personality
// and trainer ID. With personality 13 that key is 0x0BADF000. Level, HP and stats from byte 84 on
// are not encrypted.
std::array<std::uint8_t, 100> strategyPartyEntry(const StrategyMon& mon)
{
    constexpr std::uint32_t otID = 0x0BADF00D;
    // Growth, attacks and misc positions of the two orders the tests use.
    const bool egma = mon.personality % 24 == 13;
    // Each block is 12 bytes. GAEM puts growth, attacks and misc at 0, 12 and 36; EGMA puts them
    // at 12, 36 and 24.
    const std::size_t growth = 12 * (egma ? 1 : 0);
    const std::size_t attacks = 12 * (egma ? 3 : 1);
    const std::size_t misc = 12 * (egma ? 2 : 3);
    std::array<std::uint8_t, 48> secured {};
    putHalf(&secured[growth], mon.species);
    putHalf(&secured[attacks], mon.move);
    // The four moves take eight bytes, so this is the PP of the first move.
    secured[attacks + 8] = 25;
    // The egg flag is bit 30 of the second word of the misc block.
    putWordAt(&secured[misc + 4], mon.egg ? 1u << 30 : 0u);
    std::array<std::uint8_t, 100> entry {};
    putWordAt(&entry[0], mon.personality);
    putWordAt(&entry[4], otID);
    entry[19] = 2;
    // The checksum covers the plain halfwords and wraps at 16 bits, so each word is added before
    // it is encrypted. Species 1 with move 22 and 25 PP gives 1 + 22 + 25 = 48.
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < secured.size(); i += 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, &secured[i], 4);
        sum = static_cast<std::uint16_t>(sum + (value & 0xFFFF) + (value >> 16));
        putWordAt(&entry[32 + i], value ^ mon.personality ^ otID);
    }
    putHalf(&entry[28], sum);
    entry[84] = 30;
    putHalf(&entry[86], mon.hp);
    putHalf(&entry[88], mon.maxHP);
    putHalf(&entry[90], 60);
    putHalf(&entry[96], 60);
    return entry;
}

// A battle Pokémon record.
struct StrategyBattler {
    std::uint16_t species = 4;
    std::uint16_t move = 52;
    std::uint8_t type = 10;
    std::uint8_t attackStage = 6;
    std::uint16_t item = 0;
};

// Unlike a party entry, this record is plain, with no key and no checksum. It shows a level 30
// Pokémon with 40 of 60 HP and one move.
std::array<std::uint8_t, 88> strategyBattleMon(const StrategyBattler& battler)
{
    std::array<std::uint8_t, 88> mon {};
    putHalf(&mon[0], battler.species);
    putHalf(&mon[2], 60);
    putHalf(&mon[8], 60);
    putHalf(&mon[12], battler.move);
    // Stages run from 0 to 12 with 6 as neutral. The attack stage, at byte 25, is inside this
    // range and so must be set after the loop.
    for (std::size_t stage = 0; stage < 8; ++stage) {
        mon[24 + stage] = 6;
    }
    mon[25] = battler.attackStage;
    mon[33] = battler.type;
    mon[34] = battler.type;
    mon[36] = 25;
    putHalf(&mon[40], 40);
    mon[42] = 30;
    putHalf(&mon[44], 60);
    putHalf(&mon[46], battler.item);
    return mon;
}

// The row is registered once, the first time the image is asked for, and so before a load of it.
// Rows are found by the ROM's hash, so the returned image must have the same bytes as the one the
// row was made from.
const std::vector<std::uint8_t>& strategyCartridge()
{
    static const std::vector<std::uint8_t> image = [] {
        addTrainerStrategyRow(strategy::trainerStrategyRowOf(cartridgeImage()));
        return cartridgeImage();
    }();
    return image;
}

// Returns the handle even where the load is expected to fail, so that the caller can inspect what
// the failure left behind.
Handle strategyHandle(const std::vector<std::uint8_t>& rom, std::uint8_t difficulty, VeskResult expected)
{
    Handle handle = createHandle();
    EXPECT_EQ(vesk_core_configure_trainer_difficulty(handle.get(), difficulty), VESK_RESULT_OK);
    const std::vector<std::uint8_t> save = blankSave();
    EXPECT_EQ(vesk_core_load(handle.get(), rom.data(), rom.size(), save.data(), save.size()), expected);
    return handle;
}

// Reads from the emulator core itself, to show the instruction now in place at a hook site rather
// than the one in the ROM image.
std::uint16_t liveHalfword(VeskCore* handle, std::uint32_t address)
{
    return static_cast<std::uint16_t>(handle->core->rawRead16(handle->core, address, -1));
}

constexpr std::array<std::uint32_t, 3> strategySites { strategy::strategyDecisionSite,
    strategy::strategyPickSite, strategy::strategyBattleStartSite };

// A Fire boss Pokémon facing a Water player that just hit it with a Water move: its Rock/Ground partner in
// slot 1 fears Water as much, its Grass partner in slot 2 resists Water and hits back hard.
class TrainerStrategyBattle : public ::testing::Test {
public:
    // The table tests call this again for each case. It replaces the handle, so neither RAM edits
    // nor the switches counted so far reach the next case.
    void SetUp() override
    {
        handle = strategyHandle(strategyCartridge(), 1, VESK_RESULT_OK);
        VeskCore* core = handle.get();
        // Bit 3 marks a trainer battle and bit 0 a double one, hence 9 and 0 in the cases below.
        putStrategy<std::uint32_t>(core, strategy::strategyBattleFlags, 8);
        putStrategy<std::uint8_t>(core, strategy::strategyActiveBattler, strategyOpponent);
        putStrategy<std::uint8_t>(core, strategy::strategyActiveBattler + 8, 2);
        // Both battlers stand for party slot 0, which leaves slots 1 and 2 as the opponent's
        // partners.
        putStrategy<std::uint64_t>(core, strategy::strategyPartyIndices, 0);
        // One byte per battler, lowest first: battler 0 has position 0 and battler 1 has position
        // 1, the opponent's side. 0x0001 swaps them.
        putStrategy<std::uint32_t>(core, strategy::strategyPositions, 0x0100);
        putBattler(0, { .species = 131, .move = 55, .type = 11 });
        putBattler(strategyOpponent, {});
        putMon(1, { .species = 74, .move = 88 });
        putMon(2, { .personality = 13, .species = 1, .move = 22 });
        putStrategy<std::uint32_t>(core, strategy::strategyBattleStatePointer, strategyBattleState);
        // Party slots are 0 to 5, so 6 says that no switch is pending.
        putStrategy<std::uint8_t>(core, strategyPendingAddress, 6);
        // 0xEE is no party slot, so finding it afterwards proves that nothing was written here.
        putStrategy<std::uint8_t>(core, strategyChosenSlotAddress, 0xEE);
        putStrategy<std::uint16_t>(core, strategy::strategyLastLandedMoves + 2 * strategyOpponent, 55);
        putStrategy<std::uint16_t>(core, strategy::strategyOpponentTrainer, strategy::strategyBossTrainer);
        setTurn(5);
    }

    void putBattler(std::uint32_t battler, const StrategyBattler& record)
    {
        const auto mon = strategyBattleMon(record);
        ASSERT_EQ(vesk_core_write_memory(
                      handle.get(), strategy::strategyBattleMons + 88 * battler, mon.data(), mon.size()),
            VESK_RESULT_OK);
    }
    // Replaces the whole entry: a field the caller leaves out returns to its StrategyMon default,
    // not to what SetUp wrote.
    void putMon(std::uint32_t slot, const StrategyMon& mon)
    {
        const auto entry = strategyPartyEntry(mon);
        ASSERT_EQ(vesk_core_write_memory(
                      handle.get(), strategy::strategyOpponentParty + 100 * slot, entry.data(), entry.size()),
            VESK_RESULT_OK);
    }
    void setTurn(std::uint8_t turn) { putStrategy(handle.get(), strategy::strategyBattleResults + 19, turn); }
    // The cartridge has this one frame to serve the request, and callers read the results right
    // after it.
    void request(std::uint8_t requests)
    {
        putStrategy(handle.get(), strategy::strategyRequests, requests);
        ASSERT_EQ(vesk_core_run_frame(handle.get()), VESK_RESULT_OK);
    }
    // Clears the path first, so that a result of an earlier decision cannot pass for this one.
    std::uint32_t decide()
    {
        putStrategy<std::uint32_t>(handle.get(), strategy::strategyDecisionPath, 0);
        request(strategy::requestSwitchDecision);
        return getStrategy<std::uint32_t>(handle.get(), strategy::strategyDecisionPath);
    }
    // 0xFF is no party slot, so a pick that stores nothing shows up as a mismatch.
    std::uint32_t pick()
    {
        putStrategy<std::uint32_t>(handle.get(), strategy::strategyPickedSlot, 0xFF);
        request(strategy::requestSwitchPick);
        return getStrategy<std::uint32_t>(handle.get(), strategy::strategyPickedSlot);
    }

    // Public because the cases reach it through a TrainerStrategyBattle reference, which a test
    // class derived from the fixture could not do with a protected member.
    Handle handle;
};

struct DecisionCase {
    const char* name;
    std::function<void(TrainerStrategyBattle&)> change;
    std::uint32_t path;
    std::uint8_t slot; // written for a switch; 0xEE: left alone
};

TEST_F(TrainerStrategyBattle, TheOpponentSwitchesOnlyWhereTheRulesAllow)
{
    const DecisionCase cases[] {
        { "a boss's single battle", [](auto&) {}, switched, 2 },
        { "a double battle",
            [](auto& t) { putStrategy<std::uint32_t>(t.handle.get(), strategy::strategyBattleFlags, 9); },
            ownDecision, 0xEE },
        { "a wild battle",
            [](auto& t) { putStrategy<std::uint32_t>(t.handle.get(), strategy::strategyBattleFlags, 0); },
            ownDecision, 0xEE },
        { "a regular trainer",
            [](auto& t) { putStrategy<std::uint16_t>(t.handle.get(), strategy::strategyOpponentTrainer, 1); },
            ownDecision, 0xEE },
        { "the player's battler deciding",
            [](auto& t) { putStrategy<std::uint32_t>(t.handle.get(), strategy::strategyPositions, 0x0001); },
            ownDecision, 0xEE },
        { "a battle state outside work RAM",
            [](auto& t) {
                // 0x03000000 is the GBA's internal RAM, a different region from the work RAM where
                // the battle state is expected.
                putStrategy<std::uint32_t>(t.handle.get(), strategy::strategyBattleStatePointer, 0x03000000);
            },
            ownDecision, 0xEE },
        { "raised stat stages", [](auto& t) { t.putBattler(strategyOpponent, { .attackStage = 10 }); },
            stayedIn, 0xEE },
        { "stat stages just at the limit",
            [](auto& t) { t.putBattler(strategyOpponent, { .attackStage = 9 }); }, switched, 2 },
        { "Perish Song with raised stages",
            [](auto& t) {
                t.putBattler(strategyOpponent, { .attackStage = 10 });
                // Third status holds a word per battler, so + 4 is the opponent's. The count in
                // its disable record stays 0 here, and that outweighs the raised stages that would
                // keep it in.
                putStrategy<std::uint32_t>(t.handle.get(), strategy::strategyThirdStatus + 4, 1u << 5);
            },
            switched, 2 },
        { "Perish Song still counting down",
            [](auto& t) {
                t.putBattler(strategyOpponent, { .attackStage = 10 });
                putStrategy<std::uint32_t>(t.handle.get(), strategy::strategyThirdStatus + 4, 1u << 5);
                // Records are 28 bytes long, so this is byte 15 of the opponent's. With 2 turns
                // left the raised stages win again.
                putStrategy<std::uint8_t>(t.handle.get(), strategy::strategyDisableRecords + 28 + 15, 2);
            },
            stayedIn, 0xEE },
        { "the Grass partner with a third of its HP",
            [](auto& t) { t.putMon(2, { .personality = 13, .hp = 20, .maxHP = 60 }); }, switched, 2 },
        { "the Grass partner too weak to come in",
            [](auto& t) { t.putMon(2, { .personality = 13, .hp = 19, .maxHP = 60 }); }, stayedIn, 0xEE },
        { "spikes leave the Grass partner too weak",
            [](auto& t) {
                // 20 of 60 HP is just the third that suffices in the case above. One layer of
                // spikes takes an eighth, 60 / 8 = 7, and the 13 left are too few.
                t.putMon(2, { .personality = 13, .hp = 20, .maxHP = 60 });
                putStrategy<std::uint8_t>(t.handle.get(), strategy::strategySideRecords + 21, 1);
            },
            stayedIn, 0xEE },
        { "the Grass partner is an egg", [](auto& t) { t.putMon(2, { .personality = 13, .egg = true }); },
            stayedIn, 0xEE },
        { "the Grass partner is already on its way in",
            [](auto& t) { putStrategy<std::uint8_t>(t.handle.get(), strategyPendingAddress, 2); }, stayedIn,
            0xEE },
        { "the player's move is not Water",
            [](auto& t) {
                // Overwrites the halfword in which SetUp put move 55, since 2 * strategyOpponent
                // is also 2.
                putStrategy<std::uint16_t>(t.handle.get(), strategy::strategyLastLandedMoves + 2, 33);
            },
            stayedIn, 0xEE },
        { "the active Pokémon has no move left to use",
            [](auto& t) { t.putBattler(strategyOpponent, { .move = 45 }); }, switched, 2 },
        { "a choice item locks the active Pokémon into a status move",
            [](auto& t) {
                // The record keeps its damaging move 52, so it is the lock on move 45, stored per
                // battler in the battle state, that leaves nothing useful to choose.
                t.putBattler(strategyOpponent, { .item = 186 });
                putStrategy<std::uint16_t>(
                    t.handle.get(), strategyBattleState + 200 + 2 * strategyOpponent, 45);
            },
            switched, 2 },
    };
    for (const DecisionCase& decision : cases) {
        SCOPED_TRACE(decision.name);
        SetUp();
        decision.change(*this);
        EXPECT_EQ(decide(), decision.path);
        EXPECT_EQ(getStrategy<std::uint8_t>(handle.get(), strategyChosenSlotAddress), decision.slot);
        // A switch must also have sent the bytes 1, 2 and 0, lowest first; the mask leaves the top
        // byte unchecked.
        if (decision.path == switched) {
            EXPECT_EQ(getStrategy<std::uint32_t>(handle.get(), strategy::strategySentRegisters) & 0xFFFFFF,
                0x000201u);
        }
    }
}

// Runs without a new SetUp, because each expectation depends on the switches made before it.
TEST_F(TrainerStrategyBattle, SwitchesAreSpacedAndCountedPerBattle)
{
    // Turn 5 switches; turns 6 and 7 are too soon after it.
    EXPECT_EQ(decide(), switched);
    for (std::uint8_t turn : { 6, 7 }) {
        setTurn(turn);
        EXPECT_EQ(decide(), stayedIn) << "turn " << int { turn };
    }
    // Each of these is three turns after the last switch, which is enough. With turn 5 they make
    // four switches.
    for (std::uint8_t turn : { 8, 11, 14 }) {
        setTurn(turn);
        EXPECT_EQ(decide(), switched) << "turn " << int { turn };
    }
    // Turn 17 is again three turns after the last switch, so it is the count of four that refuses
    // it.
    setTurn(17);
    EXPECT_EQ(decide(), stayedIn) << "a fifth switch in one battle";
    request(strategy::requestStrategyBattleStart);
    EXPECT_EQ(decide(), switched) << "a new battle starts counting again";
    // One turn away from the switch on 17 would be too soon in the same battle; a counter that
    // went backwards has to clear the history instead.
    setTurn(16);
    EXPECT_EQ(decide(), switched) << "an earlier turn counter is another battle";
}

struct PickCase {
    const char* name;
    std::function<void(TrainerStrategyBattle&)> change;
    std::uint32_t picked;
};

// A forced pick drops the one-third HP rule of the free decision: a partner has only to survive
// its entry. Where the strategy stays out, the cartridge reports strategyOwnPick.
TEST_F(TrainerStrategyBattle, TheForcedPickSendsTheBestPartnerThatCanStand)
{
    const PickCase cases[] {
        { "the best partner", [](auto&) {}, 2 },
        { "a weak partner still counts when forced",
            [](auto& t) { t.putMon(2, { .personality = 13, .hp = 10 }); }, 2 },
        { "spikes would faint the best partner",
            [](auto& t) {
                // Three layers take a quarter, 60 / 4 = 15, which is all the HP it has, so slot 1
                // goes in.
                t.putMon(2, { .personality = 13, .hp = 15, .maxHP = 60 });
                putStrategy<std::uint8_t>(t.handle.get(), strategy::strategySideRecords + 21, 3);
            },
            1 },
        { "the game already chose",
            [](auto& t) { putStrategy<std::uint8_t>(t.handle.get(), strategyPendingAddress, 1); },
            strategy::strategyOwnPick },
        { "a regular trainer",
            [](auto& t) { putStrategy<std::uint16_t>(t.handle.get(), strategy::strategyOpponentTrainer, 1); },
            strategy::strategyOwnPick },
        { "a broken checksum drops a partner",
            [](auto& t) {
                // Byte 28 of slot 2's entry is the low checksum byte. The true sum is 48, or 0x30,
                // so 0x55 cannot match by chance.
                putStrategy<std::uint8_t>(t.handle.get(), strategy::strategyOpponentParty + 200 + 28, 0x55);
            },
            1 },
    };
    for (const PickCase& pickCase : cases) {
        SCOPED_TRACE(pickCase.name);
        SetUp();
        pickCase.change(*this);
        EXPECT_EQ(pick(), pickCase.picked);
    }
}

// The difficulty is fixed before a load, so each value gets its own handle. A reset must neither
// drop the strategy nor create one.
TEST(TrainerStrategyInstall, ResetHooksTheSitesOnlyForAStrategyLoad)
{
    for (std::uint8_t difficulty : { 0, 1 }) {
        SCOPED_TRACE(int { difficulty });
        Handle handle = strategyHandle(strategyCartridge(), difficulty, VESK_RESULT_OK);
        for (std::uint32_t site : strategySites) {
            EXPECT_EQ(holdsBreakpoint(handle->core, site, true), difficulty == 1) << std::hex << site;
        }
        EXPECT_EQ(handle->trainer_strategy != nullptr, difficulty == 1);
        ASSERT_EQ(vesk_core_reset(handle.get()), VESK_RESULT_OK);
        EXPECT_EQ(handle->trainer_strategy != nullptr, difficulty == 1);
    }
}

TEST_F(TrainerStrategyBattle, ClearingPutsTheGamesInstructionsBack)
{
    // A switch leaves another instruction in hook A's record; clearing must not write that back.
    ASSERT_EQ(decide(), switched);
    // Runs a second hook as well, so that clearing is tested after both have been used.
    ASSERT_EQ(pick(), 2u);
    trainer_switch_free(*handle);
    EXPECT_EQ(handle->trainer_strategy, nullptr);
    for (std::uint32_t site : strategySites) {
        EXPECT_EQ(liveHalfword(handle.get(), site), strategy::romHalfwordOf(strategyCartridge(), site));
    }
    // The handle is still loaded and the battle unchanged, so the same request that switched
    // before must now fall through to the game's own choice.
    EXPECT_EQ(decide(), ownDecision);
}

// change edits the row before it is registered. A load can succeed without hooks, as when the
// expected instructions are unknown, so the two results are listed apart.
struct InstallCase {
    const char* name;
    std::function<void(TrainerStrategyRow&)> change;
    VeskResult load;
    bool hooked;
};

TEST(TrainerStrategyInstall, ACartridgeWhoseSitesDifferFailsTheLoad)
{
    const InstallCase cases[] {
        { "the row as taken from the cartridge", [](auto&) {}, VESK_RESULT_OK, true },
        { "instructions not yet known", [](auto& row) { row.expected.reset(); }, VESK_RESULT_OK, false },
        { "another instruction at hook B", [](auto& row) { (*row.expected)[1] ^= 1; },
            VESK_RESULT_LOAD_FAILED, false },
        { "another instruction at hook C", [](auto& row) { (*row.expected)[2] ^= 1; },
            VESK_RESULT_LOAD_FAILED, false },
        { "an item table past the end of the ROM", [](auto& row) { row.profile[itemsTable] = 0x7F000; },
            VESK_RESULT_LOAD_FAILED, false },
        { "a hook outside the ROM", [](auto& row) { row.profile[battleStartHook] = 0x08100000; },
            VESK_RESULT_LOAD_FAILED, false },
    };
    std::uint8_t variant = 0;
    for (const InstallCase& install : cases) {
        SCOPED_TRACE(install.name);
        // A cartridge of its own per case: rows are keyed by SHA-1 and stay for the process.
        std::vector<std::uint8_t> rom = cartridgeImage();
        // Gives the six cases the bytes 0xA0 to 0xA5 and so six different hashes. The row must be
        // made after this change, or it would carry the hash of another image.
        rom[0x7FF00] = static_cast<std::uint8_t>(0xA0 + variant++);
        TrainerStrategyRow row = strategy::trainerStrategyRowOf(rom);
        install.change(row);
        addTrainerStrategyRow(row);
        Handle handle = strategyHandle(rom, 1, install.load);
        // A refused load must leave the handle marked as not loaded and without a strategy, not
        // half installed.
        EXPECT_EQ(handle->loaded, install.load == VESK_RESULT_OK);
        EXPECT_EQ(handle->trainer_strategy != nullptr, install.hooked);
    }
}

} // namespace
} // namespace veskcore::testing
