/*
 * Establishes that the running game and the service agree on one save, then registers that save
 * with the ferry service. The work is one coroutine over the supplied ports: snapshot, ROM hash,
 * snapshot, save, snapshot, then two registrations with a snapshot before and after each. Later
 * snapshots are compared with earlier ones, so the order of the steps matters. A running flag
 * keeps out a second preparation, and an epoch number lets an invalidation stop the current one.
 */
#include "PrylServices/ferry/ServiceFerrySourcePreparation.hpp"

#include "Platform/DurableFile.hpp"
#include "PrylFerry/FerryCodec.hpp"
#include "PrylServices/ServiceGameRegion.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace prylservices::ferry {

namespace {

using SourceCase = ServiceFerrySourceError::Case;
using prylferry::FerryAction;
using prylferry::FerryRequest;
using prylferry::FerryResponse;
using prylferry::FerryValue;
using pryltrade::ServiceSaveReceipt;

void requireSource(bool condition, SourceCase failure)
{
    if (!condition)
        throw ServiceFerrySourceError(failure);
}

bool isRegionCartridge(const std::string& romSHA1)
{
    const auto& regions = ServiceGameRegion::allCases();
    return std::any_of(regions.begin(), regions.end(),
        [&](const ServiceGameRegion& region) { return region.romSHA1() == romSHA1; });
}

// The first snapshot's owner runs a region's cartridge and owns the head it is shown with.
bool trustedOwner(const ServiceFerrySourceSnapshot& snapshot)
{
    const ServiceFerrySourceOwner& owner = snapshot.owner;
    const pryltrade::ServiceSaveScope& scope = snapshot.head.scope;
    // The head must name the same player, account and cartridge as the owner; without that match,
    // a save belonging to another character could be registered under this profile.
    return owner.generation != 0 && owner.regionRevision >= 1
        && prylferry::FerryCodec::identifier(owner.loginAccount)
        && prylferry::FerryCodec::identifier(owner.profileID) && isRegionCartridge(owner.romSHA1)
        && scope.playerID == owner.profileID && scope.accountID == owner.authorityAccount
        && scope.romSHA1 == owner.romSHA1;
}

// The save completed between the second and third snapshots and is the service's next online checkpoint
// on the head the second snapshot saw.
bool savedOnHead(const ServiceFerrySourceSnapshot& before, const ServiceFerrySourceSave& save,
    const ServiceFerrySourceSnapshot& after)
{
    const ServiceSaveReceipt& head = before.head;
    const ServiceSaveReceipt& receipt = save.receipt;
    // With frame 100 before and 160 after, a completion at 101 to 160 passes and one at 100 fails.
    // The test against the maximum comes ahead of the revision sum so that it cannot overflow,
    // while the counter may wrap: 4294967295 is followed by 0. A receipt that repeats the head's
    // digest or carries a trade ID is refused.
    return save.generation == before.owner.generation && before.frameSequence < save.completionFrameSequence
        && save.completionFrameSequence <= after.frameSequence && after.head == receipt
        && receipt.scope == head.scope && receipt.purpose == pryltrade::ServiceSavePurpose::onlineCheckpoint
        && !receipt.tradeID && head.revision < std::numeric_limits<std::int64_t>::max()
        && receipt.revision == head.revision + 1 && receipt.baseRevision == head.revision
        && receipt.baseDigest == head.digest && receipt.counter == std::uint32_t(head.counter + 1U)
        && receipt.digest != head.digest;
}

FerryRequest::Payload sourceRegistration(const ServiceSaveReceipt& receipt, std::int64_t regionRevision)
{
    return { { "expected", ferrySaveHead(receipt) }, { "region_revision", regionRevision } };
}

} // namespace

std::shared_ptr<ServiceFerrySourcePreparation> ServiceFerrySourcePreparation::create(
    ServiceFerrySourcePorts ports)
{
    return std::shared_ptr<ServiceFerrySourcePreparation>(
        new ServiceFerrySourcePreparation(std::move(ports)));
}

ServiceFerrySourcePreparation::ServiceFerrySourcePreparation(ServiceFerrySourcePorts ports)
    : m_ports(std::move(ports))
{
}

QCoro::Task<ServiceFerryPreparedSource> ServiceFerrySourcePreparation::prepare(
    ServiceFerryCapabilities capabilities, std::stop_token cancellation)
{
    // Keeps the object alive across suspensions even if the caller drops its pointer; the later
    // steps still use the ports and the epoch.
    const auto self = shared_from_this();
    requireSource(!m_running, SourceCase::busy);
    requireSource(capabilities.permitsNewTravel(), SourceCase::unavailable);
    // Nothing suspends between the busy test and this line, so two calls cannot both get through.
    // A refused call throws before reaching it and leaves the running call's flag set.
    const ServiceFerryRunning running(m_running);
    // If this copy is 4 and invalidate raises the member to 5 during an await, the next call of
    // current throws ownerChanged.
    const std::uint64_t epoch = m_epoch;
    const auto current = [&] {
        requireSource(m_epoch == epoch && !cancellation.stop_requested(), SourceCase::ownerChanged);
    };
    // Kept as a named local because the lambda's coroutine reads its captures through the closure
    // object, which must outlive each await.
    const auto snapshot = [&]() -> QCoro::Task<ServiceFerrySourceSnapshot> {
        ServiceFerrySourceSnapshot taken = co_await m_ports.snapshot();
        current();
        co_return taken;
    };

    const ServiceFerrySourceSnapshot first = co_await snapshot();
    requireSource(trustedOwner(first), SourceCase::ownerChanged);
    const ServiceFerrySourceOwner owner = first.owner;

    const std::string hash = co_await m_ports.hashSourceROM(owner);
    current();
    const ServiceFerrySourceSnapshot second = co_await snapshot();
    // Frames may advance here because the game is still running, but the owner and head must be
    // unchanged across the hashing.
    requireSource(second.owner == owner && second.head == first.head
            && second.frameSequence >= first.frameSequence && hash == owner.romSHA1,
        SourceCase::ownerChanged);

    const ServiceFerrySourceSave save = co_await m_ports.saveAndSynchronize(owner);
    current();
    const ServiceFerrySourceSnapshot third = co_await snapshot();
    // Tested ahead of savedOnHead so that a changed owner is reported as ownerChanged and not as a
    // failed save. The head is left out, since the save has just moved it.
    requireSource(third.owner == owner, SourceCase::ownerChanged);
    requireSource(savedOnHead(second, save, third), SourceCase::saveNotSynchronized);

    const FerryRequest::Payload payload = sourceRegistration(save.receipt, owner.regionRevision);
    std::optional<FerryResponse> registration;
    for (const FerryAction action : { FerryAction::registerIdentity, FerryAction::registerPC }) {
        // Whole snapshots are compared, frame sequence included, so the game must stay paused: if
        // the third was taken at frame 500, one at 501 ends the preparation.
        requireSource(co_await snapshot() == third, SourceCase::ownerChanged);
        const FerryRequest request = FerryRequest::make(
            owner.loginAccount, owner.profileID, action, payload, platform::freshIdentifier());
        FerryResponse reply = co_await m_ports.registerSource(request);
        current();
        requireSource(reply.request() == request, SourceCase::invalidRegistration);
        requireSource(co_await snapshot() == third, SourceCase::ownerChanged);
        // The second pass replaces the identity reply, so the PC registration's reply is the one
        // returned.
        registration.emplace(std::move(reply));
    }
    co_return ServiceFerryPreparedSource { third, std::move(*registration) };
}

} // namespace prylservices::ferry
