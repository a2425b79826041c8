/*
 * Declares the online counterpart of DeviceSaveHub behind the same SaveHubCompanion interface, so
 * the player model can work with either. Its only state is the coordinator given at construction.
 * OnlineMeeting takes a coordinator of the same type, and when both share one, a call through
 * either can change what the other reports.
 */
#pragma once

#include "QuorHost/companions/Companions.hpp"

#include "PrylSaveCoordinator/hub/SaveTradeCoordinator.hpp"

#include <memory>

namespace quorhost {

// The save hub of a joined character's game: the player model's calls go to the online save hub, which
// brings the device's save and the service's into agreement before play and admits every battery save.
class OnlineSaveHub final : public SaveHubCompanion {
public:
    // The hub must not be null: the forwarding calls dereference it without a test. As the
    // constructor is explicit, a shared pointer does not turn into a companion unasked.
    explicit OnlineSaveHub(std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> hub);

    // The reference does not keep the coordinator alive, so it must not outlast its owners. Being
    // const, it gives access to const members only.
    const prylsavecoordinator::SaveTradeCoordinator& coordinator() const { return *m_hub; }

    // Tells this hub from DeviceSaveHub, which answers false; it does not look at the connection.
    bool isAvailable() const override { return true; }
    bool isControllingGameplay() const override;
    void retire() override;
    QCoro::Task<bool> prepareForPlayback() override;
    void invalidatePreparedTrade() override;
    QCoro::Task<> prepareToReplaceCartridge() override;
    bool presenceChanged(const prylservices::ServicePresenceSnapshot& snapshot) override;
    bool hasTradePreparation() const override;
    bool canStartOrdinaryAutosave(const QUuid& token, const std::string& romSHA1) const override;
    std::optional<prylsavecoordinator::ReconciledSaveSession> tradeAdmission() const override
    {
        return m_hub->tradeAdmission();
    }
    bool observeNewCampaign(const prylfeatures::GameAutoSaveSample& sample, const QUuid& token) override;
    bool needsFirstReplacementSave(const QUuid& token, const std::string& romSHA1) const override;
    QCoro::Task<> suspendForBackground() override;
    QCoro::Task<> prepareProfileCredentialRenewal() override;
    void finishProfileCredentialRenewal() override;
    bool automaticRetryDue() const override;
    // DeviceSaveHub overrides neither this nor the two set-aside calls below, so there the base
    // class answers.
    bool holdsUndeliverableTrade() const override;
    void prepareBatteryCommit(const prylruntime::CompletedBatterySave& save,
        const std::optional<prylruntime::BatterySaveImage>& previous) override;
    QCoro::Task<SaveAdmission> admitBattery(prylruntime::CompletedBatterySave save, QUuid localCommitID,
        std::optional<prylruntime::BatterySaveImage> previous,
        std::function<QCoro::Task<>()> whilePlaying) override;
    QCoro::Task<bool> finishControlledRecovery() override;
    QCoro::Task<std::shared_ptr<prylruntime::GameSaveObservation>> observeOrdinaryAutosave(
        QUuid token, std::string romSHA1, std::uint64_t generation) override;
    void setStatusHandler(std::function<void(const std::string&)> handler) override;
    std::vector<prylsavecoordinator::SetAsideSave> takeSetAsideSaves() override
    {
        return m_hub->takeSetAsideSaves();
    }
    void setAsideSaveTold(const std::filesystem::path& save) override { m_hub->setAsideSaveTold(save); }
    QCoro::Task<> adoptNuzlockeAcquisition(
        pryltrade::ServiceSaveReceipt receipt, std::vector<std::uint8_t> image) override;

private:
    // The const applies to the pointer, not to the coordinator: it cannot be reseated, yet const
    // methods can still reach non-const members through it.
    const std::shared_ptr<prylsavecoordinator::SaveTradeCoordinator> m_hub;
};

} // namespace quorhost
