/*
 * Runs one controlled save, with or without a trade debt to deliver, as a chain of coroutines
 * sharing a lease. save and deliver both enter run, which admits one run at a time and cleans up
 * after a failure. runAdmitted observes the game, turns a debt into a sealed plan, writes that
 * plan to the game's memory and then drives the save. The epoch read at the start travels along as
 * `revision`, and owns is called with it again after waits, since the lease may have changed hands
 * meanwhile.
 */
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveProof.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeGameplay.hpp"
#include "PrylSaveCoordinator/recovery/TradeRecoveryValidation.hpp"

#include <utility>

namespace prylsavecoordinator {

QCoro::Task<ControlledSaveCompletion> ControlledTradeGameplay::save(Lease lease)
{
    co_return co_await run(std::move(lease), std::nullopt, nullptr);
}

QCoro::Task<ControlledSaveCompletion> ControlledTradeGameplay::deliver(pryltrade::ServiceLedgerTradeDebt debt,
    Lease lease, std::shared_ptr<HeldLiveTradeBaseline> liveBaseline, SealPlan sealPlan)
{
    const auto self = shared_from_this();
    // Compares pointers, so a baseline with equal contents that is not the prepared object is
    // refused. With none passed, runAdmitted still holds the debt against a prepared one.
    requireGameplay(!liveBaseline || liveBaseline == m_preparedLive, GameplayCase::changedPlan);
    co_return co_await run(std::move(lease), std::move(debt), std::move(sealPlan));
}

QCoro::Task<ControlledSaveCompletion> ControlledTradeGameplay::run(
    Lease lease, std::optional<pryltrade::ServiceLedgerTradeDebt> debt, SealPlan sealPlan)
{
    // A coroutine frame does not keep its object alive; this copy does so until the run ends, the
    // catch block included.
    const auto self = shared_from_this();
    // Stands before the try block, so refusing a second run leaves the first one's flag, permit
    // and state untouched.
    requireGameplay(!m_occupied, GameplayCase::busy);
    m_occupied = true;
    const auto revision = m_epoch;
    try {
        // The lease is copied here, not moved, because abortRun needs it in the catch block.
        auto completion = co_await runAdmitted(lease, std::move(debt), std::move(sealPlan), revision);
        m_occupied = false;
        co_return completion;
    } catch (...) {
        abortRun(*lease, revision);
        throw;
    }
}

QCoro::Task<ControlledSaveCompletion> ControlledTradeGameplay::runAdmitted(Lease lease,
    std::optional<pryltrade::ServiceLedgerTradeDebt> debt, SealPlan sealPlan, std::uint64_t revision)
{
    owns(lease, revision);
    if (m_handoff)
        m_handoff->finishObservation();
    // A game proven live is delivered only the debt owed on that very save, and only while it stands
    // exactly where it was proven.
    const auto held = m_preparedLive;
    // While a live baseline is held, a plain save is refused as well, since it brings no debt.
    if (held)
        requireGameplay(debt && debt->baseline == held->receipt(), GameplayCase::changedPlan);
    const auto observation = held ? co_await liveObservation(lease, held, revision)
                                  : co_await stableReserved(lease, revision, std::nullopt);

    std::optional<pryltrade::TradeDeliveryPlan> plan;
    if (debt)
        plan = co_await sealedPlan(lease, std::move(*debt), observation, held, std::move(sealPlan), revision);
    // The handoff gets the party the save is to hold: the plan's postimage for a delivery, the
    // observed party otherwise.
    auto recovery = ControlledSaveHandoff::create(
        lease->identity, plan ? plan->postimage : observation.party, plan, lease->boundary.frameSequence);
    // Set before anything is written, so that abortRun can hand a pending battery to it if
    // writePlan or driveSave fails.
    m_handoff = recovery;
    if (plan)
        co_await writePlan(lease, *plan, recovery, revision);
    co_return co_await driveSave(lease, observation, plan, std::move(recovery), revision);
}

QCoro::Task<pryltrade::TradeDeliveryPlan> ControlledTradeGameplay::sealedPlan(Lease lease,
    pryltrade::ServiceLedgerTradeDebt debt, prylfeatures::GameTradeObservation observation,
    std::shared_ptr<HeldLiveTradeBaseline> held, SealPlan sealPlan, std::uint64_t revision)
{
    TradeRecoveryValidation::require(debt.baseline.counter == lease->saveCounter);
    std::optional<prylfeatures::GameTradeEvolutionBaseline> evolution;
    if (debt.evolution)
        evolution = co_await evolutionBaseline(lease, debt.baseline, revision);
    auto plan = m_worker.delivery(debt, observation, evolution);
    owns(lease, revision);
    requireGameplay(static_cast<bool>(sealPlan), GameplayCase::changedPlan);
    // Sealing comes before any write to the game: the plan is returned to runAdmitted only once
    // this has finished without throwing.
    co_await sealPlan(plan);
    owns(lease, revision);

    // Sealing may take long: the game must still stand where it was planned on.
    if (held) {
        co_await liveObservation(lease, held, revision);
    } else {
        lease->boundary = co_await m_ports.capture(lease->reservation);
        owns(lease, revision);
        requireGameplay(
            m_worker.revalidate(lease->boundary, lease->identity).has_value(), GameplayCase::notStable);
    }
    owns(lease, revision);
    co_return plan;
}

QCoro::Task<prylfeatures::GameTradeEvolutionBaseline> ControlledTradeGameplay::evolutionBaseline(
    Lease lease, pryltrade::ServiceSaveReceipt owedOn, std::uint64_t revision)
{
    const auto& identity = lease->identity;
    const auto candidate = co_await m_ports.captureBattery(lease->reservation);
    owns(lease, revision);
    const auto* profile = prylruntime::GameSaveProfile::matching(candidate.romSHA1);
    // The battery must belong to the leased ROM and load, come from the same frame as the lease's
    // boundary and have no flash write under way; otherwise it proves nothing about the observed
    // game.
    requireGameplay(candidate.romSHA1 == identity.romSHA1()
            && candidate.sessionGeneration == identity.nativeGeneration()
            && candidate.frameSequence == lease->boundary.frameSequence && !candidate.flashBusy
            && profile != nullptr,
        GameplayCase::unprovenBattery);
    const auto image = profile->validate(candidate.bytes);
    requireGameplay(
        image.digest == owedOn.digest && image.generation == owedOn.counter, GameplayCase::unprovenBattery);

    auto sections = savedSections(*profile, image);
    // Sections 1 to 4 are joined in that order into one buffer. Section 0 stays out of the loop
    // and is moved into the result on its own.
    std::vector<std::uint8_t> block1;
    for (std::size_t section = 1; section <= 4; ++section)
        block1.insert(block1.end(), sections[section].begin(), sections[section].end());
    co_return prylfeatures::GameTradeEvolutionBaseline(
        image.romSHA1, image.digest, std::move(block1), std::move(sections[0]));
}

QCoro::Task<void> ControlledTradeGameplay::writePlan(Lease lease, pryltrade::TradeDeliveryPlan plan,
    std::shared_ptr<ControlledSaveHandoff> recovery, std::uint64_t revision)
{
    const auto& identity = lease->identity;
    const auto transaction = m_worker.transaction(plan);
    owns(lease, revision);
    const auto permit = std::make_shared<prylruntime::RAMMutationPermit>();
    // The member shares the permit so that abortRun can revoke it if a step below throws.
    m_mutationPermit = permit;
    transition(State::applying, revision);

    const auto receipt = co_await m_ports.apply(transaction, permit, lease->reservation);
    requireGameplay(receipt.id == transaction.id() && receipt.generation == identity.nativeGeneration()
            && receipt.romID == identity.romSHA1(),
        GameplayCase::invalidNativeReceipt);
    // Retained before owns is asked again: the write has already happened, so recovery must have
    // its receipt even if the run has lost its lease by now.
    recovery->retain(receipt);
    owns(lease, revision);
    permit->revoke();
    m_mutationPermit.reset();

    // The boundary captured before the write no longer describes the game, so the lease gets a
    // fresh one, which must still belong to the generation written to.
    lease->boundary = co_await m_ports.capture(lease->reservation);
    owns(lease, revision);
    requireHeldBoundary(*lease, receipt.generation);
}

void ControlledTradeGameplay::abortRun(const ControlledTradeLease& lease, std::uint64_t revision)
{
    lease.reservation->cancel();
    lease.channel->cancel();
    // The exchange empties the member as it takes the permit. After a completed write it is empty
    // already, and nothing is left to revoke.
    if (const auto permit = std::exchange(m_mutationPermit, nullptr))
        permit->revoke();
    const auto pending = m_ports.pendingBattery();
    // A pending battery is retained only if its load and ROM are those of this lease; one from
    // another cartridge load must not enter this handoff.
    if (pending && m_handoff && pending->sessionGeneration == lease.identity.nativeGeneration()
        && pending->image.romSHA1() == lease.identity.romSHA1())
        m_handoff->retain(*pending);
    // If the epoch has moved on, the state is no longer this run's to set. The occupied flag is
    // cleared either way, or each later run would be refused as busy.
    if (m_epoch == revision)
        setState(State::recoveryRequired);
    m_occupied = false;
}

} // namespace prylsavecoordinator
