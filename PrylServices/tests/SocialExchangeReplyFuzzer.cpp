#include "PrylServices/WireJson.hpp"
#include "PrylServices/social/QuorSocialInventory.hpp"
#include "PrylServices/social/ServiceSocialExchangeWire.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

namespace {

using namespace prylservices::social;

const std::string nonce = "0123456789abcdef0123456789abcdef";

const ServiceSocialExchangeRequest& request(std::uint8_t pick)
{
    static const std::vector<ServiceSocialExchangeRequest> all = [] {
        std::vector<ServiceSocialExchangeRequest> requests;
        for (const char* action :
            { "inventory", "propose", "work", "accept", "cancel", "recover", "deliver", "collect" })
            requests.push_back(ServiceSocialExchangeRequest::make(action, {}, nonce));
        return requests;
    }();
    return all[pick % all.size()];
}

// An inventory either fails naming its key or keeps every entry the service listed, on both sides.
void inventory(const SocialJSON& result)
{
    try {
        const QuorSocialInventory holdings = result.decode<QuorSocialInventory>();
        const nlohmann::json& json = result.json();
        for (const auto& [key, owner] :
            { std::pair { "self", &holdings.own }, std::pair { "peer", &holdings.peer } }) {
            if (owner->pokemon.size() != json[key]["pokemon"].size()
                || owner->items.size() != json[key]["items"].size())
                std::abort();
        }
    } catch (const prylservices::WireDecodeError&) {
    }
}

} // namespace

// A document either fails or reads into a value whose JSON text reads back to the same value; a reply either
// fails or carries a result that is not null, for the player and revision it was given.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::span body(data + 1, size - 1);
    try {
        const SocialJSON value = SocialJSON::parse(body);
        const std::string text = value.dump();
        if (SocialJSON::parse(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
            != value)
            std::abort();
    } catch (const nlohmann::json::exception&) {
    } catch (const std::domain_error&) {
    }
    try {
        const auto reply = ServiceSocialExchangeCodec::decode(body, request(data[0]), "player-a", 7);
        if (reply.playerID != "player-a" || reply.credentialRevision != 7
            || reply.result.kind() == SocialJSON::Kind::null)
            std::abort();
        if (request(data[0]).action() == "inventory")
            inventory(reply.result);
        if (reply.result.kind() == SocialJSON::Kind::object) {
            try {
                ServiceSocialExchangeCodec::receipt(reply.result);
            } catch (const std::exception&) {
            }
        }
    } catch (const ServiceSocialExchangeError&) {
    } catch (const nlohmann::json::exception&) {
    } catch (const std::domain_error&) {
    }
    return 0;
}
