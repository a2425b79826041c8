#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace prylspeech {

// The audio a remote voice sent for one request, with the content type its reply named.
struct SpeechClip {
    std::vector<std::uint8_t> data;
    std::string contentType;
    bool operator==(const SpeechClip&) const = default;
};

} // namespace prylspeech
