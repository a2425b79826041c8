#pragma once

#include "PrylFeatures/trade/GameTradeSession.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameWorker.hpp"
#include "PrylSaveCoordinator/controlled/ControlledGameplayPorts.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveHandoff.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeGameplayState.hpp"
#include "PrylSaveCoordinator/controlled/ControlledTradeLease.hpp"
#include "PrylSaveCoordinator/recovery/HeldLiveTradeBaseline.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace prylsavecoordinator {

// Takes hold of the running game for one trade: waits until the game stands still for the expected
// cartridge, reserves its input and keeps its frames, boundary snapshot and RAM anchors in a lease that
// every later step checks. One operation at a time; `retire()` abandons everything at once, after which
// every operation in flight stops at its next step. The trade flow makes a new driver for every trade.
// Main thread only; operations keep the driver alive while they run.
class ControlledTradeGameplay : public std::enable_shared_from_this<ControlledTradeGameplay> {
public:
    using State = ControlledTradeGameplayState;
    using Lease = std::shared_ptr<ControlledTradeLease>;
    // Records a delivery plan durably; the game's memory is changed only once it has returned.
    using SealPlan = std::function<QCoro::Task<void>(pryltrade::TradeDeliveryPlan)>;

    // How long the game may take to stand still, and how many frames it may run while held to get there.
    static constexpr double stabilityLimitSeconds = 30;
    static constexpr std::uint64_t stabilityFrameLimit = 1800;
    // How long, and how many frames, the game may take to save itself once asked.
    static constexpr double saveLimitSeconds = 90;
    static constexpr std::uint64_t saveFrameLimit = prylfeatures::FireRedAutoSaveDriver::maximumFrames;

    static std::shared_ptr<ControlledTradeGameplay> create(
        prylfeatures::GameTradeSession game, ControlledGameplayPorts ports);
    ControlledTradeGameplay(const ControlledTradeGameplay&) = delete;
    ControlledTradeGameplay& operator=(const ControlledTradeGameplay&) = delete;

    State state() const { return m_state; }
    // Told every state assigned, also an unchanged one; may retire the driver.
    std::function<void(State)> onChange;
    const std::shared_ptr<ControlledSaveHandoff>& handoff() const { return m_handoff; }

    // Holds `identity`'s game once it stands still, its save counter taken as `baselineCounter`. Throws
    // ControlledGameplayError (busy, unsupportedGame, retired, changedIdentity, pendingBattery, deadline,
    // partialBatch) and the ports' and the worker's errors; a failure once admitted cancels what it holds
    // and leaves the driver recoveryRequired.
    QCoro::Task<Lease> prepare(pryltrade::TradeDeliveryIdentity identity, std::uint32_t baselineCounter);
    // Makes the held game save itself through its own menu, with no change to its memory, and commits the
    // proven battery save. Throws busy, retired, deadline, partialBatch, changedBoundary, changedIdentity,
    // unprovenBattery, invalidSaveProof, invalidStoredImage, pendingBattery and the ports', the save
    // driver's and the batches' errors; a failure cancels the lease and leaves the driver recoveryRequired.
    QCoro::Task<ControlledSaveCompletion> save(Lease lease);
    // Plans how `debt` enters the held party, awaits `sealPlan` with the plan, then writes the planned party
    // into the game's memory with one guarded RAM transaction, makes the game save itself and commits
    // the proven battery save. A game proven live (`validateLiveBaseline`) must not have moved since and
    // `debt` must be owed on the proven save; `liveBaseline`, when given, must be that proof. Throws
    // busy, changedPlan, retired, notStable, changedBoundary, changedIdentity, unprovenBattery,
    // invalidNativeReceipt, TradeRecoveryError (invalidReply: the debt is owed on another save counter),
    // the seal's, the planner's and every error `save` throws; a failure once admitted cancels the lease
    // and leaves the driver recoveryRequired.
    QCoro::Task<ControlledSaveCompletion> deliver(pryltrade::ServiceLedgerTradeDebt debt, Lease lease,
        std::shared_ptr<HeldLiveTradeBaseline> liveBaseline, SealPlan sealPlan);
    // After `save`, plays the save's closing steps under the reservation until the game stands still again
    // with the party the save expected. Throws busy, retired, invalidSaveProof (no proven, committed save
    // of this lease), pendingBattery, changedPlan and the stability wait's errors; a failure once the game
    // runs cancels the lease and leaves the driver recoveryRequired.
    QCoro::Task<void> settleCompletedSave(Lease lease);
    // Proves that the held, paused game is exactly the service's save `image` of `receipt`, for `account`
    // and `presence`, and keeps the proof as the driver's held live baseline. Throws busy, retired,
    // changedIdentity, unprovenBattery, changedBoundary, unsupportedGame and the image and live-save
    // checks' errors; a failure changes nothing but the admission.
    QCoro::Task<std::shared_ptr<HeldLiveTradeBaseline>> validateLiveBaseline(Lease lease,
        pryltrade::ServiceSaveReceipt receipt, std::vector<std::uint8_t> image,
        SaveReconciliationAccount account, prylservices::ServicePresenceContext presence);
    const std::shared_ptr<HeldLiveTradeBaseline>& preparedLive() const { return m_preparedLive; }
    // Gives the game back to the player, paused. Throws busy, retired and the release port's errors.
    QCoro::Task<void> release(Lease lease);
    // Cancels the reservation, the frame channels and the RAM permit; the lease stays, so the driver is done.
    void retire();

private:
    ControlledTradeGameplay(prylfeatures::GameTradeSession game, ControlledGameplayPorts ports);

