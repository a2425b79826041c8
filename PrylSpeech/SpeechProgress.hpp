#pragma once

#include "PrylSpeech/SpeechFailure.hpp"
#include "PrylSpeech/SpeechProgressEvent.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>

namespace prylspeech {

// The timing of one fetch, and the rules that judge it. Every time is a clock time in seconds.
struct SpeechProgress {
    struct Checking {
        double since;
        bool operator==(const Checking&) const = default;
    };
    struct Up {
        double latency;
        bool operator==(const Up&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    struct Down {
        bool operator==(const Down&) const = default;
    };
    using Connection = std::variant<Checking, Up, Unknown, Down>;

    double started = 0;
    std::optional<double> firstBytesAt;
    std::optional<double> lastBytesAt;
    std::size_t bytes = 0;
    Connection connection = Unknown {};

    void receive(const SpeechProgressEvent& event, double now);

    bool connectionLooksDead(double now) const;
    // No audio yet on a fast connection, well past what the text should take.
    bool overdueOnGoodConnection(const std::string& text, double now) const;
    // A fast connection whose audio has not begun or still flows well: the server is busy, not broken.
    bool looksBusyRatherThanBroken(double now) const;
    std::optional<SpeechFailure> timeout(double now, double firstAudioDeadline) const;

    bool operator==(const SpeechProgress&) const = default;

private:
    // Latency of an `up` connection below 0.5 s.
    bool onGoodConnection() const;
};

} // namespace prylspeech
