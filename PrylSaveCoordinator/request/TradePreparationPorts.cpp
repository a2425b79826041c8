/*
 * Supplies the default id and clock of the preparation ports: the id comes from the trade request
 * ports' generator, the time from the system clock, where 1.9 s reads as 1.
 */
#include "PrylSaveCoordinator/request/TradePreparationPorts.hpp"

#include "PrylSaveCoordinator/request/TradeRequestPorts.hpp"

#include <chrono>

namespace prylsavecoordinator {

std::string TradePreparationPorts::randomPreparationID()
{
    return TradeRequestPorts::randomOperationID();
}

std::int64_t TradePreparationPorts::secondsSince1970()
{
    auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
}

} // namespace prylsavecoordinator