    // Throws retired once `revision` is no longer the driver's epoch.
    void checkRevision(std::uint64_t revision) const;
    void setState(State state);
    void transition(State state, std::uint64_t revision);
    // Throws retired unless `lease` is the driver's and its reservation is still active for its game.
    void owns(const Lease& lease, std::uint64_t revision) const;
    QCoro::Task<void> checkIdentity(pryltrade::TradeDeliveryIdentity identity, std::uint64_t revision);
    void requirePendingBatteryNone() const;

    QCoro::Task<Lease> hold(
        pryltrade::TradeDeliveryIdentity identity, std::uint32_t baselineCounter, std::uint64_t revision);
    QCoro::Task<prylfeatures::GameTradeObservation> awaitStable(
        std::shared_ptr<prylruntime::NativeFrameObservation> channel,
        pryltrade::TradeDeliveryIdentity identity, std::uint64_t revision);
    void abortPreparation(std::uint64_t revision);
    // Runs the held game until it stands still: still batches, or with a save counter the save's closing
    // input. Stores each snapshot as the boundary and, at the end, the stable observation's anchors.
    QCoro::Task<prylfeatures::GameTradeObservation> stableReserved(
        Lease lease, std::uint64_t revision, std::optional<std::uint32_t> completedSaveCounter);
    // The boundary after a capture or batch must be the held cartridge's and past frame 0.
    void requireHeldBoundary(const ControlledTradeLease& lease, std::uint64_t generation) const;

    // The delivery run: a plain save without `debt`, else the sealed delivery of `debt`.
    QCoro::Task<ControlledSaveCompletion> run(
        Lease lease, std::optional<pryltrade::ServiceLedgerTradeDebt> debt, SealPlan sealPlan);
    QCoro::Task<ControlledSaveCompletion> runAdmitted(Lease lease,
        std::optional<pryltrade::ServiceLedgerTradeDebt> debt, SealPlan sealPlan, std::uint64_t revision);
    // Plans `debt` on `observation`, has the plan sealed and checks that the game stood still meanwhile.
    QCoro::Task<pryltrade::TradeDeliveryPlan> sealedPlan(Lease lease, pryltrade::ServiceLedgerTradeDebt debt,
        prylfeatures::GameTradeObservation observation, std::shared_ptr<HeldLiveTradeBaseline> held,
        SealPlan sealPlan, std::uint64_t revision);
    // The save blocks a trade evolution is previewed on: the cartridge's save, which must be the one
    // `debt` is owed on, at the boundary's frame.
    QCoro::Task<prylfeatures::GameTradeEvolutionBaseline> evolutionBaseline(
        Lease lease, pryltrade::ServiceSaveReceipt owedOn, std::uint64_t revision);
    // Writes the plan's party under a permit that lasts for this one write; keeps the verified receipt.
    QCoro::Task<void> writePlan(Lease lease, pryltrade::TradeDeliveryPlan plan,
        std::shared_ptr<ControlledSaveHandoff> recovery, std::uint64_t revision);
    QCoro::Task<std::shared_ptr<HeldLiveTradeBaseline>> proveLive(Lease lease,
        pryltrade::ServiceSaveReceipt receipt, std::vector<std::uint8_t> image,
        SaveReconciliationAccount account, prylservices::ServicePresenceContext presence,
        std::uint64_t revision);
    // The reserved observation of the game held under `held`, which must be the driver's held live
    // baseline: the game may not have run a frame or changed its work RAM since it was proven. Stores
    // the fresh snapshot as the boundary. Throws changedPlan, changedIdentity, changedBoundary, retired
    // and the held baseline's errors; undoes nothing.
    QCoro::Task<prylfeatures::GameTradeObservation> liveObservation(
        Lease lease, std::shared_ptr<HeldLiveTradeBaseline> held, std::uint64_t revision);
    // Throws invalidSaveProof unless the driver completed a save of `lease` whose proof is the committed
    // battery image under the lease's save counter.
    void requireSavedCompletion(const ControlledTradeLease& lease) const;
    // Cancels what the failed run of `revision` holds and keeps the session's pending battery save of the
    // held game in the handoff.
    void abortRun(const ControlledTradeLease& lease, std::uint64_t revision);
    // Steps the worker's save driver under the lease, batch by batch, until a proven save is committed.
    QCoro::Task<ControlledSaveCompletion> driveSave(Lease lease,
        prylfeatures::GameTradeObservation observation, std::optional<pryltrade::TradeDeliveryPlan> plan,
        std::shared_ptr<ControlledSaveHandoff> recovery, std::uint64_t revision);
    // Proves and commits the session's pending battery save against the game save the handoff saw;
    // none while no battery save is pending.
    QCoro::Task<std::optional<ControlledSaveCompletion>> persistPending(
        Lease lease, std::shared_ptr<ControlledSaveHandoff> recovery, std::uint64_t revision);

    ControlledGameplayPorts m_ports;
    ControlledGameWorker m_worker;
    State m_state = State::idle;
    std::shared_ptr<ControlledSaveHandoff> m_handoff;
    Lease m_lease;
    std::shared_ptr<prylruntime::NativeFrameObservation> m_preparingChannel;
    std::shared_ptr<prylruntime::RAMMutationPermit> m_mutationPermit;
    std::shared_ptr<HeldLiveTradeBaseline> m_preparedLive;
    bool m_occupied = false;
    std::uint64_t m_epoch = 0;
};

} // namespace prylsavecoordinator
