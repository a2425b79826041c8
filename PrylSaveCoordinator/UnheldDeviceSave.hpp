#pragma once

#include "PrylSaveCoordinator/ServiceOrdinarySaveForms.hpp"
#include "PrylSaveCoordinator/SetAsideSaves.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace prylsavecoordinator {

// What this device knows the service holds of a game, as a game start is about to replace the device's
// battery save with the service's save `head`.
struct KnownServiceSaves {
    pryltrade::ServiceSaveReceipt head;
    // The account's newest ordinary upload, settled: accepted by the service, or proven never applied.
    std::optional<OrdinarySaveSnapshot> journaled;
    // The digest of the service's save the game last played online from on this device.
    std::optional<std::string> admitted;
};

// Whether `battery`, the device's battery save of `romSHA1`, is a save the service's may lack, and is to be
// set aside before the service's save replaces it: a save of the game that is neither the service's head,
// nor the save the head was made on, nor one the service gave or accepted to this device. A journaled upload
// the service never applied is not: its own journal entry sends it again or sets it aside.
bool unheldByService(
    const KnownServiceSaves& known, std::string_view romSHA1, std::span<const std::uint8_t> battery);

// Why `battery`, a save the service does not hold, is to be set aside before the service's save `known.head`
// replaces it; none when it is the player's progress on the head, to be sent as this device's next upload:
// a save of the head's trainer, newer than every save of it this device knows (the head, and an upload of
// this device on the head that the service never applied), while the head is still this device's (the save
// it last played online from, its own upload the service applied, or the base of its upload never applied).
std::optional<SetAsideReason> reasonToSetAside(
    const KnownServiceSaves& known, std::string_view romSHA1, std::span<const std::uint8_t> battery);

} // namespace prylsavecoordinator
