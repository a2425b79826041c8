#pragma once

#include <QCoro/QCoroTask>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorhost {

// The saved game the running cartridge plays, as proven from the save bytes themselves.
struct ProvenSavedWorldIdentity {
    std::string romID;
    // The trainer identity's four bytes from the least significant up, as lowercase hexadecimal.
    std::string lineage;
    // SHA-256 of the whole save image.
    std::string imageDigest;
    // The save counter of the current slot.
    std::uint32_t saveGeneration = 0;

    // The identity of a battery save image for the ROM, or nothing when the bytes prove no saved game.
    // Validates on the thread pool; never throws.
    static QCoro::Task<std::optional<ProvenSavedWorldIdentity>> validate(
        std::string romID, std::optional<std::vector<std::uint8_t>> bytes);

    bool operator==(const ProvenSavedWorldIdentity&) const = default;
};

} // namespace quorhost
