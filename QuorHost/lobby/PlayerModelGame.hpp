/*
 * Declares the game that the lobby holds for one joined character and the factory that makes it.
 * The game owns its model and keeps just two things beside it, the binding and a test phase; other
 * state is asked of the model at each call. Binding and model are both set at construction, and
 * the binding changes later only through a profile renewal.
 */
#pragma once

#include "QuorHost/lobby/LobbyGame.hpp"
#include "QuorHost/player/PlayerModel.hpp"

#include <functional>
#include <memory>

namespace quorhost {

// The running game of a joined character as a PlayerModel: the model keeps the character's files in the
// binding's support folder and reads its credential from the character's keychain item.
class PlayerModelGame final : public LobbyGame {
public:
    PlayerModelGame(PlayerEnvironment environment, QuorProfileBinding binding,
        std::shared_ptr<prylservices::ServiceCredentialStorage> storage);

    // Asked of the model each time, so there is no second copy here that could fall behind.
    bool loaded() const override { return m_model->loaded(); }
    // Holds a value from construction on, since nothing in the class clears it. The reference
    // shows a renewal in place: a caller that wants to compare old and new expiry must copy the
    // binding first.
    const std::optional<QuorProfileBinding>& joinedProfile() const override { return m_binding; }
    QString message() const override { return m_model->message(); }
    void setMessage(const QString& message) override { m_model->setMessage(message); }
    QCoro::Task<> parkForProfileSwitch() override;
    QCoro::Task<> pauseForProfileRenewal() override;
    QCoro::Task<> applyProfileRenewal(
        prylservices::ServiceProfileJoin join, prylservices::ServiceProfile server) override;
    QCoro::Task<> setSceneActive(bool active) override;
    QCoro::Task<> refreshLibrary() override;
    QCoro::Task<> playLibraryGame(prylruntime::LoadedGame game) override;
    QCoro::Task<std::shared_ptr<LobbyFerryDeparture>> prepareFerryQA(
        prylferry::FerryRegion destination) override;
    QCoro::Task<> discardHeldFerrySource() override;
    bool hasHeldFerrySource() const override;
    QCoro::Task<> retireAfterServerReset(std::string profileID, bool takenAway) override;
    void configureFerryAccount(std::shared_ptr<QuorFerryAccountAccess> access) override
    {
        m_model->configureFerryAccount(std::move(access));
    }
    void setRegionFerryClerk(std::function<bool()> clerk) override
    {
        m_model->setRegionFerryClerk(std::move(clerk));
    }
    // The first and third callbacks have the same type, so exchanging them would compile without a
    // warning; keep the order when forwarding.
    void setFerryRoutes(std::function<void(std::string wire)> regionFerry,
        std::function<void(prylferry::FerryRegion)> durableFerry,
        std::function<void(std::string text)> refused) override
    {
        m_model->setFerryRoutes(std::move(regionFerry), std::move(durableFerry), std::move(refused));
    }
    QCoro::Task<> reconcilePlayback() override;
    QCoro::Task<> closeFerryTicket() override;
    // Kept here alone and not passed to the model. Any text is accepted, and it reads "idle" until
    // the first call.
    void setFerryQAPhase(std::string phase) override { m_ferryQAPhase = std::move(phase); }
    const std::string& ferryQAPhase() const { return m_ferryQAPhase; }
    void setBattleChallengeHandler(std::function<void(std::string player)> handler) override;
    void setAccountCharacterSource(AccountCharacterSource source) override;
    void setWorldSessionRefusedHandler(std::function<void()> handler) override;
    QCoro::Task<bool> prepareBattle() override;
    QCoro::Task<> finishBattle() override;
    QCoro::Task<QUrl> battleROMURL(std::string sha) override;
    // A borrowed pointer that is valid only as long as this game exists.
    PlayerModel* playerModel() override { return m_model.get(); }

private:
    std::string m_ferryQAPhase = "idle";
    // Optional because joinedProfile() returns it by reference in that form; the constructor fills
    // it.
    std::optional<QuorProfileBinding> m_binding;
    std::unique_ptr<PlayerModel> m_model;
};

// Makes each joined character's game a PlayerModel over the app's player environment.
LobbyGameFactory playerModelGames(std::function<PlayerEnvironment()> environment);

} // namespace quorhost
