/*
 * Turns one memory snapshot into an idle reading, or throws notStable when a signal shows the game
 * busy. Reads made through the guarded reader are also kept as RAM expectations, so the result
 * carries the very bytes its checks rested on. The order is general game state first, then the two
 * save block pointers, then the map, flags, trainer id and badges found behind them, and the party
 * last. Both the frame observer and the preparation gate depend on this one reading. The badge
 * bits it returns are turned into an obedience level by the functions at the end.
 */
#include "PrylFeatures/trade/GameTradeSession.hpp"

#include "Platform/Digest.hpp"
#include "PrylFeatures/profiles/Overloaded.hpp"
#include "PrylFeatures/trade/TradeBytes.hpp"

#include <bit>

namespace prylfeatures {

namespace {

// Stands in when the profile names no flag of its own; 0x800 is bit 0 of byte 256 in the flag
// area.
constexpr std::int64_t defaultNoSaveFlag = 0x800;
constexpr std::uint8_t objectEventSlots = 16;
constexpr std::int64_t objectEventBytes = 36;

void require(bool condition)
{
    if (!condition)
        throw GameTradeError(GameTradeError::Case::notStable);
}

// Reads spans of the snapshot and keeps each as the guard of exactly the bytes read.
struct GuardedReader {
    // Held by reference, so the reader must not outlive the snapshot.
    const prylcore::MemorySnapshot& memory;
    std::vector<prylcore::RAMExpectation> guards;

