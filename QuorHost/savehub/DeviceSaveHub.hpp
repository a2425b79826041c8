#pragma once

#include "QuorHost/companions/Companions.hpp"

namespace quorhost {

// The save hub of a game played without a character: there is no service save to agree with, so the game
// always plays and every save stays on the device. It reports no online hub through isAvailable().
class DeviceSaveHub final : public SaveHubCompanion {
public:
    bool isAvailable() const override { return false; }
    bool isControllingGameplay() const override { return false; }
    void retire() override { }
    QCoro::Task<bool> prepareForPlayback() override;
    void invalidatePreparedTrade() override { }
    QCoro::Task<> prepareToReplaceCartridge() override;
    bool presenceChanged(const prylservices::ServicePresenceSnapshot&) override { return false; }
    bool hasTradePreparation() const override { return false; }
    // No trade can hold the game, so the ordinary save on leaving may run.
    bool canStartOrdinaryAutosave(const QUuid&, const std::string&) const override { return true; }
    std::optional<prylsavecoordinator::ReconciledSaveSession> tradeAdmission() const override
    {
        return std::nullopt;
    }
    // The device's saves are the only ones: a new game simply replaces them when it saves.
    bool observeNewCampaign(const prylfeatures::GameAutoSaveSample&, const QUuid&) override { return false; }
    bool needsFirstReplacementSave(const QUuid&, const std::string&) const override { return false; }
    QCoro::Task<> suspendForBackground() override;
    QCoro::Task<> prepareProfileCredentialRenewal() override;
    void finishProfileCredentialRenewal() override { }
    bool automaticRetryDue() const override { return false; }
    void prepareBatteryCommit(const prylruntime::CompletedBatterySave&,
        const std::optional<prylruntime::BatterySaveImage>&) override
    {
    }
    QCoro::Task<SaveAdmission> admitBattery(prylruntime::CompletedBatterySave, QUuid,
        std::optional<prylruntime::BatterySaveImage>, std::function<QCoro::Task<>()>) override;
    QCoro::Task<bool> finishControlledRecovery() override;
    QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>> observeOrdinaryAutosave(
        QUuid, std::string, std::uint64_t) override;
    void setStatusHandler(std::function<void(const std::string&)>) override { }
    // No nuzlocke run is played without a character.
    QCoro::Task<> adoptNuzlockeAcquisition(pryltrade::ServiceSaveReceipt, std::vector<std::uint8_t>) override;
};

} // namespace quorhost
