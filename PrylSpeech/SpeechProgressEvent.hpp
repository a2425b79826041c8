#pragma once

#include <cstddef>
#include <variant>

namespace prylspeech {

// What a transport reports about a fetch while it runs.
struct SpeechProgressEvent {
    struct Connected {
        double latency; // seconds
        bool operator==(const Connected&) const = default;
    };
    struct Received {
        std::size_t totalBytes; // body bytes so far
        bool operator==(const Received&) const = default;
    };
    struct CheckingConnection {
        bool operator==(const CheckingConnection&) const = default;
    };
    struct ConnectionDown {
        bool operator==(const ConnectionDown&) const = default;
    };

    std::variant<Connected, Received, CheckingConnection, ConnectionDown> value;
    bool operator==(const SpeechProgressEvent&) const = default;
};

} // namespace prylspeech
