#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace prylruntime {

// The party and box storage of a nuzlocke run's game, as read at a quiet moment for the quarantine of dead
// Pokémon. No checks: the emulator thread fills it from the native snapshot.
struct NuzlockeNativeStorage {
    static constexpr std::size_t partyBytes = 600;
    static constexpr std::size_t boxesBytes = 33'600;

    std::uint64_t generation = 0; // the session's cartridge generation
    std::uint64_t nativeGeneration = 0;
    std::string rom;
    std::vector<std::uint8_t> party; // six 100-byte party records
    std::uint8_t partyCount = 0;
    std::vector<std::uint8_t> boxes; // 420 boxed records of 80 bytes

    bool operator==(const NuzlockeNativeStorage&) const = default;
};

} // namespace prylruntime
