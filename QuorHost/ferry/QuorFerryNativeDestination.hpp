#pragma once

#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylFerry/FerryRegion.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylSaveCoordinator/hub/SocialNativeDestination.hpp"

#include <QCoro/QCoroTask>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

// A destination game booted in an emulator session of its own and driven with guarded key scripts until
// the game itself has written a save, which it holds, with the battery image the session caught, until its
// owner seals it. No player keys reach its session. Main thread only; the session runs on its own thread.
class QuorFerryNativeDestination final : public prylsavecoordinator::SocialNativeDestination {
public:
    using Bytes = std::vector<std::uint8_t>;

    // A destination that delivers the social exchange `exchange` into a save of `romSHA1`. Throws
    // FerryError.scopeChanged for a ROM without a save profile or an exchange identifier that is not 32
    // lowercase hexadecimal characters.
    QuorFerryNativeDestination(
        std::string socialProfileID, std::string romSHA1, std::string exchange, std::function<bool()> valid);
    ~QuorFerryNativeDestination() override;

    QuorFerryNativeDestination(const QuorFerryNativeDestination&) = delete;
    QuorFerryNativeDestination& operator=(const QuorFerryNativeDestination&) = delete;

    // Continues `candidate` on `rom` until the game saved once more; the completed save, also kept pending.
    QCoro::Task<prylruntime::CompletedGameSave> successor(Bytes rom, Bytes candidate) override;
    // Checks the delivery request against the exchange and the pending save, awaits `persist`, then
    // acknowledges the battery save, forgets the pending save and pauses.
    QCoro::Task<> sealSocialDelivery(Bytes durableRequest, std::function<QCoro::Task<>(Bytes)> persist);
    QCoro::Task<> seal(Bytes request, std::function<QCoro::Task<>(Bytes)> persist) override
    {
        return sealSocialDelivery(std::move(request), std::move(persist));
    }
    // Refused with EmulatorError.pendingSave while a save waits for its seal; otherwise ends the destination
    // and unloads its cartridge.
    QCoro::Task<> close() override;
    // Ends the destination's right to proceed: a running boot stops at its next check.
    void invalidate() override;
    QCoro::Task<> pauseSession() override;

    prylferry::FerryRegion region() const { return m_region; }
    const std::string& romSHA1() const { return m_romSHA1; }
    bool active() const { return m_active; }
    bool hasPendingSave() const { return m_pending.has_value(); }
    // The step a running boot has reached ("step", "region", "frame").
    const std::map<std::string, std::string>& diagnostic() const { return m_diagnostic; }
    prylruntime::EmulatorSession& session() { return *m_session; }

private:
    struct Boot;

    QCoro::Task<prylruntime::CompletedGameSave> save(
        Bytes rom, std::optional<Bytes> candidate, std::optional<prylruntime::ValidatedSaveImage> target);
    QCoro::Task<prylruntime::CompletedGameSave> boot(std::shared_ptr<Boot> run);
    QCoro::Task<prylruntime::CompletedGameSave> drive(std::shared_ptr<Boot> run);
    QCoro::Task<> cleanUpFailedBoot(std::shared_ptr<Boot> run);
    // Throws FerryError.scopeChanged once the owner, the epoch, or the deadline no longer allows going on.
    void guard(const Boot& run) const;
    // Keeps the game's save when it is the next save of the candidate and exactly the battery image caught.
    QCoro::Task<prylruntime::CompletedGameSave> complete(
        std::shared_ptr<Boot> run, prylruntime::CompletedBatterySave battery);

    std::shared_ptr<prylruntime::EmulatorSession> m_session;
    std::string m_profileID;
    prylferry::FerryRegion m_region;
    std::string m_romSHA1;
    std::optional<prylruntime::ValidatedSaveImage> m_socialTarget;
    std::optional<std::string> m_socialExchange;
    std::function<bool()> m_valid;
    std::uint64_t m_epoch = 0;
    bool m_active = false;
    std::map<std::string, std::string> m_diagnostic;
    std::optional<prylruntime::CompletedGameSave> m_pending;
    std::optional<prylruntime::CompletedBatterySave> m_pendingBattery;
    prylruntime::Reservation m_reservation;
};

} // namespace quorhost
