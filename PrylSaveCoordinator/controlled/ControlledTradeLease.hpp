#pragma once

#include "PrylCore/GuardedRAMTransaction.hpp"
#include "PrylRuntime/session/EmulatorInputReservation.hpp"
#include "PrylRuntime/session/NativeFrameObservation.hpp"
#include "PrylTrade/TradeDeliveryTypes.hpp"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace prylsavecoordinator {

// One running game held for a trade: its exclusive input, its frame captures, the latest snapshot taken
// under the hold and the memory spans that must stay unchanged. Shared between the gameplay driver and
// the hub; main thread only.
class ControlledTradeLease {
public:
    ControlledTradeLease(pryltrade::TradeDeliveryIdentity identity,
        std::shared_ptr<prylruntime::EmulatorInputReservation> reservation, std::uint32_t counter,
        std::shared_ptr<prylruntime::NativeFrameObservation> channel,
        prylruntime::ReservedEmulatorSnapshot boundary, std::vector<prylcore::RAMExpectation> anchors)
        : identity(std::move(identity))
        , reservation(std::move(reservation))
        , saveCounter(counter)
        , channel(std::move(channel))
        , boundary(std::move(boundary))
        , anchors(std::move(anchors))
    {
    }

    // The game's save counter after a proven save; the next save must carry this value plus one.
    void completed(std::uint32_t counter) { saveCounter = counter; }

    const pryltrade::TradeDeliveryIdentity identity;
    const std::shared_ptr<prylruntime::EmulatorInputReservation> reservation;
    std::uint32_t saveCounter;
    std::shared_ptr<prylruntime::NativeFrameObservation> channel;
    prylruntime::ReservedEmulatorSnapshot boundary;
    // Only addresses and lengths count: the expected bytes are read again from `boundary`.
    std::vector<prylcore::RAMExpectation> anchors;
};

} // namespace prylsavecoordinator
