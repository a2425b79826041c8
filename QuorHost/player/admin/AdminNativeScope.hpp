#pragma once

#include "PrylFeatures/savedrivers/GameAutoSaveSession.hpp"
#include "PrylRuntime/session/CheatExecutionPermit.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/GuardedInputBatch.hpp"
#include "PrylRuntime/session/RAMMutationPermit.hpp"
#include "PrylRuntime/session/SessionOperation.hpp"
#include "PrylServices/admin/ServiceAdminReply.hpp"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quorhost {

// One private edit of the operator's own game, tied to the cartridge load and the player model's lifecycle
// it began in, and to the stop of the task it runs for, holding the capabilities the edit uses. Revoked
// once, for good; a new edit makes a new scope. Main thread; the emulator thread sees only the reservation
// and the permits, each behind its own lock.
class AdminNativeScope {
public:
    // An empty `cancellation`: the edit's task is never stopped.
    AdminNativeScope(QUuid token, std::uint64_t lifecycle, std::stop_token cancellation = {});
    AdminNativeScope(const AdminNativeScope&) = delete;
    AdminNativeScope& operator=(const AdminNativeScope&) = delete;
    ~AdminNativeScope() { revoke(); }

    // Ends every capability the scope holds; the fields keep their values.
    void revoke();

    const QUuid token;
    const std::uint64_t lifecycle;
    const std::stop_token cancellation;
    prylruntime::Reservation reservation;
    std::shared_ptr<prylruntime::CheatExecutionPermit> cheatPermit;
    std::shared_ptr<prylruntime::RAMMutationPermit> mutationPermit;
    // The edit may have reached the game's memory: ending now leaves the game in save recovery.
    bool applied = false;
    std::optional<std::string> completedSaveDigest;
};

// The game proven idle under a private edit's reservation: the autosave session that saw it, and the
// reserved game's memory at that moment.
struct AdminIdleGame {
    prylfeatures::GameAutoSaveSession autoSave;
    prylruntime::ReservedEmulatorSnapshot snapshot;
};

// The refusal of every step of a private edit once something else holds the game.
inline constexpr const char* adminBusyText
    = "This character changed or became busy. Nothing else will be applied.";

// One frame of the reserved game with no key held, refused by the session if anything ran since `snapshot`.
prylruntime::GuardedInputBatch adminIdleFrame(const prylruntime::ReservedEmulatorSnapshot& snapshot);

// The trainer ID a save lineage names, which the game must show for a leased control: the lineage's
// characters read in pairs, each a hexadecimal byte (a pair that is not one gives none); none unless a text
// of even length gives exactly 4 bytes.
std::optional<prylruntime::Bytes> adminTrainerID(std::string_view lineage);

// A fresh operation id of a private edit's request: 32 lowercase hexadecimal characters.
std::string newAdminOperation();

// The service's grant of a private edit, asked for once and then confirmed (`revalidate` true) for the same
// request. Runs on the main thread; throws what the service or the client refused.
using AdminAuthorize = std::function<QCoro::Task<prylservices::ServiceAdminNativeAuthorization>(
    prylservices::ServiceAdminNativeRequest request, bool revalidate)>;

} // namespace quorhost
