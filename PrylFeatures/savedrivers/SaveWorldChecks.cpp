/*
 * Judges from game memory whether the overworld is in a state that allows a save, and reads whose
 * save it is. Callers pass the reader, the game's profile and, where needed, a save block address
 * they have already resolved. The functions keep no state and don't depend on each other's order.
 */
#include "PrylFeatures/savedrivers/SaveWorldChecks.hpp"

namespace prylfeatures::saveworld {

namespace {
constexpr std::int64_t defaultNoSaveFlag = 2048;
constexpr std::uint8_t objectEventLimit = 16;
} // namespace

bool noSaveFlagSet(SaveGuardReads& reads, const GameProfile& profile, std::uint32_t block1)
{
    const auto& guards = profile.autoSave.menuGuards;
    const std::int64_t flag = guards && guards->noSaveFlag ? *guards->noSaveFlag : defaultNoSaveFlag;
    // The flags are a bit array, lowest bit first: flag 2048 is bit 0 of byte 256, and flag 2051
    // would be bit 3 of that byte.
    const std::uint8_t byte
        = reads.byte(block1 + profile.saveBlocks.flags + static_cast<std::uint32_t>(flag / 8));
    return (byte >> (flag % 8)) & 1;
}

bool frlgScreensClear(SaveGuardReads& reads, const GameProfile& profile)
{
    const auto& frlg = profile.visibility.frlg;
    if (!frlg)
        return true;
    const std::uint8_t questLog = reads.byte(frlg->questLogState);
    const std::uint8_t helpVideo = reads.byte(frlg->helpVideoState);
    const std::uint32_t saveFailed = reads.word(frlg->saveFailedFlag);
    // Masking off bit 0 makes quest-log states 2 and 3 both refuse.
    return (questLog & 0xFE) != 2 && helpVideo == 0 && saveFailed == 0;
}

bool playerReady(SaveGuardReads& reads, const GameProfile& profile, bool allowPlayerMotion)
{
    const auto avatar = reads.bytes(profile.world.playerAvatar, 7);
    // Must come before the record read, because the index scales its address: index 2 reads two
    // strides past the start of the array.
    if (avatar[5] >= objectEventLimit)
        return false;
    if (!allowPlayerMotion && (avatar[2] != 0 || avatar[3] != 0 || avatar[6] != 0))
        return false;
    const auto& layout = profile.world.objectEvent;
    const auto record = reads.bytes(
        profile.world.objectEvents + static_cast<std::uint32_t>(layout.stride * avatar[5]), layout.stride);
    // Both sides must name the same sprite, so an active record that belongs to something else is
    // refused.
    return (record[0] & 1) && record[static_cast<std::size_t>(layout.spriteId)] == avatar[4];
}

std::string lineageAt(SaveGuardReads& reads, const GameProfile& profile, std::uint32_t block2)
{
    return lineageText(reads.bytes(block2 + profile.saveBlocks.trainerId, 4));
}

} // namespace prylfeatures::saveworld
