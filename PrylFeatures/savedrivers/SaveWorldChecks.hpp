#pragma once

#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

#include <cstdint>

// Reads of the overworld that the idle read and the save driver's paths share; each goes through the
// caller's recording reader, so every byte it looks at becomes a guard.
namespace prylfeatures::saveworld {

// The byte and bit of the flag that forbids saving: the profile's no-save flag, else flag 2048.
bool noSaveFlagSet(SaveGuardReads& reads, const GameProfile& profile, std::uint32_t block1);
// FireRed-family screens: quest-log playback, help video and the save-failed screen must all be off.
// True for a profile without them.
bool frlgScreensClear(SaveGuardReads& reads, const GameProfile& profile);
// The player's avatar and object event: a valid, active player sprite, standing still unless motion is
// allowed.
bool playerReady(SaveGuardReads& reads, const GameProfile& profile, bool allowPlayerMotion);
// The trainer ID of block 2 as a lineage.
std::string lineageAt(SaveGuardReads& reads, const GameProfile& profile, std::uint32_t block2);

} // namespace prylfeatures::saveworld
