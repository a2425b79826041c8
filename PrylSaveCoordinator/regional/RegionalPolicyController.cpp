/*
 * Keeps the regional battle policy of a running game tied to the holdings it was issued for.
 * Installing compares manifest, accepted save and live memory before a permit is applied.
 * Validating repeats the live comparison and, when the holdings changed, revokes the permit but
 * leaves the restriction standing, so that a refresh can drive a new save. Arming, installing,
 * validating and beginning a refresh share one busy flag and compare a lifecycle revision after
 * their awaits, failing if it moved meanwhile. A revoked permit stays in m_permit, because
 * retiring and refreshing still use it.
 */
#include "PrylSaveCoordinator/regional/RegionalPolicyController.hpp"

#include "PrylRegionalPolicy/RegionalDigest.hpp"
#include "PrylRegionalPolicy/RegionalGeography.hpp"
#include "PrylRegionalPolicy/RegionalManifestError.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylSaveCoordinator/regional/RegionalInventoryReaders.hpp"
#include "PrylSaveCoordinator/regional/RegionalSaveRecoveryDriver.hpp"
#include "PrylTrade/ledger/ServiceSaveError.hpp"

#include <exception>
#include <mutex>

namespace prylsavecoordinator {

using prylregionalpolicy::RegionalManifestError;
using prylregionalpolicy::require;
using ManifestCase = RegionalManifestError::Case;

// The period a regional restriction stands in: from its installation until the controller is
// invalidated. The emulator thread reads it before every save-recovery step.
struct RegionalRestrictionLifetime {
    std::mutex lock;
    // Turns false once and is not set again. A later installation creates a new object, so whoever
    // holds the old one goes on reading false.
    bool active = true;

