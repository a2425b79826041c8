/*
 * Supplies default ports: a choice of no evolution moves, and ids made from random UUIDs.
 */
#include "PrylSaveCoordinator/request/TradeRequestPorts.hpp"

#include "Platform/DurableFile.hpp"

#include <algorithm>
#include <cctype>

namespace prylsavecoordinator {

QCoro::Task<std::optional<pryltrade::ServiceTradeEvolutionSelection>> TradeRequestPorts::chooseNoMoves(
    pryltrade::PartyMon, pryltrade::PartyMon, pryltrade::ServiceSaveReceipt, bool)
{
    co_return std::nullopt;
}

std::string TradeRequestPorts::randomOperationID()
{
    auto text = platform::randomUuid();
    // Dropping the dashes turns the 36-character textual form into 32 digits.
    std::erase(text, '-');
    std::transform(text.begin(), text.end(), text.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string TradeRequestPorts::randomReservationID()
{
    return platform::randomUuid();
}

} // namespace prylsavecoordinator
