#pragma once

#include "QuorHost/companions/Companions.hpp"
#include "QuorHost/companions/NuzlockeSessionError.hpp"

#include <stdexcept>

namespace quorhost::testing {

// A save hub for the tests of what a game does besides its saves: the game always plays and every save
// stays on the device, with no service to agree with. It reports no online hub through isAvailable().
class OnDeviceSaveHub final : public SaveHubCompanion {
public:
    bool isAvailable() const override { return false; }
    bool isControllingGameplay() const override { return false; }
    void retire() override { }
    QCoro::Task<bool> prepareForPlayback() override { co_return true; }
    void invalidatePreparedTrade() override { }
    QCoro::Task<> prepareToReplaceCartridge() override { co_return; }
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
    QCoro::Task<> suspendForBackground() override { co_return; }
    QCoro::Task<> prepareProfileCredentialRenewal() override { co_return; }
    void finishProfileCredentialRenewal() override { }
    bool automaticRetryDue() const override { return false; }
    bool holdsUndeliverableTrade() const override { return false; }
    void prepareBatteryCommit(const prylruntime::CompletedBatterySave&,
        const std::optional<prylruntime::BatterySaveImage>&) override
    {
    }
    QCoro::Task<SaveAdmission> admitBattery(prylruntime::CompletedBatterySave, QUuid,
        std::optional<prylruntime::BatterySaveImage>, std::function<QCoro::Task<>()>) override
    {
        co_return SaveAdmission::offline;
    }
    // No trade ever holds the game.
    QCoro::Task<bool> finishControlledRecovery() override { co_return true; }
    QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>> observeOrdinaryAutosave(
        QUuid, std::string, std::uint64_t) override
    {
        throw std::runtime_error("No save hub watches the saves of a game kept on the device.");
        co_return std::shared_ptr<prylruntime::GameSaveObservation>();
    }
    void setStatusHandler(std::function<void(const std::string&)>) override { }
    std::vector<prylsavecoordinator::SetAsideSave> takeSetAsideSaves() override { return {}; }
    void setAsideSaveTold(const std::filesystem::path&) override { }
    QCoro::Task<> adoptNuzlockeAcquisition(pryltrade::ServiceSaveReceipt, std::vector<std::uint8_t>) override
    {
        throw NuzlockeSessionError(NuzlockeSessionError::Case::notConnected);
        co_return;
    }
};

} // namespace quorhost::testing
