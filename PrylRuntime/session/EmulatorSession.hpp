#pragma once

#include "PrylRuntime/saves/BatterySaveStore.hpp"
#include "PrylRuntime/session/SessionMailbox.hpp"
#include "PrylRuntime/session/SessionOperation.hpp"

#include "PrylCore/GBAKeys.hpp"

#include <QCoro/QCoroTask>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace prylruntime {

// The running game as the rest of the app sees it: one emulated console owned by its own thread
// ("Tellurim.Emulator") behind a request mailbox. Asynchronous methods send one request each and resume
// on the caller's thread with the thread's answer; the other methods only take the mailbox lock and
// never wait for the emulator thread. Any thread may call any member.
class EmulatorSession {
public:
    using FrameObserver = std::function<void(const prylcore::FrameSnapshot&)>;
    // The emulator thread's whole life: it serves the mailbox's requests until the session stops, then
    // calls `finished()` on it.
    using Console = std::function<void(std::shared_ptr<SessionMailbox>)>;

    EmulatorSession(bool diagnosticsEnabled, FrameDeliveryPolicy frameDeliveryPolicy,
        EmulationCadence cadence, PresentationProcessor presentationProcessor = {});
    // `frameObserver` is called on the emulator thread with every captured frame, right after publication.
    EmulatorSession(std::shared_ptr<SessionMailbox> mailbox, FrameObserver frameObserver);
    // A session whose thread runs `console` in place of the native core, for games modelled without one.
    static std::shared_ptr<EmulatorSession> overConsole(
        std::shared_ptr<SessionMailbox> mailbox, Console console);
    // Shuts the session down.
    ~EmulatorSession();
    EmulatorSession(const EmulatorSession&) = delete;
    EmulatorSession& operator=(const EmulatorSession&) = delete;

    // Returns once the thread has ended; every request still queued is answered with `stopped`.
    QCoro::Task<> stop();
    // Asks the thread to stop and waits for it to end, for an owner that must not leave the game running
    // behind it while others still hold the session: their requests are answered with `stopped`.
    void shutDown();
    // For an owner whose game stopped answering (its frame has run for seconds): every request waiting and
    // every later one is answered with `stopped` at once, a completed save stays readable, and the thread,
    // stuck inside the emulator, is held for the rest of the process (heldthreads) instead of being joined.
    void abandon();
    // The processor time, in seconds, that the game's code in progress (a frame, a save rebuilt from a
    // checkpoint) has taken on the emulator thread; nothing while none runs.
    std::optional<double> gameCodeRunningSeconds() const { return m_mailbox->gameCodeRunningSeconds(); }
    // The watch every owner of a session keeps on its game: once the game's code in progress has taken
    // `unresponsiveAfterSeconds` of processor time it will not come back, and the session is abandoned.
    // Whether it was abandoned so, now or before. Processor time, unlike the wall clock, stands still while
    // the process is stopped, so a stopped and resumed app is not taken for a stuck game.
    static constexpr double unresponsiveAfterSeconds = 5;
    bool abandonIfUnresponsive();

    // Cartridge lifecycle. A reset is a new load of the same ROM. The session runs the image's own buffer
    // and takes its digest as the ROM's identity.
    QCoro::Task<> load(prylcore::CartridgeImage rom, std::optional<Bytes> save = std::nullopt,
        std::optional<CartridgeRTCState> rtc = std::nullopt,
        std::optional<Bytes> randomizerSeed = std::nullopt);
    QCoro::Task<> loadFerryPreparation(
        prylcore::CartridgeImage rom, std::optional<Bytes> save, Bytes randomizerSeed);
    QCoro::Task<> advanceFerryBootFrame(std::uint64_t expectedGeneration, std::string expectedROMID);
    QCoro::Task<EmulatorCartridgeIdentity> cartridgeIdentity();
    QCoro::Task<std::optional<CartridgeRTCState>> captureRTCState(std::uint64_t expectedGeneration);
    QCoro::Task<> unload();

    // Running and player input.
    QCoro::Task<> resume();
    QCoro::Task<> pause();
    QCoro::Task<> setKeys(prylcore::GBAKeys keys);
    QCoro::Task<> execute(prylcore::EmulatorCommand command);
    QCoro::Task<> cancelScriptAndReleaseKeys();

