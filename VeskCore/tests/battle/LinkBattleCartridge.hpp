#pragma once

// The link battle test cartridge (LinkBattleCartridge.s) as a battle cartridge the pair knows: its image
// widened to the 16 MiB of a real one, and its profile. Only test executables include this.

#include "Platform/Digest.hpp"
#include "VeskCore/battle/BattleProfiles.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace veskcore::linkbattlecartridge {

inline constexpr const char* imagePath = VESK_LINK_BATTLE_CARTRIDGE_PATH;
inline constexpr std::uint32_t frameCounter = 0x03000000;
inline constexpr std::uint32_t linkState = 0x03000020;
inline constexpr std::uint32_t received = 0x03000024;
inline constexpr std::uint32_t lastWords = 0x03000028;
inline constexpr std::uint32_t transfers = 0x0300002C;
inline constexpr std::uint32_t setupsRun = 0x03000030;
inline constexpr std::uint32_t saveBlock1 = 0x02001000;
inline constexpr std::uint32_t saveBlock2 = 0x02002000;
inline constexpr std::uint32_t party = 0x02000000;
inline constexpr std::uint32_t outcome = 0x02000268;
inline constexpr std::uint32_t saveNameOffset = 0x10;
inline constexpr std::uint16_t keyA = 1 << 0;

// The 16 MiB image, padded with 0xFF as a cartridge's unused space reads.
const std::vector<std::uint8_t>& battleImage();
// The image's file, which the build writes once and every test process shares, known to the pair by its
// profile (registered once per process).
const std::string& battleImageFile();
// The image's SHA-1, read from its file once without keeping the image: a process that only names the
// game (the tests' build of the app, the two-app tests) need not hold 16 MiB for it.
const platform::Sha1Digest& battleImageSHA1();
std::string battleImageSHA1Hex();
battle::BattleProfile battleProfile(const std::vector<std::uint8_t>& image);
battle::BattleProfile battleProfileOf(const platform::Sha1Digest& romSHA1);
// A battle packet whose players' first party bytes are the values their games exchange over the link, with
// the display names "Ash" and "Gary".
std::vector<std::uint8_t> battlePacket(std::uint8_t player0Value, std::uint8_t player1Value);

} // namespace veskcore::linkbattlecartridge
