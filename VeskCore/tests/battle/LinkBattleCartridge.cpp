/*
 * Supplies the link battle tests with a cartridge image, the digest and profile that identify it,
 * and a fixed battle packet for two players. The profile depends on the image only through its
 * SHA-1, taken either from bytes in memory or straight from the file. Image, digest and file path
 * are function-local statics, so each is made on first use and its reference stays valid until the
 * process exits. Asking for the path pulls in the digest and registers the profile, but does not
 * load the image.
 */
#include "VeskCore/tests/battle/LinkBattleCartridge.hpp"

#include "VeskCore/battle/QuorBattle.h"

#include "Platform/Digest.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

namespace veskcore::linkbattlecartridge {

const std::vector<std::uint8_t>& battleImage()
{
    static const std::vector<std::uint8_t> image = [] {
        std::ifstream file(imagePath, std::ios::binary);
        return std::vector<std::uint8_t>(
            (std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }();
    return image;
}

const platform::Sha1Digest& battleImageSHA1()
{
    static const platform::Sha1Digest digest = [] {
        std::ifstream file(imagePath, std::ios::binary);
        platform::Sha1Stream stream;
        std::vector<char> piece(1 << 16);
        // A short last read sets the fail state yet leaves its count in gcount, so the second test
        // keeps that tail in the digest. The loop ends on a read that yields nothing.
        while (file.read(piece.data(), static_cast<std::streamsize>(piece.size())) || file.gcount() > 0)
            stream.update(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()),
                static_cast<std::size_t>(file.gcount())));
        return stream.finish();
    }();
    return digest;
}

std::string battleImageSHA1Hex()
{
    return platform::hexLowercase(battleImageSHA1());
}

battle::BattleProfile battleProfile(const std::vector<std::uint8_t>& image)
{
    // Hashes the bytes given, not the file, so a changed copy of the image gets a profile matching
    // its own digest.
    return battleProfileOf(platform::sha1(image));
}

battle::BattleProfile battleProfileOf(const platform::Sha1Digest& romSHA1)
{
    battle::BattleProfile profile;
    profile.name = "Link battle test cartridge";
    profile.romSHA1 = romSHA1;
    profile.mainCallback1 = 0x03000004;
    profile.mainCallback2 = 0x03000008;
    profile.party = party;
    profile.partyCount = 0x02000260;
    profile.battleTypeFlags = 0x02000264;
    profile.battleOutcome = outcome;
    profile.rngState = 0x03000010;
    profile.saveBlock1Pointer = 0x03000014;
    profile.saveBlock2Pointer = 0x03000018;
    profile.saveNameOffset = saveNameOffset;
    profile.playerNumber = 0x0200026C;
    profile.linkType = 0x02000270;
    profile.opponentID = 0x02000274;
    profile.linkPlayerNames = 0x02000280;
    profile.battleText = 0x02000300;
    profile.setupCalls = { 0x08001000, 0x08001010, 0x08001020 };
    profile.battleStart = 0x08001100;
    profile.battleEnd = 0x08001400;
    profile.hooks = { { { 0x08001500, 0xB5F0 }, { 0x08001502, 0x7821 }, { 0x08001504, 0xB5F0 } } };
    profile.displayScratch = 0x08FFF800;
    return profile;
}

std::vector<std::uint8_t> battlePacket(std::uint8_t player0Value, std::uint8_t player1Value)
{
    // Bytes not set below stay zero.
    std::vector<std::uint8_t> packet(QUOR_BATTLE_PACKET_SIZE, 0);
    std::memcpy(packet.data(), "REZUVED2", 8);
    packet[8] = 1;
    packet[9] = 2;
    for (std::size_t index = 0; index < 4; ++index) {
        packet[10 + index] = std::uint8_t(0x10 + index);
        packet[14 + index] = std::uint8_t(0x20 + index);
    }
    std::fill(packet.begin() + 18, packet.begin() + 34, 0xBB);
    packet[34] = 0x5A; // the random seed
    // Display names "Ash" and "Gary" in the games' encoding, each ended by 0xFF.
    std::fill(packet.begin() + 1238, packet.end(), 0xFF);
    // The fill must come first: only the letters are copied, so "Ash" takes 1238 to 1240 and the
    // 0xFF left at 1241 ends it.
    for (const auto& [offset, name] :
        { std::pair<std::size_t, std::vector<std::uint8_t>> { 1238, { 0xBB, 0xE7, 0xDC } },
            { 1287, { 0xC1, 0xD5, 0xE6, 0xED } } })
        std::copy(name.begin(), name.end(), packet.begin() + std::ptrdiff_t(offset));
    packet[38] = player0Value;
    packet[638] = player1Value;
    return packet;
}

const std::string& battleImageFile()
{
    static const std::string path = [] {
        // Registration precedes handing out the path, and the static initializer keeps later calls
        // from repeating it.
        battle::addBattleProfile(battleProfileOf(battleImageSHA1()));
        return std::string(imagePath);
    }();
    return path;
}

} // namespace veskcore::linkbattlecartridge
