#pragma once

#include "PrylSaveCoordinator/ServiceOrdinarySaveForms.hpp"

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
    // The account's newest ordinary upload, settled.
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

// Whether `battery`, a save the service does not hold, is the player's progress on the service's save
// `known.head`, to be sent as this device's next upload on it rather than set aside: the head is still the
// save the game last played online from on this device (no other device saved since), and `battery` is a
// save of the head's trainer.
bool progressOnHead(
    const KnownServiceSaves& known, std::string_view romSHA1, std::span<const std::uint8_t> battery);

} // namespace prylsavecoordinator
