#pragma once

#include <cstdint>
#include <vector>

namespace prylspeech {

// Whether a speech service's status reply says it is available: a JSON object whose "available" is true.
// Any other body, JSON or not, says it is not.
bool speechStatusSaysAvailable(const std::vector<std::uint8_t>& body);

} // namespace prylspeech
