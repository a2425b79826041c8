/*
 * Checks everything needed to open the presence WebSocket and builds its URL, all inside the
 * constructor. The arguments are moved into the members first and checked there, and a refusal
 * throws, so no unchecked object is left behind. The endpoint rules see the original https origin;
 * the wss URL is assembled only after they accept it and is itself checked last.
 */
#include "PrylPresenceNetwork/PresenceConfiguration.hpp"

#include "PrylNetwork/SpeechEndpoint.hpp"
#include "PrylPresenceNetwork/PresenceError.hpp"
#include "PrylPresenceNetwork/PresenceText.hpp"

#include <algorithm>
#include <exception>

namespace prylpresence {

namespace {

bool validToken(const std::string& token)
{
    return token.size() >= 16 && token.size() <= 4096
        && std::all_of(token.begin(), token.end(), [](char byte) {
               // The byte is compared unsigned because a plain char may be negative above 0x7F;
               // starting at 0x21 leaves out the space too.
               return static_cast<unsigned char>(byte) >= 0x21 && static_cast<unsigned char>(byte) <= 0x7E;
           });
}

bool acceptedByEndpointRules(
    const QUrl& origin, const prylnetwork::SpeechTLSPolicy& tls, const std::string& pathPrefix)
{
    try {
        // Built only to see whether it throws; the endpoint itself is discarded.
        prylnetwork::SpeechEndpoint::relay(origin, "presence", tls, pathPrefix);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QUrl presenceURL(const QUrl& origin, const std::string& pathPrefix)
{
    QUrl url;
    url.setScheme("wss");
    url.setHost(origin.host(QUrl::FullyEncoded), QUrl::StrictMode);
    // An origin without a port gives -1, which setPort() takes as no port, so the scheme's default
    // applies.
    url.setPort(origin.port());
    url.setPath(QString::fromStdString(pathPrefix + "/v2/presence"), QUrl::StrictMode);
    return url;
}

} // namespace

PresenceConfiguration::PresenceConfiguration(const QUrl& httpsOrigin, prylnetwork::SpeechTLSPolicy tls,
    std::string playerID, std::string token, std::uint64_t credentialRevision, const std::string& pathPrefix)
    : tls_(std::move(tls))
    , playerID_(std::move(playerID))
    , credentialRevision_(credentialRevision)
    , token_(std::move(token))
{
    auto refuse = [] { throw PresenceError(PresenceError::invalidConfiguration); };
    if (!httpsOrigin.isValid() || httpsOrigin.scheme() != "https")
        refuse();
    if (!httpsOrigin.userInfo().isEmpty() || httpsOrigin.hasQuery() || httpsOrigin.hasFragment())
        refuse();
    if (!httpsOrigin.path().isEmpty() && httpsOrigin.path() != "/")
        refuse();
    if (!validID(playerID_) || !validToken(token_))
        refuse();
    if (tls_.kind() == prylnetwork::SpeechTLSPolicy::Case::explicitlyAllowedCleartext)
        refuse();
    if (!acceptedByEndpointRules(httpsOrigin, tls_, pathPrefix))
        refuse();
    url_ = presenceURL(httpsOrigin, pathPrefix);
    if (!url_.isValid() || url_.host().isEmpty())
        refuse();
}

} // namespace prylpresence
