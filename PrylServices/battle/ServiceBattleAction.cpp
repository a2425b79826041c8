/*
 * Builds one battle step and writes it as canonical JSON bytes. The nonce is drawn at
 * construction, so encoding the same step again repeats it.
 */
#include "PrylServices/battle/ServiceBattleAction.hpp"

#include "Platform/CanonicalJson.hpp"
#include "Platform/DurableFile.hpp"
#include "PrylServices/WireJson.hpp"

namespace prylservices {

// A copy keeps the nonce, so a new step needs a new construction.
ServiceBattleAction::ServiceBattleAction(std::string action, std::string profile)
    : action(std::move(action))
    , profile(std::move(profile))
    , nonce(platform::freshIdentifier())
{
}

std::vector<std::uint8_t> ServiceBattleAction::encoded() const
{
    nlohmann::json body { { "v", v }, { "action", action }, { "profile", profile }, { "nonce", nonce } };
    // An unset field must leave no key behind, so the optional ones go through put and stay out of
    // the initialiser above.
    wirejson::put(body, "peer", peer);
    wirejson::put(body, "operation", operation);
    wirejson::put(body, "match", match);
    wirejson::put(body, "from", from);
    wirejson::put(body, "keys", keys);
    wirejson::put(body, "want", want);
    wirejson::put(body, "of", of);
    wirejson::put(body, "frame", frame);
    wirejson::put(body, "hash", hash);
    wirejson::put(body, "result", result);
    const std::string text = platform::canonicalJson(body);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

} // namespace prylservices
