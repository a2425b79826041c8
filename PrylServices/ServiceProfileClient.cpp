/*
 * Turns one account or profile action into a single POST and the answer into a typed result.
 * start() makes its refusals first, derives the URL from the server's speech URL, and hands the
 * encoded body to the shared request object with two callbacks, one that decodes a reply and one
 * that maps a refusal. The session, the active state and the request in flight are kept by that
 * object, so the other methods just forward to it.
 */
#include "PrylServices/ServiceProfileClient.hpp"
#include "Platform/LowercaseHex.hpp"

#include "PrylServices/ProfileWire.hpp"
#include "PrylServices/ServiceRefusal.hpp"
#include "PrylServices/UnicodeText.hpp"

#include <algorithm>

namespace prylservices {

using prylnetwork::SpeechCancellation;
using Case = ServiceProfileError::Case;

namespace {

constexpr std::string_view speechPath = "/v1/audio/speech";

ServiceProfileError failure(Case errorCase)
{
    return ServiceProfileError(errorCase);
}

// Text for which no character count can be given fails, whatever the bounds.
bool isCharacterCountWithin(const std::string& text, std::size_t low, std::size_t high)
{
    auto count = unicodetext::characterCount(text);
    return count && *count >= low && *count <= high;
}

// The error body of a refusal: "error", and "moved" with the character's new home.
ServiceProfileError refusal(int status, const std::vector<std::uint8_t>& body)
{
    std::string code;
    std::optional<ServiceProfileMove> move;
    try {
        using namespace wirejson;
        auto document = parse(body);
        code = required(document, "error", asText);
        move = optional(document, "moved", [](const nlohmann::json& value, std::string_view) {
            return ServiceProfileMove { required(value, "profile", asText),
                required(value, "username", asText), required(value, "region", asText) };
        });
    } catch (const WireDecodeError&) {
        // A body that breaks the format ends here, so a readable code is dropped too when the
        // "moved" beside it is malformed.
        return ServiceProfileError::httpStatus(status);
    }
    // The new home counts only when all its parts pass. With a region of 33 characters, say, the
    // move is dropped, but "profile_moved" is itself made of "a" to "z" and "_", so the next check
    // still reports it as a plain server code.
    if (code == "profile_moved" && move && platform::isLowercaseHex(move->profile, 32)
        && isCharacterCountWithin(move->username, 1, 24) && isCharacterCountWithin(move->region, 1, 32))
        return ServiceProfileError::moved(*move);
    if (isServiceRefusalCode(code))
        return ServiceProfileError::server(code);
    return ServiceProfileError::httpStatus(status);
}

// Swaps the speech path at the end for the endpoint's and keeps what precedes it: 16 characters
// are cut from "/base/v1/audio/speech", and the endpoint path is appended to "/base".
std::optional<QUrl> requestURL(const QUrl& speechURL, const std::string& endpointPath)
{
    auto path = speechURL.path(QUrl::FullyEncoded);
    if (!path.endsWith(QString::fromUtf8(speechPath.data(), speechPath.size())))
        return std::nullopt;
    path.chop(static_cast<qsizetype>(speechPath.size()));
    path += QString::fromStdString(endpointPath);
    QUrl url = speechURL;
    url.setPath(path, QUrl::StrictMode);
    // Strict mode leaves the URL invalid when the joined path is malformed, hence the check after
    // setPath().
    if (!url.isValid() || url.scheme() != QStringLiteral("https"))
        return std::nullopt;
    return url;
}

} // namespace

std::shared_ptr<ServiceProfileClient> ServiceProfileClient::create(ServiceProfile server,
    std::shared_ptr<prylnetwork::SpeechHTTPClient> http, std::shared_ptr<prylnetwork::SpeechScheduler> clock,
    WallClock wallClock)
{
    server.validate();
    return std::shared_ptr<ServiceProfileClient>(new ServiceProfileClient(
        std::move(server), Requests::create(std::move(http), std::move(clock), std::move(wallClock))));
}

ServiceProfileClient::ServiceProfileClient(ServiceProfile server, std::shared_ptr<Requests> requests)
    : server_(std::move(server))
    , requests_(std::move(requests))
{
}

void ServiceProfileClient::setActive(bool active)
{
    requests_->setActive(active);
}

void ServiceProfileClient::setSession(std::optional<ServiceLoginSession> session)
{
    requests_->setSession(std::move(session));
}

void ServiceProfileClient::shutdown()
{
    requests_->shutdown();
}

const std::optional<ServiceLoginSession>& ServiceProfileClient::session() const
{
    return requests_->session();
}

SpeechCancellation ServiceProfileClient::start(ServiceProfileAction action, Completion completion)
{
    // Borrows the completion, which is moved away only in the last statement, so each refusal
    // before it can still call it.
    auto refuse = [&](Case errorCase) {
        completion(failure(errorCase));
        return SpeechCancellation();
    };
    if (!requests_->open())
        return refuse(Case::unavailable);
    if (requests_->busy())
        return refuse(Case::busy);
    const bool needsAccount = action.requiresAccount();
    if (needsAccount && !(requests_->session() && requests_->sessionValid(*requests_->session())))
        return refuse(Case::credentialRejected);
    std::optional<prylnetwork::SpeechEndpoint> endpoint;
    std::optional<QUrl> url;
    std::vector<std::uint8_t> body;
    try {
        endpoint = server_.endpoint();
        url = requestURL(endpoint->url(), action.endpointPath());
        body = action.encoded();
    } catch (const std::exception&) {
        return refuse(Case::invalidRequest);
    }
    if (!url)
        return refuse(Case::invalidRequest);
    // The path and the body have to be taken from the action before this point, because the
    // decoder takes the action over.
    Requests::Post post { .url = *url,
        .tls = endpoint->tls(),
        .body = std::move(body),
        .headers = { { std::string(ServiceGameRegion::replacementCatalogHeader),
            std::string(ServiceGameRegion::replacementCatalog) } },
        .signedIn = needsAccount,
        .maximumBytes = maximumResponseBytes,
        .decode =
            [action = std::move(action), session = requests_->session(), wallClock = requests_->wallClock()](
                const std::vector<std::uint8_t>& reply) {
                // The session is the copy taken at the start, while the clock is asked only when
                // the reply is decoded.
                return ProfileWire::decode(reply, action, session, wallClock());
            },
        .refusal = refusal };
    return requests_->send(std::move(post), std::move(completion));
}

} // namespace prylservices
