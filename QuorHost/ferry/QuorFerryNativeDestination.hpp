#pragma once

#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylFeatures/savedrivers/NativeTrainerName.hpp"
#include "PrylFerry/FerryJournal.hpp"
#include "PrylFerry/FerryRegion.hpp"
#include "PrylFerry/FerryRequest.hpp"
#include "PrylRuntime/saves/GameSaveProfile.hpp"
#include "PrylRuntime/session/EmulatorSession.hpp"
#include "PrylRuntime/session/TrainerIdentity.hpp"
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
// owner seals it. No player keys reach its session. A game that stops responding while it boots or is
// driven ends the save with UnresponsiveGameError, with nothing kept. Main thread only; the session runs on
// its own thread.
class QuorFerryNativeDestination final : public prylsavecoordinator::SocialNativeDestination {
public:
    using Bytes = std::vector<std::uint8_t>;

    // A destination of the ferry: the traveller's game in `region`'s cartridge; a nuzlocke traveller's
    // cartridge is loaded with the run's randomizer seed.
    QuorFerryNativeDestination(
        std::string profileID, prylferry::FerryRegion region, bool nuzlocke, std::function<bool()> valid);
    // A destination that delivers the social exchange `exchange` into a save of `romSHA1`. Throws
    // FerryError.scopeChanged for a ROM without a save profile or an exchange identifier that is not 32
    // lowercase hexadecimal characters.
    QuorFerryNativeDestination(
        std::string socialProfileID, std::string romSHA1, std::string exchange, std::function<bool()> valid);
    ~QuorFerryNativeDestination() override;

    QuorFerryNativeDestination(const QuorFerryNativeDestination&) = delete;
    QuorFerryNativeDestination& operator=(const QuorFerryNativeDestination&) = delete;

    // Plays a new game of `rom` up to its first save, under the trainer name, gender and trainer ID of
    // `canonicalSource`, the traveller's save of the cartridge `sourceROM`; the completed save, also kept
    // pending. Refused with FerryError.scopeChanged on a social destination.
    QCoro::Task<prylruntime::CompletedGameSave> fresh(
        Bytes rom, Bytes canonicalSource, std::string sourceROM);
    // Continues `candidate` on `rom` until the game saved once more; the completed save, also kept pending.
    QCoro::Task<prylruntime::CompletedGameSave> successor(Bytes rom, Bytes candidate) override;
    // Checks the delivery request against the exchange and the pending save, awaits `persist`, then
    // acknowledges the battery save, forgets the pending save and pauses.
    QCoro::Task<> sealSocialDelivery(Bytes durableRequest, std::function<QCoro::Task<>(Bytes)> persist);
    QCoro::Task<> seal(Bytes request, std::function<QCoro::Task<>(Bytes)> persist) override
    {
        return sealSocialDelivery(std::move(request), std::move(persist));
    }
    // Binds the pending save to the ferry's "stage" or "arrive" `request` (its image must be exactly that
    // save), journals the request, then acknowledges the battery save, forgets the pending save and
    // pauses. Until the acknowledgement succeeds the pending save stays, and the seal may be tried again.
    QCoro::Task<> seal(prylferry::FerryRequest request, std::shared_ptr<prylferry::FerryJournal> journal);
    // Refused with EmulatorError.pendingSave while a save waits for its seal; otherwise ends the destination
    // and unloads its cartridge.
    QCoro::Task<> close() override;
    // Ends the destination's right to proceed: a running boot stops at its next check.
    void invalidate() override;
    QCoro::Task<> pauseSession() override;

    const std::string& profileID() const { return m_profileID; }
    prylferry::FerryRegion region() const { return m_region; }
    bool nuzlocke() const { return m_nuzlocke; }
    const std::string& romSHA1() const { return m_romSHA1; }
    bool active() const { return m_active; }
    bool hasPendingSave() const { return m_pending.has_value(); }
    // The step a running boot has reached ("step", "region", "frame").
    const std::map<std::string, std::string>& diagnostic() const { return m_diagnostic; }
    prylruntime::EmulatorSession& session() { return *m_session; }

private:
    struct Boot;

    // The trainer a new game is given: the identity written into the running game, and its name as the
    // introduction types it.
    struct Trainer {
        prylruntime::CanonicalTrainerIdentity identity;
        prylfeatures::NativeTrainerName name;
    };

    QCoro::Task<prylruntime::CompletedGameSave> save(Bytes rom, std::optional<Bytes> candidate,
        std::optional<prylruntime::ValidatedSaveImage> target, std::optional<Trainer> trainer);
    QCoro::Task<prylruntime::CompletedGameSave> boot(std::shared_ptr<Boot> run);
    QCoro::Task<prylruntime::CompletedGameSave> drive(std::shared_ptr<Boot> run);
    // Writes the trainer into the new game once its main callback shows the naming's end.
    QCoro::Task<> armTrainerWhenNamed(std::shared_ptr<Boot> run);
    // The next batch of the driver the boot has reached; none when the driver changed and the same
    // snapshot is to be looked at again.
    std::optional<prylruntime::GuardedInputBatch> nextBatch(Boot& run);
    // Throws TrainerIdentityError.invalidIdentity unless the writer completed and `save` holds the trainer.
    QCoro::Task<> confirmTrainer(std::shared_ptr<Boot> run, prylruntime::ValidatedSaveImage save);
    QCoro::Task<> cleanUpFailedBoot(std::shared_ptr<Boot> run);
    // Acknowledges the pending battery save to the session, then forgets the pending save and pauses.
    QCoro::Task<> acknowledgePending();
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
    bool m_nuzlocke = false;
    std::function<bool()> m_valid;
    std::uint64_t m_epoch = 0;
    bool m_active = false;
    std::map<std::string, std::string> m_diagnostic;
    std::optional<prylruntime::CompletedGameSave> m_pending;
    std::optional<prylruntime::CompletedBatterySave> m_pendingBattery;
    prylruntime::Reservation m_reservation;
};

} // namespace quorhost
