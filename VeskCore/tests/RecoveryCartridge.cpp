#include "VeskCore/tests/RecoveryCartridge.hpp"

#include "VeskCore/tests/CheckpointTestSupport.hpp"
#include "VeskCore/tests/GameRoutineCartridge.hpp"
#include "VeskCore/tests/RunRulesTestSupport.hpp"
#include "VeskCore/tests/cartridge/RunRulesSites.hpp"
#include "VeskCore/tests/cartridge/SaveRebuildRoutines.hpp"

#include <gtest/gtest.h>

#include <map>

namespace veskcore::testing {

using Bytes = std::vector<std::uint8_t>;

// The recovery cartridge: the shared 4 MiB copy with FireRed's save routines standing in.
const Bytes& recoveryRom(const RecoveryRomSpec& spec)
{
    // A std::map keeps its values in place while others are added, so a ROM handed out earlier
    // stays valid when a later spec is built.
    static std::map<RecoveryRomSpec, Bytes> roms;
    auto [entry, added] = roms.try_emplace(spec);
    if (added) {
        Bytes& rom = entry->second;
        rom = resumeCartridge(spec.typeFive);
        putStandIn(rom,
            armVeneer(0x080DA248,
                spec.spins               ? testcartridge::rebuildSpin
                    : spec.liquidCrystal ? testcartridge::rebuildFullSaveLiquidCrystal
                                         : testcartridge::rebuildFullSave));
        putStandIn(rom,
            armVeneer(0x08040B14,
                spec.liquidCrystal ? testcartridge::rebuildGiveCaughtLiquidCrystal
                                   : testcartridge::rebuildGiveCaught));
        putStandIn(rom, armVeneer(0x08141FE8, testcartridge::rebuildNoteEnemy));
        putStandIn(rom, armVeneer(0x0814201C, testcartridge::rebuildNoteFinish));
        // movs r0, #prepareResult; bx lr. The immediate has eight bits: 1 gives 0x2001, while
        // 0x100 would give 0x2100, which loads r1.
        putStandIn(rom, { 0x081DED20, { static_cast<std::uint16_t>(0x2000 | spec.prepareResult), 0x4770 } });
        putStandIn(rom, { 0x080007C8, { 0x4770 } });
        // ldr r0, =counter; ldr r1, [r0]; adds r1, #2; str r1, [r0]; bx lr: the same slot, another counter
        putStandIn(rom,
            spec.countsAhead
                ? StandIn { 0x08054E90, { 0x4802, 0x6801, 0x3102, 0x6001, 0x4770, 0, 0x5390, 0x0300 } }
                : StandIn { 0x08054E90, { 0x4770 } });
        if (spec.liquidCrystal) {
            rom[0x7FFF0] = 0x1C; // another cartridge than the FireRed-like one
        }
        // The row is worked out from the patched ROM, so this comes after the last change to its
        // bytes.
        addRunRulesRow(testcartridge::runRulesRowOf(
            rom, spec.liquidCrystal ? RunRulesGame::liquidCrystal : RunRulesGame::fireRed));
    }
    return entry->second;
}

void stageRecoveryOverworld(VeskCore* handle)
{
    shapeFireRedOverworld(handle);
    Bytes block2(3876);
    // Thirteen is odd, so the pattern takes 256 steps to repeat; i = 20 gives 265, stored as 9.
    for (std::size_t i = 0; i < block2.size(); ++i) {
        block2[i] = static_cast<std::uint8_t>(i * 13 + 5);
    }
    EXPECT_EQ(
        vesk_core_write_memory(handle, checkpointSaveBlock2At, block2.data(), block2.size()), VESK_RESULT_OK);
    // Starting at 0x700 keeps what lies below it in save block 1; 15720 - 1792 leaves 13928 bytes.
    Bytes block1Tail(15720 - 0x700);
    for (std::size_t i = 0; i < block1Tail.size(); ++i) {
        block1Tail[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    EXPECT_EQ(
        vesk_core_write_memory(handle, checkpointSaveBlock1At + 0x700, block1Tail.data(), block1Tail.size()),
        VESK_RESULT_OK);
    const Bytes storage(33744, 0);
    EXPECT_EQ(
        vesk_core_write_memory(handle, checkpointStorageAt, storage.data(), storage.size()), VESK_RESULT_OK);
}

} // namespace veskcore::testing
