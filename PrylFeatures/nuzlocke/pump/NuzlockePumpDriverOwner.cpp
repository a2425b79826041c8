/*
 * Loads a cartridge image, derives the species rules from it and creates one of two drivers, to
 * which later commands are forwarded. Attaching comes first; preparing and processing are refused
 * until a driver exists. The check for missing acquisitions works beside the drivers, from the
 * species rules and owner token that attaching leaves behind, and writes to the recovery store.
 */
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpDriverOwner.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylCore/CartridgeImage.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeBinding.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeInventory.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeNativeJournalDriver.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryError.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeRecoveryStore.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeReplacementDriver.hpp"
#include "PrylFeatures/nuzlocke/NuzlockeSessionCoordinator.hpp"
#include "PrylFeatures/nuzlocke/pump/NuzlockePumpFailure.hpp"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace prylfeatures {
namespace {

// The whole cartridge image at `path`: a regular file of 1 to 32 MiB, never through a symbolic link.
prylcore::CartridgeImage cartridgeAt(const std::filesystem::path& path)
{
    // symlink_status does not follow a link, so a link to a valid image is refused as well. A
    // missing path is reported as not found, not thrown, and fails the next check as an invalid
    // command.
    const std::filesystem::file_status status = std::filesystem::symlink_status(path);
    requirePump(std::filesystem::is_regular_file(status));
    const std::uintmax_t size = std::filesystem::file_size(path);
    // The size is checked before anything is read: 33554432 bytes pass, while 0 and 33554433 do
    // not.
    requirePump(size >= 1 && size <= NuzlockePumpDriverOwner::maximumRomBytes);
    std::optional<platform::ReadOnlyFile> file = platform::ReadOnlyFile::open(path);
    std::optional<prylcore::CartridgeImage> image
        = file ? prylcore::CartridgeImage::read(*file, static_cast<std::size_t>(size)) : std::nullopt;
    if (!image)
        throw std::runtime_error("The cartridge image " + path.string()
            + " changed while it was read; attach the driver again once the file is in place.");
    return std::move(*image);
}

} // namespace

// Defined here and not in the header, where the driver classes are only declared: destroying a
// unique_ptr needs the complete type.
NuzlockePumpDriverOwner::NuzlockePumpDriverOwner() = default;
NuzlockePumpDriverOwner::~NuzlockePumpDriverOwner() = default;

void NuzlockePumpDriverOwner::attach(const NuzlockePumpCommand& command,
    std::shared_ptr<NuzlockeSessionCoordinator> coordinator, std::shared_ptr<NuzlockeRecoveryStore> recovery)
{
    // Checked before the file is opened, so a repeated attach does not read up to 32 MiB in vain.
    // The overload below checks again because it can be called directly.
    requireAttachable(command);
    requirePump(command.romPath.has_value());
    attach(cartridgeAt(*command.romPath), command, std::move(coordinator), std::move(recovery));
}

void NuzlockePumpDriverOwner::attach(const prylcore::CartridgeImage& image,
    const NuzlockePumpCommand& command, std::shared_ptr<NuzlockeSessionCoordinator> coordinator,
    std::shared_ptr<NuzlockeRecoveryStore> recovery)
{
    requireAttachable(command);
    NuzlockeSpeciesRules species = NuzlockeSpeciesRules::make(image);
    // A copy stays here for acquisitions, since the original is moved into the driver.
    m_species = species;
    m_ownerToken = *command.ownerToken;
    if (NuzlockeBinding::replacementRoms().contains(species.rom()))
        m_replacement = std::make_unique<NuzlockeReplacementDriver>(
            *coordinator, std::move(species), *command.ownerGeneration, *command.ownerToken);
    else
        m_driver = std::make_unique<NuzlockeNativeJournalDriver>(
            *coordinator, std::move(species), *command.ownerGeneration, *command.ownerToken, recovery.get());
    // The journal driver was given a plain pointer to the store, so this owner has to keep the
    // store alive. Both members are declared before the drivers and are therefore destroyed after
    // them.
    m_coordinator = std::move(coordinator);
    m_recovery = std::move(recovery);
}