    bool isActive()
    {
        const std::lock_guard guard(lock);
        return active;
    }
};

// Holds the controller's one waiting operation; clears the installation's permit and the busy flag however
// the operation ends.
class RegionalPolicyController::Occupied {
public:
    explicit Occupied(RegionalPolicyController& controller)
        : m_controller(controller)
    {
        // A throwing constructor runs no destructor, so a refused operation leaves the flag and
        // the installing permit of the running one alone.
        if (controller.m_busy)
            throw pryltrade::ServiceSaveError(pryltrade::ServiceSaveError::Case::busy);
        controller.m_busy = true;
    }
    ~Occupied()
    {
        m_controller.m_installingPermit.reset();
        m_controller.m_busy = false;
    }
    Occupied(const Occupied&) = delete;
    Occupied& operator=(const Occupied&) = delete;

private:
    RegionalPolicyController& m_controller;
};

namespace {

// Whether the holdings still match the manifest: its table of them is given only then.
bool holdingsMatch(const prylregionalpolicy::RegionalNativeAssociation& association,
    const prylregionalpolicy::RegionalNativeInventory& inventory)
{
    try {
        association.rows(inventory);
        return true;
    } catch (const RegionalManifestError& error) {
        // Only refreshRequired means that the holdings differ; other errors, such as a malformed
        // record, pass on and are not taken for a change.
        if (error.errorCase() != ManifestCase::refreshRequired)
            throw;
        return false;
    }
}

} // namespace

// m_sequence is built from the member m_binding because the parameter has been moved from; this
// relies on m_binding being declared before m_sequence.
RegionalPolicyController::RegionalPolicyController(RegionalPolicySession session, std::uint64_t generation,
    prylregionalpolicy::RegionalSaveBinding binding, std::int64_t regionRevision)
    : m_session(std::move(session))
    , m_binding(std::move(binding))
    , m_regionRevision(regionRevision)
    , m_sequence(generation, m_binding, regionRevision)
{
}

RegionalPolicyController::~RegionalPolicyController() = default;

bool RegionalPolicyController::reservationFits(const prylruntime::EmulatorInputReservation& reservation) const
{
    return reservation.isActive() && reservation.generation() == m_sequence.generation()
        && reservation.romID() == m_binding.rom();
}

bool RegionalPolicyController::snapshotFits(const prylruntime::ReservedEmulatorSnapshot& snapshot) const
{
    return snapshot.generation == m_sequence.generation() && snapshot.romID == m_binding.rom();
}

// Can be true while isCurrent() is false: after demandRefresh() the permit is revoked but the
// restriction still stands.
bool RegionalPolicyController::restrictionActive() const
{
    return m_restriction && m_restriction->isActive();
}

bool RegionalPolicyController::isCurrent() const
{
    return m_permit && m_permit->isActive() && m_association && restrictionActive();
}

// Generation, cartridge and scope digest come from the controller, so the two callers differ only
// in what they pass: arming gives the save's digest and no instances, installing gives the
// manifest's digest and the table of the live holdings.
prylruntime::RegionalBattlePolicy RegionalPolicyController::policy(std::span<const std::uint8_t> provenance,
    prylruntime::CanonicalTrainerIdentity identity, std::vector<std::uint8_t> importedInstances,
    bool bindLiquidCrystalRival, bool restrictLiquidCrystalKanto, bool allowLiquidCrystalMtSilver)
{
    // The revision is drawn first and stays used even when the policy is refused.
    const std::uint64_t revision = m_sequence.next();
    return prylruntime::RegionalBattlePolicy(m_sequence.generation(), m_binding.rom(),
        m_sequence.scopeDigest(), std::vector<std::uint8_t>(provenance.begin(), provenance.end()), revision,
        std::move(identity), std::move(importedInstances), bindLiquidCrystalRival, restrictLiquidCrystalKanto,
        allowLiquidCrystalMtSilver);
}

// Needs m_permit to be set, though not active: beginInventoryRefresh() calls it with a revoked
// permit, whose policy still names the trainer.
RegionalInventoryView RegionalPolicyController::liveMatchingTrainer(
    const prylruntime::ReservedEmulatorSnapshot& snapshot) const
{
    RegionalInventoryView live = RegionalInventoryReaders::live(snapshot);
    require(live.trainer == m_permit->policy().identity(), ManifestCase::inventoryChanged);
    return live;
}

QCoro::Task<> RegionalPolicyController::armLiquidCrystalContinue(std::vector<std::uint8_t> acceptedImage)
{
    // A busy controller is reported here as scopeChanged, before Occupied could throw busy. As
    // m_permit is not reset once an installation has set it, arming is possible only before the
    // first policy is applied.
    require(!m_busy && m_binding.rom() == prylruntime::GameSaveProfile::liquidCrystal().romSHA1() && !m_permit
            && !m_association,
        ManifestCase::scopeChanged);
    const Occupied occupied(*this);
    const std::uint64_t lifecycle = m_lifecycleRevision;
    const RegionalInventoryView accepted = RegionalInventoryReaders::accepted(acceptedImage, m_binding);
    const std::vector<std::uint8_t> provenance
        = prylregionalpolicy::RegionalDigest::bytes(m_binding.digest());
    // No manifest exists yet, so the policy starts at its narrowest: no imported instances, both
    // restrictions on and Mt Silver not allowed.
    co_await m_session.armLiquidCrystalContinue(policy(provenance, accepted.trainer, {}, true, true, false));
    require(m_lifecycleRevision == lifecycle, ManifestCase::scopeChanged);
}

QCoro::Task<> RegionalPolicyController::install(Manifest manifest,
    prylregionalpolicy::RegionalManifestClient& client, std::vector<std::uint8_t> acceptedImage,
    Reservation reservation, bool bindLiquidCrystalRival, bool restrictLiquidCrystalKanto)
{
    // Taken before invalidate(), so an installation refused as busy does not withdraw the policy
    // in force.
    const Occupied occupied(*this);
    invalidate();
    // Read after invalidate(), which raises the revision itself; an earlier reading would make the
    // comparisons below fail every time.
    const std::uint64_t lifecycle = m_lifecycleRevision;
    const prylregionalpolicy::RegionalManifest& m = manifest->manifest();
    const prylregionalpolicy::RegionalSaveBinding& save = m.request().save();
    // The save itself may be newer than the controller's: after a refresh the manifest speaks for it.
    require(save.account() == m_binding.account() && save.profile() == m_binding.profile()
            && save.rom() == m_binding.rom() && save.campaign() == m_binding.campaign()
            && save.lineage() == m_binding.lineage() && m.request().regionRevision() == m_regionRevision
            && client.isCurrent(manifest) && reservationFits(*reservation),
        ManifestCase::scopeChanged);
    if (restrictLiquidCrystalKanto)
        require(m.request().geographyPolicy() == prylregionalpolicy::RegionalGeography::policy
                && m.geography().has_value(),
            ManifestCase::invalidManifest);
    const RegionalInventoryView accepted = RegionalInventoryReaders::accepted(acceptedImage, save);
    // Stays local until the policy has been applied, so a failure before that leaves the earlier
    // association in place.
    prylregionalpolicy::RegionalNativeAssociation association(m, accepted.inventory);

    const prylruntime::ReservedEmulatorSnapshot snapshot
        = co_await m_session.captureReservedMemory(reservation);
    // While the capture was awaited the controller may have been invalidated or the manifest
    // replaced, so both are tested again before the memory is used.
    require(m_lifecycleRevision == lifecycle && client.isCurrent(manifest) && snapshotFits(snapshot),
        ManifestCase::scopeChanged);
    const RegionalInventoryView live = RegionalInventoryReaders::live(snapshot);
    require(live.trainer == accepted.trainer, ManifestCase::inventoryChanged);
    // Throws refreshRequired when the running game no longer holds what the manifest covers, even
    // though the accepted save did.
    std::vector<std::uint8_t> rows = association.rows(live.inventory);
    const std::vector<std::uint8_t> provenance
        = prylregionalpolicy::RegionalDigest::bytes(m.manifestDigest());
    const bool allowMtSilver = restrictLiquidCrystalKanto && m.geography() && m.geography()->allowMtSilver();
    const auto permit
        = std::make_shared<prylruntime::RegionalBattlePolicyPermit>(policy(provenance, accepted.trainer,
            std::move(rows), bindLiquidCrystalRival, restrictLiquidCrystalKanto, allowMtSilver));
    // Lets invalidate() revoke the permit while it is being applied, when m_permit does not hold
    // it yet. Occupied clears it again at the end.
    m_installingPermit = permit;
    require(m_lifecycleRevision == lifecycle && client.isCurrent(manifest) && permit->isActive(),
        ManifestCase::scopeChanged);

    // The exception is stored because a handler may not contain co_await, and the clean-up below
    // has to await the session.
    std::exception_ptr failure;
    try {
        co_await m_session.applyRegionalPolicy(permit, reservation, snapshot.frameSequence);
        m_permit = permit;
        m_association = std::move(association);
        m_authorization = manifest;
        m_restriction = std::make_shared<RegionalRestrictionLifetime>();
        // An invalidation during the apply reached the permit and the previous restriction, but
        // not the one just created, which starts active. This test catches that case, and retire()
        // then ends the new restriction too.
        if (m_lifecycleRevision == lifecycle && client.isCurrent(manifest) && permit->isActive()
            && reservation->isActive())
            co_return;
        co_await retire();
        throw RegionalManifestError(ManifestCase::scopeChanged);
    } catch (...) {
        failure = std::current_exception();
    }
    // No policy of a failed installation may stay in force.
    permit->revoke();
    // False when the apply itself threw, since m_permit then still holds its former value;
    // revoking the new permit is all that is done in that case.
    if (m_permit == permit) {
        try {
            co_await m_session.retireRegionalPolicy(permit);
        } catch (...) {
            // The failure that ended the installation is the one to report.
        }
    }
    std::rethrow_exception(failure);
}

// Milder than invalidate(): restriction, association and authorization stay, as
// beginInventoryRefresh() requires all three. Needs m_permit to be set, which validateCurrent()
// has established before it can see refreshRequired.
void RegionalPolicyController::demandRefresh()
{
    ++m_lifecycleRevision;
    m_permit->revoke();
    if (const RecoveryPermit recovery = std::exchange(m_recoveryPermit, nullptr))
        recovery->revoke();
    m_inventoryRefreshRequired = true;
}

QCoro::Task<> RegionalPolicyController::validateCurrent(Reservation reservation)
{
    // Outside the try block, so a call refused as busy does not invalidate the policy.
    const Occupied occupied(*this);
    const std::uint64_t lifecycle = m_lifecycleRevision;
    std::exception_ptr failure;
    try {
        require(m_association && m_permit && m_permit->isActive() && restrictionActive()
                && reservationFits(*reservation),
            ManifestCase::scopeChanged);
        const prylruntime::ReservedEmulatorSnapshot snapshot
            = co_await m_session.captureReservedMemory(reservation);
        require(m_lifecycleRevision == lifecycle && m_permit->isActive() && restrictionActive()
                && snapshotFits(snapshot),
            ManifestCase::scopeChanged);
        const RegionalInventoryView live = liveMatchingTrainer(snapshot);
        // Holdings can fit the manifest and still give another table than the one installed; that
        // counts as a change too.
        require(m_association->rows(live.inventory) == m_permit->policy().importedInstances(),
            ManifestCase::refreshRequired);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    bool changedHoldings = false;
    // Rethrown to sort by type. Only refreshRequired leads to a refresh; any other failure, such
    // as another trainer or a failed capture, withdraws the policy together with its restriction.
    try {
        std::rethrow_exception(failure);
    } catch (const RegionalManifestError& error) {
        changedHoldings = error.errorCase() == ManifestCase::refreshRequired;
    } catch (...) {
    }
    if (changedHoldings)
        demandRefresh();
    else
        invalidate();
    std::rethrow_exception(failure);
}

QCoro::Task<RegionalPolicyController::RecoveryPermit> RegionalPolicyController::beginInventoryRefresh(
    prylfeatures::GameAutoSaveSession observer, prylregionalpolicy::RegionalSaveBinding base,
    std::int64_t regionRevision, Reservation reservation)
{
    const Occupied occupied(*this);
    const std::uint64_t lifecycle = m_lifecycleRevision;
    // Accepts just the state that demandRefresh() leaves: refresh required, permit revoked,
    // restriction still active. The base must be the save of the installed manifest, and a second
    // refresh is refused while a recovery permit is held.
    require(regionRevision == m_regionRevision && m_inventoryRefreshRequired && !m_recoveryPermit
            && m_authorization && m_association && m_permit && m_restriction
            && base == m_authorization->manifest().request().save() && !m_permit->isActive()
            && restrictionActive() && reservationFits(*reservation),
        ManifestCase::scopeChanged);
    const prylruntime::ReservedEmulatorSnapshot snapshot
        = co_await m_session.captureReservedMemory(reservation);
    require(m_lifecycleRevision == lifecycle && restrictionActive() && reservation->isActive(),
        ManifestCase::scopeChanged);
    const RegionalInventoryView live = liveMatchingTrainer(snapshot);
    // Holdings that match the manifest again leave nothing to refresh.
    require(!holdingsMatch(*m_association, live.inventory), ManifestCase::scopeChanged);
    // The driver starts from the base save's counter and the captured frame, the same frame that
    // the permit is given.
    auto driver = std::make_shared<RegionalSaveRecoveryDriver>(std::move(observer), m_sequence.generation(),
        m_binding.rom(), m_binding.lineage(), base.counter(), snapshot.frameSequence);
    // Both callbacks own what they use through shared pointers and do not capture the controller,
    // so they stay valid if it is destroyed before the permit.
    const std::shared_ptr<RegionalRestrictionLifetime> restriction = m_restriction;
    auto recovery = std::make_shared<prylruntime::RegionalSaveRecoveryPermit>(
        m_permit, reservation, snapshot.frameSequence, [restriction] { return restriction->isActive(); },
        [driver](const prylruntime::ReservedEmulatorSnapshot& at) { return driver->next(at); });
    m_recoveryPermit = recovery;
    co_return recovery;
}

// Not a pure query: a permit that fails the test is revoked, so it cannot go on driving the game.
// A null permit just gives false.
bool RegionalPolicyController::isCurrentRecovery(const RecoveryPermit& recovery)
{
    if (recovery && recovery == m_recoveryPermit && m_inventoryRefreshRequired && restrictionActive()
        && recovery->isActive())
        return true;
    if (recovery)
        recovery->revoke();
    return false;
}

void RegionalPolicyController::finishInventoryRefresh(const RecoveryPermit& recovery)
{
    // Compares identity only, as the run has already revoked the permit by now. After invalidate()
    // or demandRefresh() the stored permit is gone and this throws.
    require(recovery && recovery == m_recoveryPermit, ManifestCase::scopeChanged);
    recovery->revoke();
    m_recoveryPermit.reset();
    m_inventoryRefreshRequired = false;
}

void RegionalPolicyController::invalidate()
{
    // Waiting operations compare for equality with the value they started from, so a wrapped
    // number still counts as a change.
    ++m_lifecycleRevision; // wraps at the top
    if (m_permit)
        m_permit->revoke();
    if (m_installingPermit)
        m_installingPermit->revoke();
    if (m_restriction) {
        // Taken because the emulator thread may be reading the flag; once the guard is released,
        // its next read gives false.
        const std::lock_guard guard(m_restriction->lock);
        m_restriction->active = false;
    }
    if (const RecoveryPermit recovery = std::exchange(m_recoveryPermit, nullptr))
        recovery->revoke();
    m_inventoryRefreshRequired = false;
}

QCoro::Task<> RegionalPolicyController::retire()
{
    // The permit is revoked at once, before the session is awaited, and m_permit is kept so that
    // the session can be told which policy to retire.
    invalidate();
    if (m_permit)
        co_await m_session.retireRegionalPolicy(m_permit);
}

} // namespace prylsavecoordinator
