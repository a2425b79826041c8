/*
 * Decides whether an A press opens the destination menu or goes on to the game. The detector,
 * prepared for overlay tickets, keeps the sighting between frames; this class puts the journey
 * check in front of it and wraps its answer.
 */
#include "PrylFeatures/world/FerryTicketInteractionController.hpp"

namespace prylfeatures {

QCoro::Task<std::optional<FerryTicketInteractionController>> FerryTicketInteractionController::prepare(
    prylcore::CartridgeImage rom, std::stop_token stop)
{
    auto detector = co_await GameFerryDockSession::prepare(
        std::move(rom), FerryDockInteraction::overlayTicket, std::move(stop));
    if (!detector)
        co_return std::nullopt;
    co_return FerryTicketInteractionController(std::move(*detector));
}

FerryTicketAAction FerryTicketInteractionController::consumeA(const prylcore::MemorySnapshot& memory,
    const FerryDockScope& scope, std::uint64_t generation, const std::string& romSHA1, std::uint64_t sequence,
    bool destinationJourneyReady)
{
    // Checked before the detector is asked, so no request is made for a journey that cannot start.
    if (!destinationJourneyReady) {
        m_detector.reset();
        return { FerryTicketAAction::ForwardNative {} };
    }
    if (auto request = m_detector.requestDestinations(memory, scope, generation, romSHA1, sequence))
        return { FerryTicketAAction::PresentDestinations { std::move(*request) } };
    return { FerryTicketAAction::ForwardNative {} };
}

} // namespace prylfeatures
