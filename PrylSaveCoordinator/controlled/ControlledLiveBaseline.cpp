/*
 * Proves that a held game stands on the save the service's receipt describes, then reads it again
 * for the trade. validateLiveBaseline admits one run at a time and remembers the result; proveLive
 * compares receipt, account, battery bytes and memory taken at a single frame; liveObservation
 * later accepts only the remembered baseline. The work suspends at each capture, so ownership is
 * tested again after each one.
 */
#include "Platform/Digest.hpp"
#include "PrylRuntime/saves/AuthoritativeRestore.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveProof.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeGameplay.hpp"
#include "PrylSaveCoordinator/reconciliation/SaveReconciliation.hpp"

#include <algorithm>

namespace prylsavecoordinator {
namespace {

// The digest the live-save proof keeps of the game's whole work RAM: EWRAM followed by IWRAM.
std::string workRAMDigest(const prylcore::MemorySnapshot& memory)
{
    // This is a copy, so appending IWRAM leaves the snapshot alone. The order matters, because
    // liveObservation compares the digest with the one the validator recorded.
    auto ram = memory.ewram();
    ram.insert(ram.end(), memory.iwram().begin(), memory.iwram().end());
    return platform::sha256Hex(ram);
}

} // namespace

QCoro::Task<std::shared_ptr<HeldLiveTradeBaseline>> ControlledTradeGameplay::validateLiveBaseline(Lease lease,
    pryltrade::ServiceSaveReceipt receipt, std::vector<std::uint8_t> image, SaveReconciliationAccount account,
    prylservices::ServicePresenceContext presence)
{
    // Keeps this object alive while the coroutine is suspended, even if its other owners let go.
    const auto self = shared_from_this();
    requireGameplay(!m_occupied, GameplayCase::busy);
    // No await lies between the test and this line, so a second call on the same thread cannot
    // slip in between them.
    m_occupied = true;
    try {
        auto held = co_await proveLive(std::move(lease), std::move(receipt), std::move(image),
            std::move(account), std::move(presence), m_epoch);
        // Set only after the whole proof succeeds; a failed attempt leaves an earlier baseline in
        // place.
        m_preparedLive = held;
        m_occupied = false;
        co_return held;
    } catch (...) {
        // Cleared on failure too, or every later attempt would be refused as busy.
        m_occupied = false;
        throw;
    }
}

QCoro::Task<std::shared_ptr<HeldLiveTradeBaseline>> ControlledTradeGameplay::proveLive(Lease lease,
    pryltrade::ServiceSaveReceipt receipt, std::vector<std::uint8_t> image, SaveReconciliationAccount account,
    prylservices::ServicePresenceContext presence, std::uint64_t revision)
{
    const auto& identity = lease->identity;
    owns(lease, revision);
    co_await checkIdentity(identity, revision);
    const auto& session = presence.session;
    // Ties receipt, account, presence session and held cartridge to one another before anything is
    // captured. The receipt's counter must equal the lease's, so a receipt for an older or newer
    // save is refused.
    requireGameplay(!m_ports.pendingBattery() && receipt.scope.romSHA1 == identity.romSHA1()
            && receipt.scope.lineage == identity.lineage() && receipt.scope.playerID == account.playerID
            && receipt.counter == lease->saveCounter && presence.romID == identity.romSHA1()
            && presence.emulationGeneration == identity.nativeGeneration()
            && session.romID == identity.romSHA1() && session.playerID == account.playerID
            && session.credentialRevision == account.credentialRevision,
        GameplayCase::changedIdentity);
    // Only a check: the service's image must fit its own receipt.
    prylruntime::AuthoritativeBatteryReplacement(image, SaveReconciliation::context(receipt), std::nullopt);

    const auto candidate = co_await m_ports.captureBattery(lease->reservation);
    owns(lease, revision);
    // The battery must come from the very frame the game is held at and match the service's image
    // byte for byte. The pending battery is asked for again because one may have turned up during
    // the await.
    requireGameplay(candidate.romSHA1 == identity.romSHA1()
            && candidate.sessionGeneration == identity.nativeGeneration()
            && candidate.frameSequence == lease->boundary.frameSequence && !candidate.flashBusy
            && candidate.bytes == image && !m_ports.pendingBattery(),
        GameplayCase::unprovenBattery);

    const auto snapshot = co_await m_ports.capture(lease->reservation);
    owns(lease, revision);
    // The second capture must show the same frame as the battery: with the battery read at 2400, a
    // snapshot at 2401 is refused, since party and save would then describe different moments.
    requireGameplay(snapshot.frameSequence == candidate.frameSequence
            && snapshot.generation == identity.nativeGeneration() && snapshot.romID == candidate.romSHA1,
        GameplayCase::changedBoundary);
    const auto observation = m_worker.revalidate(snapshot, identity);
    requireGameplay(observation.has_value(), GameplayCase::changedBoundary);
    owns(lease, revision);

    const auto* profile = prylruntime::GameSaveProfile::matching(identity.romSHA1());
    // Comes before the profile is dereferenced; a ROM without a matching save profile ends here as
    // unsupported.
    requireGameplay(profile != nullptr, GameplayCase::unsupportedGame);
    const auto validated = profile->validate(image);
    // The baseline is built from the service's image, not from the captured battery, though the
    // check above has shown their bytes to be equal. The extra data is filled in for just one
    // profile and left empty otherwise.
    const prylfeatures::FireRedLiveSaveBaseline baseline(validated.romSHA1, validated.digest,
        validated.generation, receipt.scope.lineage, savedSections(*profile, validated),
        *profile == prylruntime::GameSaveProfile::liquidCrystal()
            ? std::optional(validated.liquidCrystalExtraData())
            : std::nullopt);
    auto validation
        = prylfeatures::FireRedLiveSaveValidator::validate(baseline, candidate.memory, *observation, identity,
            identity.nativeGeneration(), candidate.romSHA1, candidate.frameSequence, std::nullopt);
    owns(lease, revision);

    auto held = std::make_shared<HeldLiveTradeBaseline>(
        lease, std::move(account), std::move(presence), std::move(receipt), std::move(validation));
    // The captures took time, so the new baseline must pass its own held check before it is given
    // out.
    held->requireHeld();
    co_return held;
}

QCoro::Task<prylfeatures::GameTradeObservation> ControlledTradeGameplay::liveObservation(
    Lease lease, std::shared_ptr<HeldLiveTradeBaseline> held, std::uint64_t revision)
{
    const auto& identity = lease->identity;
    owns(lease, revision);
    // Compares pointers, so a baseline replaced by a later validation is refused even if its
    // contents are the same.
    requireGameplay(held->owns(*lease) && held == m_preparedLive, GameplayCase::changedPlan);
    held->requireHeld();

    auto snapshot = co_await m_ports.capture(lease->reservation);
    owns(lease, revision);
    held->requireHeld();
    requireGameplay(snapshot.generation == identity.nativeGeneration() && snapshot.romID == identity.romSHA1()
            && snapshot.frameSequence != 0,
        GameplayCase::changedIdentity);
    // Not one frame may have run, nor one byte of work RAM changed, since the proof.
    const auto& validation = held->validation();
    requireGameplay(snapshot.frameSequence == validation.frameSequence
            && workRAMDigest(snapshot.memory) == validation.liveRAMDigest,
        GameplayCase::changedBoundary);
    auto observation = m_worker.revalidate(snapshot, identity);
    requireGameplay(observation.has_value(), GameplayCase::changedBoundary);
    owns(lease, revision);
    held->requireHeld();

    // Replaced only after every check has passed, so a refusal leaves the lease's boundary as it
    // was. The observation was read from the snapshot before this move.
    lease->boundary = std::move(snapshot);
    co_return std::move(*observation);
}

} // namespace prylsavecoordinator
