#pragma once

#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylRuntime/session/RAMMutationPermit.hpp"
#include "PrylRuntime/session/RAMTransactionExecutor.hpp"
#include "PrylSaveCoordinator/controlled/ControlledSaveCompletion.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <QPointer>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace prylsavecoordinator {

// One in-game save of a held game, from the delivery's RAM change until its proof is found and its
// battery image committed. The watch for completed saves lasts at most `watchLimit`; the newest
// qualifying completion stays available after it ends. Main thread only.
class ControlledSaveHandoff : public std::enable_shared_from_this<ControlledSaveHandoff> {
public:
    static constexpr std::chrono::seconds watchLimit { 90 };

    static std::shared_ptr<ControlledSaveHandoff> create(pryltrade::TradeDeliveryIdentity identity,
        pryltrade::TradePartyImage party, std::optional<pryltrade::TradeDeliveryPlan> plan,
        std::uint64_t firstFrame);
    ~ControlledSaveHandoff();
    ControlledSaveHandoff(const ControlledSaveHandoff&) = delete;
    ControlledSaveHandoff& operator=(const ControlledSaveHandoff&) = delete;

    // Starts watching under `permit`. The expiry outlives the handoff: when it fires it ends the watch it
    // was given, whether or not the handoff still exists. `limit` is `watchLimit` outside tests.
    void observe(std::shared_ptr<prylruntime::GameSaveObservation> observation,
        std::shared_ptr<prylruntime::RAMMutationPermit> permit, std::chrono::milliseconds limit = watchLimit);
    // The newest completion of this game after `firstFrame` seen so far.
    std::optional<prylruntime::CompletedGameSave> latestProof();
    // Keeps the newest completion, then ends the watch and its expiry; repeatable.
    void finishObservation();

    void retain(prylruntime::RAMTransactionReceipt ram) { m_ramReceipt = std::move(ram); }
    void retain(prylruntime::CompletedBatterySave pending) { m_pendingBattery = std::move(pending); }
    // Clears the pending battery save it commits.
    void retain(ControlledBatteryCommit commit);

    const pryltrade::TradeDeliveryIdentity identity;
    const pryltrade::TradePartyImage expectedParty;
    const std::optional<pryltrade::TradeDeliveryPlan> plan;
    const std::uint64_t firstFrame;

    const std::optional<prylruntime::RAMTransactionReceipt>& ramReceipt() const { return m_ramReceipt; }
    const std::optional<prylruntime::CompletedBatterySave>& pendingBattery() const
    {
        return m_pendingBattery;
    }
    const std::optional<ControlledBatteryCommit>& committedBattery() const { return m_committedBattery; }
    bool observing() const { return m_observation != nullptr; }

private:
    ControlledSaveHandoff(pryltrade::TradeDeliveryIdentity identity, pryltrade::TradePartyImage party,
        std::optional<pryltrade::TradeDeliveryPlan> plan, std::uint64_t firstFrame);

    std::optional<prylruntime::RAMTransactionReceipt> m_ramReceipt;
    std::optional<prylruntime::CompletedBatterySave> m_pendingBattery;
    std::optional<ControlledBatteryCommit> m_committedBattery;
    std::shared_ptr<prylruntime::GameSaveObservation> m_observation;
    std::optional<prylruntime::CompletedGameSave> m_retainedProof;
    std::shared_ptr<prylruntime::RAMMutationPermit> m_observationPermit;
    // Parentless; deletes itself once it fired or was stopped.
    QPointer<QTimer> m_expiry;
};

} // namespace prylsavecoordinator
