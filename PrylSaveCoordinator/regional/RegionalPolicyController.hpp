#pragma once

#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylRegionalPolicy/RegionalManifestService.hpp"
#include "PrylRegionalPolicy/RegionalNativeAssociation.hpp"
#include "PrylRegionalPolicy/RegionalPolicySequence.hpp"
#include "PrylRuntime/session/RegionalSaveRecoveryPermit.hpp"
#include "PrylSaveCoordinator/regional/RegionalPolicySession.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace prylsavecoordinator {

struct RegionalRestrictionLifetime;
struct RegionalInventoryView;

// Binds one running game to one character's save and region revision: installs the regional battle policy
// of an authenticated manifest and the accepted save, checks on request that the game still holds what the
// policy describes, issues the bounded save recovery of a demanded inventory refresh, and revokes all it
// issued when invalidated. One per admitted running game; main thread only. An operation that waits
// re-checks after each wait whether an invalidation or a refresh demand came meanwhile, and one waiting
// operation runs at a time (a second is refused with ServiceSaveError::busy).
class RegionalPolicyController {
public:
    using Manifest = std::shared_ptr<prylregionalpolicy::RegionalManifestClient::Manifest>;
    using Reservation = std::shared_ptr<prylruntime::EmulatorInputReservation>;
    using Permit = std::shared_ptr<prylruntime::RegionalBattlePolicyPermit>;
    using RecoveryPermit = std::shared_ptr<prylruntime::RegionalSaveRecoveryPermit>;

    // Throws RegionalManifestError::invalidManifest for generation 0 or a region revision below 1.
    RegionalPolicyController(RegionalPolicySession session, std::uint64_t generation,
        prylregionalpolicy::RegionalSaveBinding binding, std::int64_t regionRevision);
    ~RegionalPolicyController();
    RegionalPolicyController(const RegionalPolicyController&) = delete;
    RegionalPolicyController& operator=(const RegionalPolicyController&) = delete;

    // Arms the Liquid Crystal continue policy from the accepted save alone, before any manifest. Throws
    // scopeChanged while busy, for another cartridge or once a policy was installed.
    QCoro::Task<> armLiquidCrystalContinue(std::vector<std::uint8_t> acceptedImage);
    // Installs the policy of `manifest`, which `client` issued, for the accepted save image, taking effect at
    // the very frame it checked. Invalidates first; any failure leaves the controller dead.
    QCoro::Task<> install(Manifest manifest, prylregionalpolicy::RegionalManifestClient& client,
        std::vector<std::uint8_t> acceptedImage, Reservation reservation, bool bindLiquidCrystalRival,
        bool restrictLiquidCrystalKanto);
    bool isCurrent() const;
    // Checks the running game against the installed policy. Changed holdings demand a refresh
    // (refreshRequired, the permit revoked); any other failure invalidates.
    QCoro::Task<> validateCurrent(Reservation reservation);
    // The recovery permit under which the game saves itself for a demanded refresh; `base` is the admitted
    // save head. A failure changes nothing; the caller decides what follows.
    QCoro::Task<RecoveryPermit> beginInventoryRefresh(prylfeatures::GameAutoSaveSession observer,
        prylregionalpolicy::RegionalSaveBinding base, std::int64_t regionRevision, Reservation reservation);
    // Whether `recovery` is still the live recovery of this controller; one that is not is revoked.
    bool isCurrentRecovery(const RecoveryPermit& recovery);
    // Ends the recovery of a refresh; the fresh manifest is then installed. Throws scopeChanged for any
    // other permit.
    void finishInventoryRefresh(const RecoveryPermit& recovery);
    void invalidate();
    // Invalidates, then withdraws the installed policy from the running game.
    QCoro::Task<> retire();

    bool inventoryRefreshRequired() const { return m_inventoryRefreshRequired; }

private:
    class Occupied;

    bool reservationFits(const prylruntime::EmulatorInputReservation& reservation) const;
    bool snapshotFits(const prylruntime::ReservedEmulatorSnapshot& snapshot) const;
    bool restrictionActive() const;
    void demandRefresh();
    // The trainer of the running game, which must be the installed policy's.
    RegionalInventoryView liveMatchingTrainer(const prylruntime::ReservedEmulatorSnapshot& snapshot) const;
    prylruntime::RegionalBattlePolicy policy(std::span<const std::uint8_t> provenance,
        prylruntime::CanonicalTrainerIdentity identity, std::vector<std::uint8_t> importedInstances,
        bool bindLiquidCrystalRival, bool restrictLiquidCrystalKanto, bool allowLiquidCrystalMtSilver);

    RegionalPolicySession m_session;
    prylregionalpolicy::RegionalSaveBinding m_binding;
    std::int64_t m_regionRevision;
    prylregionalpolicy::RegionalPolicySequence m_sequence;
    // Set together by a successful installation and never cleared: an invalidation revokes them in place.
    Permit m_permit;
    std::optional<prylregionalpolicy::RegionalNativeAssociation> m_association;
    Manifest m_authorization;
    std::shared_ptr<RegionalRestrictionLifetime> m_restriction;

    bool m_busy = false;
    std::uint64_t m_lifecycleRevision = 0;
    Permit m_installingPermit;
    RecoveryPermit m_recoveryPermit;
    bool m_inventoryRefreshRequired = false;
};

} // namespace prylsavecoordinator
