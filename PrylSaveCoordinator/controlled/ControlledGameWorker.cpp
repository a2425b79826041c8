/*
 * Turns captured game memory into trade observations, a delivery plan, a RAM transaction and the
 * steps of a scripted save. Two pieces of state are shared: the trade session, fed by observe and
 * revalidate and consulted by delivery and transaction, and an optional save driver. beginSave
 * creates the driver and reset drops it; next and completionTail refuse to run without it. A plan
 * from delivery can then go to transaction and beginSave.
 */
#include "PrylSaveCoordinator/controlled/ControlledGameWorker.hpp"

#include "PrylSaveCoordinator/SaveReconciliationValues.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayError.hpp"
#include "PrylSaveCoordinator/controlled/ReceivingGameRules.hpp"
#include "PrylSaveCoordinator/request/UndeliverableTradeError.hpp"

#include <QUuid>

#include <algorithm>

namespace prylsavecoordinator {
namespace {

prylcore::Uuid newTransactionID()
{
    return SaveReconciliationSelection::bytesOf(QUuid::createUuid());
}

// The preview of the authorised trade evolution, checked to be exactly what the service authorised. A
// baseline other than the trade's may yet be found; every other mismatch stands for as long as the trade
// does.
prylfeatures::GameTradeEvolutionResult authorisedEvolution(const prylfeatures::GameTradeSession& game,
    const pryltrade::ServiceLedgerTradeDebt& debt,
    const pryltrade::ServiceTradeEvolutionAuthorization& evolution,
    const std::optional<prylfeatures::GameTradeEvolutionBaseline>& baseline)
{
    // Tested first because the preview below dereferences the baseline, and because this failure
    // must stay apart from the undeliverable ones. A missing baseline fails the same way as one
    // with another digest.
    requireGameplay(baseline && baseline->digest() == debt.baseline.digest, GameplayCase::changedPlan);
    const auto unauthorised
        = [] { return UndeliverableTradeError(UndeliverableTradeError::GameRule::unauthorisedEvolution); };
    if (!game.evolutionSession())
        throw unauthorised();
    const auto preview = game.evolutionSession()->preview(debt.incoming, *baseline, evolution.choices);
    if (!preview)
        throw unauthorised();
    const auto& received = preview->calculation.received;
    // The received bytes are held against two sources, the authorisation and the result the debt
    // itself expects, so a difference from either refuses the trade, as do other rules, species or
    // consumed item.
    if (preview->rulesDigest != evolution.rulesDigest || preview->dexSpecies != evolution.dexSpecies
        || preview->calculation.consumedItem != evolution.consumedItem
        || !std::ranges::equal(received.bytes(), evolution.received) || debt.expectedReceived() != received)
        throw unauthorised();
    return *preview;
}

} // namespace

ControlledGameWorker::ControlledGameWorker(prylfeatures::GameTradeSession game)
    : m_game(std::move(game))
{
}

void ControlledGameWorker::reset()
{
    m_game.reset();
    m_driver.reset();
}

void ControlledGameWorker::resetObservation()
{
    // The save driver stays, so a running save can go on with its counters after the observation
    // is dropped.
    m_game.reset();
}

std::optional<prylfeatures::GameTradeObservation> ControlledGameWorker::observe(
    const std::vector<prylruntime::NativeFrameObservationEvent>& events,
    const pryltrade::TradeDeliveryIdentity& identity)
{
    std::optional<prylfeatures::GameTradeObservation> latest;
    // Every event goes through the session in order, though only the last result is returned.
    // Frame, reset, frame gives the second frame's result; frame, reset gives none.
    for (const auto& event : events) {
        if (const auto* frame = std::get_if<prylruntime::NativeFrameObservationEvent::Frame>(&event.value)) {
            // The last argument is false just for frames run as a save drain. A frame that does
            // not read overwrites latest with none, so an older observation is not returned in its
            // place.
            latest = m_game.observe(frame->capture, identity,
                frame->progression != prylruntime::NativeFrameProgression::saveDrain);
        } else {
            m_game.reset();
            latest.reset();
        }
    }
    return latest;
}

std::optional<prylfeatures::GameTradeObservation> ControlledGameWorker::revalidate(
    const prylruntime::ReservedEmulatorSnapshot& snapshot, const pryltrade::TradeDeliveryIdentity& identity)
{
    return m_game.revalidateReserved(snapshot.memory, snapshot.generation, snapshot.romID, identity);
}

pryltrade::TradeDeliveryPlan ControlledGameWorker::delivery(const pryltrade::ServiceLedgerTradeDebt& debt,
    const prylfeatures::GameTradeObservation& observation,
    const std::optional<prylfeatures::GameTradeEvolutionBaseline>& baseline) const
{
    const auto& identity = observation.identity;
    requireGameplay(debt.baseline.scope.romSHA1 == identity.romSHA1()
            && debt.baseline.scope.lineage == identity.lineage(),
        GameplayCase::changedPlan);
    std::optional<prylfeatures::GameTradeEvolutionResult> evolution;
    // Previewed before planning, since the planner takes the result. A debt without an evolution
    // never looks at the baseline argument, which may then be empty.
    if (debt.evolution)
        evolution = authorisedEvolution(m_game, debt, *debt.evolution, baseline);
    auto plan = ReceivingGameRules::planCommitted(m_game, debt.tradeID, identity, observation.party,
        observation.receivingObedienceCap, observation.speciesCount, debt.incoming, debt.given, debt.nickname,
        evolution);
    // Refuses a plan the live game could not take, such as one over a party that moved on.
    m_game.transaction(plan, identity, newTransactionID());
    return plan;
}

prylcore::GuardedRAMTransaction ControlledGameWorker::transaction(
    const pryltrade::TradeDeliveryPlan& plan) const
{
    return m_game.transaction(plan, plan.identity, newTransactionID());
}

void ControlledGameWorker::beginSave(const prylfeatures::GameTradeObservation& observation,
    const prylruntime::ReservedEmulatorSnapshot& boundary,
    const std::optional<pryltrade::TradeDeliveryPlan>& plan)
{
    // The new driver is built completely before it is assigned, so a constructor that throws
    // leaves m_driver as it was.
    m_driver = prylfeatures::FireRedAutoSaveDriver(observation, boundary.frameSequence, plan, std::nullopt);
}

prylfeatures::FireRedAutoSaveAction ControlledGameWorker::next(
    const prylruntime::ReservedEmulatorSnapshot& snapshot, const pryltrade::TradeDeliveryIdentity& identity)
{
    // Checked here rather than through driver(), which gives only const access, while this step
    // changes the driver.
    requireGameplay(m_driver.has_value(), GameplayCase::retired);
    // The driver steps in place, so a step that throws keeps its counters.
    return m_driver->next(
        snapshot.memory, snapshot.generation, snapshot.romID, snapshot.frameSequence, identity);
}

prylfeatures::FireRedAutoSaveInput ControlledGameWorker::completionTail(
    const prylruntime::ReservedEmulatorSnapshot& snapshot, const pryltrade::TradeDeliveryIdentity& identity,
    std::uint32_t saveCounter) const
{
    return driver().completionTailInput(
        snapshot.memory, snapshot.generation, snapshot.romID, snapshot.frameSequence, identity, saveCounter);
}

const prylfeatures::FireRedAutoSaveDriver& ControlledGameWorker::driver() const
{
    // Guards the dereference below: reading an empty optional is undefined behaviour, so a missing
    // save becomes the retired error instead.
    requireGameplay(m_driver.has_value(), GameplayCase::retired);
    return *m_driver;
}

} // namespace prylsavecoordinator
