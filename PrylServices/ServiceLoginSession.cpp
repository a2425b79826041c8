/*
 * Converts a login session to and from JSON and checks it against a clock. Reading does not check
 * the values, so a parsed session needs validate() before it is relied on.
 */
#include "PrylServices/ServiceLoginSession.hpp"

#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/ProfileFailures.hpp"
#include "PrylServices/ServiceProfile.hpp"

namespace prylservices {

std::int64_t unixSeconds(std::chrono::system_clock::time_point time)
{
    // Floor rounds toward the past even before 1970: half a second before the epoch gives -1, not
    // 0.
    return std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
}

void ServiceLoginSession::validate(std::chrono::system_clock::time_point now) const
{
    // The expiry second itself counts as expired: with expiresAt 1000, a time of 999.9 passes and
    // 1000.0 is rejected.
    if (!prylnetwork::ProfileWire::identifier(account) || !prylnetwork::ProfileWire::name(login)
        || unixSeconds(now) >= expiresAt)
        failCredentialRejected();
    ServiceProvisioning::validateToken(token);
}

ServiceLoginSession ServiceLoginSession::fromJson(const nlohmann::json& json)
{
    using namespace wirejson;
    return ServiceLoginSession { required(json, "account", asText), required(json, "login", asText),
        required(json, "token", asText), required(json, "expires_at", asInt64) };
}

nlohmann::json ServiceLoginSession::toJson() const
{
    return nlohmann::json { { "account", account }, { "login", login }, { "token", token },
        { "expires_at", expiresAt } };
}

} // namespace prylservices
