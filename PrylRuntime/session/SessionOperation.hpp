/*
 * Defines the messages between a session's callers and its emulator thread: a request variant, an
 * answer variant, and the queue entry that joins a request to the callers waiting on it. A caller
 * wraps one request struct in `SessionOperation`, and it travels in a `SessionRequest` with one or
 * more completions. Each completion is handed a `SessionOutcome`, which is either an answer or a
 * captured exception. The structs are plain data and check nothing themselves, so expected
 * generations, ROM IDs, permits and reservations have to be tested where the request is carried
 * out.
 */
#pragma once

#include "PrylCore/CartridgeImage.hpp"
#include "PrylRuntime/saves/AuthoritativeRestorePermit.hpp"
#include "PrylRuntime/saves/BatterySaveImage.hpp"
#include "PrylRuntime/saves/FireRedSaveTracker.hpp"
#include "PrylRuntime/saves/GameSaveObservation.hpp"
#include "PrylRuntime/session/BattleAdminPermit.hpp"
#include "PrylRuntime/session/CheatCodeProgram.hpp"
#include "PrylRuntime/session/CheatExecutionPermit.hpp"
#include "PrylRuntime/session/EmulatorCartridgeIdentity.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/GuardedInputBatch.hpp"
#include "PrylRuntime/session/MigrationObedience.hpp"
#include "PrylRuntime/session/NativeFrameObservation.hpp"
#include "PrylRuntime/session/NextWildEncounterPermit.hpp"
#include "PrylRuntime/session/OperatorControls.hpp"
#include "PrylRuntime/session/RAMMutationPermit.hpp"
#include "PrylRuntime/session/RAMTransactionExecutor.hpp"
#include "PrylRuntime/session/RegionalSaveRecoveryPermit.hpp"
#include "PrylRuntime/session/TrainerIdentity.hpp"
#include "PrylRuntime/session/nuzlocke/NuzlockeNativeStorage.hpp"

#include "PrylCore/EmulatorCommand.hpp"
#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylCore/NuzlockeNativeRecords.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace prylruntime {

using Bytes = std::vector<std::uint8_t>;
using Reservation = std::shared_ptr<EmulatorInputReservation>;

// The character's shared Pokédex: seen and caught flags, 62 bytes each when valid.
struct SharedDexRecord {
    // The vectors do not enforce their length, so a reader has to check for 62 bytes before
    // indexing. At one bit per flag, 62 bytes have room for 496 entries.
    Bytes seen;
    Bytes caught;
};

