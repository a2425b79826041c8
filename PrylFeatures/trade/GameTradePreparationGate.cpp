/*
 * Decides whether a trade preparation may start on a given snapshot and, if not, which reason to
 * report. It first tries the same strict reading the observer uses, and goes through the signals
 * one by one only after that has failed. Nothing in the session changes, and the number of stable
 * frames plays no part.
 */
#include "PrylFeatures/trade/GameTradeSession.hpp"

#include "PrylCore/SnapshotError.hpp"

namespace prylfeatures {

namespace {

using Block = GameTradePreparationBlock::Case;

// The first visible reason why the game is not idle, read again signal by signal.
Block visibleCause(const prylcore::MemorySnapshot& memory, const GameProfile& profile)
{
    // The order of these tests decides which reason is reported when several apply: a battle with
    // a running script is reported as battle.
    if (memory.read32(profile.main.callback2()) != profile.main.overworldCB2)
        return Block::notOverworld;
    if (memory.read8(profile.main.inBattleByte) & 0x02)
        return Block::battle;
    if (memory.read8(profile.idle.lockFieldControls) != 0)
        return Block::fieldControlsLocked;
    if (memory.read8(profile.idle.scriptContextStatus) != 2)
        return Block::scriptActive;
    if (memory.read8(profile.world.paletteFadeActive) & 0x80)
        return Block::paletteFade;
    const auto avatar = memory.readBytes(profile.world.playerAvatar, 7);
    if (avatar[2] != 0 || avatar[3] != 0 || avatar[6] != 0)
        return Block::movement;
    if (memory.read16(profile.idle.flashRemaining) != 0)
        return Block::flashBusy;
    if (const auto& frlg = profile.visibility.frlg) {
        // Matches the states 2 and 3, the same pair the idle reading refuses.
        if ((memory.read8(frlg->questLogState) & ~1U) == 2)
            return Block::questReplay;
        if (memory.read8(frlg->helpVideoState) != 0)
            return Block::helpScreen;
        if (memory.read32(frlg->saveFailedFlag) != 0)
            return Block::saveError;
    }
    if (memory.read8(profile.world.fieldMessageBox) != 0)
        return Block::dialogue;
    const auto* window
        = std::get_if<GameProfile::AutoSaveLayout::MenuOpen::WindowId>(&profile.autoSave.menuOpen.value);
    // Without a window id there is no menu byte to test, so the general reason is given.
    if (!window)
        return Block::unsafeWorld;
    // The general reason also covers refusals not tested again here, such as a map barred from
    // trading or another trainer id.
    return memory.read8(window->address) != 0xFF ? Block::menu : Block::unsafeWorld;
}

} // namespace

bool GameTradeSession::sameIdentity(std::uint64_t generation, std::string_view romSHA1,
    const pryltrade::TradeDeliveryIdentity& identity) const
{
    // The caller's ROM must match both the identity and this session, so an identity made for
    // another cartridge is refused even if the caller agrees with it.
    return generation == identity.nativeGeneration() && romSHA1 == identity.romSHA1() && romSHA1 == m_romSHA1;
}

bool GameTradeSession::canBeginPreparation(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
    std::string_view romSHA1, const pryltrade::TradeDeliveryIdentity& identity) const
{
    return !preparationBlockReason(memory, generation, romSHA1, identity);
}

std::optional<GameTradePreparationBlock> GameTradeSession::preparationBlockReason(
    const prylcore::MemorySnapshot& memory, std::uint64_t generation, std::string_view romSHA1,
    const pryltrade::TradeDeliveryIdentity& identity) const
{
    if (!sameIdentity(generation, romSHA1, identity))
        return GameTradePreparationBlock(Block::identityChanged);
    try {
        const auto idle = readIdleMemory(memory, identity, m_profile);
        // An empty party does not disturb the idle reading, so it is tested separately.
        if (idle.party.countByte() == 0)
            return GameTradePreparationBlock(Block::emptyParty);
        return std::nullopt;
    } catch (const std::exception&) {
        // Not idle: name what the player can see.
    }
    try {
        return GameTradePreparationBlock(visibleCause(memory, m_profile));
    } catch (const prylcore::SnapshotError&) {
        // The second reading can fail on missing memory just as the first did; that is then the
        // reason itself.
        return GameTradePreparationBlock(Block::incompleteSnapshot);
    }
}

} // namespace prylfeatures
