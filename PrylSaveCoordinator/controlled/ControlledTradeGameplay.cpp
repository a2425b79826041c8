/*
 * Takes a running game into a lease and gives it back, with checks around each suspension.
 * Preparation watches the free-running game until it is ready, reserves it, captures a boundary,
 * and runs it further under the reservation if that boundary does not confirm the observation.
 * Each operation remembers the epoch it started in, and retiring advances the epoch, so a resumed
 * coroutine finds its revision stale and throws. The occupied flag admits one operation at a time,
 * and a lease, once stored, blocks another preparation until release clears it.
 */
#include "PrylSaveCoordinator/controlled/ControlledTradeGameplay.hpp"

#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveProof.hpp"

namespace prylsavecoordinator {

std::shared_ptr<ControlledTradeGameplay> ControlledTradeGameplay::create(
    prylfeatures::GameTradeSession game, ControlledGameplayPorts ports)
{
    return std::shared_ptr<ControlledTradeGameplay>(
        new ControlledTradeGameplay(std::move(game), std::move(ports)));
}

ControlledTradeGameplay::ControlledTradeGameplay(
    prylfeatures::GameTradeSession game, ControlledGameplayPorts ports)
    : m_ports(std::move(ports))
    , m_worker(std::move(game))
{
}

void ControlledTradeGameplay::checkRevision(std::uint64_t revision) const
{
    requireGameplay(m_epoch == revision, GameplayCase::retired);
}

void ControlledTradeGameplay::setState(State state)
{
    m_state = state;
    if (onChange)
        onChange(state);
}

void ControlledTradeGameplay::transition(State state, std::uint64_t revision)
{
    checkRevision(revision);
    setState(state);
    // The observer may have retired the driver.
    checkRevision(revision);
}

// Called again after awaits, because the lease can be replaced or its reservation ended while a
// coroutine is suspended. Requires a non-null lease, as the reservation is read before the
// comparison.
void ControlledTradeGameplay::owns(const Lease& lease, std::uint64_t revision) const
{
    checkRevision(revision);
    const auto& reservation = *lease->reservation;
    requireGameplay(m_lease == lease && reservation.isActive()
            && reservation.generation() == lease->identity.nativeGeneration()
            && reservation.romID() == lease->identity.romSHA1(),
        GameplayCase::retired);
}

QCoro::Task<void> ControlledTradeGameplay::checkIdentity(
    pryltrade::TradeDeliveryIdentity identity, std::uint64_t revision)
{
    // The revision is checked on both sides of the await: before, so a retired driver asks
    // nothing, and after, so an answer that arrives late is not used.
    checkRevision(revision);
    const auto running = co_await m_ports.identity();
    checkRevision(revision);
    requireGameplay(running.token == SaveReconciliationSelection::tokenOf(identity.cartridgeToken())
            && running.generation == identity.nativeGeneration() && running.romSHA1 == identity.romSHA1(),
        GameplayCase::changedIdentity);
}

void ControlledTradeGameplay::requirePendingBatteryNone() const
{
    requireGameplay(!m_ports.pendingBattery(), GameplayCase::pendingBattery);
}

void ControlledTradeGameplay::requireHeldBoundary(
    const ControlledTradeLease& lease, std::uint64_t generation) const
{
    const auto& boundary = lease.boundary;
    requireGameplay(boundary.generation == generation && boundary.romID == lease.identity.romSHA1()
            && boundary.frameSequence != 0,
        GameplayCase::changedIdentity);
}

QCoro::Task<ControlledTradeGameplay::Lease> ControlledTradeGameplay::prepare(
    pryltrade::TradeDeliveryIdentity identity, std::uint32_t baselineCounter)
{
    // Keeps the driver alive until the coroutine ends, even if the caller drops its last reference
    // during a suspension.
    const auto self = shared_from_this();
    requireGameplay(!m_occupied && !m_lease, GameplayCase::busy);
    requireGameplay(
        prylfeatures::GameTradeSession::supports(identity.romSHA1()), GameplayCase::unsupportedGame);
    m_occupied = true;
    // Only preparation and retirement advance the epoch; the later operations read the current
    // value and so belong to this preparation.
    const auto revision = ++m_epoch;
    try {
        auto lease = co_await hold(std::move(identity), baselineCounter, revision);
        m_occupied = false;
        co_return lease;
    } catch (...) {
        abortPreparation(revision);
        throw;
    }
}

QCoro::Task<ControlledTradeGameplay::Lease> ControlledTradeGameplay::hold(
    pryltrade::TradeDeliveryIdentity identity, std::uint32_t baselineCounter, std::uint64_t revision)
{
    transition(State::preparing, revision);
    co_await checkIdentity(identity, revision);
    requirePendingBatteryNone();
    checkRevision(revision);
    m_worker.reset();

    auto channel = co_await m_ports.startObservation(identity);
    // Until a lease exists this member is the only way for retire() and abortPreparation() to
    // reach the channel and cancel it.
    m_preparingChannel = channel;
    checkRevision(revision);
    requireGameplay(
        channel->generation() == identity.nativeGeneration() && channel->romID() == identity.romSHA1(),
        GameplayCase::changedIdentity);
    co_await m_ports.prepareGuest(identity);
    checkRevision(revision);
    const auto stable = co_await awaitStable(channel, identity, revision);

    const auto reservation = co_await m_ports.reserve(identity);
    std::optional<prylruntime::ReservedEmulatorSnapshot> boundary;
    // The reservation is not yet in m_lease, so abortPreparation() cannot cancel it. Without this
    // local handler a failed capture or a retirement here would leave the game reserved.
    try {
        checkRevision(revision);
        boundary = co_await m_ports.capture(reservation);
        checkRevision(revision);
        requireGameplay(boundary->generation == channel->generation() && boundary->romID == identity.romSHA1()
                && boundary->frameSequence != 0,
            GameplayCase::changedIdentity);
    } catch (...) {
        reservation->cancel();
        throw;
    }
    auto lease = std::make_shared<ControlledTradeLease>(
        identity, reservation, baselineCounter, channel, std::move(*boundary), stable.ramExpectations);
    // From here on the lease owns the cleanup of both reservation and channel, so the preparing
    // reference is dropped.
    m_lease = lease;
    m_preparingChannel.reset();

    // Frames may have arrived between the stable observation and the reservation. The worker has
    // to see them before it is asked to confirm the boundary.
    if (const auto events = channel->drain(); !events.empty()) {
        m_worker.observe(events, identity);
        owns(lease, revision);
    }
    // If the captured boundary no longer confirms the stable state, the game is run in still
    // batches under the reservation until it does.
    if (!m_worker.revalidate(lease->boundary, identity))
        co_await stableReserved(lease, revision, std::nullopt);
    owns(lease, revision);
    transition(State::held, revision);
    co_return lease;
}

QCoro::Task<prylfeatures::GameTradeObservation> ControlledTradeGameplay::awaitStable(
    std::shared_ptr<prylruntime::NativeFrameObservation> channel, pryltrade::TradeDeliveryIdentity identity,
    std::uint64_t revision)
{
    const double start = m_ports.now();
    std::optional<prylfeatures::GameTradeObservation> latest;
    while (!latest || !latest->readyForDelivery()) {
        checkRevision(revision);
        // The limit is exclusive: a wait begun at 100 seconds fails at the first check made at 130
        // or later.
        requireGameplay(m_ports.now() < start + stabilityLimitSeconds, GameplayCase::deadline);
        requireGameplay(channel->isActive(), GameplayCase::retired);
        requirePendingBatteryNone();
        if (const auto events = channel->drain(); !events.empty()) {
            latest = m_worker.observe(events, identity);
            if (latest && latest->readyForDelivery())
                break;
        }
        co_await m_ports.wait();
        checkRevision(revision);
    }
    co_return *latest;
}

void ControlledTradeGameplay::abortPreparation(std::uint64_t revision)
{
    // A channel is cancelled here only if preparation failed before the lease took it over; later
    // failures go through the lease. The lease itself is kept, so another prepare() on this driver
    // is refused as busy.
    if (const auto channel = std::exchange(m_preparingChannel, nullptr))
        channel->cancel();
    if (m_lease) {
        m_lease->reservation->cancel();
        m_lease->channel->cancel();
    }
    // A stale revision means retire() has already set the state, so observers are not told again
    // from here.
    if (m_epoch == revision)
        setState(State::recoveryRequired);
    m_occupied = false;
}

// Each round captures a boundary, runs one guarded batch from it, and passes the resulting frames
// to the worker. It ends when the worker reports readiness and also confirms it against the
// boundary the batch reached.
QCoro::Task<prylfeatures::GameTradeObservation> ControlledTradeGameplay::stableReserved(
    Lease lease, std::uint64_t revision, std::optional<std::uint32_t> completedSaveCounter)
{
    const auto& identity = lease->identity;
    owns(lease, revision);
    co_await checkIdentity(identity, revision);

    lease->channel->cancel();
    const auto channel = co_await m_ports.startObservation(identity);
    // The new channel is not in the lease yet, so the callers' cleanup would miss it; it has to be
    // cancelled here on failure.
    try {
        owns(lease, revision);
        requireGameplay(
            channel->generation() == identity.nativeGeneration() && channel->romID() == identity.romSHA1(),
            GameplayCase::changedIdentity);
    } catch (...) {
        channel->cancel();
        throw;
    }
    lease->channel = channel;
    // With a save counter only the observation is reset, as opposed to the full reset used for a
    // plain hold.
    if (completedSaveCounter)
        m_worker.resetObservation();
    else
        m_worker.reset();

    const double start = m_ports.now();
    std::uint64_t framesRun = 0;
    const auto withinTime = [&] {
        checkRevision(revision);
        requireGameplay(m_ports.now() < start + stabilityLimitSeconds, GameplayCase::deadline);
    };
    withinTime();
    for (;;) {
        owns(lease, revision);
        requirePendingBatteryNone();
        lease->boundary = co_await m_ports.capture(lease->reservation);
        owns(lease, revision);
        requireHeldBoundary(*lease, channel->generation());

        const auto batch = completedSaveCounter
            ? [&] {
                  auto input = m_worker.completionTail(lease->boundary, identity, *completedSaveCounter);
                  return prylruntime::GuardedInputBatch(
                      input.expectedFrameSequence, std::move(input.expectations), std::move(input.script));
              }()
            : neutral(*lease, neutralBatchLimit);
        // Taken before the boundary is overwritten, to prove that the whole batch ran: from frame
        // 1000, a batch of 8 must end at exactly 1008.
        const auto from = lease->boundary.frameSequence;
        const auto frames = batch.script().totalFrames();
        lease->boundary = co_await m_ports.advance(batch, lease->reservation);
        owns(lease, revision);
        requireHeldBoundary(*lease, channel->generation());
        requireGameplay(lease->boundary.frameSequence == from + frames, GameplayCase::partialBatch);
        if (completedSaveCounter)
            m_worker.completionTail(lease->boundary, identity, *completedSaveCounter);

        const auto observed = m_worker.observe(channel->drain(), identity);
        // Readiness comes from the streamed frames, while revalidate() tests the snapshot itself.
        // If the snapshot does not agree, the loop goes on with another batch.
        if (observed && observed->readyForDelivery()) {
            if (auto reserved = m_worker.revalidate(lease->boundary, identity)) {
                owns(lease, revision);
                // Later guarded batches build their expectations from these anchors, so they must
                // belong to the state just confirmed.
                lease->anchors = reserved->ramExpectations;
                co_return std::move(*reserved);
            }
        }
        // Checked after the batch has been observed: with batches of 8, 225 use up the 1800
        // frames, and a 226th still counts if it proves stable but otherwise ends the wait.
        requireGameplay(framesRun + frames <= stabilityFrameLimit, GameplayCase::deadline);
        framesRun += frames;
        withinTime();
    }
}

QCoro::Task<void> ControlledTradeGameplay::release(Lease lease)
{
    const auto self = shared_from_this();
    requireGameplay(!m_occupied && m_lease && m_lease == lease, GameplayCase::busy);
    m_occupied = true;
    const auto revision = m_epoch;
    try {
        owns(lease, revision);
        lease->channel->cancel();
        // Ends the save watch and revokes its permit before the game is handed back; the newest
        // qualifying completion stays readable in the handoff.
        if (m_handoff)
            m_handoff->finishObservation();
        co_await m_ports.release(lease->reservation);
        checkRevision(revision);
        // Cleared only after the port has released the reservation and the revision still holds.
        // If either step fails, the lease remains and the driver cannot prepare again.
        m_lease.reset();
        m_preparedLive.reset();
        transition(State::idle, revision);
    } catch (...) {
        m_occupied = false;
        throw;
    }
    m_occupied = false;
}

void ControlledTradeGameplay::retire()
{
    // Advanced before anything is cancelled, so an operation resumed by a cancellation already
    // sees a stale revision. The occupied flag is left for that operation to clear as it unwinds.
    ++m_epoch;
    if (m_lease) {
        m_lease->reservation->cancel();
        m_lease->channel->cancel();
    }
    if (m_preparingChannel)
        m_preparingChannel->cancel();
    // The member is emptied before the permit is revoked, so a repeated call finds nothing left to
    // revoke.
    if (const auto permit = std::exchange(m_mutationPermit, nullptr))
        permit->revoke();
    m_preparedLive.reset();
    setState(State::recoveryRequired);
}

} // namespace prylsavecoordinator