// The requests that cross the session's mailbox to the emulator thread, one struct per case.
namespace sessionoperation {

// An absent optional is not the same as an empty one: `std::nullopt` says that no save, clock
// state or seed was supplied, while an empty `Bytes` is a supplied value of length zero.
struct Load {
    prylcore::CartridgeImage rom;
    std::optional<Bytes> save;
    std::optional<CartridgeRTCState> rtc;
    std::optional<Bytes> randomizerSeed;
};
struct Keys {
    std::uint16_t rawKeys;
};
// Has the fields of `Load` without the clock state, so a preparation cannot pass one along. Being
// a separate type, it also lets the receiver tell the two kinds of load apart without a flag.
struct LoadFerryPreparation {
    prylcore::CartridgeImage rom;
    std::optional<Bytes> save;
    std::optional<Bytes> randomizerSeed;
};
// The generation and ROM ID name the session the caller believes is loaded. A request can wait in
// the queue while another cartridge is loaded, and these two values are what lets the receiver
// notice.
struct AdvanceFerryBootFrame {
    std::uint64_t expectedGeneration;
    std::string expectedROMID;
};
struct Execute {
    prylcore::EmulatorCommand command;
};
struct CaptureSaveCandidate {
    std::uint64_t expectedGeneration;
};
struct CaptureRTCState {
    std::uint64_t expectedGeneration;
};
// Identical in layout to `AcknowledgeBatterySave`; only the type tells which kind of save the
// digest belongs to, so the two must not be merged or exchanged.
struct AcknowledgeCompletedSave {
    std::string digest;
    std::uint64_t expectedGeneration;
};
struct AcknowledgeBatterySave {
    std::string digest;
    std::uint64_t expectedGeneration;
};
// The permit and reservation are shared with whoever sent the request. `std::shared_ptr` makes the
// reference count thread-safe but not the object it points to, so access from both threads needs
// its own synchronisation.
struct RAMTransaction {
    prylcore::GuardedRAMTransaction transaction;
    std::shared_ptr<RAMMutationPermit> permit;
    Reservation reservation; // may be null
};
struct ReserveInput {
    std::uint64_t expectedGeneration;
    std::string expectedROMID;
};
struct CaptureReservedMemory {
    Reservation reservation;
};
// The batch is owned by the request, while the reservation is shared, so the sender still holds
// the same reservation after this request has been consumed.
struct AdvanceReservedInput {
    GuardedInputBatch batch;
    Reservation reservation;
};
struct ReleaseInputReservation {
    Reservation reservation;
};
struct ObserveGameSave {
    std::shared_ptr<GameSaveObservation> observation;
};
// This is the request. The `CartridgeSaveBoundary` in `SessionOperationResult` is a different type
// from the enclosing namespace; the same doubling occurs for `MigrationObedienceStatus` and
// `BattleAdminStatus`, so qualify the name when both are in reach.
struct CartridgeSaveBoundary {
    std::uint64_t expectedGeneration;
    std::string expectedROMID;
};
struct ObserveNativeFrames {
    std::shared_ptr<NativeFrameObservation> observation;
};
// Opens a restore that is closed by either a finish or an abort request, both of which carry a
// ticket. The ticket type is also one of the answer alternatives. The replacement is shared as
// const, so the receiver cannot alter it through this pointer.
struct BeginAuthoritativeRestore {
    std::shared_ptr<const AuthoritativeBatteryReplacement> replacement;
    std::shared_ptr<AuthoritativeRestorePermit> permit;
    // Absent means that no earlier digest is given, which differs from an empty string.
    std::optional<std::string> previousDigest;
};
struct FinishAuthoritativeRestore {
    std::shared_ptr<AuthoritativeRestoreTicket> ticket;
    LoadedBatterySave loaded;
};
struct AbortAuthoritativeRestore {
    std::shared_ptr<AuthoritativeRestoreTicket> ticket;
};
// Nuzlocke runs.
struct PrepareNuzlocke {
    std::uint64_t expectedGeneration;
    std::string expectedROMID;
    Bytes deadRecords;
    // The length of `deadRecords` cannot settle the format: 720 bytes could be 80 identities of 9
    // bytes or 9 box records of 80 bytes. The flag must therefore be set to match the bytes.
    bool identities; // 9-byte dead identities, else 80-byte dead box records
};
struct PendingNuzlockeEvent {
    std::uint64_t expectedGeneration;
};
struct AcknowledgeNuzlockeEvent {
    prylcore::NuzlockeNativeEvent event;
    // Has three states: allowed, refused, and no decision given. Test `has_value()` before reading
    // it, because treating the optional itself as a condition would make a refusal look like
    // permission.
    std::optional<bool> captureAllowed;
};
struct CaptureNuzlockeCheckpoint {
    prylcore::NuzlockeNativeEvent event;
};
struct RetireNuzlockeRecoveredOwner {
    std::uint64_t expectedGeneration;
    prylcore::NuzlockeNativeCheckpoint checkpoint;
    prylcore::NuzlockeNativeRecoveredSave recovered;
    std::string acceptedDigest;
};
struct RecoverNuzlockeCheckpoint {
    prylcore::NuzlockeNativeCheckpoint checkpoint;
    Bytes deadIdentityBytes;
};
// Carries the same fields as `RecoverNuzlockeCheckpoint`, so the variant alternative alone decides
// which of the two is meant.
struct ProjectNuzlockeHeldSave {
    prylcore::NuzlockeNativeCheckpoint checkpoint;
    Bytes deadIdentityBytes;
};
struct ApplyNuzlockeRecoveryBaseline {
    prylcore::NuzlockeNativeEvent event;
    prylcore::NuzlockeNativeCheckpoint checkpoint;
    prylcore::NuzlockeNativeRecoveredSave recovered;
    std::string acceptedDigest;
};
struct CaptureNuzlockeStorage {
    Reservation reservation;
};
// Holds the storage as it was before the change next to the party and boxes that are to replace
// it, which gives the receiver something to compare live memory with before writing.
struct ApplyNuzlockeQuarantine {
    NuzlockeNativeStorage before;
    Bytes partyAfter;
    std::uint8_t partyCountAfter;
    Bytes boxesAfter;
    Reservation reservation;
};
struct SetPendingNuzlockeCatches {
    Bytes catches;
    std::uint64_t expectedGeneration;
};

// Trainer identity of a new game.
struct ArmTrainerIdentity {
    CanonicalTrainerIdentity identity;
    Reservation reservation;
};
struct TrainerIdentityStatus {
    Reservation reservation;
};
struct CancelTrainerIdentity {
    Reservation reservation;
};
// Authorised cheat programs.
struct ReplaceCheats {
    CheatCodeProgram program;
    std::shared_ptr<CheatExecutionPermit> permit;
    Reservation reservation;
};
struct ClearCheats {
    Reservation reservation;
};
// Obedience of migrated Pokémon.
struct ApplyMigrationObedience {
    MigrationObediencePolicy policy;
};
struct RetireMigrationObedience {
    MigrationObediencePolicy policy;
};
struct MigrationObedienceStatus { };
// Leased battle controls and the next wild encounter.
struct ArmBattleAdmin {
    BattleAdminKind kind;
    std::shared_ptr<BattleAdminPermit> permit;
    Bytes trainerID;
    Reservation reservation;
};
struct CancelBattleAdmin {
    BattleAdminKind kind;
    Reservation reservation;
};
struct BattleAdminStatus {
    BattleAdminKind kind;
};
// Unlike `ArmBattleAdmin`, this has no kind, trainer ID or reservation; the permit is all that
// identifies what to renew.
struct RenewBattleXP5 {
    std::shared_ptr<BattleAdminPermit> permit;
};
struct ArmWild {
    NextWildEncounterRequest request;
    std::shared_ptr<NextWildEncounterPermit> permit;
    Bytes trainerID;
    Reservation reservation;
};
struct CancelWild {
    Reservation reservation;
};
struct WildStatus { };
// The regional battle policy and its save recovery.
struct ApplyRegionalPolicy {
    std::shared_ptr<RegionalBattlePolicyPermit> permit;
    Reservation reservation;
    // Absent means no frame is demanded. Zero is an ordinary value and does not stand for absence.
    std::optional<std::uint64_t> expectedFrameSequence;
};
struct RetireRegionalPolicy {
    std::shared_ptr<RegionalBattlePolicyPermit> permit;
};
struct AdvanceRegionalSaveRecovery {
    std::shared_ptr<RegionalSaveRecoveryPermit> permit;
};
struct RegionalPolicyStatus { };
// Liquid Crystal's geography: the continue policy armed before the first frame, and the status.
struct ArmLiquidCrystalContinue {
    RegionalBattlePolicy policy;
};
struct LiquidCrystalStatus { };
// Game switches: the character's shared Pokédex and Radical Red's operator switch.
struct SetSharedDex {
    SharedDexRecord record;
};
struct SetRadicalRedAdmin {
    bool on;
};

// The requests without fields carry their whole meaning in their type. They still need to be
// separate structs, since `std::holds_alternative` and `std::get` by type require each alternative
// to occur once.
struct Unload { };
struct Resume { };
struct Pause { };
struct ReleaseKeys { };
struct CartridgeIdentity { };

} // namespace sessionoperation

