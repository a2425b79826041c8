/*
 * Connects the generic request client to the trade ledger by forwarding encoding and decoding to
 * the ledger's codec and by creating the client as a shared object.
 */
#include "PrylServices/ServiceLedgerTradeClient.hpp"

#include "PrylTrade/ledger/ServiceLedgerTradeJson.hpp"

namespace prylservices::trade {

// The header repeats the codec's byte limit as its own constant; this stops the build if the two
// ever differ.
static_assert(LedgerTradeWire::maximumBytes
    == static_cast<std::size_t>(pryltrade::ServiceLedgerTradeCodec::maximumBytes));

std::vector<std::uint8_t> LedgerTradeWire::encode(const Request& action, const std::string& player)
{
    return pryltrade::ServiceLedgerTradeCodec::encode(action, player);
}

LedgerTradeWire::Reply LedgerTradeWire::decode(std::span<const std::uint8_t> body, const Request& action,
    const std::string& player, std::uint64_t revision)
{
    // The action, player and revision go along with the body so that the codec can judge the reply
    // against its request.
    return pryltrade::ServiceLedgerTradeCodec::decode(body, action, player, revision);
}

std::shared_ptr<ServiceLedgerTradeClient> ServiceLedgerTradeClient::create(
    std::shared_ptr<ServiceAccount> account, std::shared_ptr<prylnetwork::SpeechHTTPClient> http,
    std::shared_ptr<prylnetwork::SpeechScheduler> clock)
{
    return std::shared_ptr<ServiceLedgerTradeClient>(
        new ServiceLedgerTradeClient(std::move(account), std::move(http), std::move(clock)));
}

} // namespace prylservices::trade