void NuzlockePumpDriverOwner::requireAttachable(const NuzlockePumpCommand& command) const
{
    requirePump(!m_driver && !m_replacement);
    requirePump(command.ownerToken && command.ownerGeneration);
}

bool NuzlockePumpDriverOwner::acquisitions(const NuzlockePumpCommand& command,
    NuzlockeSessionCoordinator& coordinator, NuzlockeRecoveryStore& recovery) const
{
    // The species and token are asked for, not the journal driver, so those kept from an attach
    // whose driver could not be made are enough.
    requirePump(!m_replacement && m_species && m_ownerToken);
    requirePump(command.event && command.event->kind == prylcore::NuzlockeNativeEvent::Kind::wildStart);
    requirePump(command.checkpoint && command.recovered && command.revision);
    const prylcore::NuzlockeNativeEvent& event = *command.event;
    const prylcore::NuzlockeNativeCheckpoint& checkpoint = *command.checkpoint;
    const prylcore::NuzlockeNativeRecoveredSave& recovered = *command.recovered;
    // The recovered save must be the one that directly follows the checkpoint: with a checkpoint
    // counter of 7 it has to carry 8, and after 4294967295 it has to carry 0.
    checkpoint.validate(event);
    // The save counter wraps around at 2^32.
    requireRecovery(recovered.nativeGeneration == event.nativeGeneration
            && recovered.eventSequence == event.sequence && recovered.battleSerial == event.battleSerial
            && recovered.saveCounter == static_cast<std::uint32_t>(checkpoint.saveCounter + 1u),
        NuzlockeRecoveryError::Case::conflict);

    const NuzlockeRunState state = coordinator.currentState();
    requireNuzlocke(!state.active && !state.ended, NuzlockeError::Case::encounterInProgress);
    const std::set<std::int64_t> caught = NuzlockeInventory::caughtLines(recovered, *m_species, true);
    // Extra lines in the save do no harm. With 1, 4 and 25 in the save, a run that caught 1 and 25
    // needs nothing, while one that caught 1 and 7 goes on to the record. std::ranges::includes
    // needs both ranges sorted.
    if (std::ranges::includes(caught, state.caughtLines))
        return false;

    // The record has to exist first, because its checkpoint hash is the key for marking it. Both
    // calls use the sequence of the same state reading.
    const NuzlockeRecoveryStore::Record record = recovery.prepare(coordinator.binding(), *m_ownerToken, event,
        checkpoint, *command.revision, state.sequence, std::nullopt);
    recovery.markRulesRecorded(record.checkpointSHA256, state.sequence);
    return true;
}

QCoro::Task<> NuzlockePumpDriverOwner::prepare(std::int64_t revision)
{
    if (m_replacement)
        co_await m_replacement->prepareColdOwner(revision);
    else if (m_driver)
        co_await m_driver->prepareColdOwner(revision);
    else
        throw NuzlockePumpFailure(NuzlockePumpFailure::Case::recoveryRequired);
}

QCoro::Task<NuzlockeNativeDecision> NuzlockePumpDriverOwner::process(prylcore::NuzlockeNativeEvent event,
    std::int64_t revision, std::optional<prylcore::NuzlockeNativeCheckpoint> checkpoint,
    std::optional<std::string> authorization)
{
    if (m_replacement) {
        // Refused, not ignored, so the caller learns that its checkpoint has not been used.
        requirePump(!checkpoint);
        co_return co_await m_replacement->process(std::move(event), revision, std::move(authorization));
    }
    requirePump(m_driver != nullptr, NuzlockePumpFailure::Case::recoveryRequired);
    co_return co_await m_driver->process(
        std::move(event), revision, std::move(checkpoint), std::move(authorization));
}

} // namespace prylfeatures