using SessionOperation = std::variant<sessionoperation::Load, sessionoperation::Keys,
    sessionoperation::LoadFerryPreparation, sessionoperation::AdvanceFerryBootFrame,
    sessionoperation::Execute, sessionoperation::CaptureSaveCandidate, sessionoperation::CaptureRTCState,
    sessionoperation::AcknowledgeCompletedSave, sessionoperation::AcknowledgeBatterySave,
    sessionoperation::RAMTransaction, sessionoperation::ReserveInput, sessionoperation::CaptureReservedMemory,
    sessionoperation::AdvanceReservedInput, sessionoperation::ReleaseInputReservation,
    sessionoperation::ObserveGameSave, sessionoperation::CartridgeSaveBoundary,
    sessionoperation::ObserveNativeFrames, sessionoperation::BeginAuthoritativeRestore,
    sessionoperation::FinishAuthoritativeRestore, sessionoperation::AbortAuthoritativeRestore,
    sessionoperation::PrepareNuzlocke, sessionoperation::PendingNuzlockeEvent,
    sessionoperation::AcknowledgeNuzlockeEvent, sessionoperation::CaptureNuzlockeCheckpoint,
    sessionoperation::RetireNuzlockeRecoveredOwner, sessionoperation::RecoverNuzlockeCheckpoint,
    sessionoperation::ProjectNuzlockeHeldSave, sessionoperation::ApplyNuzlockeRecoveryBaseline,
    sessionoperation::CaptureNuzlockeStorage, sessionoperation::ApplyNuzlockeQuarantine,
    sessionoperation::SetPendingNuzlockeCatches, sessionoperation::ArmTrainerIdentity,
    sessionoperation::TrainerIdentityStatus, sessionoperation::CancelTrainerIdentity,
    sessionoperation::ReplaceCheats, sessionoperation::ClearCheats, sessionoperation::ApplyMigrationObedience,
    sessionoperation::RetireMigrationObedience, sessionoperation::MigrationObedienceStatus,
    sessionoperation::SetSharedDex, sessionoperation::SetRadicalRedAdmin,
    // Operator controls and the regional policy.
    sessionoperation::ArmBattleAdmin, sessionoperation::CancelBattleAdmin,
    sessionoperation::BattleAdminStatus, sessionoperation::RenewBattleXP5, sessionoperation::ArmWild,
    sessionoperation::CancelWild, sessionoperation::WildStatus, sessionoperation::ApplyRegionalPolicy,
    sessionoperation::RetireRegionalPolicy, sessionoperation::AdvanceRegionalSaveRecovery,
    sessionoperation::RegionalPolicyStatus, sessionoperation::ArmLiquidCrystalContinue,
    sessionoperation::LiquidCrystalStatus, sessionoperation::Unload, sessionoperation::Resume,
    sessionoperation::Pause, sessionoperation::ReleaseKeys, sessionoperation::CartridgeIdentity>;

