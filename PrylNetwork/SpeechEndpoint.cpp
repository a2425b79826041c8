/*
 * Builds and checks the address a speech request goes to, throwing invalidConfiguration at the
 * first rule that fails. relay() checks the base URL and prefix, adds the speech path and then
 * passes through the constructor's own checks. statusURL() works back from the finished URL to a
 * sibling path under the same prefix.
 */
#include "PrylNetwork/SpeechEndpoint.hpp"

#include "PrylNetwork/SpeechNetworkError.hpp"

#include <algorithm>

namespace prylnetwork {

namespace {

const QString speechPath = QStringLiteral("/v1/audio/speech");
constexpr std::size_t maximumPrefixBytes = 256;
constexpr std::size_t pinBytes = 32;

void require(bool condition)
{
    if (!condition)
        throw SpeechNetworkError(SpeechNetworkError::Case::invalidConfiguration);
}

bool schemeAllowed(const QString& scheme, const SpeechTLSPolicy& tls, SpeechRouteKind kind)
{
    switch (tls.kind()) {
    case SpeechTLSPolicy::Case::systemTrust:
        return scheme == QLatin1String("https");
    case SpeechTLSPolicy::Case::pinnedSPKI:
        // all_of is true for an empty set, so emptiness needs its own test. Each pin must have the
        // length of a SHA-256 digest, since one of another length could never match a fingerprint.
        return scheme == QLatin1String("https") && !tls.pins().empty()
            && std::all_of(
                tls.pins().begin(), tls.pins().end(), [](const auto& pin) { return pin.size() == pinBytes; });
    case SpeechTLSPolicy::Case::explicitlyAllowedCleartext:
        return kind == SpeechRouteKind::direct && scheme == QLatin1String("http");
    }
    return false;
}

bool isSegmentByte(char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9')
        || byte == '-' || byte == '_';
}

// "/a/b": a leading slash, then at least one segment, none empty, each of segment bytes only.
bool isPathPrefix(std::string_view prefix)
{
    if (prefix.size() > maximumPrefixBytes || prefix.size() < 2 || prefix.front() != '/')
        return false;
    // True at the start and after each slash until a segment byte arrives, so "/a//b" fails at its
    // second inner slash and "/a/" at the final return.
    bool segmentEmpty = true;
    for (char byte : prefix.substr(1)) {
        if (byte == '/') {
            if (segmentEmpty)
                return false;
            segmentEmpty = true;
        } else if (isSegmentByte(byte)) {
            segmentEmpty = false;
        } else {
            return false;
        }
    }
    return !segmentEmpty;
}

} // namespace

SpeechEndpoint::SpeechEndpoint(QUrl url, std::string credentialID, SpeechTLSPolicy tls, SpeechRouteKind kind)
    : url_(std::move(url))
    , credentialID_(std::move(credentialID))
    , tls_(std::move(tls))
    , kind_(kind)
{
    require(url_.isValid() && !url_.host().isEmpty());
    require(url_.userInfo().isEmpty() && !url_.hasFragment());
    require(!credentialID_.empty());
    // QUrl gives -1 when the URL names no port, which is accepted; an explicit port 0 is not.
    require(url_.port() == -1 || (url_.port() >= 1 && url_.port() <= 65535));
    require(schemeAllowed(url_.scheme(), tls_, kind_));
}

SpeechEndpoint SpeechEndpoint::relay(
    const QUrl& baseURL, std::string credentialID, SpeechTLSPolicy tls, std::string_view pathPrefix)
{
    const QString basePath = baseURL.path(QUrl::FullyEncoded);
    // setPath() below replaces the whole path, so a base path other than "/" would be lost without
    // notice.
    require(basePath.isEmpty() || basePath == QLatin1String("/"));
    require(!baseURL.hasQuery());
    require(pathPrefix.empty() || isPathPrefix(pathPrefix));
    QUrl url = baseURL;
    // The prefix "/eu" gives "/eu/v1/audio/speech", an empty one the speech path alone. The prefix
    // holds ASCII only by now, so reading it as Latin-1 loses nothing.
    url.setPath(
        QString::fromLatin1(pathPrefix.data(), static_cast<qsizetype>(pathPrefix.size())) + speechPath);
    return SpeechEndpoint(std::move(url), std::move(credentialID), std::move(tls), SpeechRouteKind::relay);
}

std::optional<QUrl> SpeechEndpoint::statusURL() const
{
    QString path = url_.path(QUrl::FullyEncoded);
    if (kind_ != SpeechRouteKind::relay || !path.endsWith(speechPath))
        return std::nullopt;
    // What remains is the relay's prefix, so "/eu/v1/audio/speech" leads to "/eu/voice/status".
    path.chop(speechPath.size());
    QUrl status = url_;
    status.setPath(path + QStringLiteral("/voice/status"), QUrl::StrictMode);
    // The constructor does not refuse a query, so one may be present; a null string removes it
    // altogether, "?" included.
    status.setQuery(QString());
    return status;
}

} // namespace prylnetwork
