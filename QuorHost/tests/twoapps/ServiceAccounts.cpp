/*
 * Keeps one signed-in service client per login and sends the test's account requests through it,
 * each waiting for its answer. An account passes through sign-up, session, capabilities and policy
 * acceptance in that order, and its client is stored only after the last step. The other requests
 * look the client up by login, so they depend on a create() that ran to its end. Replies come back
 * as one general type, from which the expected kind is copied out or an exception thrown.
 */
#include "QuorHost/tests/twoapps/ServiceAccounts.hpp"

#include "QuorHost/tests/twoapps/ServiceAnswer.hpp"
#include "QuorHost/tests/worldapp/WorldTestBuild.hpp"

#include "PrylFeatures/tests/profile/WorldCartridgeProfile.hpp"

#include "PrylServices/ServicePolicyReview.hpp"
#include "PrylServices/ServiceProfileReply.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>
#include <utility>

namespace quorhost::twoapps {

namespace {

// A file that cannot be opened reads as empty input, which the JSON parser rejects with an
// exception, so no object is made without a service profile.
prylservices::ServiceProfile readProfile(const std::filesystem::path& file)
{
    std::ifstream input(file);
    return prylservices::ServiceProfile::fromJson(nlohmann::json::parse(input));
}

// Returns a copy, since `reply` is usually a temporary that ends with the caller's expression.
template <typename Reply> Reply expect(const prylservices::ServiceProfileReply& reply)
{
    if (const auto* value = reply.as<Reply>())
        return *value;
    throw std::runtime_error("The service answered with another reply.");
}

} // namespace

ServiceAccounts::ServiceAccounts(const std::filesystem::path& profileFile)
    : m_server(readProfile(profileFile))
{
    // The fake serves the world cartridge and its second region build as the games of the regions they
    // stand in for; characters of those regions name them.
    for (auto& [region, romSHA1] : worldtestbuild::cartridgeStandIns())
        prylservices::ServiceGameRegion::standIn(region, std::move(romSHA1));
}

// The action can be captured by reference and moved because serviceAnswer calls the lambda once,
// before it starts to wait. A refusal or a timeout throws from there with `step` in the message.
prylservices::ServiceProfileReply ServiceAccounts::send(
    prylservices::ServiceProfileClient& client, prylservices::ServiceProfileAction action, const char* step)
{
    return serviceAnswer<prylservices::ServiceProfileReply, prylservices::ServiceProfileError>(
        step, [&](auto completion) { client.start(std::move(action), std::move(completion)); });
}

void ServiceAccounts::create(const std::string& login, const std::string& password)
{
    using Action = prylservices::ServiceProfileAction;
    auto client = prylservices::ServiceProfileClient::create(m_server, m_http, m_clock);
    client->setActive(true);
    const auto session = expect<prylservices::ServiceLoginSession>(
        send(*client, Action::Signup { login, password, std::nullopt, std::nullopt }, "the sign-up"));
    // Set before the next request, so that the client asks for the capabilities as the new
    // account.
    client->setSession(session);
    const auto capabilities = expect<prylservices::ServiceAccountCapabilities>(
        send(*client, Action::Capabilities {}, "the question of its capabilities"));
    // The review is built from both earlier replies, the session's account and the capabilities;
    // without one there is nothing to accept, which counts as a failed step.
    const auto review
        = prylservices::ServicePolicyReview::make(session.account, capabilities, m_server.origin);
    if (!review)
        throw std::runtime_error("The service asks for no policies to accept.");
    // The reply's content is not used: a refusal has already thrown in send().
    send(*client, review->acceptance(true, true, prylservices::ServiceBetaEligibility::adult, review),
        "the acceptance of its policies");
    // Reached only when every step passed, so a login whose creation failed gains no entry here.
    m_signedIn[login] = std::move(client);
}

prylservices::ServiceGameProfile ServiceAccounts::createCharacter(const std::string& login,
    const std::string& username, prylservices::ServiceGameRegion region, bool nuzlocke)
{
    // at() throws std::out_of_range for a login with no stored client, where operator[] would
    // insert a null one.
    const auto client = m_signedIn.at(login);
    return expect<prylservices::ServiceProfileReply::Profile>(
        send(*client, prylservices::ServiceProfileAction::CreateProfile { username, region, nuzlocke },
            "the new character"))
        .profile;
}

prylservices::ServiceProfileJoin ServiceAccounts::join(
    const std::string& login, const std::string& characterID)
{
    const auto client = m_signedIn.at(login);
    // Nothing of the join is kept here; the caller gets the whole of it, as LedgerDevice needs to
    // provision its own account.
    return expect<prylservices::ServiceProfileReply::Joined>(
        send(*client, prylservices::ServiceProfileAction::Join { characterID, std::nullopt }, "the join"))
        .join;
}

std::vector<prylservices::ServiceGameProfile> ServiceAccounts::characters(const std::string& login)
{
    // Asks the service on each call instead of keeping a list, so characters made since the last
    // call can show up.
    const auto client = m_signedIn.at(login);
    return expect<prylservices::ServiceProfileReply::Profiles>(
        send(*client, prylservices::ServiceProfileAction::Profiles {}, "the list of characters"))
        .profiles;
}

} // namespace quorhost::twoapps
