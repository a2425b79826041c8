#pragma once

#include "PrylRuntime/saves/BatterySaveTracker.hpp"
#include "PrylRuntime/saves/FireRedSaveTracker.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylRuntime/session/NativeFrameObservation.hpp"
#include "PrylRuntime/session/SessionMailbox.hpp"
#include "PrylRuntime/session/SessionOperation.hpp"

#include "PrylCore/FramePacer.hpp"
#include "PrylCore/RecycledBuffers.hpp"

#include "VeskCore/VeskCore.h"
#include "VeskCore/VeskNuzlocke.h"
#include "VeskCore/VeskOperatorTools.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace prylruntime {

// The emulator thread's side of a session: it alone holds the native core, its buffers and every
// per-cartridge object. Created, used and destroyed on the emulator thread only; never shared.
class EmulatorOwner {
public:
    using FrameObserver = std::function<void(const prylcore::FrameSnapshot&)>;

    EmulatorOwner(std::shared_ptr<SessionMailbox> mailbox, FrameObserver frameObserver);
    ~EmulatorOwner();
    EmulatorOwner(const EmulatorOwner&) = delete;
    EmulatorOwner& operator=(const EmulatorOwner&) = delete;

    // The thread's whole life: returns when the session stops, after the teardown.
    void run();

private:
    struct CoreDeleter {
        void operator()(VeskCore* core) const { vesk_core_destroy(&core); }
    };
    // Which native frame the owner saw last.
    struct FrameStamp {
        std::uint64_t generation = 0;
        std::uint64_t sequence = 0;
        std::uint32_t emulatorFrame = 0;
    };

    // Run loop and frame step.
    void teardown();
    void suspend();
    // A save recovery's frames run outside the retired regional policy's scope, under its recovery permit.
    void captureFrame(
        NativeFrameProgression progression, const RegionalSaveRecoveryPermit* saveRecovery = nullptr);
    // Every frame runs inside the installed cheat, wild and battle permits; a lapsed one is retired first.
    void runNativeFrame();
    void runNativeFrameUnderControls();
    std::optional<prylcore::ExtendedViewFrame> captureExtendedView(
        const std::optional<prylcore::NativeMemoryCapture>& previous);
    void applyRequestedExtendedView();
    // The bridge's last finished frame, in place until the next frame runs; its stamp becomes the last seen.
    const VeskFramePacket& latestFrame();
    // 0 passes; 8 marks a pending nuzlocke decision; anything else is the bridge's failure.
    void check(VeskResult result);

