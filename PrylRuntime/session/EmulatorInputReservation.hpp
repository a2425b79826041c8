#pragma once

#include "PrylRuntime/session/InputReservationError.hpp"

#include "PrylCore/MemorySnapshot.hpp"

#include <cstdint>
#include <mutex>
#include <string>

namespace prylruntime {

// One caller's exclusive, scripted control of the running game. Shared by reference: the emulator thread
// accepts only the very object it handed out. Any thread may call any member.
class EmulatorInputReservation {
public:
    EmulatorInputReservation(std::uint64_t generation, std::string romID);
    EmulatorInputReservation(const EmulatorInputReservation&) = delete;
    EmulatorInputReservation& operator=(const EmulatorInputReservation&) = delete;

    std::uint64_t generation() const { return m_generation; }
    const std::string& romID() const { return m_romID; }

    // Final; returns only after an operation running under the reservation has finished.
    void cancel();
    bool isActive() const;
    // Runs `body` holding the operation lock; throws cancelled without running it once cancelled.
    template <typename Body> auto whileActive(Body body) -> decltype(body())
    {
        std::lock_guard operation(m_operationLock);
        if (!isActive())
            throw InputReservationError(InputReservationError::Case::cancelled);
        return body();
    }

private:
    std::uint64_t m_generation;
    std::string m_romID;
    mutable std::mutex m_stateLock;
    std::mutex m_operationLock;
    bool m_valid = true;
};

// The reserved game's memory after an operation: EWRAM, IWRAM, the ROM and an empty palette.
struct ReservedEmulatorSnapshot {
    std::uint64_t generation = 0;
    std::string romID;
    std::uint64_t frameSequence = 0;
    std::uint32_t emulatorFrame = 0;
    prylcore::MemorySnapshot memory;
};

} // namespace prylruntime