    // Saves.
    QCoro::Task<RawSaveCandidate> captureSaveCandidate(std::uint64_t expectedGeneration);
    QCoro::Task<std::shared_ptr<GameSaveObservation>> beginGameSaveObservation(
        std::uint64_t expectedGeneration, std::string expectedROMID,
        std::shared_ptr<RAMMutationPermit> permit);
    QCoro::Task<CartridgeSaveBoundary> cartridgeSaveBoundary(
        std::uint64_t expectedGeneration, std::string expectedROMID);
    QCoro::Task<> acknowledgeBatterySave(std::string digest, std::uint64_t expectedGeneration);
    QCoro::Task<> acknowledgeCompletedSave(std::string digest, std::uint64_t expectedGeneration);
    // Takes the cartridge down, stores the service's battery through `store`, and loads the cartridge again
    // from exactly that battery. The store must outlive the call. A stop requested on `cancellation`
    // revokes the permit, so every later step fails and the restore is abandoned; a step not yet sent then
    // fails with platform::CancellationError.
    QCoro::Task<AuthoritativeRestoreReceipt> replaceAuthoritativeBattery(
        std::shared_ptr<const AuthoritativeBatteryReplacement> replacement, BatterySaveStore& store,
        std::shared_ptr<AuthoritativeRestorePermit> permit, std::optional<std::string> expectedBatteryDigest,
        std::stop_token cancellation = {});

    // Input reservations, RAM transactions and frame observation.
    QCoro::Task<Reservation> reserveInput(std::uint64_t expectedGeneration, std::string expectedROMID);
    QCoro::Task<ReservedEmulatorSnapshot> captureReservedMemory(Reservation reservation);
    QCoro::Task<ReservedEmulatorSnapshot> advanceReservedInput(
        GuardedInputBatch batch, Reservation reservation);
    QCoro::Task<> releaseInputReservation(Reservation reservation);
    QCoro::Task<RAMTransactionReceipt> applyRAMTransaction(prylcore::GuardedRAMTransaction transaction,
        std::shared_ptr<RAMMutationPermit> permit, Reservation reservation = nullptr);
    // A stop requested on `cancellation` before sending throws platform::CancellationError; one requested
    // while waiting cancels the observation and throws its `cancelled`.
    QCoro::Task<std::shared_ptr<NativeFrameObservation>> beginNativeFrameObservation(
        std::uint64_t expectedGeneration, std::string expectedROMID, std::stop_token cancellation = {});

    // Nuzlocke runs (EmulatorSessionNuzlocke.cpp). A seeded cartridge is loaded paused and runs only once
    // its dead Pokémon are restored; each rule event then stops the game until it is acknowledged.
    QCoro::Task<> prepareNuzlocke(
        std::uint64_t expectedGeneration, std::string expectedROMID, Bytes deadBoxRecords);
    QCoro::Task<> prepareNuzlockeWithIdentities(
        std::uint64_t expectedGeneration, std::string expectedROMID, Bytes deadIdentityBytes);
    QCoro::Task<std::optional<prylcore::NuzlockeNativeEvent>> pendingNuzlockeEvent(
        std::uint64_t expectedGeneration);
    QCoro::Task<> acknowledgeNuzlockeEvent(
        prylcore::NuzlockeNativeEvent event, std::optional<bool> captureAllowed);
    QCoro::Task<prylcore::NuzlockeNativeCheckpoint> captureNuzlockeCheckpoint(
        prylcore::NuzlockeNativeEvent event);
    QCoro::Task<> retireNuzlockeRecoveredOwner(std::uint64_t expectedGeneration,
        prylcore::NuzlockeNativeCheckpoint checkpoint, prylcore::NuzlockeNativeRecoveredSave recovered,
        std::string acceptedDigest);
    QCoro::Task<prylcore::NuzlockeNativeRecoveredSave> recoverNuzlockeCheckpoint(
        prylcore::NuzlockeNativeCheckpoint checkpoint, Bytes deadIdentityBytes);
    QCoro::Task<prylcore::NuzlockeNativeRecoveredSave> projectNuzlockeHeldSave(
        prylcore::NuzlockeNativeCheckpoint checkpoint, Bytes deadIdentityBytes);
    // Once the service accepted the held wild battle's projected save, it becomes the running game's save and
    // the battery save tracker starts again from it.
    QCoro::Task<> applyNuzlockeRecoveryBaseline(prylcore::NuzlockeNativeEvent event,
        prylcore::NuzlockeNativeCheckpoint checkpoint, prylcore::NuzlockeNativeRecoveredSave recovered,
        std::string acceptedDigest);
    QCoro::Task<NuzlockeNativeStorage> captureNuzlockeStorage(Reservation reservation);
    QCoro::Task<> applyNuzlockeQuarantine(NuzlockeNativeStorage before, Bytes partyAfter,
        std::uint8_t partyCountAfter, Bytes boxesAfter, Reservation reservation);
    QCoro::Task<> setPendingNuzlockeCatches(Bytes catches, std::uint64_t expectedGeneration);