    // Dispatch (EmulatorOwnerOperations.cpp).
    SessionOperationResult perform(SessionOperation& operation);
    SessionOperationResult perform(sessionoperation::Load& operation);
    SessionOperationResult perform(sessionoperation::LoadFerryPreparation& operation);
    SessionOperationResult perform(sessionoperation::AdvanceFerryBootFrame& operation);
    SessionOperationResult perform(sessionoperation::Unload& operation);
    SessionOperationResult perform(sessionoperation::CartridgeIdentity& operation);
    SessionOperationResult perform(sessionoperation::Resume& operation);
    SessionOperationResult perform(sessionoperation::Pause& operation);
    SessionOperationResult perform(sessionoperation::Keys& operation);
    SessionOperationResult perform(sessionoperation::ReleaseKeys& operation);
    SessionOperationResult perform(sessionoperation::Execute& operation);
    SessionOperationResult perform(sessionoperation::CaptureSaveCandidate& operation);
    SessionOperationResult perform(sessionoperation::CaptureRTCState& operation);
    SessionOperationResult perform(sessionoperation::AcknowledgeCompletedSave& operation);
    SessionOperationResult perform(sessionoperation::AcknowledgeBatterySave& operation);
    SessionOperationResult perform(sessionoperation::ObserveGameSave& operation);
    SessionOperationResult perform(sessionoperation::CartridgeSaveBoundary& operation);
    SessionOperationResult perform(sessionoperation::ObserveNativeFrames& operation);
    SessionOperationResult perform(sessionoperation::BeginAuthoritativeRestore& operation);
    SessionOperationResult perform(sessionoperation::FinishAuthoritativeRestore& operation);
    SessionOperationResult perform(sessionoperation::AbortAuthoritativeRestore& operation);
    SessionOperationResult perform(sessionoperation::ReserveInput& operation);
    SessionOperationResult perform(sessionoperation::CaptureReservedMemory& operation);
    SessionOperationResult perform(sessionoperation::AdvanceReservedInput& operation);
    SessionOperationResult perform(sessionoperation::ReleaseInputReservation& operation);
    SessionOperationResult perform(sessionoperation::RAMTransaction& operation);
    // Nuzlocke runs (EmulatorOwnerNuzlocke.cpp).
    SessionOperationResult perform(sessionoperation::PrepareNuzlocke& operation);
    SessionOperationResult perform(sessionoperation::PendingNuzlockeEvent& operation);
    SessionOperationResult perform(sessionoperation::AcknowledgeNuzlockeEvent& operation);
    SessionOperationResult perform(sessionoperation::CaptureNuzlockeCheckpoint& operation);
    SessionOperationResult perform(sessionoperation::RetireNuzlockeRecoveredOwner& operation);
    SessionOperationResult perform(sessionoperation::RecoverNuzlockeCheckpoint& operation);
    SessionOperationResult perform(sessionoperation::ProjectNuzlockeHeldSave& operation);
    SessionOperationResult perform(sessionoperation::ApplyNuzlockeRecoveryBaseline& operation);
    void requireCheckpointOfThisRun(const prylcore::NuzlockeNativeCheckpoint& checkpoint) const;
    SessionOperationResult perform(sessionoperation::CaptureNuzlockeStorage& operation);
    SessionOperationResult perform(sessionoperation::ApplyNuzlockeQuarantine& operation);
    SessionOperationResult perform(sessionoperation::SetPendingNuzlockeCatches& operation);
    // Trainer identity (EmulatorOwnerTrainerIdentity.cpp).
    SessionOperationResult perform(sessionoperation::ArmTrainerIdentity& operation);
    SessionOperationResult perform(sessionoperation::TrainerIdentityStatus& operation);
    SessionOperationResult perform(sessionoperation::CancelTrainerIdentity& operation);
    // Cheat programs (EmulatorOwnerCheats.cpp).
    SessionOperationResult perform(sessionoperation::ReplaceCheats& operation);
    SessionOperationResult perform(sessionoperation::ClearCheats& operation);
    // Clears the installed program natively and drops its permit.
    void clearInstalledCheats();
    // Migration obedience (EmulatorOwnerMigration.cpp).
    SessionOperationResult perform(sessionoperation::ApplyMigrationObedience& operation);
    SessionOperationResult perform(sessionoperation::RetireMigrationObedience& operation);
    SessionOperationResult perform(sessionoperation::MigrationObedienceStatus& operation);
    // Leased battle controls and the next wild encounter (EmulatorOwnerOperatorControls.cpp).
    SessionOperationResult perform(sessionoperation::ArmBattleAdmin& operation);
    SessionOperationResult perform(sessionoperation::CancelBattleAdmin& operation);
    SessionOperationResult perform(sessionoperation::BattleAdminStatus& operation);
    SessionOperationResult perform(sessionoperation::RenewBattleXP5& operation);
    SessionOperationResult perform(sessionoperation::ArmWild& operation);
    SessionOperationResult perform(sessionoperation::CancelWild& operation);
    SessionOperationResult perform(sessionoperation::WildStatus& operation);
    VeskBattleAdminStatus nativeBattleAdminStatus(BattleAdminKind kind);
    VeskWildStatus nativeWildStatus();
    BattleAdminStatus battleAdminStatusOf(BattleAdminKind kind);
    NextWildEncounterStatus wildStatusOf();
    // Removes the control natively and revokes its permit.
    void retireBattleAdmin(BattleAdminKind kind);
    void retireWildEncounter();
    // The frame inside the wild permit's scope, then each battle permit's from `depth` on.
    void runNativeFrameWithWildPermit();
    void runNativeFrameWithBattlePermits(std::size_t depth);
    // Regional battle policy (EmulatorOwnerRegional.cpp).
    SessionOperationResult perform(sessionoperation::ApplyRegionalPolicy& operation);
    SessionOperationResult perform(sessionoperation::RetireRegionalPolicy& operation);
    SessionOperationResult perform(sessionoperation::AdvanceRegionalSaveRecovery& operation);
    SessionOperationResult perform(sessionoperation::RegionalPolicyStatus& operation);
    // Liquid Crystal's geography, the Kanto restriction of a regional policy
    // (EmulatorOwnerLiquidCrystal.cpp).
    SessionOperationResult perform(sessionoperation::ArmLiquidCrystalContinue& operation);
    SessionOperationResult perform(sessionoperation::LiquidCrystalStatus& operation);
    void applyLiquidCrystalGeography(const RegionalBattlePolicy& policy, std::uint64_t nativeGeneration);
    void retireLiquidCrystalGeography(const RegionalBattlePolicy& policy, std::uint64_t nativeGeneration);
    void runNativeFrameInRegionalScope(
        NativeFrameProgression progression, const RegionalSaveRecoveryPermit* saveRecovery);
    // Revokes and drops the cheat, regional, wild and battle permits with the cartridge they were issued for.
    void dropLeasedControls();
    // Game switches (EmulatorOwnerGameSwitches.cpp).
    SessionOperationResult perform(sessionoperation::SetSharedDex& operation);
    SessionOperationResult perform(sessionoperation::SetRadicalRedAdmin& operation);
    // Writes the held shared Pokédex record into the loaded cartridge's dex policy.
    void installSharedDex();
    void attachNuzlockeRules();
    VeskNuzlockeStatus nuzlockeStatus();
    // The generation that a drain would find nothing held in, for SessionMailbox::setQuietNuzlockeGeneration.
    std::optional<std::uint64_t> quietNuzlockeGeneration() const;
    // The waiting native event, or none (the peek's 5) when `noEventIsAnswer`; else 5 is a failure.
    std::optional<prylcore::NuzlockeNativeEvent> waitingNuzlockeEvent(bool noEventIsAnswer);