    std::vector<std::uint8_t> bytes(std::uint32_t address, std::int64_t count)
    {
        auto read = memory.readBytes(address, count);
        // The guard is recorded before the caller judges the value. Guards therefore stand in
        // reading order, and a later comparison of two readings relies on that order being the
        // same.
        guards.emplace_back(address, read);
        return read;
    }
    std::uint32_t value(std::uint32_t address, std::int64_t count)
    {
        return littleEndianValue(bytes(address, count));
    }
};

std::uint32_t blockAddress(GuardedReader& reader, const GameProfile::BlockLocation& location)
{
    const auto pointer = location.pointer();
    // A block without a pointer cannot be guarded against moving; such a profile never trades.
    require(pointer.has_value());
    // Reading the pointer through the reader guards the pointer itself, so a block that moves
    // afterwards no longer matches the guards.
    return reader.value(*pointer, 4);
}

} // namespace

GameTradeSession::IdleMemory GameTradeSession::readIdleMemory(const prylcore::MemorySnapshot& memory,
    const pryltrade::TradeDeliveryIdentity& identity, const GameProfile& profile)
{
    GuardedReader read { memory, {} };
    const auto callback = read.value(profile.main.callback2(), 4);
    const auto gameFrame = read.value(profile.main.vblankCounter2(), 4);
    const auto battle = read.value(profile.main.inBattleByte, 1);
    const auto fieldControls = read.value(profile.idle.lockFieldControls, 1);
    const auto scriptStatus = read.value(profile.idle.scriptContextStatus, 1);
    const auto paletteFade = read.value(profile.world.paletteFadeActive, 1);
    const auto avatar = read.bytes(profile.world.playerAvatar, 7);
    const auto flash = read.value(profile.idle.flashRemaining, 2);
    if (const auto& frlg = profile.visibility.frlg) {
        const auto questLog = read.value(frlg->questLogState, 1);
        const auto helpVideo = read.value(frlg->helpVideoState, 1);
        const auto saveFailed = read.value(frlg->saveFailedFlag, 4);
        // Clearing the lowest bit makes 2 and 3 both compare equal to 2, so either state is
        // refused, while 0 and 1 pass.
        require((questLog & ~1U) != 2 && helpVideo == 0 && saveFailed == 0);
    }
    const auto messageBox = read.value(profile.world.fieldMessageBox, 1);
    const bool menuOpen = std::visit(Overloaded {
                                         [&](const GameProfile::AutoSaveLayout::MenuOpen::WindowId& window) {
                                             return read.value(window.address, 1) != 0xFF;
                                         },
                                         [](const GameProfile::AutoSaveLayout::MenuOpen::Task&) -> bool {
                                             // A profile that recognises its menu by a task is
                                             // refused here whatever the memory holds.
                                             throw GameTradeError(GameTradeError::Case::notStable);
                                         },
                                         [](const GameProfile::AutoSaveLayout::HackMenu&) { return false; },
                                     },
        profile.autoSave.menuOpen.value);
    // The value is dropped on purpose: the read exists for its guard, which stops matching once
    // the counter changes.
    read.value(profile.idle.saveCounter, 4);

    require(callback == profile.main.overworldCB2 && (battle & 0x02) == 0 && fieldControls == 0
        && scriptStatus == 2 && (paletteFade & 0x80) == 0);
    require(avatar[2] == 0 && avatar[3] == 0 && avatar[6] == 0 && flash == 0 && messageBox == 0 && !menuOpen);

    const auto block1 = blockAddress(read, profile.saveBlocks.block1);
    const auto block2 = blockAddress(read, profile.saveBlocks.block2);
    // The pointers must lie where the profile allows before any address is derived from them.
    require(profile.saveBlocks.block1.canBe(block1) && profile.saveBlocks.block2.canBe(block2));

    // The two bytes are taken as signed, so 0xFF becomes -1 and fails the check for negative map
    // numbers further down.
    const auto mapBytes = read.bytes(profile::addressPlus(block1, profile::SaveBlocks::location), 2);
    const GameProfile::MapKey map { static_cast<std::int8_t>(mapBytes[0]),
        static_cast<std::int8_t>(mapBytes[1]) };
    const auto& menuGuards = profile.autoSave.menuGuards;
    const auto noSaveFlag
        = menuGuards && menuGuards->noSaveFlag ? *menuGuards->noSaveFlag : defaultNoSaveFlag;
    // Flags are packed eight to a byte: the quotient by 8 picks the byte and the remainder the
    // bit. A set flag refuses the frame.
    const auto flagByte = read.value(
        profile::addressPlus(block1, profile.saveBlocks.flags + static_cast<std::uint64_t>(noSaveFlag / 8)),
        1);
    require((flagByte >> (noSaveFlag % 8) & 1) == 0);
    require(!menuGuards || !menuGuards->noSaveMaps.contains(map));
    const auto trainerId = read.bytes(profile::addressPlus(block2, profile.saveBlocks.trainerId), 4);
    // Ties the running save to the trade: the four id bytes, written as eight lower-case
    // hexadecimal digits, must equal the identity's lineage.
    require(platform::hexLowercase(trainerId) == identity.lineage());

    // The slot in avatar[5] must be below 16 before it serves as an index; the last slot, 15,
    // starts 540 bytes into the table.
    require(map.group >= 0 && map.num >= 0 && !profile.party.borrowedPartyMaps.contains(map)
        && !profile.visibility.isolatedMaps.contains(map) && avatar[5] < objectEventSlots);
    const auto objectEvent = read.bytes(profile::addressPlus(profile.world.objectEvents,
                                            static_cast<std::uint64_t>(avatar[5] * objectEventBytes)),
        objectEventBytes);
    const auto spriteOffset = static_cast<std::size_t>(profile.world.objectEvent.spriteId);
    // The slot must be in use and must name the same sprite as the avatar does, otherwise the two
    // structures do not describe the same player object.
    require((objectEvent[0] & 1) != 0 && spriteOffset < objectEvent.size()
        && objectEvent[spriteOffset] == avatar[4]);

    require(!std::holds_alternative<GameProfile::ObedienceRule::Expansion>(profile.obedience.value));
    const auto firstBadge = profile.obedience.flag01();
    // Eight badge bits starting inside a byte spill into the next one. With a remainder of 3 they
    // are bits 3 to 10 of the two-byte value, and the shift by 3 and the cast leave badge 1 in bit
    // 0.
    const auto badgeBytes = read.value(
        profile::addressPlus(block1, profile.saveBlocks.flags + static_cast<std::uint64_t>(firstBadge / 8)),
        firstBadge % 8 == 0 ? 1 : 2);
    const auto badges = static_cast<std::uint8_t>(badgeBytes >> (firstBadge % 8));

    // The party is read past the guarded reader and so adds no guard; a reserved reading compares
    // the party on its own.
    pryltrade::TradePartyImage party(
        memory.readBytes(profile.party.party, pryltrade::TradePartyImage::partyBytes),
        memory.read8(profile.party.count));
    return IdleMemory { gameFrame, std::move(party), badges, std::move(read.guards), block1, block2,
        { mapBytes[0], mapBytes[1] } };
}

int GameTradeSession::receivingObedienceCap(std::uint8_t badgeFlags)
{
    // Tests single bits from the highest down, not a number of badges: 0x20 alone already gives
    // 70.
    if (badgeFlags & 0x80)
        return 100;
    if (badgeFlags & 0x20)
        return 70;
    if (badgeFlags & 0x08)
        return 50;
    if (badgeFlags & 0x02)
        return 30;
    return 10;
}

// FireRed and profiles with the BadgeFlags rule go by which badges are owned, the rest by how
// many. For 0x20 the first way gives 70, the second counts one badge and gives 10.
int GameTradeSession::obedienceCap(std::uint8_t badges) const
{
    if (m_romSHA1 == GameProfile::fireRed().sha1
        || std::holds_alternative<GameProfile::ObedienceRule::BadgeFlags>(m_profile.obedience.value))
        return receivingObedienceCap(badges);
    static constexpr std::array<int, 9> byCount { 10, 10, 30, 30, 50, 50, 70, 70, 100 };
    // Eight bits hold 0 to 8 set ones, which are exactly the nine indexes of the table.
    return byCount[static_cast<std::size_t>(std::popcount(badges))];
}

} // namespace prylfeatures