    // Trainer identity of a new game (EmulatorSessionControls.cpp): armed under the holder's reservation,
    // which must be kept until the status reports `completed`; ending it cancels the writer.
    QCoro::Task<> armTrainerIdentity(CanonicalTrainerIdentity identity, Reservation reservation);
    QCoro::Task<TrainerIdentityInitializationStatus> trainerIdentityStatus(Reservation reservation);
    QCoro::Task<> cancelTrainerIdentity(Reservation reservation);

    // Authorised cheat programs, installed while the game is paused under the holder's reservation; the
    // program stays in force only while its permit does.
    QCoro::Task<CheatInstallationReceipt> replaceCheats(
        CheatCodeProgram program, std::shared_ptr<CheatExecutionPermit> permit, Reservation reservation);
    QCoro::Task<> clearCheats(Reservation reservation);

    // Obedience of the migrated Pokémon listed for the character, on a replacement cartridge.
    QCoro::Task<> applyMigrationObedience(MigrationObediencePolicy policy);
    QCoro::Task<> retireMigrationObedience(MigrationObediencePolicy policy);
    QCoro::Task<MigrationObedienceStatus> migrationObedienceStatus();

    // Leased battle controls and the next wild encounter (EmulatorSessionOperatorControls.cpp), armed while
    // the game is paused under the holder's reservation; each acts only while its permit does. The trainer
    // ID is the running game's own, 4 bytes.
    QCoro::Task<BattleAdminStatus> armBattleAdmin(BattleAdminKind kind,
        std::shared_ptr<BattleAdminPermit> permit, Bytes trainerID, Reservation reservation);
    QCoro::Task<> cancelBattleAdmin(BattleAdminKind kind, Reservation reservation);
    QCoro::Task<BattleAdminStatus> battleAdminStatus(BattleAdminKind kind);
    // Hands a running battle XP x5 control over to a new permit, which extends its lease.
    QCoro::Task<> renewBattleXP5(std::shared_ptr<BattleAdminPermit> permit);
    QCoro::Task<NextWildEncounterStatus> armNextWildEncounter(NextWildEncounterRequest request,
        std::shared_ptr<NextWildEncounterPermit> permit, Bytes trainerID, Reservation reservation);
    QCoro::Task<> cancelNextWildEncounter(Reservation reservation);
    QCoro::Task<NextWildEncounterStatus> nextWildEncounterStatus();

