/*
 * Checks the origin, player id and token before it derives the presence URL, so a refused value
 * ends in an exception and never in a partly filled configuration.
 */
#include "PrylNetwork/ProfileWire.hpp"
#include "PrylServices/PresenceSession.hpp"
#include "PrylServices/ServiceAccountError.hpp"
#include "PrylServices/ServiceProfile.hpp"

namespace prylservices {

PresenceConfiguration PresenceConfiguration::make(QUrl httpsOrigin, prylnetwork::SpeechTLSPolicy tls,
    std::string playerID, std::string token, std::uint64_t credentialRevision, std::string pathPrefix)
{
    auto path = httpsOrigin.path();
    if (!httpsOrigin.isValid() || httpsOrigin.scheme() != QStringLiteral("https")
        || httpsOrigin.host().isEmpty() || !httpsOrigin.userInfo().isEmpty() || httpsOrigin.hasQuery()
        || httpsOrigin.hasFragment() || (!path.isEmpty() && path != QStringLiteral("/"))
        || !prylnetwork::ProfileWire::identifier(playerID))
        throw PresenceConfigurationError();
    // The token error is replaced, so a caller handles one error type for a bad origin, player id
    // or token.
    try {
        ServiceProvisioning::validateToken(token);
    } catch (const ServiceAccountError&) {
        throw PresenceConfigurationError();
    }
    // Works on a copy because the unchanged origin is kept in the result too. setPath replaces the
    // whole path, so an origin path of "/" adds no second slash: prefix "/a" gives
    // "/a/v2/presence".
    QUrl url = httpsOrigin;
    url.setScheme(QStringLiteral("wss"));
    url.setPath(QString::fromStdString(pathPrefix) + QStringLiteral("/v2/presence"));
    return PresenceConfiguration { std::move(httpsOrigin), std::move(tls), std::move(playerID),
        std::move(token), credentialRevision, std::move(pathPrefix), std::move(url) };
}

} // namespace prylservices
