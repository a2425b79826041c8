/*
 * Reads one memory snapshot and returns an observation of a game standing idle in the overworld,
 * or throws at the first condition that fails. The save block pointers are checked first because
 * later reads depend on them; then come the map, the engine's state, the menu, the lineage and the
 * save status. Reads share one SaveGuardReads, whose expectations go out with the observation, so
 * whatever is to be guarded has to be read before the result is built.
 */
#include "PrylFeatures/savedrivers/IdleRead.hpp"

#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylFeatures/savedrivers/SaveDriverRequire.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"
#include "PrylFeatures/savedrivers/SaveWorldChecks.hpp"

namespace prylfeatures {
namespace {

using IdleCase = FireRedAutoSaveError::Case;
using MenuOpen = profile::AutoSaveLayout::MenuOpen;

bool mapOffersSaving(const GameProfile& profile, profile::MapKey map)
{
    // The third list applies only if the profile has menu guards; without them the first two lists
    // decide.
    const auto& guards = profile.autoSave.menuGuards;
    return !profile.party.borrowedPartyMaps.contains(map) && !profile.visibility.isolatedMaps.contains(map)
        && !(guards && guards->noSaveMaps.contains(map));
}

std::uint32_t blockAddress(SaveGuardReads& reads, const profile::BlockLocation& location)
{
    const auto pointer = location.pointer();
    require(pointer.has_value(), IdleCase::unsafeWorld);
    return reads.word(*pointer);
}

// Whether the start menu shows no window; a profile that signals its menu by tasks is never idle here.
bool startMenuClosed(SaveGuardReads& reads, const MenuOpen& menuOpen)
{
    // A window id of 0xFF means that no window is open. A profile that uses neither a window id
    // nor a task counts as closed without a read.
    if (const auto* window = std::get_if<MenuOpen::WindowId>(&menuOpen.value))
        return reads.byte(window->address) == 0xFF;
    return !std::holds_alternative<MenuOpen::Task>(menuOpen.value);
}

} // namespace

GameAutoSaveObservation readIdle(const GameProfile& profile, std::string_view romSHA1,
    const prylcore::MemorySnapshot& memory, const GameAutoSaveIdentity& identity, std::uint64_t frameSequence,
    const std::optional<GameAcknowledgedSave>& acknowledgedSave, bool allowPlayerMotion)
{
    SaveGuardReads reads(memory);
    const auto& blocks = profile.saveBlocks;
    const std::uint32_t block1 = blockAddress(reads, blocks.block1);
    const std::uint32_t block2 = blockAddress(reads, blocks.block2);
    // Both pointers have to be possible block addresses before anything is read through them.
    require(blocks.block1.canBe(block1) && blocks.block2.canBe(block2), IdleCase::unsafeWorld);
    // Both blocks must be shifted from their base by the same distance: 0x40 and 0x40 pass, 0x40
    // and 0x44 don't.
    require(block1 - blocks.block1.block() == block2 - blocks.block2.block(), IdleCase::unsafeWorld);
    const auto map = reads.bytes(block1 + profile::SaveBlocks::location, 2);
    require(map[0] < 0x80 && map[1] < 0x80, IdleCase::unsafeWorld);
    require(mapOffersSaving(profile, { map[0], map[1] }), IdleCase::unsafeWorld);
    require(reads.word(profile.main.callback2()) == profile.main.overworldCB2, IdleCase::unsafeWorld);
    // Only bit 1 is tested, so 0x01 passes while 0x02 and 0x03 fail.
    require((reads.byte(profile.main.inBattleByte) & 2) == 0, IdleCase::unsafeWorld);
    require(reads.byte(profile.idle.lockFieldControls) == 0, IdleCase::unsafeWorld);
    require(reads.byte(profile.idle.scriptContextStatus) == 2, IdleCase::unsafeWorld);
    require(reads.half(profile.idle.flashRemaining) == 0, IdleCase::unsafeWorld);
    // Only the top bit counts here: 0x7F passes and 0x80 fails.
    require((reads.byte(profile.world.paletteFadeActive) & 0x80) == 0, IdleCase::unsafeWorld);
    require(reads.byte(profile.world.fieldMessageBox) == 0, IdleCase::unsafeWorld);
    // The value isn't used here, but the read goes through the reader whose expectations are
    // returned.
    reads.word(profile.main.vblankCounter2());
    require(saveworld::playerReady(reads, profile, allowPlayerMotion), IdleCase::unsafeWorld);
    require(saveworld::frlgScreensClear(reads, profile), IdleCase::unsafeWorld);
    // From here on the error case differs, so a caller can tell a world that isn't idle from an
    // idle one that can't be saved now.
    require(!saveworld::noSaveFlagSet(reads, profile, block1), IdleCase::unavailableSave);
    require(startMenuClosed(reads, profile.autoSave.menuOpen), IdleCase::unavailableSave);
    const std::string lineage = saveworld::lineageAt(reads, profile, block2);
    require(lineage == identity.lineage, IdleCase::wrongIdentity);

    const std::uint8_t different = reads.byte(profile.autoSave.differentSaveFile);
    const std::uint16_t status = reads.half(profile.autoSave.saveFileStatus);
    const std::uint32_t counter = reads.word(profile.idle.saveCounter);
    // The mask ignores bit 1, so a status of 0 or 2 can be a first save while 1, 3 and 4 can't. An
    // acknowledged save rules it out altogether.
    const bool firstSave = !acknowledgedSave && different == 1 && (status & 0xFFFD) == 0;
    bool carried = false;
    // A status other than 0 is accepted in two forms: 2 on a first save, or 1 with the
    // different-file byte at 0.
    if (status != 0) {
        require(firstSave || (different == 0 && status == 1), IdleCase::differentSave);
    } else if (!acknowledgedSave) {
        require(firstSave, IdleCase::differentSave);
    } else {
        // With status 0 and an acknowledged save, that save has to vouch for the empty status, and
        // it is asked only if the different-file byte is 0.
        carried = different == 0
            && acknowledgedSave->permitsEmptyStatus(
                identity.generation, romSHA1, lineage, frameSequence, counter, false);
        require(carried, IdleCase::differentSave);
    }
    // The party is read before the expectations are collected below, so its bytes belong to them.
    pryltrade::TradePartyImage party(reads.bytes(profile.party.party, pryltrade::TradePartyImage::partyBytes),
        reads.byte(profile.party.count));

    // newGame is set for any different-file byte other than 0, which is wider than firstSave. The
    // acknowledged save is passed on only if it was needed to accept the status; with status 1 the
    // field stays empty even if the caller gave one.
    return GameAutoSaveObservation {
        .sample = { .identity = identity,
            .frameSequence = frameSequence,
            .saveCounter = counter,
            .newGame = different != 0 },
        .party = std::move(party),
        .ramExpectations = reads.expectations(),
        .block1 = block1,
        .block2 = block2,
        .map = map,
        .firstSave = firstSave,
        .acknowledgedSave = carried ? acknowledgedSave : std::nullopt,
    };
}

} // namespace prylfeatures
