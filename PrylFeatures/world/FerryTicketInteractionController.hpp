#pragma once

#include "PrylFeatures/world/GameFerryDockSession.hpp"

#include <variant>

namespace prylfeatures {

// What one fresh A press means to the ferry.
struct FerryTicketAAction {
    // Take the press: open the destination menu for this request.
    struct PresentDestinations {
        FerryDestinationRequest request;
        bool operator==(const PresentDestinations&) const = default;
    };
    // Not a ferry press: the game gets it.
    struct ForwardNative {
        bool operator==(const ForwardNative&) const = default;
    };

    std::variant<PresentDestinations, ForwardNative> value;

    bool operator==(const FerryTicketAAction&) const = default;
};

// The ferry tickets of one loaded cartridge: fed every frame, asked on every fresh A press.
class FerryTicketInteractionController {
public:
    // The controller of a cartridge image, its harbours met at their tickets; none for a game without
    // harbours or once `stop` is requested.
    static QCoro::Task<std::optional<FerryTicketInteractionController>> prepare(
        prylcore::CartridgeImage rom, std::stop_token stop = {});

    void reset() { m_detector.reset(); }
    std::optional<FerryDockObservation> observe(
        const std::optional<prylcore::NativeMemoryCapture>& capture, const FerryDockScope& scope)
    {
        return m_detector.observe(capture, scope);
    }
    // `memory` is the frame held still under the caller's input reservation, of cartridge `generation`,
    // `romSHA1` and frame `sequence`. A caller that cannot carry a destination journey now gets the press
    // forwarded and the sighting forgotten, so a later press waits for two fresh stable frames.
    FerryTicketAAction consumeA(const prylcore::MemorySnapshot& memory, const FerryDockScope& scope,
        std::uint64_t generation, const std::string& romSHA1, std::uint64_t sequence,
        bool destinationJourneyReady);

private:
    explicit FerryTicketInteractionController(GameFerryDockSession detector)
        : m_detector(std::move(detector))
    {
    }

    GameFerryDockSession m_detector;
};

} // namespace prylfeatures
