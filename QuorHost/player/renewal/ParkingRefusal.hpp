#pragma once

#include "PrylRuntime/session/EmulatorError.hpp"

#include <string>

namespace quorhost {

// Parking the game was refused: its words say what is unfinished and what to do, and are shown as they are.
class ParkingRefusal : public prylruntime::EmulatorError {
public:
    explicit ParkingRefusal(std::string words)
        : EmulatorError(EmulatorError::native(std::move(words)))
    {
    }
};

} // namespace quorhost