// Pause and key release: never refused for a full queue, and joined with a queued control request.
inline bool isControlOperation(const SessionOperation& operation)
{
    // Looks only at the type, never at the contents: `Keys` with `rawKeys` 0 is not a control
    // operation, and neither is `Resume`. A new alternative counts as an ordinary request until it
    // is added here.
    return std::holds_alternative<sessionoperation::Pause>(operation)
        || std::holds_alternative<sessionoperation::ReleaseKeys>(operation);
}

// The answers, one type per case; `Completed` answers the requests that return nothing.
namespace sessionresult {
// As the first alternative, this is also what a default-constructed `SessionOperationResult`
// holds, so an answer that was never assigned looks like a plain completion.
struct Completed {
    bool operator==(const Completed&) const = default;
};
struct RTCState {
    std::optional<CartridgeRTCState> rtc; // absent for a cartridge without clock
};
struct NuzlockeEvent {
    std::optional<prylcore::NuzlockeNativeEvent> event; // absent when no event waits
};
} // namespace sessionresult

using SessionOperationResult = std::variant<sessionresult::Completed, RawSaveCandidate,
    sessionresult::RTCState, RAMTransactionReceipt, Reservation, ReservedEmulatorSnapshot,
    std::shared_ptr<AuthoritativeRestoreTicket>, AuthoritativeRestoreReceipt, EmulatorCartridgeIdentity,
    CartridgeSaveBoundary, sessionresult::NuzlockeEvent, NuzlockeNativeStorage,
    prylcore::NuzlockeNativeCheckpoint, TrainerIdentityInitializationStatus, CheatInstallationReceipt,
    MigrationObedienceStatus, prylcore::NuzlockeNativeRecoveredSave,
    // Operator controls and the regional policy.
    BattleAdminStatus, NextWildEncounterStatus, RegionalBattlePolicyStatus, LiquidCrystalGeographyStatus>;

// What one caller is resumed with: the answer, or the error.
using SessionOutcome = std::variant<SessionOperationResult, std::exception_ptr>;
// A one-shot handle that resumes one waiting caller.
using SessionCompletion = std::function<void(const SessionOutcome&)>;

// One queued command; more than one completion when control requests were joined.
struct SessionRequest {
    // One operation serves every completion in the list. They take the outcome by const reference,
    // so the same outcome can be passed to each in turn; `std::function` does not count its calls,
    // so whoever drains the list must call each one once.
    SessionOperation operation;
    std::vector<SessionCompletion> completions;
};

} // namespace prylruntime