    // Guards shared by the operations, each throwing its error.
    void requireLoaded() const;
    void requireGeneration(std::uint64_t expected) const;
    void requireROM(const std::string& expected) const;
    void requireNoReservation() const;
    void requireRunning() const;
    void requireNotFerry() const;
    void requireQuietSave() const;
    void requireNoPendingSave() const;
    void requireCurrent(const Reservation& reservation) const;
    // Memory was changed behind the game's back.
    void memoryChanged();

    // Cartridge lifecycle (EmulatorOwnerCartridge.cpp).
    void prepareToUnload();
    void loadPreparedCartridge(prylcore::CartridgeImage rom, const std::optional<Bytes>& save,
        std::optional<CartridgeRTCState> rtc, std::optional<Bytes> randomizerSeed, bool ferryPreparation);
    void installCartridgePolicies();
    void destroyCartridge();
    void retireInputReservation();
    std::optional<CartridgeRTCState> captureRTC();
    void retireAuthoritativeRestore();

    // Memory and saves (EmulatorOwnerSaves.cpp).
    Bytes readMemory(std::uint32_t address, std::size_t byteCount);
    // The working and internal RAM as they stand, in recycled buffers.
    prylcore::MemorySnapshot readRAM();
    // `count` bytes copied into a recycled buffer.
    Bytes recycledCopy(const std::uint8_t* bytes, std::size_t count);
    ReservedEmulatorSnapshot captureReservedMemory();
    RawSaveCandidate captureSave(std::uint64_t expectedGeneration);
    struct SaveMemory {
        VeskResult result;
        Bytes bytes; // cut to the save's length
    };
    SaveMemory copySaveMemory();
    std::optional<DirectSaveEvidence> directSaveEvidence();
    void observeSaveCompletion();
    void observeGameSave();
    void observeBatterySave();
    void pauseFinishingStartedSave(bool settlingBackgroundSave);

    std::shared_ptr<SessionMailbox> m_mailbox;
    FrameObserver m_frameObserver;
    std::unique_ptr<VeskCore, CoreDeleter> m_core;
    FrameStamp m_frame;
    std::vector<std::int16_t> m_audio;
    std::shared_ptr<const Bytes> m_rom;
    // Every frame's copies of memory and picture are taken from here and come back once let go.
    std::shared_ptr<prylcore::RecycledBuffers> m_buffers = prylcore::RecycledBuffers::create();
    Bytes m_saveScratch;
    std::string m_romSHA1;
    std::optional<Bytes> m_randomizerSeed;
    bool m_ferryPreparationOnly = false;
    bool m_nuzlockeReady = false;
    bool m_nuzlockeWaiting = false;
    bool m_nuzlockeResumeAfterACK = false;
    std::uint64_t m_generation = 0;
    std::optional<std::uint64_t> m_lastFrameSequence;
    NativeMemoryHistory m_memoryHistory;
    bool m_loaded = false;
    prylcore::FramePacer m_pacer;
    std::uint64_t m_epoch = 0;
    std::uint32_t m_lastRate = 0;
    std::optional<BatterySaveTracker> m_batteryTracker;
    std::shared_ptr<GameSaveObservation> m_gameSaveObservation;
    std::shared_ptr<NativeFrameObservation> m_nativeFrameObservation;
    std::optional<FireRedSaveTracker> m_gameSaveTracker;
    Reservation m_inputReservation;
    bool m_resumeAfterReservation = false;
    std::shared_ptr<AuthoritativeRestoreTicket> m_authoritativeRestore;
    std::shared_ptr<CheatExecutionPermit> m_cheatPermit;
    std::optional<MigrationObediencePolicy> m_migrationPolicy;
    std::shared_ptr<RegionalBattlePolicyPermit> m_regionalPolicyPermit; // stays recorded once retired
    std::shared_ptr<NextWildEncounterPermit> m_wildPermit;
    std::uint64_t m_wildRevision = 0;
    std::array<std::shared_ptr<BattleAdminPermit>, allBattleAdminKinds.size()> m_battlePermits; // by kind
    std::uint64_t m_battleRevision = 0;
    std::optional<SharedDexRecord> m_sharedDexRecord; // survives loads; cleared by unload
    prylcore::ExtendedViewSides m_extendedViewApplied = prylcore::ExtendedViewSides::off;
    std::optional<prylcore::ExtendedViewSides> m_extendedViewFailedRequest;
};

} // namespace prylruntime
