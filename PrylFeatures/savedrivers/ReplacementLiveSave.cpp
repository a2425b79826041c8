/*
 * Accepts a live save only when the party in memory equals both the observed party and the one in
 * the baseline's block 1. The save file is checked first through livesave::requireSaveFile, and
 * either party mismatch throws changedParty.
 */
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/FireRedLiveSave.hpp"
#include "PrylFeatures/savedrivers/LiveSaveLayout.hpp"

#include <algorithm>

namespace prylfeatures {

FireRedLiveSaveValidation ReplacementLiveSaveValidator::validate(const FireRedLiveSaveBaseline& baseline,
    const prylcore::MemorySnapshot& memory, const GameProfile& profile,
    const GameTradeObservation& observation, const pryltrade::TradeDeliveryIdentity& identity,
    std::uint64_t frameSequence, const std::optional<GameAcknowledgedSave>& acknowledgedSave)
{
    using Case = FireRedLiveSaveError::Case;
    livesave::requireSaveFile(memory, profile, baseline, identity, frameSequence, acknowledgedSave);
    const std::size_t countOffset = FireRedLiveSaveBaseline::emeraldLayout(baseline.romSHA1) ? 564 : 52;
    pryltrade::TradePartyImage live(
        memory.readBytes(profile.party.party, 600), memory.read8(profile.party.count));
    if (!(live == observation.party))
        throw FireRedLiveSaveError(Case::changedParty);
    const auto& saved = baseline.block1;
    // The party starts four bytes after its count, so the block needs 564 + 604 = 1168 bytes or 52
    // + 604 = 656. The size test must come first: it keeps the later reads in bounds, and a short
    // block counts as a mismatch.
    const bool savedParty = saved.size() >= countOffset + 604 && saved[countOffset] == live.countByte()
        && std::equal(live.bytes().begin(), live.bytes().end(),
            saved.begin() + static_cast<std::ptrdiff_t>(countOffset + 4));
    if (!savedParty)
        throw FireRedLiveSaveError(Case::changedParty);
    return livesave::result(
        memory, identity, frameSequence, baseline, memory.read32(profile.idle.saveCounter), std::move(live));
}

} // namespace prylfeatures
