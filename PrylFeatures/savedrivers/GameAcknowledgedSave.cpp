/*
 * Records that a save with a known counter and image digest was acknowledged, and later tells
 * whether a running game still shows it. The constructor and `matches` both read the game through
 * one helper, so they judge the same values: trainer, save counter, different-save flag and file
 * status. Records form a chain in which each successor raises the counter by one. The load status
 * seen at construction is kept, because later checks compare against it.
 */
#include "PrylFeatures/savedrivers/GameAcknowledgedSave.hpp"

#include "Platform/Digest.hpp"
#include "Platform/LowercaseHex.hpp"
#include "PrylFeatures/profiles/GameProfile.hpp"
#include "PrylFeatures/savedrivers/FireRedAutoSaveError.hpp"
#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylFeatures/savedrivers/SaveGuardReads.hpp"

namespace prylfeatures {
namespace {

using AcknowledgedCase = FireRedAutoSaveError::Case;

// What the game's memory shows of its save. When `plausibleBlock` is false, only `status` was read
// and the other values are placeholders, so callers test that flag first.
struct ShownSave {
    bool plausibleBlock;
    std::string lineage;
    std::uint32_t counter;
    std::uint8_t different;
    std::uint16_t status;
};

// Block 2 through its pointer; a profile without one is outside what an acknowledged save settles.
ShownSave readShownSave(const prylcore::MemorySnapshot& memory, const GameProfile& profile)
{
    const auto& block2 = profile.saveBlocks.block2;
    const std::uint32_t address = memory.read32(block2.pointer().value_or(block2.block()));
    const std::uint16_t status = memory.read16(profile.autoSave.saveFileStatus);
    // The address is tested before it is used, so an implausible pointer is never followed.
    if (!block2.canBe(address))
        return { false, {}, 0, 0, status };
    return { true, lineageText(memory.readBytes(address + profile.saveBlocks.trainerId, 4)),
        memory.read32(profile.idle.saveCounter), memory.read8(profile.autoSave.differentSaveFile), status };
}

} // namespace

GameAcknowledgedSave::GameAcknowledgedSave(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
    std::string romSHA1, std::string lineage, std::uint64_t frameSequence, std::uint32_t saveCounter,
    std::string imageDigest, const std::optional<GameAcknowledgedSave>& previous)
    : m_generation(generation)
    , m_romSHA1(std::move(romSHA1))
    , m_lineage(std::move(lineage))
    , m_frameSequence(frameSequence)
    , m_saveCounter(saveCounter)
    , m_imageDigest(std::move(imageDigest))
{
    // Uses the member because the parameter has been moved from. The arguments are checked before
    // the game's memory is read.
    const auto profile = GameProfile::forROM(m_romSHA1);
    if (m_generation == 0 || m_frameSequence == 0 || !platform::isLowercaseHex(m_lineage, 8)
        || !platform::isLowercaseHex(m_imageDigest, platform::sha256HexLength) || !profile
        || !GameAutoSaveSession::supports(m_romSHA1))
        throw FireRedAutoSaveError(AcknowledgedCase::wrongIdentity);
    const ShownSave shown = readShownSave(memory, *profile);
    // A status of 0 or 1 is accepted here; which of them it was is stored below.
    if (!shown.plausibleBlock || shown.lineage != m_lineage || shown.counter != m_saveCounter
        || shown.different != 0 || shown.status > 1)
        throw FireRedAutoSaveError(AcknowledgedCase::differentSave);
    // A successor needs the same generation, ROM, trainer and load status, a strictly later frame
    // and the next counter. The cast lets the counter wrap, so 0 follows 0xFFFFFFFF.
    if (previous
        && (previous->m_generation != m_generation || previous->m_romSHA1 != m_romSHA1
            || previous->m_lineage != m_lineage || previous->m_frameSequence >= m_frameSequence
            || static_cast<std::uint32_t>(previous->m_saveCounter + 1) != m_saveCounter
            || previous->m_loadStatus != shown.status))
        throw FireRedAutoSaveError(AcknowledgedCase::wrongIdentity);
    m_loadStatus = shown.status;
}

// Acknowledges the save recovered for a wild-start event. It either returns the previous record,
// if that already describes this save, or builds a new one from the game's memory.
GameAcknowledgedSave GameAcknowledgedSave::acceptingNuzlockeProjection(const prylcore::MemorySnapshot& memory,
    std::uint64_t generation, std::uint64_t frameSequence, const prylcore::NuzlockeNativeEvent& event,
    const prylcore::NuzlockeNativeCheckpoint& checkpoint,
    const prylcore::NuzlockeNativeRecoveredSave& recovered, const std::string& acceptedDigest,
    const std::optional<GameAcknowledgedSave>& previous)
{
    checkpoint.validate(event);
    recovered.validate();
    const auto refuse = [](bool refused) {
        if (refused)
            throw FireRedAutoSaveError(AcknowledgedCase::wrongIdentity);
    };
    // The recovered save must belong to this very event and be exactly one save after the
    // checkpoint. Terminal states, delivered captures and delivery locations are refused.
    refuse(event.kind != prylcore::NuzlockeNativeEvent::Kind::wildStart || event.generation != generation
        || checkpoint.terminal || recovered.terminal || recovered.captureDelivered
        || checkpoint.deliveryLocation || recovered.deliveryLocation
        || recovered.nativeGeneration != event.nativeGeneration || recovered.eventSequence != event.sequence
        || recovered.battleSerial != event.battleSerial
        || recovered.saveCounter != static_cast<std::uint32_t>(checkpoint.saveCounter + 1));
    // Hashes the image itself, so the accepted digest is proven to describe the recovered bytes.
    refuse(platform::sha256Hex(recovered.image) != acceptedDigest);
    const std::string lineage
        = lineageText({ checkpoint.nativeTrainer.begin() + 9, checkpoint.nativeTrainer.begin() + 13 });
    if (previous) {
        refuse(previous->m_generation != generation || previous->m_romSHA1 != event.rom
            || previous->m_lineage != lineage || previous->m_frameSequence > frameSequence);
        // Repeating the call for a save already acknowledged returns the same record, provided the
        // memory still shows it.
        if (previous->m_saveCounter == recovered.saveCounter && previous->m_imageDigest == acceptedDigest) {
            refuse(!previous->matches(memory, generation, event.rom, frameSequence));
            return *previous;
        }
        // Otherwise the previous record must be the save the checkpoint started from. If the
        // checkpoint has counter 41, the previous record must have 41 and the recovered save 42.
        refuse(previous->m_saveCounter != checkpoint.saveCounter
            || previous->m_imageDigest != checkpoint.baselineSHA256);
    }
    // Passes no previous record, since the link was checked above. The constructor's demand for a
    // strictly later frame therefore does not apply, and the same frame is accepted.
    return GameAcknowledgedSave(memory, generation, event.rom, lineage, frameSequence, recovered.saveCounter,
        acceptedDigest, std::nullopt);
}

// Accepts the acknowledging frame and later ones. The status must equal the stored one, not merely
// be 0 or 1.
bool GameAcknowledgedSave::matches(const prylcore::MemorySnapshot& memory, std::uint64_t generation,
    std::string_view romSHA1, std::uint64_t frameSequence) const
{
    if (generation != m_generation || romSHA1 != m_romSHA1 || frameSequence < m_frameSequence)
        return false;
    const auto profile = GameProfile::forROM(romSHA1);
    if (!profile)
        return false;
    const ShownSave shown = readShownSave(memory, *profile);
    return shown.plausibleBlock && shown.lineage == m_lineage && shown.counter == m_saveCounter
        && shown.different == 0 && shown.status == m_loadStatus;
}

// Decides from the record alone, without reading memory, whether a status of 0 is acceptable; a
// record made with status 1 never permits it. With counter 41 recorded, 41 passes, and 42 passes
// only while `savingSuccessor` is set. A missing digest is not compared.
bool GameAcknowledgedSave::permitsEmptyStatus(std::uint64_t generation, std::string_view romSHA1,
    std::string_view lineage, std::uint64_t frameSequence, std::uint32_t counter, bool savingSuccessor,
    std::optional<std::string_view> digest) const
{
    const bool counterShowsSave = counter == m_saveCounter
        || (savingSuccessor && counter == static_cast<std::uint32_t>(m_saveCounter + 1));
    return m_loadStatus == 0 && generation == m_generation && romSHA1 == m_romSHA1 && lineage == m_lineage
        && frameSequence >= m_frameSequence && counterShowsSave && (!digest || *digest == m_imageDigest);
}

} // namespace prylfeatures