    // The regional battle policy (EmulatorSessionRegional.cpp). Retiring revokes the permit first and
    // leaves the game paused; only save recovery rounds advance it after that.
    QCoro::Task<> applyRegionalPolicy(std::shared_ptr<RegionalBattlePolicyPermit> permit,
        Reservation reservation, std::optional<std::uint64_t> expectedFrameSequence = std::nullopt);
    QCoro::Task<> retireRegionalPolicy(std::shared_ptr<RegionalBattlePolicyPermit> permit);
    QCoro::Task<RegionalBattlePolicyStatus> regionalPolicyStatus();
    QCoro::Task<ReservedEmulatorSnapshot> advanceRegionalSaveRecovery(
        std::shared_ptr<RegionalSaveRecoveryPermit> permit);
    // Liquid Crystal's continue policy is armed between the load of a save and the first frame, with the
    // pacer paused and no reservation held.
    QCoro::Task<> armLiquidCrystalContinue(RegionalBattlePolicy policy);
    QCoro::Task<LiquidCrystalGeographyStatus> liquidCrystalGeographyStatus();
    // Game switches (EmulatorSessionGameSwitches.cpp). The shared Pokédex record (62 bytes of seen and 62 of
    // caught flags) is kept across loads and written into every hack cartridge that has the dex policy;
    // the operator switch reaches Radical Red only, and on other games completes without effect.
    QCoro::Task<> setSharedDex(Bytes seen, Bytes caught);
    QCoro::Task<> setRadicalRedAdmin(bool on);

    // Lock-only reads and writes of the mailbox.
    std::optional<CompletedGameSave> pendingCompletedSave() const
    {
        return m_mailbox->pendingCompletedSave();
    }
    std::optional<CompletedBatterySave> pendingBatterySave() const { return m_mailbox->pendingBatterySave(); }
    std::optional<DirectSaveEvidence> directSaveState() const { return m_mailbox->directSaveState(); }
    std::optional<EmulatorError> failure() const { return m_mailbox->failure(); }
    std::uint64_t audioDroppedFrames() const { return m_mailbox->audioDroppedFrames(); }
    // Takes effect for the frame after the next one.
    void setExtendedView(prylcore::ExtendedViewSides sides) { m_mailbox->setExtendedView(sides); }
    prylcore::ExtendedViewSides extendedView() const { return m_mailbox->extendedViewRequest(); }
    void setExtendedViewBandPainter(std::shared_ptr<prylcore::ExtendedViewBandPainter> painter)
    {
        m_mailbox->setExtendedViewBandPainter(std::move(painter));
    }
    // The audio pump's source.
    std::vector<AudioChunk> takeAudio() { return m_mailbox->takeAudio(); }
    // The oldest waiting frame with its overlay: the display calls it once per refresh.
    std::optional<prylcore::PresentationPacket> takePresentationPacket()
    {
        return m_mailbox->takePacket(false, true);
    }
    std::optional<prylcore::PresentationPacket> takePresentationFrame()
    {
        return m_mailbox->takePacket(false, false);
    }
    // The newest frame; an older waiting one is dropped.
    std::optional<prylcore::PresentationPacket> takeLatestFrame()
    {
        return m_mailbox->takePacket(true, false);
    }
    void clearPresentationOverlays() { m_mailbox->invalidatePresentationOverlays(); }
    PresentationProcessingSnapshot presentationProcessingSnapshot() const
    {
        return m_mailbox->presentationProcessingSnapshot();
    }
    // Frame timing as measured so far; all zero for a session created without diagnostics.
    SessionTimingSnapshot timingSnapshot() const { return m_mailbox->timingSnapshot(); }
    void resetTimingDiagnostics() { m_mailbox->resetTimingDiagnostics(); }

private:
    struct ConsoleTag { };
    EmulatorSession(ConsoleTag, std::shared_ptr<SessionMailbox> mailbox, Console console);

    // A coroutine that may resume after the session is gone sends through its own reference to the
    // mailbox, never through `this`: a stopped mailbox answers `stopped`. A caller that asked to stop
    // gets platform::CancellationError and sends nothing.
    static QCoro::Task<SessionOperationResult> send(std::shared_ptr<SessionMailbox> mailbox,
        SessionOperation operation, std::stop_token cancellation = {});
    QCoro::Task<SessionOperationResult> request(
        SessionOperation operation, std::stop_token cancellation = {});
    // Defined in EmulatorSessionRequest.hpp, for the session's own sources: its body would make every
    // includer instantiate the operation variant's constructors.
    template <typename Result>
    QCoro::Task<Result> requestResult(SessionOperation operation, std::stop_token cancellation = {});

    std::shared_ptr<SessionMailbox> m_mailbox;
    std::mutex m_shutDownLock;
    std::thread m_thread;
    std::atomic<bool> m_unresponsive = false;
};

} // namespace prylruntime
